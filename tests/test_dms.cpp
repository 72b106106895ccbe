// Degree, minute and second split: DD_Deg, DD_Min, DD_Sec.
//
// Each row is an angle, its whole degrees and minutes, and its seconds with
// the tolerance that shows on which side of a whole value they land. The
// seconds are those of the exact split of the double x (x - floor(x) is
// exact except for -1/2 < x < 0), as worked out by hand from the rounding of
// each double operation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "tessaloc.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct DmsRow {
  const char* what;
  double x;
  int32_t degrees;
  int32_t minutes;
  double seconds;
  double tolerance;  // on the seconds; 0 means exact
};

const DmsRow kRows[] = {
    {"12.5", 12.5, 12, 30, 0.0, 0.0},
    {"+0", 0.0, 0, 0, 0.0, 0.0},
    {"-0", -0.0, 0, 0, 0.0, 0.0},
    {"-35", -35.0, -35, 0, 0.0, 0.0},
    {"-35.5 splits from -36", -35.5, -36, 30, 0.0, 0.0},
    {"-0.5 splits from -1", -0.5, -1, 30, 0.0, 0.0},
    {"-1.51", -1.51, -2, 29, 24.0 - 8.5e-14, 0.1e-14},
    // Decimal values with no exact double land just beside whole minutes.
    {"30 + 1/60", 30.0 + 1.0 / 60.0, 30, 0, 60.0 - 3.41e-12, 0.01e-12},
    {"10 + 59/60", 10.0 + 59.0 / 60.0, 10, 58, 60.0 - 2.98e-12, 0.01e-12},
    {"-(10 + 59/60)", -(10.0 + 59.0 / 60.0), -11, 1, 2.98e-12, 0.01e-12},
    {"12 34 56", 12.0 + 34.0 / 60.0 + 56.0 / 3600.0, 12, 34, 56.0 + 1.5e-12,
     0.01e-12},
    {"13 - ulp", std::nextafter(13.0, 0.0), 12, 59, 60.0 - 6.39e-12, 0.01e-12},
    {"-35 - ulp", std::nextafter(-35.0, -kInf), -36, 59, 60.0 - 2.56e-11,
     0.01e-11},
    {"-35 + ulp", std::nextafter(-35.0, 0.0), -35, 0, 2.56e-11, 0.01e-11},
    // 1 + x rounds to exactly 1 for -2^-54 <= x < 0: a full 60 minutes.
    {"-2^-54", -0x1p-54, -1, 60, 0.0, 0.0},
    {"-1e-17", -1e-17, -1, 60, 0.0, 0.0},
    {"-denorm_min", -std::numeric_limits<double>::denorm_min(), -1, 60, 0.0,
     0.0},
    {"-2^-54 - ulp", std::nextafter(-0x1p-54, -1.0), -1, 59, 60.0 - 4.26e-13,
     0.01e-13},
    {"-1e-16", -1e-16, -1, 59, 60.0 - 4.26e-13, 0.01e-13},
    {"1e-300 stays in the seconds", 1e-300, 0, 0, 3.6e-297, 1e-310},
    // Large angles keep their minutes; floors outside int32_t give INT32_MIN.
    {"2^31 - 0.5", 2147483647.5, INT32_MAX, 30, 0.0, 0.0},
    {"-2^31", -2147483648.0, INT32_MIN, 0, 0.0, 0.0},
    {"2^31", 2147483648.0, INT32_MIN, 0, 0.0, 0.0},
    {"-2^31 - 0.5", -2147483648.5, INT32_MIN, 30, 0.0, 0.0},
    {"2^40 + 0.25", 0x1p40 + 0.25, INT32_MIN, 15, 0.0, 0.0},
    {"2^52 + 1 is integral", 0x1p52 + 1.0, INT32_MIN, 0, 0.0, 0.0},
    {"largest double", std::numeric_limits<double>::max(), INT32_MIN, 0, 0.0,
     0.0},
};

TEST(DmsSplit, Table) {
  for (const DmsRow& row : kRows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(DD_Deg(row.x), row.degrees);
    EXPECT_EQ(DD_Min(row.x), row.minutes);
    const double seconds = DD_Sec(row.x);
    if (row.tolerance == 0.0) {
      EXPECT_EQ(seconds, row.seconds);
    } else {
      EXPECT_NEAR(seconds, row.seconds, row.tolerance);
    }
    EXPECT_GE(seconds, 0.0);
    EXPECT_LT(seconds, 60.0);
  }
}

// Converting a NaN or an infinity to int32_t is undefined in C++; the split
// gives INT32_MIN (as the x86 conversion does) and NaN seconds instead.
TEST(DmsSplit, NotFiniteGivesIntMinAndNaNSeconds) {
  for (double x : {kNaN, -kNaN, kInf, -kInf}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(DD_Deg(x), INT32_MIN);
    EXPECT_EQ(DD_Min(x), INT32_MIN);
    EXPECT_TRUE(std::isnan(DD_Sec(x)));
  }
}

// The parts give back the angle for positive and negative angles alike.
TEST(DmsSplit, PartsRecombineToTheAngle) {
  for (double x = -359.987; x < 360.0; x += 0.731) {
    const double back = DD_Deg(x) + DD_Min(x) / 60.0 + DD_Sec(x) / 3600.0;
    EXPECT_NEAR(back, x, 1e-12) << x;
    EXPECT_GE(DD_Min(x), 0);
    EXPECT_LE(DD_Min(x), 59);
  }
}

}  // namespace
