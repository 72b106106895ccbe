// zone_of_longitude.hpp - the grid zone a longitude falls in.
#ifndef TESSALOC_ZONE_OF_LONGITUDE_HPP
#define TESSALOC_ZONE_OF_LONGITUDE_HPP

#include <cmath>

#include "geodesy/types.hpp"

namespace tessaloc {

// zone_of_longitude
//
// Zone number floor(lambda * 1/6) + 31 of a longitude lambda in degrees
// east (for a batch: as a double), by the grid's definition.
//
// The longitude is multiplied by the double nearest 1/6 (not divided by 6)
// and the product is rounded to a double before its floor is taken. Every
// multiple of 6 degrees therefore lands in the zone east of it (144 -> 55,
// 0 -> 31, -6 -> 30), the double next below a positive multiple in the zone
// west of it (144 - ulp -> 54), and the double next below some negative
// multiples on the multiple itself (-6 - ulp -> 30, where a division would
// give 29). These are the exact zones of the grid's definition, so the
// multiplication must stay a multiplication.
//
// The zone is neither wrapped nor limited: 180 -> 61, 270 -> 76, 360 -> 91,
// -180 -> 1. A NaN, an infinite or a huge longitude, whose zone has no
// int32_t value, gives INT32_MIN as an int32_t (integral_to_int32).
template <class T>
TESSALOC_INLINE T zone_number_of_longitude(const T& longitude_degrees) {
  const T product = longitude_degrees * ONE_SIXTH;  // rounded here
  return round_down(product) + 31.0;
}

}  // namespace tessaloc

#endif  // TESSALOC_ZONE_OF_LONGITUDE_HPP
