// conversions.cpp - the six exported conversion functions.
//
// Each runs the whole pipeline for itself (nothing is kept between calls)
// and differs from the others only in the value it returns and its
// no-result value.
#include "tessaloc.h"

#include "conversion.hpp"

namespace tessaloc {
namespace {

// The call's arguments gathered in their declared order.
#define TESSALOC_CONVERSION_ARGUMENTS                                       \
  tessaloc::ConversionArguments {                                                   \
    longitude, latitude, easting, northing, zone, height, {src_a, src_rf},  \
        {dst_a, dst_rf}, {tx, ty, tz, rx, ry, rz, scale}                    \
  }

// The pipeline with one result picked from the converted position, or the
// no-result value when the call carries no source position.
template <typename Result, typename Pick>
Result convert(const ConversionArguments& args, Result no_result, Pick pick) {
  const std::optional<GeographicPosition> position = converted_position(args);
  return position ? pick(*position, args.target) : no_result;
}

// The grid position of a converted position on the target ellipsoid.
GridPosition grid_of(const GeographicPosition& position,
                     const Ellipsoid& target) {
  return geographic_to_grid(position.longitude, position.latitude, target);
}

}  // namespace
}  // namespace tessaloc

using tessaloc::Ellipsoid;
using tessaloc::GeographicPosition;

extern "C" {

TESSALOC_API double TESSALOC_CALL londd(TESSALOC_CONVERSION_PARAMETERS) {
  return tessaloc::convert(
      TESSALOC_CONVERSION_ARGUMENTS, tessaloc::NO_RESULT,
      [](const GeographicPosition& p, const Ellipsoid&) { return p.longitude; });
}

TESSALOC_API double TESSALOC_CALL latdd(TESSALOC_CONVERSION_PARAMETERS) {
  return tessaloc::convert(
      TESSALOC_CONVERSION_ARGUMENTS, tessaloc::NO_RESULT,
      [](const GeographicPosition& p, const Ellipsoid&) { return p.latitude; });
}

TESSALOC_API double TESSALOC_CALL eheight(TESSALOC_CONVERSION_PARAMETERS) {
  return tessaloc::convert(
      TESSALOC_CONVERSION_ARGUMENTS, tessaloc::NO_RESULT,
      [](const GeographicPosition& p, const Ellipsoid&) { return p.height; });
}

TESSALOC_API double TESSALOC_CALL east(TESSALOC_CONVERSION_PARAMETERS) {
  return tessaloc::convert(TESSALOC_CONVERSION_ARGUMENTS, tessaloc::NO_RESULT,
                           [](const GeographicPosition& p, const Ellipsoid& e) {
                             return tessaloc::grid_of(p, e).easting;
                           });
}

TESSALOC_API double TESSALOC_CALL north(TESSALOC_CONVERSION_PARAMETERS) {
  return tessaloc::convert(TESSALOC_CONVERSION_ARGUMENTS, tessaloc::NO_RESULT,
                           [](const GeographicPosition& p, const Ellipsoid& e) {
                             return tessaloc::grid_of(p, e).northing;
                           });
}

TESSALOC_API int32_t TESSALOC_CALL zone(TESSALOC_CONVERSION_PARAMETERS) {
  return tessaloc::convert(TESSALOC_CONVERSION_ARGUMENTS,
                           tessaloc::NO_RESULT_ZONE,
                           [](const GeographicPosition& p, const Ellipsoid&) {
                             return tessaloc::zone_of_longitude(p.longitude)
                                 .number;
                           });
}

}  // extern "C"
