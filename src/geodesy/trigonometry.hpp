// trigonometry.hpp - the core's own sine, cosine and arctangent.
//
// Why the core has its own: the platforms' mathematics libraries (glibc,
// msvcrt, the ARM toolchains') round sin, cos and atan differently in the
// last bit, so with them the same call gave different results on Windows,
// Linux and ARM; these use only + - * /, exact table lookups and the
// rounding of IEEE double arithmetic, so every platform gets the same bits,
// and a vectorised engine reproduces them lane for lane (no branch on the
// main path, the lookup an index in the argument's bits, which a batch
// turns into a gather).
//
// Accuracy, measured in tests/test_trigonometry.cpp against long-double
// references: where the result is at least 0.05 in magnitude, sine and
// cosine within 1 and the arctangent within 1.5 units in the last place of
// the exact functions; all three within 2.1 below that.
//
// Method (Tang's table-driven scheme: P. T. P. Tang, "Table-driven
// implementation of the exponential function in IEEE floating-point
// arithmetic", ACM TOMS 15(2), 1989, applied to sin, cos and atan as in
// S. Gal and B. Bachelis, "An accurate elementary mathematical library for
// the IEEE floating point standard", ACM TOMS 17(1), 1991):
//   sin/cos: x = k pi/128 + r, |r| <= pi/256, with pi/128 split in three
//     parts (W. J. Cody and W. Waite, "Software Manual for the Elementary
//     Functions", 1980, ch. 8), then the addition formulas with the
//     tabulated sin, cos of k pi/128 and the Taylor series of r to r^7 and
//     r^6 (first omitted terms below 1e-20 of the result).
//   atan t, 0 <= t <= 1: atan t = atan c + atan u, c = k/64 the nearest
//     step, u = (t - c) / (1 + t c), |u| <= 1/128, series of atan u to u^7
//     (first omitted term u^9/9 below 1e-18 of it); for t > 1,
//     pi/2 - atan(1/t).
// The tables (trigonometry_tables.hpp) carry each value to about 107 bits
// as two doubles; scripts/trigonometry-tables.py writes them.
//
// Beyond |x| = 16384, a finite x is first reduced by fmod(x, TWO_PI), the
// double nearest 2 pi, then as above (for one double at once; a batch marks
// the lanes in `rare`, see lanes.hpp). fmod is exact (its result,
// x - n TWO_PI, is a double, and every C library computes it exactly), so
// every platform gets the same bits, where the platforms' own sin and cos
// differed in the last bit; the result is then the sine and cosine of
// x - n (2 pi - TWO_PI), a number within 0.35 units in the last place of x
// (2 pi - TWO_PI = 2.45e-16, n < x / 6.28). Such angles come from no
// position on Earth but from diverging series, e.g. a grid point within
// about 96 km of a pole (northing 0 or 20 000 000 m, inside the domain) away
// from the central meridian, where grid_to_geographic's longitude grows as
// the secant of the foot-point latitude (beyond 1e14 rad 2 km from it).
// For non-numbers, and for the arctangent of a quotient whose operands are
// not both finite or are both zero, the standard library's functions serve
// (they give NaN, or the exact multiple of pi/2 or 0).
#ifndef TESSALOC_TRIGONOMETRY_HPP
#define TESSALOC_TRIGONOMETRY_HPP

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "geodesy/lanes.hpp"
#include "geodesy/trigonometry_tables.hpp"

// The reduction by ROUNDING_SHIFT below needs every operation rounded to a
// double (SSE2 arithmetic on 32-bit x86, never x87 extended precision).
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must round to double");

#if defined(__GNUC__)
#define TESSALOC_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define TESSALOC_UNLIKELY(x) (x)
#endif

namespace tessaloc {

// Sine and cosine of an angle.
template <class T>
struct SinCos {
  T sin, cos;
};
using SineCosine = SinCos<double>;

namespace trigonometry {

// 1.5 * 2^52: added to a number below 2^51 in magnitude, it rounds the
// number to a whole number, which the low bits of the sum hold.
constexpr double ROUNDING_SHIFT = 6755399441055744.0;
// Largest |x| reduced by the table: 16384 radians are 667 544 steps, below
// the 2^20 up to which the products with STEP_1 and STEP_2 are exact.
constexpr double LARGEST_REDUCED = 16384.0;
// The double nearest 2 pi, by which a larger angle is reduced first.
constexpr double TWO_PI = 6.283185307179586;
// The largest finite double.
constexpr double LARGEST_DOUBLE = DBL_MAX;

}  // namespace trigonometry

// sin x and cos x (accuracy and method above). rare: see lanes.hpp.
template <class T>
TESSALOC_INLINE SinCos<T> sin_cos(const T& angle, Mask<T>& rare) {
  using namespace trigonometry;
  const Mask<T> reduced = magnitude(angle) <= LARGEST_REDUCED;
  T x = angle;
  if constexpr (Lanes<T>::ONE_POINT) {
    if (TESSALOC_UNLIKELY(!reduced)) {
      if (!(magnitude(angle) <= LARGEST_DOUBLE)) {
        return {std::sin(angle), std::cos(angle)};
      }
      x = std::fmod(angle, TWO_PI);
    }
  } else {
    rare = rare | !reduced;
  }
  // The sum rounds x * 128/pi to a whole number k (two operations, which
  // no compiler merges), the difference is k as a double; k + 64, the step
  // of the cosine, is the sum plus 64, exactly.
  const T shifted = x * STEPS_PER_RADIAN + ROUNDING_SHIFT;
  const T steps = shifted - ROUNDING_SHIFT;
  const T r = ((x - steps * STEP_1) - steps * STEP_2) - steps * STEP_3;
  const auto k = Lanes<T>::low_bits(shifted, 255);
  const auto k_cos = Lanes<T>::low_bits(shifted + 64.0, 255);
  const T r2 = r * r;
  const T sin_r =
      r + r * (r2 * (-1.0 / 6.0 + r2 * (1.0 / 120.0 + r2 * (-1.0 / 5040.0))));
  const T cos_r_less_1 = r2 * (-0.5 + r2 * (1.0 / 24.0 + r2 * (-1.0 / 720.0)));
  const T s = Lanes<T>::lookup(SINE_OF_STEP_VALUE, k);
  const T s_rest = Lanes<T>::lookup(SINE_OF_STEP_REST, k);
  const T c = Lanes<T>::lookup(SINE_OF_STEP_VALUE, k_cos);
  const T c_rest = Lanes<T>::lookup(SINE_OF_STEP_REST, k_cos);
  // sin(k step + r) = s cos r + c sin r, cos(k step + r) = c cos r - s sin r,
  // the tabulated value added last so that the rounding of the small
  // correction hardly reaches the result.
  return {s + ((s_rest + s * cos_r_less_1) + c * sin_r),
          c + ((c_rest + c * cos_r_less_1) - s * sin_r)};
}

// The one-argument arctangent of the quotient y / x, in [-pi/2, pi/2]
// (accuracy and method above, relative to atan of the exact quotient), with
// the quotient t = |y| / |x| or |x| / |y|, whichever is at most 1. When the
// operands are not both finite, or both zero, the standard library's
// arctangent of y / x. rare: see lanes.hpp.
template <class T>
TESSALOC_INLINE T arctangent_of_quotient(const T& y, const T& x,
                                         Mask<T>& rare) {
  using namespace trigonometry;
  const T ay = magnitude(y);
  const T ax = magnitude(x);
  const Mask<T> usable = (ax <= LARGEST_DOUBLE) & (ay <= LARGEST_DOUBLE) &
                         ((ax > 0.0) | (ay > 0.0));
  if constexpr (Lanes<T>::ONE_POINT) {
    if (TESSALOC_UNLIKELY(!usable)) return std::atan(y / x);
  } else {
    rare = rare | !usable;
  }
  const Mask<T> inverse = ay > ax;
  // 0 <= t <= 1 (and 0 in the unusable lanes of a batch, whose table index
  // must stay inside the table).
  const T t = pick<T>(
      usable, pick<T>(inverse, ax, ay) / pick<T>(inverse, ay, ax), T(0.0));
  const T shifted = t * 64.0 + ROUNDING_SHIFT;
  const T c = (shifted - ROUNDING_SHIFT) * (1.0 / 64.0);  // k/64 exactly
  const auto k = Lanes<T>::low_bits(shifted, 127);        // 0 to 64
  const T u = (t - c) / (1.0 + t * c);
  const T u2 = u * u;
  const T atan_c = Lanes<T>::lookup(ARCTANGENT_OF_STEP_VALUE, k);
  const T atan_c_rest = Lanes<T>::lookup(ARCTANGENT_OF_STEP_REST, k);
  // The rest of atan c joins u before the series' tail is ready.
  const T atan_t =
      atan_c + ((atan_c_rest + u) +
                u * (u2 * (-1.0 / 3.0 + u2 * (1.0 / 5.0 + u2 * (-1.0 / 7.0)))));
  // pi/2 - atan t, with pi/2 to about 107 bits.
  const T atan_q = pick<T>(inverse, (HALF_PI - atan_t) + HALF_PI_REST, atan_t);
  return Lanes<T>::with_sign_of_quotient(atan_q, y, x);
}

// For one double, without a rare mask: the constants of a pipeline (the
// rotation's angles, and those a conversion forms once).
inline SineCosine sin_cos(double x) {
  bool rare = false;
  return sin_cos<double>(x, rare);
}
inline double arctangent_of_quotient(double y, double x) {
  bool rare = false;
  return arctangent_of_quotient<double>(y, x, rare);
}

}  // namespace tessaloc

#endif  // TESSALOC_TRIGONOMETRY_HPP
