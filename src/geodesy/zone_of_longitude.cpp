// zone_of_longitude.cpp - the grid zone a longitude falls in.
#include <cmath>

#include "geodesy.hpp"

namespace tessaloc {

// zone_of_longitude
//
// Zone number floor(lambda * 1/6) + 31 and its central meridian
// (zone - 30.5) * 6 degrees east, for a longitude lambda in degrees east.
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
// int32_t value, gives the zone INT32_MIN.
Zone zone_of_longitude(double longitude_degrees) {
  const double product = longitude_degrees * ONE_SIXTH;  // rounded here
  const std::int32_t number = integral_to_int32(std::floor(product) + 31.0);
  return {number, central_meridian_of_zone(number)};
}

}  // namespace tessaloc
