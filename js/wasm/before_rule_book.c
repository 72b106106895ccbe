/* before_rule_book.c - TEMPORARY, until libTessalocArray has its request
 * call, statuses and tables: the few of those the module calls, as stand-ins
 * over tessaloc_convert_array (a point without a source position is the one
 * failure; no EPSG or ellipsoid table). Not compiled once the library
 * header declares them. */
#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include "tessaloc_array.h"

const char *tessaloc_status_text(int status) {
  return status == 0 ? "converted" : status == 16 ? "no usable source position" : "unknown status";
}

int tessaloc_convert(const tessaloc_request *r) {
  int e = tessaloc_convert_array(r->shift, r->count, r->longitude, r->latitude, r->easting,
                                 r->northing, r->zone, r->height, r->out_longitude,
                                 r->out_latitude, r->out_height, r->out_easting,
                                 r->out_northing, r->out_zone, r->status, 1);
  for (size_t i = 0; e == 0 && i < r->count; ++i) r->status[i] = r->status[i] ? 0 : 16;
  return e;
}

int tessaloc_shift_check(const tessaloc_shift *shift) { return shift ? 0 : -1; }

tessaloc_shift tessaloc_shift_reverse(tessaloc_shift s) {
  tessaloc_shift r = {s.dst_a, s.dst_rf, s.src_a, s.src_rf, 0 - s.tx, 0 - s.ty,
                      0 - s.tz, 0 - s.rx, 0 - s.ry, 0 - s.rz, 0 - s.scale};
  return r;
}

size_t tessaloc_epsg_count(void) { return 0; }
const tessaloc_epsg_transformation *tessaloc_epsg_at(size_t i) { (void)i; return NULL; }
const tessaloc_epsg_transformation *tessaloc_epsg_find(int32_t c) { (void)c; return NULL; }
const char *tessaloc_epsg_version(void) { return ""; }
size_t tessaloc_ellipsoid_count(void) { return 0; }
const tessaloc_ellipsoid *tessaloc_ellipsoid_at(size_t i) { (void)i; return NULL; }
const tessaloc_ellipsoid *tessaloc_ellipsoid_find(const char *n) { (void)n; return NULL; }
const char *tessaloc_build_id(void) { return "before the rule book"; }
