// The shortcuts of the fast pipeline: sines and cosines from series, checked
// against the standard library's functions, and the exports against the
// one-pass pipeline they are built on.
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
