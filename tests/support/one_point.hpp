// one_point.hpp - the operations of the numerical core for one point, as
// plain functions over doubles for the tests (one_point.cpp): the library's
// templates instantiated for one double, without a rare mask.
#ifndef TESSALOC_TESTS_ONE_POINT_HPP
#define TESSALOC_TESTS_ONE_POINT_HPP

#include <cstdint>

#include "geodesy/geodesy.hpp"

namespace tessaloc {

// Inverse Transverse Mercator: longitude and latitude in degrees (height 0).
GeographicPosition grid_to_geographic(double easting, double northing,
                                      std::int32_t zone,
                                      const Ellipsoid& ellipsoid);

// Transverse Mercator in the zone the longitude (degrees) falls in.
GridPosition geographic_to_grid(double longitude_degrees,
                                double latitude_degrees,
                                const Ellipsoid& ellipsoid);

// The datum shift: longitude, latitude (radians) and height as a
// GeographicPosition.
GeographicPosition shift_datum(double longitude, double latitude, double height,
                               const Ellipsoid& source, const Ellipsoid& target,
                               const SevenParameterShift& shift);

// The zone as an int32_t with its central meridian (z - 30.5) * 6 degrees.
Zone zone_of_longitude(double longitude_degrees);

}  // namespace tessaloc

#endif  // TESSALOC_TESTS_ONE_POINT_HPP
