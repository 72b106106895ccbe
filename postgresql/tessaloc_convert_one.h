/* tessaloc_convert_one.h - points through libTessalocArray's one pass, with
 * all six results at once, for the SQL functions that return a row or a
 * geometry. Always on the calling thread: a PostgreSQL backend starts no
 * threads of its own. */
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
  /* Cannot fail: the shift is given. */
  (void)tessaloc_convert_array(s, 1, &longitude, &latitude, &easting, &northing,
                               &zone_number, &height, &out->longitude,
                               &out->latitude, &out->height, &out->easting,
                               &out->northing, &out->zone, &out->converted, 1);
}

#endif /* TESSALOC_CONVERT_ONE_H */
