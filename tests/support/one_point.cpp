// one_point.cpp - the operations of the core for one point, as functions
// over doubles, for the tests: each is the library's own template
// (src/geodesy/*.hpp) instantiated for one double.
#include "support/one_point.hpp"

namespace tessaloc {

// For one point.
GeographicPosition grid_to_geographic(double easting, double northing,
                                      std::int32_t zone,
                                      const Ellipsoid& ellipsoid) {
  bool rare = false;
  return InverseProjection(ellipsoid)(easting, northing,
                                      static_cast<double>(zone), rare);
}

// For one point.
GridPosition geographic_to_grid(double longitude_degrees,
                                double latitude_degrees,
                                const Ellipsoid& ellipsoid) {
  bool rare = false;
  const Grid<double> g =
      Projection(ellipsoid)(longitude_degrees, latitude_degrees, rare);
  return {g.easting, g.northing, integral_to_int32(g.zone)};
}

// For one point: latitude, longitude and height as a GeographicPosition
// (longitude and latitude in radians).
GeographicPosition shift_datum(double longitude, double latitude, double height,
                               const Ellipsoid& source, const Ellipsoid& target,
                               const SevenParameterShift& shift) {
  bool rare = false;
  return DatumShift(source, target, shift)(longitude, latitude, height, rare);
}

// The zone as an int32_t with its central meridian (z - 30.5) * 6 degrees.
Zone zone_of_longitude(double longitude_degrees) {
  const std::int32_t number =
      integral_to_int32(zone_number_of_longitude(longitude_degrees));
  return {number, central_meridian_of_zone(number)};
}

}  // namespace tessaloc
