/* tessaloc_convert_one.h - one point through the library's pipeline with
 * all six results at once, for the SQL functions that return a row. */
#ifndef TESSALOC_CONVERT_ONE_H
#define TESSALOC_CONVERT_ONE_H

#include <stdint.h>

#include "tessaloc.h"
#include "tessaloc_array.h"

/* The six results of one point and whether it had a source position. */
typedef struct tessaloc_converted_point {
  double longitude, latitude, height; /* degrees east, degrees, metres */
  double easting, northing;           /* metres */
  int32_t zone;
  unsigned char converted; /* 1 with a usable source position, else 0 */
} tessaloc_converted_point;

/* Converts one point with the shift (arguments as the nine functions take
 * them). The results are those of the nine functions for the same
 * arguments, bit for bit. */
static inline void tessaloc_convert_one(const tessaloc_shift* s,
                                        double longitude, double latitude,
                                        double easting, double northing,
                                        int32_t zone_number, double height,
                                        tessaloc_converted_point* out) {
#define TESSALOC_ONE_ARGUMENTS                                              \
  longitude, latitude, easting, northing, zone_number, height, s->src_a,    \
      s->src_rf, s->dst_a, s->dst_rf, s->tx, s->ty, s->tz, s->rx, s->ry,    \
      s->rz, s->scale
  out->zone = zone(TESSALOC_ONE_ARGUMENTS);
  out->converted = out->zone != TESSALOC_NO_RESULT_ZONE;
  if (!out->converted) return;
  out->longitude = londd(TESSALOC_ONE_ARGUMENTS);
  out->latitude = latdd(TESSALOC_ONE_ARGUMENTS);
  out->height = eheight(TESSALOC_ONE_ARGUMENTS);
  out->easting = east(TESSALOC_ONE_ARGUMENTS);
  out->northing = north(TESSALOC_ONE_ARGUMENTS);
#undef TESSALOC_ONE_ARGUMENTS
}

#endif /* TESSALOC_CONVERT_ONE_H */
