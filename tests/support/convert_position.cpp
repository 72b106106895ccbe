// convert_position.cpp - the pipeline of one call for the tests
// (convert_position.hpp).
#include "support/convert_position.hpp"

#include "pipeline/resolve_source_position.hpp"
#include "support/one_point.hpp"

namespace tessaloc {

// Turns one call's arguments into a source position, or into the full converted result, with an
// empty optional when there is none. The two paths are separate: convert_position hands the
// arguments to the pipeline's templates and does not call resolve_source_position.
std::optional<GeographicPosition> resolve_source_position(
    const ConversionArguments& args) {
  // The cast loses nothing, as a double holds each int32_t exactly.
  const SourceForm<double> form =
      resolve_source_form(args.longitude, args.latitude, args.easting,
                          args.northing, static_cast<double>(args.zone));
  if (form.geographic) {
    return GeographicPosition{args.longitude, args.latitude, args.height};
  }
  if (form.grid) {
    GeographicPosition position =
        grid_to_geographic(args.easting, args.northing, args.zone, args.source);
    // The inverse projection yields height 0, so the call's own height must replace it.
    position.height = args.height;
    return position;
  }
  return std::nullopt;
}

std::optional<ConvertedPosition> convert_position(
    const ConversionArguments& args) {
  return convert_position(
      ConversionPipeline(args.source, args.target, args.shift), args);
}

std::optional<ConvertedPosition> convert_position(
    const ConversionPipeline& pipeline, const ConversionArguments& args) {
  const std::optional<GeographicPosition> g =
      convert_to_geographic(pipeline, source_points(args));
  if (!g) return std::nullopt;
  // The grid position is derived from the converted position, not from the source arguments.
  return ConvertedPosition{*g, grid_of(pipeline, *g)};
}

}  // namespace tessaloc
