// The core's own sine, cosine and arctangent against long-double references
// (64-bit significands, so their values rounded to double are within a
// hair over half a unit in the last place of the exact functions).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geodesy/trigonometry.hpp"
#include "pipeline/bits_and_controls.hpp"
#include "support/one_point.hpp"

namespace {

using tessaloc::arctangent_of_quotient;
using tessaloc::bits_of;
using tessaloc::sin_cos;
using tessaloc::SineCosine;

// |value - reference| in units in the last place of the reference, with a
// unit no smaller than 2^-1074.
double ulps(double value, long double reference) {
  const double r = static_cast<double>(reference);
  const double unit =
      r == 0.0 ? 0x1p-1074
               : std::fmax(std::ldexp(1.0, std::ilogb(r) - 52), 0x1p-1074);
  return static_cast<double>(
             std::fabs(static_cast<long double>(value) - reference)) /
         unit;
}

constexpr long double PI_L = 3.141592653589793238462643383279502884L;
constexpr double HALF_PI = 1.5707963267948966;  // the double nearest pi/2
constexpr double QUARTER_PI = 0.7853981633974483;

// Every tabulated value is the double nearest the exact one: a wrong digit
// in a table shows here.
TEST(TrigonometryTables, AreTheNearestDoubles) {
  using namespace tessaloc::trigonometry;
  // value + rest within 1e-19 of the exact value (the long-double
  // references carry about 1e-19 themselves), value the nearest double.
  auto check = [](double value, double rest, long double exact,
                  const char* what, int k) {
    EXPECT_LE(std::fabs(static_cast<long double>(value) + rest - exact),
              1e-19L * std::fmax(1.0L, std::fabs(exact) * 1e3L))
        << what << " step " << k;
    EXPECT_LE(std::fabs(rest),
              value == 0.0 ? 0.0 : std::ldexp(1.0, std::ilogb(value) - 53))
        << what << " step " << k;
  };
  for (int k = 0; k < 256; ++k) {
    check(SINE_OF_STEP_VALUE[k], SINE_OF_STEP_REST[k],
          std::sin(static_cast<long double>(k) * PI_L / 128), "sin", k);
  }
  for (int k = 0; k <= 64; ++k) {
    check(ARCTANGENT_OF_STEP_VALUE[k], ARCTANGENT_OF_STEP_REST[k],
          std::atan(static_cast<long double>(k) / 64), "atan", k);
  }
  // pi/128 split into three parts, the first two of 33 bits.
  const long double step = PI_L / 128;
  EXPECT_LT(
      std::fabs((static_cast<long double>(STEP_1) + STEP_2 + STEP_3) - step),
      1e-24L);
  EXPECT_EQ(std::fmod(std::ldexp(STEP_1, 38), 1.0), 0.0);
  EXPECT_EQ(std::fmod(std::ldexp(STEP_2, 72), 1.0), 0.0);
}

// sin x and cos x in long double, with the argument reduced by pi/2 split
// into two 32-bit parts and a 64-bit rest (so that the reduction is exact
// to about 2^-64 for |x| below 2^20 whatever the platform's long-double
// functions do with large arguments), then the functions on |r| <= pi/4.
struct LongSineCosine {
  long double sin, cos;
};
LongSineCosine reference_sin_cos(double x) {
  constexpr long double HALF_PI_1 = 0xc90fdaa2p-31L;
  constexpr long double HALF_PI_2 = 0x85a308d3p-65L;
  constexpr long double HALF_PI_3 = 0x98cc51701b839a25p-132L;
  const long double k =
      std::nearbyint(static_cast<long double>(x) / (HALF_PI_1 + HALF_PI_2));
  const long double r = ((x - k * HALF_PI_1) - k * HALF_PI_2) - k * HALF_PI_3;
  const long double s = std::sin(r), c = std::cos(r);
  switch (static_cast<long long>(k) & 3) {
    case 0:
      return {s, c};
    case 1:
      return {c, -s};
    case 2:
      return {-s, -c};
    default:
      return {-c, s};
  }
}

// Worst error over random angles in each range the pipeline meets (a
// rectifying latitude, a central meridian of any zone 1..60, angles near
// multiples of pi/2), and the behaviour outside the reduced range.
TEST(SinCosReduced, IsWithinOneUnitInTheLastPlace) {
  std::mt19937_64 random(7);
  struct Range {
    double low, high;
  } const ranges[] = {{-1.6, 1.6},      {-3.2, 3.2},      {-16384.0, 16384.0},
                      {1.5707, 1.5709}, {3.1415, 3.1417}, {-1e-3, 1e-3}};
  // Worst errors where the result is at least 0.05 in magnitude, and below:
  // there the correction to the tabulated value is as large as the result,
  // and its roundings count in the result's smaller units.
  double worst = 0.0, worst_small = 0.0;
  auto record = [&](double value, long double reference) {
    double& w = std::fabs(value) >= 0.05 ? worst : worst_small;
    w = std::fmax(w, ulps(value, reference));
  };
  for (const Range& range : ranges) {
    std::uniform_real_distribution<double> angle(range.low, range.high);
    for (int i = 0; i < 200000; ++i) {
      const double x = angle(random);
      const SineCosine sc = sin_cos(x);
      const LongSineCosine reference = reference_sin_cos(x);
      record(sc.sin, reference.sin);
      record(sc.cos, reference.cos);
    }
  }
  EXPECT_LE(worst, 1.0);
  EXPECT_LE(worst_small, 2.1);
  std::printf("sin_cos: worst %.3f (%.3f below 0.05) units in the last place\n",
              worst, worst_small);
  // Non-numbers: NaN, as the standard library gives.
  for (const double x : {double(INFINITY), -double(INFINITY), double(NAN)}) {
    const SineCosine sc = sin_cos(x);
    EXPECT_TRUE(std::isnan(sc.sin) && std::isnan(sc.cos)) << x;
  }
  EXPECT_EQ(sin_cos(0.0).cos, 1.0);
}

// Beyond 16384 rad the angle is reduced by the exact fmod(x, TWO_PI) first,
// the same bits on every platform: the table's sine and cosine of the
// remainder, within 2^-52 (plus the remainder's own error, n times
// 2 pi - TWO_PI) of the long-double functions of x. The rows: just beyond
// the table's range, the longitudes grid_to_geographic gives for grid
// points near a pole (tests/platforms/result_table.c has them), the
// largest doubles.
TEST(SinCosReduced, BeyondTheTableByTheExactRemainderOf2Pi) {
  constexpr double TWO_PI = 6.283185307179586;
  constexpr long double TRUE_TWO_PI = 6.283185307179586476925286766559L;
  for (const double x : {16384.5, -16384.000000000004, 22300.0, 1.35e6, -1e9,
                         5.73e14, -1e22, 1e300, -1.7976931348623157e308}) {
    SCOPED_TRACE(x);
    const SineCosine sc = sin_cos(x);
    const SineCosine reduced = sin_cos(std::fmod(x, TWO_PI));
    EXPECT_EQ(bits_of(sc.sin), bits_of(reduced.sin));
    EXPECT_EQ(bits_of(sc.cos), bits_of(reduced.cos));
    // Against long double where it holds x's multiple of 2 pi (below 2^40
    // or so on x86's 64-bit significand).
    if (std::fabs(x) < 1e12) {
      const long double n = std::nearbyint(x / TRUE_TWO_PI);
      const long double r = static_cast<long double>(x) - n * TRUE_TWO_PI;
      const long double tolerance =
          std::ldexp(1.0L, -52) + std::fabs(n) * 2.5e-16L;
      EXPECT_LE(std::fabs(sc.sin - std::sin(r)), tolerance);
      EXPECT_LE(std::fabs(sc.cos - std::cos(r)), tolerance);
    }
  }
}

TEST(ArctangentOfQuotient, IsWithinOneUnitInTheLastPlace) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_real_distribution<double> exponent(-30.0, 30.0);
  double worst = 0.0, worst_small = 0.0;
  for (int i = 0; i < 1000000; ++i) {
    const double y = unit(random) * std::exp2(exponent(random));
    const double x = unit(random) * std::exp2(exponent(random));
    const double value = arctangent_of_quotient(y, x);
    const long double reference =
        std::atan(static_cast<long double>(y) / static_cast<long double>(x));
    double& w = std::fabs(value) >= 0.05 ? worst : worst_small;
    w = std::fmax(w, ulps(value, reference));
  }
  EXPECT_LE(worst, 1.5);
  EXPECT_LE(worst_small, 2.1);
  std::printf(
      "arctangent_of_quotient: worst %.3f (%.3f below 0.05) units in the last "
      "place\n",
      worst, worst_small);
  // Quotients the one-argument arctangent defines at the edges: signed
  // zeros, division by zero, infinities, and no number.
  struct Row {
    double y, x, expected;
  } const rows[] = {{0.0, 1.0, 0.0},
                    {-0.0, 1.0, -0.0},
                    {0.0, -1.0, -0.0},
                    {1.0, 0.0, HALF_PI},
                    {1.0, -0.0, -HALF_PI},
                    {-1.0, 0.0, -HALF_PI},
                    {1.0, INFINITY, 0.0},
                    {INFINITY, 1.0, HALF_PI},
                    {-INFINITY, 1.0, -HALF_PI},
                    {1.0, 1.0, QUARTER_PI},
                    {-3.0, -3.0, QUARTER_PI}};
  for (const Row& row : rows) {
    const double value = arctangent_of_quotient(row.y, row.x);
    EXPECT_EQ(value, row.expected) << row.y << " / " << row.x;
    EXPECT_EQ(std::signbit(value), std::signbit(row.expected))
        << row.y << " / " << row.x;
  }
  EXPECT_TRUE(std::isnan(arctangent_of_quotient(0.0, 0.0)));
  EXPECT_TRUE(std::isnan(arctangent_of_quotient(INFINITY, INFINITY)));
  EXPECT_TRUE(std::isnan(arctangent_of_quotient(NAN, 1.0)));
  EXPECT_TRUE(std::isnan(arctangent_of_quotient(1.0, NAN)));
}

}  // namespace
