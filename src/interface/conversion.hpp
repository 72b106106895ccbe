// conversion.hpp - the conversion pipeline shared by the six conversion
// functions: which source position a call carries, the datum shift, and the
// no-result values.
#ifndef TESSALOC_CONVERSION_HPP
#define TESSALOC_CONVERSION_HPP

#include <cstdint>
#include <optional>

#include "geodesy/geodesy.hpp"

namespace tessaloc {

// Returned by the five double-valued conversion functions when a call has
// no usable source position.
constexpr double NO_RESULT = 9999.9999;
// Returned by zone() when a call has no usable source position.
constexpr std::int32_t NO_RESULT_ZONE = 9999;

// The seventeen arguments of every conversion function, in their order.
struct ConversionArguments {
  double longitude;  // degrees east, geographic source position
  double latitude;   // degrees, negative south, geographic source position
  double easting;    // metres, grid source position
  double northing;   // metres, grid source position
  std::int32_t zone; // zone number, grid source position
  double height;     // metres above the source ellipsoid
  Ellipsoid source;  // source semi-major axis (m) and inverse flattening
  Ellipsoid target;  // target semi-major axis (m) and inverse flattening
  SevenParameterShift shift;  // metres, arc-seconds, parts per million
};

// The source longitude and latitude, in degrees, that a call carries:
// the geographic pair when both are given, else the grid triple converted
// on the source ellipsoid when all three are given, else none. A double is
// given when it is a number other than zero (NaN and +-0 are not, an
// infinity is); the zone when it is not 0. Nothing else is examined.
std::optional<GeographicPosition> resolve_source_position(
    const ConversionArguments& args);

// Steps shared by all six conversion functions: resolve the source position
// and shift it to the target datum. Longitude and latitude of the result are
// in degrees, the height in metres; none without a source position.
std::optional<GeographicPosition> converted_position(
    const ConversionArguments& args);

}  // namespace tessaloc

#endif  // TESSALOC_CONVERSION_HPP
