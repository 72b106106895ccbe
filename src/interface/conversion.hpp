// conversion.hpp - the arguments, results and no-result values of the six
// conversion functions, and the one-point pipeline they share.
#ifndef TESSALOC_CONVERSION_HPP
#define TESSALOC_CONVERSION_HPP

#include <cstdint>
#include <optional>

#include "geodesy/geodesy.hpp"
#include "tessaloc.h"

namespace tessaloc {

// Returned by the five double-valued conversion functions when a call has
// no usable source position.
constexpr double NO_RESULT = TESSALOC_NO_RESULT;
// Returned by zone() when a call has no usable source position.
constexpr std::int32_t NO_RESULT_ZONE = TESSALOC_NO_RESULT_ZONE;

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

// Everything one call can return: the converted longitude and latitude in
// degrees and height in metres, and its grid position on the target
// ellipsoid.
struct ConvertedPosition {
  GeographicPosition geographic;
  GridPosition grid;
};

// The source longitude and latitude, in degrees, that a call carries (see
// resolve_source_position.hpp), with the call's height.
std::optional<GeographicPosition> resolve_source_position(
    const ConversionArguments& args);

// The pipeline of all six conversion functions in one pass (see
// convert_position.hpp): none without a source position.
std::optional<ConvertedPosition> convert_position(
    const ConversionArguments& args);

// The same with the pipeline's constants formed beforehand for the
// arguments' ellipsoids and parameters (see convert_position.hpp).
class ConversionPipeline;
std::optional<ConvertedPosition> convert_position(
    const ConversionPipeline& pipeline, const ConversionArguments& args);

// The two halves of that pass: the geographic results (none without a
// source position), and the grid results of a converted position.
std::optional<GeographicPosition> convert_to_geographic(
    const ConversionPipeline& pipeline, const ConversionArguments& args);
GridPosition grid_of(const ConversionPipeline& pipeline,
                     const GeographicPosition& geographic);

}  // namespace tessaloc

#endif  // TESSALOC_CONVERSION_HPP
