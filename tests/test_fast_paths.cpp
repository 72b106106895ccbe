// The shortcuts of the fast pipeline: sines and cosines from series and from
// a nearby angle, checked against the standard library's functions, and the
// exports against the one-pass pipeline they are built on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "conversion.hpp"
#include "test_support.hpp"

namespace {

using tessaloc::SineCosine;
using tessaloc_test::ANS;
using tessaloc_test::Call;
using tessaloc_test::GRS80;

// Within this many units in the last place of the reference, where a unit
// is at least floor (an absolute error, for values near a zero).
void expect_within_ulps(double value, double reference, double ulps,
                        double floor = 0x1p-1074) {
  const double unit = std::fmax(std::fabs(reference) * 0x1p-52, floor);
  EXPECT_LE(std::fabs(value - reference), ulps * unit)
      << value << " vs " << reference;
}

// A mistyped series coefficient shows here: the series must give the
// functions' values to the last bit or so over its whole range, rotation
// angles of a few arc-seconds to the 2^-4 limit.
TEST(SineCosineSeries, MatchesTheStandardLibraryOverItsRange) {
  const double angles[] = {0.0,    1e-300,  4.8e-6,  -7.3e-6, 1e-4,
                           -3e-3,  0.01,    -0.03,   0.052,   0.0624,
                           0.0625, -0.0625, 0.06251, 0.5,     -3.0};
  for (const double x : angles) {
    const SineCosine sc = tessaloc::sin_cos(x);
    expect_within_ulps(sc.sin, std::sin(x), 1.0);
    expect_within_ulps(sc.cos, std::cos(x), 1.0);
  }
  EXPECT_TRUE(std::isnan(tessaloc::sin_cos(NAN).sin));
  EXPECT_TRUE(std::isnan(tessaloc::sin_cos(INFINITY).cos));
}

// The sines of an angle from those of a base angle up to 0.06 radian away
// (a longitude from its zone's central meridian, a latitude from its foot
// point), whatever the rounding of the difference.
TEST(SinesNearBase, MatchTheStandardLibrary) {
  struct Row {
    double angle, base;
  } const rows[] = {{2.5656, 2.5656}, {2.6181, 2.5656},
                    {2.5131, 2.5656}, {-0.6109, -0.6083},
                    {1.5707, 1.5697}, {1e-20, 0.0},
                    {0.0523, 0.0},    {4.7123889803846897, 4.66}};
  for (const Row& row : rows) {
    const tessaloc::AngleSines s = tessaloc::sines_near_base(
        row.angle, row.base, {std::sin(row.base), std::cos(row.base)});
    EXPECT_EQ(s.radians, row.angle);
    // Sines and cosines carry absolute errors: units of 2^-53 near zeros.
    expect_within_ulps(s.sc.sin, std::sin(row.angle), 3.0, 0x1p-53);
    expect_within_ulps(s.sc.cos, std::cos(row.angle), 3.0, 0x1p-53);
  }
  // Angles too far apart for the first-order step: no sines handed on.
  EXPECT_TRUE(
      std::isnan(tessaloc::sines_near_base(1e20, 1.0, {0.84, 0.54}).radians));
}

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Each export computes only what it returns, inlined from the one-pass
// pipeline: its result must be that pass's, bit for bit, on every path
// (geographic and grid input, the polar axis, no source position).
TEST(Exports, AreTheOnePassPipelineBitForBit) {
  Call calls[] = {tessaloc_test::geographic(147.5, -35.25, 120.0),
                  tessaloc_test::grid(321000.0, 6090000.0, 55, 35.0),
                  tessaloc_test::grid(699000.0, 1200000.0, 31, 2000.0),
                  tessaloc_test::geographic(-100.0, 60.0, -40.0),
                  tessaloc_test::geographic(0.0, 0.0),
                  tessaloc_test::geographic(147.0, -89.999)};
  calls[0].source = ANS;
  calls[0].shift = {-117.808, -51.536, 137.784, -0.303, -0.446, -0.234, -0.29};
  calls[1].source = ANS;
  calls[1].shift = calls[0].shift;
  calls[5].shift = {0.0, 0.0, 5000000.0, 0.0, 0.0, 0.0, -1e6};  // polar axis
  for (const Call& c : calls) {
    const tessaloc::ConversionArguments args{c.longitude, c.latitude, c.easting,
                                             c.northing,  c.zone,     c.height,
                                             c.source,    c.target,   c.shift};
    const auto pass = tessaloc::convert_position(args);
    if (!pass) {
      EXPECT_EQ(c(zone), TESSALOC_NO_RESULT_ZONE);
      EXPECT_EQ(c(londd), TESSALOC_NO_RESULT);
      continue;
    }
    EXPECT_TRUE(same_bits(c(londd), pass->geographic.longitude));
    EXPECT_TRUE(same_bits(c(latdd), pass->geographic.latitude));
    EXPECT_TRUE(same_bits(c(eheight), pass->geographic.height));
    EXPECT_TRUE(same_bits(c(east), pass->grid.easting));
    EXPECT_TRUE(same_bits(c(north), pass->grid.northing));
    EXPECT_EQ(c(zone), pass->grid.zone);
  }
}

}  // namespace
