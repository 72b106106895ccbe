// The per-thread memo of the six conversion functions: whatever the order
// and repetition of calls, every export returns, bit for bit, what a fresh
// pass of the pipeline (convert_position) gives for its arguments.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "all_results.hpp"
#include "support/convert_position.hpp"
#include "tessaloc_array.h"

namespace {

using tessaloc_test::Call;
using tessaloc_test::Conversion;

// The pipeline itself, no memo: the six results or the no-result values.
Conversion fresh_pass(const Call& c) {
  const tessaloc::ConversionArguments args{c.longitude, c.latitude, c.easting,
                                           c.northing,  c.zone,     c.height,
                                           c.source,    c.target,   c.shift};
  const auto p = tessaloc::convert_position(args);
  if (!p) {
    return {TESSALOC_NO_RESULT, TESSALOC_NO_RESULT, TESSALOC_NO_RESULT,
            TESSALOC_NO_RESULT, TESSALOC_NO_RESULT, TESSALOC_NO_RESULT_ZONE};
  }
  return {p->geographic.longitude, p->geographic.latitude, p->geographic.height,
          p->grid.easting,         p->grid.northing,       p->grid.zone};
}

double quiet_nan_with_payload(std::uint64_t payload) {
  std::uint64_t bits = 0x7ff8000000000000ULL | payload;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Calls that differ from their neighbours in one argument by the smallest
// possible change: the sign of a zero, a NaN's payload, one unit in the last
// place, the zone; plus random points of both forms.
std::vector<Call> neighbouring_calls() {
  std::vector<Call> calls;
  const Call base = tessaloc_test::geographic_call();
  const Call grid = tessaloc_test::grid_call();
  calls.push_back(base);
  Call c = base;
  c.latitude = std::nextafter(c.latitude, 0.0);
  calls.push_back(c);
  c = grid;
  calls.push_back(c);
  c.longitude = -0.0;  // not given either way, same results, other bits
  calls.push_back(c);
  c.height = quiet_nan_with_payload(1);
  calls.push_back(c);
  c.height = quiet_nan_with_payload(2);
  calls.push_back(c);
  c = grid;
  c.zone = 54;
  calls.push_back(c);
  c.shift.scale = std::nextafter(c.shift.scale, 1.0);
  calls.push_back(c);
  c.target.a = 0.0;
  calls.push_back(c);
  c.target.a = -0.0;
  calls.push_back(c);
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 2000; ++i) {
    Call r =
        i % 2 ? tessaloc_test::grid_call() : tessaloc_test::geographic_call();
    if (i % 2) {
      r.easting = 160000.0 + 680000.0 * unit(random);
      r.northing = 1e6 + 1.8e7 * unit(random);
      r.zone = 46 + static_cast<int>(30 * unit(random));
    } else {
      r.longitude = -180.0 + 540.0 * unit(random);
      r.latitude = -89.0 + 178.0 * unit(random);
    }
    r.height = -100.0 + 5000.0 * unit(random);
    calls.push_back(r);
  }
  return calls;
}

// Each call's six results through the exports, in a different order and
// repeated, equal a fresh pass; so do repeated calls after a neighbour.
TEST(LastPass, ExportsEqualAFreshPassInAnyCallOrder) {
  const std::vector<Call> calls = neighbouring_calls();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Call& c = calls[i];
    const Conversion expected = fresh_pass(c);
    Conversion got{};
    switch (i % 3) {
      case 0:  // the order of the declaration, each once
        got = tessaloc_test::convert_all(c);
        break;
      case 1:  // the grid results first, each twice
        got.zone = c(zone);
        got.zone = c(zone);
        got.easting = c(east);
        got.northing = c(north);
        got.northing = c(north);
        got.height = c(eheight);
        got.latitude = c(latdd);
        got.longitude = c(londd);
        break;
      default:  // interleaved with the previous call
        got.longitude = c(londd);
        (void)calls[i - 1](east);
        got.latitude = c(latdd);
        got.height = c(eheight);
        (void)calls[i - 1](zone);
        got.easting = c(east);
        got.northing = c(north);
        got.zone = c(zone);
    }
    EXPECT_TRUE(tessaloc_test::same_bits(got, expected)) << "call " << i;
  }
}

// The rounding mode is part of what a pass depends on: a repeated call in
// another mode gives what a fresh pass in that mode gives.
TEST(LastPass, FollowsTheRoundingMode) {
  const Call c = tessaloc_test::grid_call();
  const Conversion nearest = tessaloc_test::convert_all(c);
  for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    std::fesetround(mode);
    const Conversion got = tessaloc_test::convert_all(c);
    const Conversion expected = fresh_pass(c);
    std::fesetround(FE_TONEAREST);
    EXPECT_TRUE(tessaloc_test::same_bits(got, expected)) << mode;
  }
  EXPECT_TRUE(tessaloc_test::same_bits(tessaloc_test::convert_all(c), nearest));
}

// The nine functions and the array engine's single points keep one
// conversion per thread: a shift that the array call forms its constants
// for drops the point the functions kept under another shift, so that the
// same point under the new shift is converted afresh, not taken from the
// old one. Either order, with the array call between every pair of calls.
TEST(LastPass, SharedWithTheArrayCallsOfTheSameThread) {
  const Call a = tessaloc_test::grid_call();
  Call b = a;
  b.shift.tx += 1.0;  // another shift, the same point
  const auto shift_of = [](const Call& c) {
    return tessaloc_shift{c.source.a,   c.source.inverse_flattening,
                          c.target.a,   c.target.inverse_flattening,
                          c.shift.tx,   c.shift.ty,
                          c.shift.tz,   c.shift.rx,
                          c.shift.ry,   c.shift.rz,
                          c.shift.scale};
  };
  for (const auto& [first, second] : {std::pair{a, b}, std::pair{b, a}}) {
    const Conversion expected = fresh_pass(second);
    (void)first(londd);  // the point kept under the first shift
    const tessaloc_shift s = shift_of(second);
    tessaloc_point_result r;
    ASSERT_EQ(
        tessaloc_convert_point(&s, 144.0, -37.0, 0, 0, 0, 0, 0, nullptr, &r),
        0);
    const Conversion got = tessaloc_test::convert_all(second);
    EXPECT_TRUE(tessaloc_test::same_bits(got, expected));
    double lon = 0;
    ASSERT_EQ(tessaloc_convert_array(
                  &s, 1, &second.longitude, &second.latitude, &second.easting,
                  &second.northing, &second.zone, &second.height, &lon, nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr, 1),
              0);
    EXPECT_TRUE(tessaloc_test::same_bits(second(londd), expected.longitude));
    EXPECT_EQ(std::memcmp(&lon, &expected.longitude, sizeof lon), 0);
  }
}

}  // namespace
