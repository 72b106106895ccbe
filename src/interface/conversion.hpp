// conversion.hpp - the conversion pipeline shared by the six conversion
// functions: which source position a call carries, the datum shift, and the
// no-result values.
#ifndef TESSALOC_CONVERSION_HPP
#define TESSALOC_CONVERSION_HPP

#include <cstdint>
#include <optional>

#include "geodesy/geodesy.hpp"

// Inline every call made by the function so marked, across translation
// units when the library is built with link-time optimisation.
#if defined(__GNUC__)
#define TESSALOC_FLATTEN __attribute__((flatten))
#else
#define TESSALOC_FLATTEN
#endif

namespace tessaloc {

// Returned by the five double-valued conversion functions when a call has
// no usable source position.
constexpr double NO_RESULT = 9999.9999;
// Returned by zone() when a call has no usable source position.
constexpr std::int32_t NO_RESULT_ZONE = 9999;

// The seventeen arguments of every conversion function, in their order.
struct ConversionArguments {
  double longitude;   // degrees east, geographic source position
  double latitude;    // degrees, negative south, geographic source position
  double easting;     // metres, grid source position
  double northing;    // metres, grid source position
  std::int32_t zone;  // zone number, grid source position
  double height;      // metres above the source ellipsoid
  Ellipsoid source;   // source semi-major axis (m) and inverse flattening
  Ellipsoid target;   // target semi-major axis (m) and inverse flattening
  SevenParameterShift shift;  // metres, arc-seconds, parts per million
};

// The source longitude and latitude, in degrees, that a call carries:
// the geographic pair when both are given, else the grid triple converted
// on the source ellipsoid when all three are given, else none. A double is
// given when it is a number other than zero (NaN and +-0 are not, an
// infinity is); the zone when it is not 0. Nothing else is examined.
// When the position comes from the grid, sines (if given) receives its
// longitude and latitude in radians with their sines and cosines.
std::optional<GeographicPosition> resolve_source_position(
    const ConversionArguments& args, PositionSines* sines = nullptr);

// Everything one call can return: the converted longitude and latitude in
// degrees and height in metres, and its grid position on the target
// ellipsoid.
struct ConvertedPosition {
  GeographicPosition geographic;
  GridPosition grid;
};

// The pipeline of all six conversion functions in one pass: resolve the
// source position, shift it to the target datum, project it into the
// target's grid. None without a source position. Each export returns one
// member of it; inlined into an export, whatever that export does not return
// is never computed.
std::optional<ConvertedPosition> convert_position(
    const ConversionArguments& args);

}  // namespace tessaloc

#endif  // TESSALOC_CONVERSION_HPP
