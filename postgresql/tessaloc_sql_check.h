/* tessaloc_sql_check.h - what the SQL functions refuse: a datum shift the
 * tessaloc command refuses, and a point outside the command's domain or
 * whose result is not finite, each with the command's reason. Included by
 * each module's single source file, after tessaloc_sql_shift.h. */
#ifndef TESSALOC_SQL_CHECK_H
#define TESSALOC_SQL_CHECK_H

#include <math.h>

#include "tessaloc.h"
#include "tessaloc_array.h"

/* The domain of a point, the tessaloc command's bounds. */
#define TESSALOC_MIN_ZONE 1
#define TESSALOC_MAX_ZONE 76
static const double kMinEasting = 0, kMaxEasting = 1000000;     /* m */
static const double kMinNorthing = 0, kMaxNorthing = 20000000;  /* m */
static const double kMinLongitude = -180, kMaxLongitude = 360;  /* degrees */
static const double kMinLatitude = -90, kMaxLatitude = 90;      /* degrees */

/* Raises an error naming the first field of the shift that no conversion
 * can mean: a parameter that is not finite, or an ellipsoid without
 * a > 0 m and 1/f >= 1. */
static void check_shift(const tessaloc_shift* s) {
  const char* const names[11] = {"src_a", "src_rf", "dst_a", "dst_rf",
                                 "tx",    "ty",     "tz",    "rx",
                                 "ry",    "rz",     "scale"};
  const double values[11] = {s->src_a, s->src_rf, s->dst_a, s->dst_rf,
                             s->tx,    s->ty,     s->tz,    s->rx,
                             s->ry,    s->rz,     s->scale};
  int i;
  for (i = 0; i < 11; ++i)
    if (!isfinite(values[i]))
      ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                      errmsg("tessaloc: the datum shift's %s (%g) is not a "
                             "finite number",
                             names[i], values[i])));
  for (i = 0; i < 4; i += 2)
    if (!(values[i] > 0) || !(values[i + 1] >= 1))
      ereport(ERROR,
              (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
               errmsg("tessaloc: the datum shift's %s ellipsoid (a = %g m, "
                      "1/f = %g) is not an ellipsoid",
                      i == 0 ? "source" : "target", values[i], values[i + 1]),
               errdetail("An ellipsoid needs a > 0 m and 1/f >= 1.")));
}

/* NULL, or why a point gives no result: no usable source position, a
 * source position outside the domain (the first bound it fails, in the
 * order zone, easting, northing or longitude, latitude), or a result that
 * is not finite or lies beyond the poles. */
static const char* point_reason(bool from_grid, double x, double y,
                                int32 source_zone, bool converted,
                                const double results[5], int32 zone_out) {
  int i;
  if (!converted) return "no usable source position";
  if (from_grid) {
    if (source_zone < TESSALOC_MIN_ZONE || source_zone > TESSALOC_MAX_ZONE)
      return "zone outside 1..76";
    if (!(x >= kMinEasting && x <= kMaxEasting))
      return "easting outside 0..1000000 m";
    if (!(y >= kMinNorthing && y <= kMaxNorthing))
      return "northing outside 0..20000000 m";
  } else {
    if (!(x >= kMinLongitude && x <= kMaxLongitude))
      return "longitude outside -180..360";
    if (!(y >= kMinLatitude && y <= kMaxLatitude))
      return "latitude outside -90..90";
  }
  for (i = 0; i < 5; ++i)
    if (!isfinite(results[i])) return "conversion gave no finite result";
  if (zone_out == TESSALOC_NO_INTEGER) return "conversion gave no finite result";
  if (!(results[1] >= kMinLatitude && results[1] <= kMaxLatitude))
    return "converted latitude outside -90..90";
  return NULL;
}

#endif /* TESSALOC_SQL_CHECK_H */
