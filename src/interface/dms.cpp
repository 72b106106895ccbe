// dms.cpp - splitting an angle in decimal degrees into degrees, minutes and
// seconds.
//
// The split starts from the floor, so minutes and seconds are never
// negative and floor(x) + minutes/60 + seconds/3600 gives back x, to
// rounding, for negative angles too: -1.51 is -2 deg 29 min 24 sec. Each
// step is one double operation in the order below, and DD_Min and DD_Sec
// form the minutes identically, so the minutes and seconds of one angle
// always belong together. Nothing is rounded or carried: seconds just short
// of 60 stay so. Floors are exact in every rounding mode.
#include <cmath>

#include "geodesy/geodesy.hpp"
#include "tessaloc.h"

namespace {

// Minutes of an angle as a double in [0, 60]: (x - floor(x)) * 60. The
// subtraction is exact except for -1/2 < x < 0, where it rounds 1 + x, to
// exactly 1 for -2^-54 <= x < 0 (minutes 60).
double minutes_of(double x) { return (x - std::floor(x)) * 60.0; }

}  // namespace

extern "C" {

TESSALOC_API int32_t TESSALOC_CALL DD_Deg(double x) {
  return tessaloc::integral_to_int32(std::floor(x));
}

TESSALOC_API int32_t TESSALOC_CALL DD_Min(double x) {
  return tessaloc::integral_to_int32(std::floor(minutes_of(x)));
}

TESSALOC_API double TESSALOC_CALL DD_Sec(double x) {
  const double m = minutes_of(x);
  return (m - std::floor(m)) * 60.0;
}

}  // extern "C"
