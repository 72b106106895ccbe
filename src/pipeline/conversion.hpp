// conversion.hpp - the arguments and no-result values of the six
// conversion functions, and the one-point pipeline they share with the
// array engine's single points.
#ifndef TESSALOC_CONVERSION_HPP
#define TESSALOC_CONVERSION_HPP

#include <cstdint>
#include <optional>

#include "geodesy/geodesy.hpp"
#include "pipeline/pipeline.hpp"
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

// The arguments of a conversion function packed as the function received
// them (TESSALOC_CONVERSION_PARAMETERS): the one place that names all
// seventeen in their order.
#define TESSALOC_CONVERSION_ARGUMENTS                                      \
  ::tessaloc::ConversionArguments {                                        \
    longitude, latitude, easting, northing, zone, height, {src_a, src_rf}, \
        {dst_a, dst_rf}, {                                                 \
      tx, ty, tz, rx, ry, rz, scale                                        \
    }                                                                      \
  }

// The six numbers of the point among the arguments, as the pipeline reads
// them (the zone a whole double).
inline SourcePoints<double> source_points(const ConversionArguments& args) {
  return {args.longitude,
          args.latitude,
          args.easting,
          args.northing,
          static_cast<double>(args.zone),
          args.height};
}

// The pipeline of the six conversion functions in two halves: the
// geographic results of a point (none without a source position), and the
// grid results of a converted position. The ellipsoids and parameters are
// the pipeline's.
std::optional<GeographicPosition> convert_to_geographic(
    const ConversionPipeline& pipeline, const SourcePoints<double>& point);
GridPosition grid_of(const ConversionPipeline& pipeline,
                     const GeographicPosition& geographic);

}  // namespace tessaloc

#endif  // TESSALOC_CONVERSION_HPP
