/* module.c - what the npm package's WebAssembly module adds to
 * libTessalocArray: memory for the JavaScript side's arrays, and calls with
 * flat arguments and one field at a time, so that the JavaScript side
 * depends on no structure layout of the C interface. The rules (domain,
 * statuses and their reasons, the EPSG, CRS and ellipsoid tables, the
 * choice of a transformation for each point) are the
 * library's; nothing here decides anything about a point. */
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "tessaloc_array.h"
#include "tessaloc_crs.h"

#define EXPORT(name) __attribute__((export_name(#name))) name

/* size bytes aligned for doubles, or 0 when memory cannot grow so far. */
void* EXPORT(tessaloc_js_allocate)(size_t size) { return malloc(size); }

void EXPORT(tessaloc_js_release)(void* pointer) { free(pointer); }

/* Eleven doubles (src_a, src_rf, dst_a, dst_rf, tx, ty, tz, rx, ry, rz,
   scale) as the library's shift. */
static tessaloc_shift shift_of(const double* n) {
  tessaloc_shift s = {n[0], n[1], n[2], n[3], n[4], n[5],
                      n[6], n[7], n[8], n[9], n[10]};
  return s;
}

static void numbers_of(const tessaloc_shift* s, double* n) {
  n[0] = s->src_a, n[1] = s->src_rf, n[2] = s->dst_a, n[3] = s->dst_rf;
  n[4] = s->tx, n[5] = s->ty, n[6] = s->tz;
  n[7] = s->rx, n[8] = s->ry, n[9] = s->rz, n[10] = s->scale;
}

/* count points on the calling thread: inputs and outputs as
   tessaloc_convert_array's, status[i] the point's status; flags as the
   library's request; area (four doubles: west, south, east, north) or 0.
   Returns the library's 0 or error. */
int EXPORT(tessaloc_js_convert)(const double* shift_numbers, size_t count,
                                const double* longitude, const double* latitude,
                                const double* easting, const double* northing,
                                const int32_t* zone, const double* height,
                                double* out_longitude, double* out_latitude,
                                double* out_height, double* out_easting,
                                double* out_northing, int32_t* out_zone,
                                uint8_t* status, unsigned flags,
                                const double* area) {
  const tessaloc_shift shift = shift_of(shift_numbers);
  tessaloc_request r;
  tessaloc_area box;
  memset(&r, 0, sizeof r);
  r.size = sizeof r;
  r.shift = &shift;
  r.count = count;
  r.longitude = longitude, r.latitude = latitude;
  r.easting = easting, r.northing = northing, r.zone = zone;
  r.height = height;
  r.out_longitude = out_longitude, r.out_latitude = out_latitude;
  r.out_height = out_height;
  r.out_easting = out_easting, r.out_northing = out_northing;
  r.out_zone = out_zone;
  r.status = status;
  r.flags = flags;
  if (area != NULL) {
    box.west = area[0], box.south = area[1];
    box.east = area[2], box.north = area[3];
    r.area = &box;
  }
  r.threads = 1;
  return tessaloc_convert(&r);
}

/* The library's check of a shift (0, or the status naming its fault). */
int EXPORT(tessaloc_js_shift_check)(const double* shift_numbers) {
  const tessaloc_shift shift = shift_of(shift_numbers);
  return tessaloc_shift_check(&shift);
}

/* Fields of an EPSG table row (tessaloc_epsg_at(index)), one at a time. */
static const tessaloc_epsg_transformation* row_at(size_t index) {
  return tessaloc_epsg_at(index);
}

enum { CODE, STATUS, METHOD, SOURCE_CRS, TARGET_CRS };
int32_t EXPORT(tessaloc_js_epsg_integer)(size_t index, int field) {
  const tessaloc_epsg_transformation* t = row_at(index);
  if (t == NULL) return 0;
  switch (field) {
    case CODE:
      return t->code;
    case STATUS:
      return t->status;
    case METHOD:
      return t->method;
    case SOURCE_CRS:
      return t->source_crs;
    case TARGET_CRS:
      return t->target_crs;
  }
  return 0;
}

enum {
  REASON,
  NAME,
  SOURCE_CRS_NAME,
  TARGET_CRS_NAME,
  SOURCE_ELLIPSOID,
  TARGET_ELLIPSOID,
  ACCURACY_TEXT,
  AREA_NAME
};
const char* EXPORT(tessaloc_js_epsg_text)(size_t index, int field) {
  const tessaloc_epsg_transformation* t = row_at(index);
  if (t == NULL) return "";
  switch (field) {
    case REASON:
      return t->reason;
    case NAME:
      return t->name;
    case SOURCE_CRS_NAME:
      return t->source_crs_name;
    case TARGET_CRS_NAME:
      return t->target_crs_name;
    case SOURCE_ELLIPSOID:
      return t->source_ellipsoid;
    case TARGET_ELLIPSOID:
      return t->target_ellipsoid;
    case ACCURACY_TEXT:
      return t->accuracy_text;
    case AREA_NAME:
      return t->area_name;
  }
  return "";
}

/* Sixteen doubles of row index: the shift's eleven, the accuracy (m) and
   the area (west, south, east, north). */
void EXPORT(tessaloc_js_epsg_numbers)(size_t index, double* n) {
  const tessaloc_epsg_transformation* t = row_at(index);
  if (t == NULL) return;
  numbers_of(&t->shift, n);
  n[11] = t->accuracy;
  n[12] = t->area.west, n[13] = t->area.south;
  n[14] = t->area.east, n[15] = t->area.north;
}

/* The index of an EPSG code's row, or -1. */
long EXPORT(tessaloc_js_epsg_index)(int32_t code) {
  const tessaloc_epsg_transformation* t = tessaloc_epsg_find(code);
  return t == NULL ? -1 : (long)(t - tessaloc_epsg_at(0));
}

/* Which rows of a table (0: the EPSG transformations, 1: the CRSs) hold
   every one of count words by the library's rule (tessaloc_epsg_matches,
   tessaloc_crs_matches): the words' UTF-8 bytes one after another at bytes,
   the size of each at sizes; matches[i] is set to 1 or 0 for every row i.
   Returns the number of rows, or -1 when there is no memory for count
   pointers. */
long EXPORT(tessaloc_js_matching)(int table, const char* bytes,
                                  const uint32_t* sizes, size_t count,
                                  uint8_t* matches) {
  const char** words = malloc((count + 1) * sizeof *words);
  size_t* lengths = malloc((count + 1) * sizeof *lengths);
  if (words == NULL || lengths == NULL) {
    free(words);
    free(lengths);
    return -1;
  }
  size_t at = 0;
  for (size_t k = 0; k < count; ++k) {
    words[k] = bytes + at;
    lengths[k] = sizes[k];
    at += sizes[k];
  }
  const size_t rows = table ? tessaloc_crs_count() : tessaloc_epsg_count();
  for (size_t i = 0; i < rows; ++i) {
    matches[i] = (uint8_t)(table ? tessaloc_crs_matches(tessaloc_crs_at(i),
                                                        words, lengths, count)
                                 : tessaloc_epsg_matches(tessaloc_epsg_at(i),
                                                         words, lengths, count));
  }
  free(words);
  free(lengths);
  return (long)rows;
}

/* An ellipsoid of the library's table: its index for a name, or -1; its
   texts and numbers by index. */
long EXPORT(tessaloc_js_ellipsoid_index)(const char* name) {
  const tessaloc_ellipsoid* e = tessaloc_ellipsoid_find(name);
  return e == NULL ? -1 : (long)(e - tessaloc_ellipsoid_at(0));
}

enum { ELLIPSOID_NAME, ELLIPSOID_ALIAS, ELLIPSOID_SOURCE };
const char* EXPORT(tessaloc_js_ellipsoid_text)(size_t index, int field) {
  const tessaloc_ellipsoid* e = tessaloc_ellipsoid_at(index);
  if (e == NULL) return "";
  switch (field) {
    case ELLIPSOID_NAME:
      return e->name;
    case ELLIPSOID_ALIAS:
      return e->alias;
    case ELLIPSOID_SOURCE:
      return e->source;
  }
  return "";
}

/* a (m) and 1/f of ellipsoid index at n[0], n[1]; its EPSG code returned. */
int32_t EXPORT(tessaloc_js_ellipsoid_numbers)(size_t index, double* n) {
  const tessaloc_ellipsoid* e = tessaloc_ellipsoid_at(index);
  if (e == NULL) return 0;
  n[0] = e->a, n[1] = e->rf;
  return e->epsg;
}

/* Fields of a CRS of the library's table (tessaloc_crs_at(index)), one at a
   time. */
enum { CRS_CODE, CRS_KIND, CRS_BASE, CRS_ZONE, CRS_NORTH_FIRST, CRS_DATUM };
int32_t EXPORT(tessaloc_js_crs_integer)(size_t index, int field) {
  const tessaloc_crs_info* c = tessaloc_crs_at(index);
  if (c == NULL) return 0;
  switch (field) {
    case CRS_CODE:
      return c->code;
    case CRS_KIND:
      return c->kind;
    case CRS_BASE:
      return c->base;
    case CRS_ZONE:
      return c->zone;
    case CRS_NORTH_FIRST:
      return c->north_first;
    case CRS_DATUM:
      return c->datum;
  }
  return 0;
}

enum { CRS_NAME, CRS_DATUM_NAME, CRS_AREA_NAME };
const char* EXPORT(tessaloc_js_crs_text)(size_t index, int field) {
  const tessaloc_crs_info* c = tessaloc_crs_at(index);
  if (c == NULL) return "";
  switch (field) {
    case CRS_NAME:
      return c->name;
    case CRS_DATUM_NAME:
      return c->datum_name;
    case CRS_AREA_NAME:
      return c->area_name;
  }
  return "";
}

/* Seven doubles of CRS index: false northing (m), a (m), 1/f, and the area
   (west, south, east, north; degrees). */
void EXPORT(tessaloc_js_crs_numbers)(size_t index, double* n) {
  const tessaloc_crs_info* c = tessaloc_crs_at(index);
  if (c == NULL) return;
  n[0] = c->false_northing, n[1] = c->a, n[2] = c->rf;
  n[3] = c->west, n[4] = c->south, n[5] = c->east, n[6] = c->north;
}

/* The index of a CRS code's row, or -1. */
long EXPORT(tessaloc_js_crs_index)(int32_t code) {
  const tessaloc_crs_info* c = tessaloc_crs_find(code);
  return c == NULL ? -1 : (long)(c - tessaloc_crs_at(0));
}

/* CRS index as the library's CSV line (tessaloc_crs_csv_line). */
size_t EXPORT(tessaloc_js_crs_csv_line)(size_t index, char* buffer,
                                        size_t size) {
  const tessaloc_crs_info* c = tessaloc_crs_at(index);
  if (c == NULL) {
    if (size > 0) buffer[0] = '\0';
    return 0;
  }
  return tessaloc_crs_csv_line(c, buffer, size);
}

/* The library's operation from source to target, with transformation fixed
   when it is not 0; NULL with the library's reason in error otherwise. */
tessaloc_crs_operation* EXPORT(tessaloc_js_crs_operation)(
    int32_t source, int32_t target, int32_t transformation, char* error,
    size_t error_size) {
  return transformation != 0
             ? tessaloc_crs_operation_create_fixed(
                   source, target, transformation, error, error_size)
             : tessaloc_crs_operation_create(source, target, error, error_size);
}
