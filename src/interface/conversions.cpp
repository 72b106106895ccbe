// conversions.cpp - the six exported conversion functions.
//
// Each runs the whole pipeline for itself (nothing is kept between calls)
// and differs from the others only in the value it returns and its
// no-result value.
#include "conversion.hpp"
#include "tessaloc.h"

namespace tessaloc {
namespace {

// The call's arguments gathered in their declared order.
#define TESSALOC_CONVERSION_ARGUMENTS                                      \
  tessaloc::ConversionArguments {                                          \
    longitude, latitude, easting, northing, zone, height, {src_a, src_rf}, \
        {dst_a, dst_rf}, {                                                 \
      tx, ty, tz, rx, ry, rz, scale                                        \
    }                                                                      \
  }

// The pipeline with one result picked from the converted position, or the
// no-result value when the call carries no source position. Every export
// inlines the whole pipeline (flatten), so that the compiler drops all work
// whose result the export does not return: zone() and londd() compute no
// latitude or height, latdd() and eheight() no longitude or grid.
template <typename Result, typename Pick>
Result convert(const ConversionArguments& args, Result no_result, Pick pick) {
  const std::optional<ConvertedPosition> position = convert_position(args);
  return position ? pick(*position) : no_result;
}

}  // namespace
}  // namespace tessaloc

using tessaloc::ConvertedPosition;

extern "C" {

TESSALOC_API TESSALOC_FLATTEN double TESSALOC_CALL
londd(TESSALOC_CONVERSION_PARAMETERS) {
  return tessaloc::convert(
      TESSALOC_CONVERSION_ARGUMENTS, tessaloc::NO_RESULT,
      [](const ConvertedPosition& p) { return p.geographic.longitude; });
}

TESSALOC_API TESSALOC_FLATTEN double TESSALOC_CALL
latdd(TESSALOC_CONVERSION_PARAMETERS) {
  return tessaloc::convert(
      TESSALOC_CONVERSION_ARGUMENTS, tessaloc::NO_RESULT,
      [](const ConvertedPosition& p) { return p.geographic.latitude; });
}

TESSALOC_API TESSALOC_FLATTEN double TESSALOC_CALL
eheight(TESSALOC_CONVERSION_PARAMETERS) {
  return tessaloc::convert(
      TESSALOC_CONVERSION_ARGUMENTS, tessaloc::NO_RESULT,
      [](const ConvertedPosition& p) { return p.geographic.height; });
}

TESSALOC_API TESSALOC_FLATTEN double TESSALOC_CALL
east(TESSALOC_CONVERSION_PARAMETERS) {
  return tessaloc::convert(
      TESSALOC_CONVERSION_ARGUMENTS, tessaloc::NO_RESULT,
      [](const ConvertedPosition& p) { return p.grid.easting; });
}

TESSALOC_API TESSALOC_FLATTEN double TESSALOC_CALL
north(TESSALOC_CONVERSION_PARAMETERS) {
  return tessaloc::convert(
      TESSALOC_CONVERSION_ARGUMENTS, tessaloc::NO_RESULT,
      [](const ConvertedPosition& p) { return p.grid.northing; });
}

TESSALOC_API TESSALOC_FLATTEN int32_t TESSALOC_CALL
zone(TESSALOC_CONVERSION_PARAMETERS) {
  return tessaloc::convert(
      TESSALOC_CONVERSION_ARGUMENTS, tessaloc::NO_RESULT_ZONE,
      [](const ConvertedPosition& p) { return p.grid.zone; });
}

}  // extern "C"
