// resolve_source_position.cpp - which source position a call carries, and
// the datum shift common to every conversion.
#include "conversion.hpp"

namespace tessaloc {

namespace {

// A double argument is given when it is a number other than zero: false for
// +0, -0 and NaN, true for every other value including the infinities.
constexpr bool given(double value) { return value < 0.0 || value > 0.0; }

}  // namespace

std::optional<GeographicPosition> resolve_source_position(
    const ConversionArguments& args, PositionSines* sines) {
  if (given(args.longitude) && given(args.latitude)) {
    return GeographicPosition{args.longitude, args.latitude, args.height};
  }
  if (given(args.easting) && given(args.northing) && args.zone != 0) {
    GeographicPosition position = grid_to_geographic(
        args.easting, args.northing, args.zone, args.source, sines);
    position.height = args.height;
    return position;
  }
  return std::nullopt;
}

TESSALOC_FLATTEN std::optional<ConvertedPosition> convert_position(
    const ConversionArguments& args) {
  // Each step hands the next the sines, cosines and radius of curvature it
  // has formed (see is_usable).
  PositionSines source_sines;
  LatitudeSines shifted_latitude;
  const std::optional<GeographicPosition> source =
      resolve_source_position(args, &source_sines);
  if (!source) {
    return std::nullopt;
  }
  const GeographicPosition shifted = shift_datum(
      degrees_to_radians(source->longitude),
      degrees_to_radians(source->latitude), source->height, args.source,
      args.target, args.shift, &source_sines, &shifted_latitude);
  const GeographicPosition geographic{radians_to_degrees(shifted.longitude),
                                      radians_to_degrees(shifted.latitude),
                                      shifted.height};
  return ConvertedPosition{
      geographic, geographic_to_grid(geographic.longitude, geographic.latitude,
                                     args.target, &shifted_latitude)};
}

}  // namespace tessaloc
