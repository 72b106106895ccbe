// rules.cpp - the texts of the statuses, the validity of a shift, its
// reverse, and the area-of-use check for one position (tessaloc_array.h).
#include "pipeline/rules.hpp"

#include <cmath>

#include "tessaloc_array.h"

namespace {

// A shift's ellipsoid: a finite semi-major axis above 0 m and a finite
// inverse flattening of at least 1 (a flattening from 0 to 1).
bool usable_ellipsoid(double a, double rf) {
  // The finite tests also refuse NaN. A sphere written with inverse flattening 0 or infinity is
  // refused too, while 1 is the lowest value accepted; 0.5 would mean a flattening of 2.
  return std::isfinite(a) && a > 0 && std::isfinite(rf) && rf >= 1;
}

}  // namespace

namespace {

// Each status with its name and the reason every host prints.
struct StatusText {
  int code;
  // The constant's name without its TESSALOC_STATUS_ prefix.
  const char* name;
  const char* text;
};
// Rows are found by their code, not by their position, so their order is free and the codes may
// have gaps.
constexpr StatusText STATUS_TEXTS[] = {
    {TESSALOC_STATUS_CONVERTED, "CONVERTED", "converted"},
    {TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA, "CONVERTED_OUTSIDE_AREA",
     "converted outside the area of use"},
    {TESSALOC_STATUS_NO_POSITION, "NO_POSITION", "no usable source position"},
    {TESSALOC_STATUS_ZONE_OUTSIDE, "ZONE_OUTSIDE", "zone outside 1..76"},
    {TESSALOC_STATUS_EASTING_OUTSIDE, "EASTING_OUTSIDE",
     "easting outside 0..1000000 m"},
    {TESSALOC_STATUS_NORTHING_OUTSIDE, "NORTHING_OUTSIDE",
     "northing outside 0..20000000 m"},
    {TESSALOC_STATUS_LONGITUDE_OUTSIDE, "LONGITUDE_OUTSIDE",
     "longitude outside -180..360"},
    {TESSALOC_STATUS_LATITUDE_OUTSIDE, "LATITUDE_OUTSIDE",
     "latitude outside -90..90"},
    {TESSALOC_STATUS_OUTSIDE_AREA, "OUTSIDE_AREA", "outside the area of use"},
    {TESSALOC_STATUS_NOT_FINITE, "NOT_FINITE",
     "conversion gave no finite result"},
    {TESSALOC_STATUS_CONVERTED_LATITUDE_OUTSIDE, "CONVERTED_LATITUDE_OUTSIDE",
     "converted latitude outside -90..90"},
    {TESSALOC_STATUS_OUTSIDE_CRS_ZONE, "OUTSIDE_CRS_ZONE",
     "more than 3.5 degrees from the central meridian of the CRS's zone"},
    {TESSALOC_STATUS_SOURCE_ELLIPSOID, "SOURCE_ELLIPSOID",
     "source ellipsoid needs a positive finite semi-major axis and a finite "
     "inverse flattening of at least 1"},
    {TESSALOC_STATUS_TARGET_ELLIPSOID, "TARGET_ELLIPSOID",
     "target ellipsoid needs a positive finite semi-major axis and a finite "
     "inverse flattening of at least 1"},
    {TESSALOC_STATUS_PARAMETER_NOT_FINITE, "PARAMETER_NOT_FINITE",
     "a shift parameter is not a finite number"},
};

// Linear search by code; nullptr when no row has it. The entry lies in static storage, so callers
// may hand out its strings without copying or freeing them.
const StatusText* status_entry(int status) {
  for (const StatusText& s : STATUS_TEXTS) {
    if (s.code == status) return &s;
  }
  return nullptr;
}

}  // namespace

// An unknown code still gives printable text, so the result is never null.
extern "C" TESSALOC_ARRAY_API const char* tessaloc_status_text(int status) {
  const StatusText* s = status_entry(status);
  return s != nullptr ? s->text : "unknown status";
}

// Unlike the text, the name is nullptr for an unknown code, which lets a caller tell the two cases
// apart; check it before printing.
extern "C" TESSALOC_ARRAY_API const char* tessaloc_status_name(int status) {
  const StatusText* s = status_entry(status);
  return s != nullptr ? s->name : nullptr;
}

// Reports the first fault only, in the order source ellipsoid, target ellipsoid, parameters: with
// both ellipsoids bad, the source is named. A null shift gives an error code through the same
// return value, and 0 means that every check passed.
extern "C" TESSALOC_ARRAY_API int tessaloc_shift_check(
    const tessaloc_shift* s) {
  if (s == nullptr) return TESSALOC_ERROR_NULL;
  if (!usable_ellipsoid(s->src_a, s->src_rf)) {
    return TESSALOC_STATUS_SOURCE_ELLIPSOID;
  }
  if (!usable_ellipsoid(s->dst_a, s->dst_rf)) {
    return TESSALOC_STATUS_TARGET_ELLIPSOID;
  }
  const double parameters[] = {s->tx, s->ty, s->tz,   s->rx,
                               s->ry, s->rz, s->scale};
  // Only NaN and the infinities are refused; zero and very large parameters pass, as no range is
  // applied.
  for (double p : parameters) {
    if (!std::isfinite(p)) return TESSALOC_STATUS_PARAMETER_NOT_FINITE;
  }
  return 0;
}

// Swaps the ellipsoids and negates the seven parameters, which is close to the exact inverse but
// not equal to it: scales of +10 and -10 parts per million give factors 1.00001 and 0.99999, whose
// product is 0.9999999999, not 1.
extern "C" TESSALOC_ARRAY_API tessaloc_shift
tessaloc_shift_reverse(tessaloc_shift s) {
  // 0 - x rather than -x: a zero stays +0, as a user would type it.
  return tessaloc_shift{s.dst_a,    s.dst_rf,   s.src_a,      s.src_rf,
                        0.0 - s.tx, 0.0 - s.ty, 0.0 - s.tz,   0.0 - s.rx,
                        0.0 - s.ry, 0.0 - s.rz, 0.0 - s.scale};
}

extern "C" TESSALOC_ARRAY_API int tessaloc_area_contains(
    const tessaloc_area* area, double longitude, double latitude) {
  // No area counts as not containing the point, rather than as no limit.
  if (area == nullptr) return 0;
  // Needed only as an argument of the shared area_contains; its value is not read afterwards.
  bool rare = false;
  return tessaloc::area_contains(*area, longitude, latitude, rare) ? 1 : 0;
}
