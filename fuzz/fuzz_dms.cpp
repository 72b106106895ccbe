// fuzz_dms.cpp - fuzz target for the degree, minute and second split.
//
// The first eight bytes of the input are copied with memcpy into the angle
// (missing bytes read as zero), so every double is reachable. Checked for
// every angle x:
//   - DD_Deg is floor(x) when that lies in int32_t, INT32_MIN otherwise
//     (NaN and infinities included);
//   - for finite x, DD_Min lies in 0..60 and is 60 exactly for
//     -2^-54 <= x < 0, and DD_Sec lies in [0, 60); for NaN and infinities
//     DD_Min is INT32_MIN and DD_Sec NaN;
//   - DD_Deg + DD_Min / 60 + DD_Sec / 3600 gives back x to rounding when
//     floor(x) lies in int32_t;
//   - a second call gives the same bits.
#include <cmath>
#include <cstdint>
#include <limits>

#include "fuzz_support.hpp"
#include "tessaloc.h"

namespace {

using tessaloc_fuzz::same_bits;

constexpr double INT32_LOW = -2147483648.0;  // -2^31
constexpr double INT32_END = 2147483648.0;   // 2^31, first floor too large

void check(double x) {
  const std::int32_t degrees = DD_Deg(x);
  const std::int32_t minutes = DD_Min(x);
  const double seconds = DD_Sec(x);
  FUZZ_CHECK(DD_Deg(x) == degrees && DD_Min(x) == minutes &&
             same_bits(DD_Sec(x), seconds));

  const double whole = std::floor(x);
  const bool in_range = whole >= INT32_LOW && whole < INT32_END;
  FUZZ_CHECK(in_range ? degrees == static_cast<std::int32_t>(whole)
                      : degrees == INT32_MIN);

  if (!std::isfinite(x)) {
    FUZZ_CHECK(minutes == INT32_MIN);
    FUZZ_CHECK(std::isnan(seconds));
    return;
  }
  FUZZ_CHECK(minutes >= 0 && minutes <= 60);
  // Only a fraction that rounds to 1 gives 60 minutes.
  FUZZ_CHECK((minutes == 60) == (x >= -0x1p-54 && x < 0.0));
  FUZZ_CHECK(seconds >= 0.0 && seconds < 60.0);

  if (in_range) {
    // Each step of the split and of the sum below rounds once, relative to
    // the size of its terms: the degrees, and x itself.
    const double back = degrees + minutes / 60.0 + seconds / 3600.0;
    const double eps = std::numeric_limits<double>::epsilon();
    const double tolerance = 8.0 * eps * (std::fabs(whole) + std::fabs(x)) +
                             8.0 * std::numeric_limits<double>::denorm_min();
    FUZZ_CHECK(std::fabs(back - x) <= tolerance);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  tessaloc_fuzz::InputReader in(data, size);
  check(in.take<double>());
  return 0;
}
