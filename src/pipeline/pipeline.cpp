// pipeline.cpp - the one-point pipeline of the six conversion functions
// and of the array engine's single points (pipeline.hpp).
#include "pipeline/pipeline.hpp"

#include "pipeline/conversion.hpp"

namespace tessaloc {

// Only the projections swap ellipsoids for an inverse pipeline. Both shifts take source and target
// in forward order, because InverseDatumShift does the reversing itself.
ConversionPipeline::ConversionPipeline(const Ellipsoid& source,
                                       const Ellipsoid& target,
                                       const SevenParameterShift& shift,
                                       bool inverse)
    : source_grid_(inverse ? target : source),
      shift_(source, target, shift),
      target_grid_(inverse ? source : target) {
  if (inverse) inverse_.emplace(source, target, shift);
}

std::optional<GeographicPosition> convert_to_geographic(
    const ConversionPipeline& pipeline, const SourcePoints<double>& point) {
  const ConvertedPoints<double> c = pipeline.geographic(point);
  // An unconverted point carries zeroed coordinates, which would otherwise pass for a real
  // position at 0, 0.
  if (!c.converted) return std::nullopt;
  return c.geographic;
}

GridPosition grid_of(const ConversionPipeline& pipeline,
                     const GeographicPosition& geographic) {
  // add_grid reads only the geographic position and the converted and rare masks, so the source
  // coordinates can be zero here.
  ConvertedPoints<double> c{geographic, {}, 0.0, 0.0, true, false, false};
  pipeline.add_grid(c);
  return {c.grid.easting, c.grid.northing, integral_to_int32(c.grid.zone)};
}

}  // namespace tessaloc
