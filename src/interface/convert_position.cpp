// convert_position.cpp - the one-point pipeline of the six conversion
// functions (convert_position.hpp), and which source position a call
// carries.
#include "convert_position.hpp"

#include "conversion.hpp"

namespace tessaloc {

// Turns one call's arguments into converted geographic and grid results by packing them into the
// pipeline's point types and unpacking what comes back. The constructor prepares both ellipsoids
// and the shift; convert_to_geographic then runs the first half of the pass, and grid_of runs the
// second half on its result. Without a source position the first half gives nullopt and the grid
// step is skipped.
ConversionPipeline::ConversionPipeline(const Ellipsoid& source,
                                       const Ellipsoid& target,
                                       const SevenParameterShift& shift)
    : source_grid_(source),
      shift_(source, target, shift),
      target_grid_(target) {}

std::optional<GeographicPosition> resolve_source_position(
    const ConversionArguments& args) {
  const SourceForm<double> form =
      resolve_source_form(args.longitude, args.latitude, args.easting,
                          args.northing, static_cast<double>(args.zone));
  // Tested before the grid form, so the geographic position wins should both flags be set.
  if (form.geographic) {
    return GeographicPosition{args.longitude, args.latitude, args.height};
  }
  if (form.grid) {
    GeographicPosition position =
        grid_to_geographic(args.easting, args.northing, args.zone, args.source);
    // Overwrites the height left by the inverse projection, so both forms return the call's own
    // height.
    position.height = args.height;
    return position;
  }
  return std::nullopt;
}

std::optional<ConvertedPosition> convert_position(
    const ConversionArguments& args) {
  // Forms the constants anew on each call; the temporary pipeline outlives the inner call, which
  // returns by value.
  return convert_position(
      ConversionPipeline(args.source, args.target, args.shift), args);
}

std::optional<GeographicPosition> convert_to_geographic(
    const ConversionPipeline& pipeline, const ConversionArguments& args) {
  const ConvertedPoints<double> c = pipeline.geographic(SourcePoints<double>{
      args.longitude, args.latitude, args.easting, args.northing,
      static_cast<double>(args.zone), args.height});
  if (!c.converted) return std::nullopt;
  return c.geographic;
}

GridPosition grid_of(const ConversionPipeline& pipeline,
                     const GeographicPosition& geographic) {
  // Values match members by position, so their order must follow ConvertedPoints.
  ConvertedPoints<double> c{geographic, {}, true, false, 0.0, 0.0, false};
  pipeline.add_grid(c);
  // The zone travels as a double: 55.0 becomes 55, NaN becomes INT32_MIN.
  return {c.grid.easting, c.grid.northing, integral_to_int32(c.grid.zone)};
}

std::optional<ConvertedPosition> convert_position(
    const ConversionPipeline& pipeline, const ConversionArguments& args) {
  const std::optional<GeographicPosition> g =
      convert_to_geographic(pipeline, args);
  if (!g) return std::nullopt;
  return ConvertedPosition{*g, grid_of(pipeline, *g)};
}

}  // namespace tessaloc
