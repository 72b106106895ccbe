/*
 * tessaloc_sql.c - the PostgreSQL extension tessaloc: the nine functions of
 * libTessaloc as SQL functions, one-pass conversions over a composite datum
 * shift (tessaloc.shift) with libTessalocArray's statuses, and its EPSG
 * table.
 *
 * Every SQL function here is a thin wrapper: it takes its arguments as the
 * library's C types, calls the library and hands its result back unchanged,
 * so that a value computed in the database has the bits the library gives
 * any other host for the same arguments. No arithmetic is done here, and no
 * rule: which points and shifts convert, the reasons, and the EPSG table are
 * the library's.
 */
/* clang-format off: postgres.h comes before every other header. */
#include "postgres.h"
/* clang-format on */

#include <math.h>

#include "access/htup_details.h"
#include "executor/executor.h"
#include "fmgr.h"
#include "funcapi.h"
#include "tessaloc.h"
#include "tessaloc_array.h"
#include "tessaloc_sql_crs.h"
#include "tessaloc_sql_shift.h"
#include "utils/builtins.h"
#include "utils/datum.h"
#include "utils/fmgrprotos.h"
#include "utils/lsyscache.h"
#include "utils/tuplestore.h"
#include "utils/typcache.h"

PG_MODULE_MAGIC;

/* ------------------------------------------------------------------------
 * The nine functions. Arguments in the library's order: longitude, latitude,
 * easting, northing (float8), zone (int4), height, the two ellipsoids and the
 * seven parameters (float8). Declared STRICT in SQL: a NULL argument gives a
 * NULL result and never reaches the library.
 * ------------------------------------------------------------------------ */

#define TESSALOC_SQL_ARGUMENTS                                          \
  PG_GETARG_FLOAT8(0), PG_GETARG_FLOAT8(1), PG_GETARG_FLOAT8(2),        \
      PG_GETARG_FLOAT8(3), PG_GETARG_INT32(4), PG_GETARG_FLOAT8(5),     \
      PG_GETARG_FLOAT8(6), PG_GETARG_FLOAT8(7), PG_GETARG_FLOAT8(8),    \
      PG_GETARG_FLOAT8(9), PG_GETARG_FLOAT8(10), PG_GETARG_FLOAT8(11),  \
      PG_GETARG_FLOAT8(12), PG_GETARG_FLOAT8(13), PG_GETARG_FLOAT8(14), \
      PG_GETARG_FLOAT8(15), PG_GETARG_FLOAT8(16)

#define TESSALOC_DOUBLE_FUNCTION(name)              \
  PG_FUNCTION_INFO_V1(tessaloc_sql_##name);         \
  Datum tessaloc_sql_##name(PG_FUNCTION_ARGS) {     \
    PG_RETURN_FLOAT8(name(TESSALOC_SQL_ARGUMENTS)); \
  }

TESSALOC_DOUBLE_FUNCTION(londd)
TESSALOC_DOUBLE_FUNCTION(latdd)
TESSALOC_DOUBLE_FUNCTION(eheight)
TESSALOC_DOUBLE_FUNCTION(east)
TESSALOC_DOUBLE_FUNCTION(north)

PG_FUNCTION_INFO_V1(tessaloc_sql_zone);
Datum tessaloc_sql_zone(PG_FUNCTION_ARGS) {
  PG_RETURN_INT32(zone(TESSALOC_SQL_ARGUMENTS));
}

PG_FUNCTION_INFO_V1(tessaloc_sql_dd_deg);
Datum tessaloc_sql_dd_deg(PG_FUNCTION_ARGS) {
  PG_RETURN_INT32(DD_Deg(PG_GETARG_FLOAT8(0)));
}

PG_FUNCTION_INFO_V1(tessaloc_sql_dd_min);
Datum tessaloc_sql_dd_min(PG_FUNCTION_ARGS) {
  PG_RETURN_INT32(DD_Min(PG_GETARG_FLOAT8(0)));
}

PG_FUNCTION_INFO_V1(tessaloc_sql_dd_sec);
Datum tessaloc_sql_dd_sec(PG_FUNCTION_ARGS) {
  PG_RETURN_FLOAT8(DD_Sec(PG_GETARG_FLOAT8(0)));
}

/* ------------------------------------------------------------------------
 * One pass over a composite shift: from_grid, from_geographic, convert.
 * ------------------------------------------------------------------------ */

/* The result row of a point converted with status 0, built from a template:
 * heap_form_tuple forms the row once with only the reason NULL, and each
 * such point copies it and writes its seven values at their offsets
 * (fixed-width fields, found with PostgreSQL's own alignment rule).
 * Measured (300 000 rows, one backend): from_grid 14 % faster (156 -> 134
 * ms), with a joined shift 12 % (184 -> 161 ms). */
typedef struct ResultTemplate {
  HeapTupleHeader row; /* in fn_mcxt; NULL until the first row */
  uint32 length;
  uint32 offset[7]; /* from the start of the row */
} ResultTemplate;

static ResultTemplate* result_template(FunctionCallInfo fcinfo,
                                       ConversionCache* cache) {
  ResultTemplate* t = (ResultTemplate*)cache->extra;
  if (t == NULL) {
    TupleDesc desc = cache->result_desc;
    MemoryContext old = MemoryContextSwitchTo(fcinfo->flinfo->fn_mcxt);
    Datum values[8] = {0};
    bool nulls[8] = {false, false, false, false, false, false, false, true};
    HeapTuple formed;
    uint32 offset = 0;
    int i;
    if (desc->natts != 8)
      ereport(ERROR, (errmsg("unexpected layout of tessaloc.conversion")));
    formed = heap_form_tuple(desc, values, nulls);
    t = palloc0(sizeof(ResultTemplate));
    t->length = formed->t_len;
    t->row = palloc(t->length);
    memcpy(t->row, formed->t_data, t->length);
    for (i = 0; i < 7; ++i) {
      Form_pg_attribute att = TupleDescAttr(desc, i);
      offset = att_align_nominal(offset, att->attalign);
      t->offset[i] = t->row->t_hoff + offset;
      offset += att->attlen;
    }
    if (t->row->t_hoff + offset != t->length)
      ereport(ERROR, (errmsg("unexpected layout of tessaloc.conversion")));
    MemoryContextSwitchTo(old);
    cache->extra = t;
  }
  return t;
}

/* The result row (longitude, latitude, height, easting, northing, zone,
 * converted, reason) of a point's results: its six results, converted =
 * true and the reason NULL (or the status text of a converted point with a
 * status other than 0); or NULLs, converted = false and the reason of a
 * point that failed. */
static Datum result_row(FunctionCallInfo fcinfo, ConversionCache* cache,
                        const tessaloc_point_result* point) {
  Datum values[8];
  bool nulls[8] = {false, false, false, false, false, false, false, true};
  const bool converted = point->status < TESSALOC_STATUS_FIRST_FAILURE;
  int i;
  if (point->status == TESSALOC_STATUS_CONVERTED &&
      point->zone != TESSALOC_NO_INTEGER) {
    const ResultTemplate* t = result_template(fcinfo, cache);
    const double fields[5] = {point->longitude, point->latitude, point->height,
                              point->easting, point->northing};
    const int32 zone_number = point->zone;
    char* row = palloc(t->length);
    memcpy(row, t->row, t->length);
    for (i = 0; i < 5; ++i)
      memcpy(row + t->offset[i], &fields[i], sizeof(double));
    memcpy(row + t->offset[5], &zone_number, sizeof zone_number);
    memcpy(row + t->offset[6], &converted, sizeof converted);
    return PointerGetDatum(row);
  }
  for (i = 0; i < 6; ++i) {
    nulls[i] = !converted;
    values[i] = (Datum)0;
  }
  if (converted) {
    values[0] = Float8GetDatum(point->longitude);
    values[1] = Float8GetDatum(point->latitude);
    values[2] = Float8GetDatum(point->height);
    values[3] = Float8GetDatum(point->easting);
    values[4] = Float8GetDatum(point->northing);
    values[5] = Int32GetDatum(point->zone);
    nulls[5] = point->zone == TESSALOC_NO_INTEGER;
  }
  values[6] = BoolGetDatum(converted);
  values[7] = (Datum)0;
  if (point->status != TESSALOC_STATUS_CONVERTED) {
    nulls[7] = false;
    values[7] = CStringGetTextDatum(tessaloc_status_text(point->status));
  }
  return HeapTupleGetDatum(heap_form_tuple(cache->result_desc, values, nulls));
}

/* Reads a tessaloc.area value (west, south, east, north in degrees).
 * Returns false when a field is NULL. */
static bool read_area(HeapTupleHeader row, tessaloc_area* area) {
  bool isnull;
  double fields[4];
  int i;
  const char* const names[4] = {"west", "south", "east", "north"};
  for (i = 0; i < 4; ++i) {
    Datum d = GetAttributeByName(row, names[i], &isnull);
    if (isnull) return false;
    fields[i] = DatumGetFloat8(d);
  }
  area->west = fields[0];
  area->south = fields[1];
  area->east = fields[2];
  area->north = fields[3];
  return true;
}

/* One point through libTessalocArray's one-point call; an error when the
 * library refuses the shift. */
static Datum convert_row(FunctionCallInfo fcinfo, ConversionCache* cache,
                         const tessaloc_shift* shift, double longitude,
                         double latitude, double easting, double northing,
                         int32 zone_number, double height, bool checked,
                         const tessaloc_area* area, bool strict_area) {
  tessaloc_point_result point;
  const unsigned flags = (checked ? TESSALOC_CHECK_DOMAIN : 0) |
                         (strict_area ? TESSALOC_STRICT_AREA : 0);
  const int refused =
      tessaloc_convert_point(shift, longitude, latitude, easting, northing,
                             zone_number, height, flags, area, &point);
  if (refused == TESSALOC_ERROR_SHIFT) refuse_shift(shift);
  if (refused != 0)
    ereport(ERROR, (errmsg("tessaloc: the conversion failed (%d)", refused)));
  return result_row(fcinfo, cache, &point);
}

/* from_grid(easting, northing, zone, height, shift, checked) */
PG_FUNCTION_INFO_V1(tessaloc_sql_from_grid);
Datum tessaloc_sql_from_grid(PG_FUNCTION_ARGS) {
  ConversionCache* cache = conversion_cache(fcinfo, true);
  tessaloc_shift shift;
  if (!read_shift(fcinfo, cache, PG_GETARG_HEAPTUPLEHEADER(4), &shift))
    PG_RETURN_NULL();
  return convert_row(fcinfo, cache, &shift, 0.0, 0.0, PG_GETARG_FLOAT8(0),
                     PG_GETARG_FLOAT8(1), PG_GETARG_INT32(2),
                     PG_GETARG_FLOAT8(3), PG_GETARG_BOOL(5), NULL, false);
}

/* from_geographic(longitude, latitude, height, shift, checked) */
PG_FUNCTION_INFO_V1(tessaloc_sql_from_geographic);
Datum tessaloc_sql_from_geographic(PG_FUNCTION_ARGS) {
  ConversionCache* cache = conversion_cache(fcinfo, true);
  tessaloc_shift shift;
  if (!read_shift(fcinfo, cache, PG_GETARG_HEAPTUPLEHEADER(3), &shift))
    PG_RETURN_NULL();
  return convert_row(fcinfo, cache, &shift, PG_GETARG_FLOAT8(0),
                     PG_GETARG_FLOAT8(1), 0.0, 0.0, 0, PG_GETARG_FLOAT8(2),
                     PG_GETARG_BOOL(4), NULL, false);
}

/* convert(longitude, latitude, easting, northing, zone, height, shift,
 * checked, area, strict_area): the seventeen arguments of the nine
 * functions (the shift as one value), and an area of use checked against
 * the source position. Not STRICT, for the area: a NULL area checks none;
 * any other NULL argument gives NULL. */
PG_FUNCTION_INFO_V1(tessaloc_sql_convert);
Datum tessaloc_sql_convert(PG_FUNCTION_ARGS) {
  ConversionCache* cache;
  tessaloc_shift shift;
  tessaloc_area area;
  bool has_area = !PG_ARGISNULL(8);
  int i;
  for (i = 0; i < 10; ++i)
    if (i != 8 && PG_ARGISNULL(i)) PG_RETURN_NULL();
  cache = conversion_cache(fcinfo, true);
  if (!read_shift(fcinfo, cache, PG_GETARG_HEAPTUPLEHEADER(6), &shift))
    PG_RETURN_NULL();
  if (has_area && !read_area(PG_GETARG_HEAPTUPLEHEADER(8), &area))
    PG_RETURN_NULL();
  return convert_row(fcinfo, cache, &shift, PG_GETARG_FLOAT8(0),
                     PG_GETARG_FLOAT8(1), PG_GETARG_FLOAT8(2),
                     PG_GETARG_FLOAT8(3), PG_GETARG_INT32(4),
                     PG_GETARG_FLOAT8(5), PG_GETARG_BOOL(7),
                     has_area ? &area : NULL, PG_GETARG_BOOL(9));
}

/* ------------------------------------------------------------------------
 * The EPSG table compiled into libTessalocArray: epsg_transformations()
 * (behind the view tessaloc.epsg_transformation), epsg_shift(code) and
 * epsg_version().
 * ------------------------------------------------------------------------ */

static const char* epsg_status_name(int status) {
  switch (status) {
    case TESSALOC_EPSG_SUPPORTED:
      return "supported";
    case TESSALOC_EPSG_DEPRECATED:
      return "deprecated";
    default:
      return "unsupported";
  }
}

/* A text field: NULL for "". */
static void set_text(Datum* value, bool* null, const char* text) {
  *null = text == NULL || text[0] == '\0';
  *value = *null ? (Datum)0 : CStringGetTextDatum(text);
}

/* A code or number field: NULL for 0 (none). */
static void set_int(Datum* value, bool* null, int32 x) {
  *null = x == 0;
  *value = Int32GetDatum(x);
}

/* A float8 field: NULL for NaN (none). */
static void set_float(Datum* value, bool* null, double x) {
  *null = isnan(x);
  *value = Float8GetDatum(x);
}

/* A tessaloc.shift row of the shift. */
static HeapTuple shift_tuple(TupleDesc desc, const tessaloc_shift* s) {
  const double fields[11] = {s->src_a, s->src_rf, s->dst_a, s->dst_rf,
                             s->tx,    s->ty,     s->tz,    s->rx,
                             s->ry,    s->rz,     s->scale};
  Datum values[11];
  bool nulls[11];
  int i;
  for (i = 0; i < 11; ++i) {
    values[i] = Float8GetDatum(fields[i]);
    nulls[i] = false;
  }
  return heap_form_tuple(desc, values, nulls);
}

/* epsg_transformations(): every row of the library's EPSG table, in its
 * order (by code): code, status, reason, name, method, source_crs,
 * source_crs_name, target_crs, target_crs_name, accuracy, area_name, west,
 * south, east, north, shift (all but the first five NULL unless
 * supported). */
PG_FUNCTION_INFO_V1(tessaloc_sql_epsg_transformations);
Datum tessaloc_sql_epsg_transformations(PG_FUNCTION_ARGS) {
  ReturnSetInfo* rsinfo = (ReturnSetInfo*)fcinfo->resultinfo;
  TupleDesc shift_desc;
  size_t i, count = tessaloc_epsg_count();
  int k;
  InitMaterializedSRF(fcinfo, 0);
  if (rsinfo->setDesc->natts != 16)
    ereport(ERROR, (errmsg("unexpected layout of the EPSG table")));
  shift_desc = lookup_rowtype_tupdesc_copy(
      TupleDescAttr(rsinfo->setDesc, 15)->atttypid, -1);
  for (i = 0; i < count; ++i) {
    const tessaloc_epsg_transformation* t = tessaloc_epsg_at(i);
    Datum v[16];
    bool n[16];
    v[0] = Int32GetDatum(t->code);
    n[0] = false;
    set_text(&v[1], &n[1], epsg_status_name(t->status));
    set_text(&v[2], &n[2], t->reason);
    set_text(&v[3], &n[3], t->name);
    set_int(&v[4], &n[4], t->method);
    set_int(&v[5], &n[5], t->source_crs);
    set_text(&v[6], &n[6], t->source_crs_name);
    set_int(&v[7], &n[7], t->target_crs);
    set_text(&v[8], &n[8], t->target_crs_name);
    set_float(&v[9], &n[9], t->accuracy);
    set_text(&v[10], &n[10], t->area_name);
    set_float(&v[11], &n[11], t->area.west);
    set_float(&v[12], &n[12], t->area.south);
    set_float(&v[13], &n[13], t->area.east);
    set_float(&v[14], &n[14], t->area.north);
    v[15] = HeapTupleGetDatum(shift_tuple(shift_desc, &t->shift));
    n[15] = false;
    /* The library sets only the first five fields of a row it does not
     * support. */
    if (t->status != TESSALOC_EPSG_SUPPORTED)
      for (k = 5; k < 16; ++k) n[k] = true;
    tuplestore_putvalues(rsinfo->setResult, rsinfo->setDesc, v, n);
  }
  return (Datum)0;
}

/* The library's EPSG row of a supported code; an error naming the code
 * otherwise. */
static const tessaloc_epsg_transformation* epsg_supported(int32 code) {
  const tessaloc_epsg_transformation* t = tessaloc_epsg_find(code);
  if (t == NULL)
    ereport(ERROR,
            (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
             errmsg("EPSG:%d is not an EPSG transformation", code),
             errhint("tessaloc.epsg_transformation lists the known codes.")));
  if (t->status != TESSALOC_EPSG_SUPPORTED)
    ereport(ERROR,
            (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
             errmsg("EPSG:%d is %s: %s", code, epsg_status_name(t->status),
                    t->reason[0] ? t->reason : "no reason given")));
  return t;
}

/* What one call site of epsg_shift keeps: the row of the last code it
 * gave, which it hands out again while the code stays the same. Measured
 * (one million rows of one code, one backend, three runs): 0.19 to 0.35 s,
 * against 0.40 to 0.53 s forming the row afresh. */
typedef struct EpsgCallSite {
  bool valid;
  int32 code;
  HeapTuple row; /* in fn_mcxt */
} EpsgCallSite;

/* epsg_shift(code): the datum shift of a supported EPSG transformation,
 * from the library's table. */
PG_FUNCTION_INFO_V1(tessaloc_sql_epsg_shift);
Datum tessaloc_sql_epsg_shift(PG_FUNCTION_ARGS) {
  const int32 code = PG_GETARG_INT32(0);
  ConversionCache* cache = conversion_cache(fcinfo, true);
  EpsgCallSite* site = (EpsgCallSite*)cache->extra;
  if (site == NULL) {
    site = MemoryContextAllocZero(fcinfo->flinfo->fn_mcxt, sizeof *site);
    cache->extra = site;
  }
  if (!site->valid || site->code != code) {
    const tessaloc_epsg_transformation* t = epsg_supported(code);
    MemoryContext old;
    old = MemoryContextSwitchTo(fcinfo->flinfo->fn_mcxt);
    if (site->valid) heap_freetuple(site->row);
    site->row = shift_tuple(cache->result_desc, &t->shift);
    MemoryContextSwitchTo(old);
    site->code = code;
    site->valid = true;
  }
  PG_RETURN_DATUM(datumCopy(HeapTupleGetDatum(site->row), false, -1));
}

/* epsg_version(): the EPSG dataset version of the library's table. */
PG_FUNCTION_INFO_V1(tessaloc_sql_epsg_version);
Datum tessaloc_sql_epsg_version(PG_FUNCTION_ARGS) {
  PG_RETURN_TEXT_P(cstring_to_text(tessaloc_epsg_version()));
}

/* status_text(status): the reason text of a status code, as every host of
 * the library prints it. */
PG_FUNCTION_INFO_V1(tessaloc_sql_status_text);
Datum tessaloc_sql_status_text(PG_FUNCTION_ARGS) {
  PG_RETURN_TEXT_P(cstring_to_text(tessaloc_status_text(PG_GETARG_INT32(0))));
}

/* ------------------------------------------------------------------------
 * Coordinate reference systems by EPSG code: transform(x, y, z, from_code,
 * to_code, always_xy, strict_area) and the CRS table behind the view
 * tessaloc.crs.
 * ------------------------------------------------------------------------ */

/* transform(x, y, z, from_code, to_code, always_xy, strict_area) ->
 * tessaloc.crs_conversion (x, y, z, transformation, converted, reason): one
 * point from one CRS of the table to another, the transformation chosen for
 * it by the library. A point that gives no result has NULL coordinates and
 * transformation, converted = false and the library's reason; the reason of
 * a converted point is NULL, or the status text of one converted outside
 * every candidate's area. */
PG_FUNCTION_INFO_V1(tessaloc_sql_transform);
Datum tessaloc_sql_transform(PG_FUNCTION_ARGS) {
  ConversionCache* cache = conversion_cache(fcinfo, true);
  const double x = PG_GETARG_FLOAT8(0), y = PG_GETARG_FLOAT8(1),
               z = PG_GETARG_FLOAT8(2);
  const unsigned flags = (PG_GETARG_BOOL(5) ? TESSALOC_CRS_ALWAYS_XY : 0) |
                         (PG_GETARG_BOOL(6) ? TESSALOC_CRS_STRICT_AREA : 0);
  const tessaloc_crs_operation* operation = crs_operation(
      PG_GETARG_INT32(3), PG_GETARG_INT32(4), "from_code", "to_code");
  double out_x, out_y, out_z;
  int32 transformation = 0;
  uint8 status = TESSALOC_STATUS_NOT_FINITE;
  Datum values[6];
  bool nulls[6] = {false, false, false, false, false, true};
  bool converted;
  int i;
  tessaloc_crs_convert(operation, 1, &x, &y, &z, &out_x, &out_y, &out_z,
                       &transformation, &status, flags);
  converted = status < TESSALOC_STATUS_FIRST_FAILURE;
  values[0] = Float8GetDatum(out_x);
  values[1] = Float8GetDatum(out_y);
  values[2] = Float8GetDatum(out_z);
  values[3] = Int32GetDatum(transformation);
  if (!converted)
    for (i = 0; i < 4; ++i) nulls[i] = true;
  values[4] = BoolGetDatum(converted);
  values[5] = (Datum)0;
  if (status != TESSALOC_STATUS_CONVERTED) {
    nulls[5] = false;
    values[5] = CStringGetTextDatum(tessaloc_status_text(status));
  }
  return HeapTupleGetDatum(heap_form_tuple(cache->result_desc, values, nulls));
}

static const char* crs_kind_name(int32 kind) {
  switch (kind) {
    case TESSALOC_CRS_PROJECTED:
      return "projected";
    case TESSALOC_CRS_GEOGRAPHIC_2D:
      return "geographic 2D";
    case TESSALOC_CRS_GEOGRAPHIC_3D:
      return "geographic 3D";
    default:
      return "unknown";
  }
}

/* crs_systems(): every row of the library's CRS table, by code: code, kind,
 * name, base, zone, false_northing, north_first, datum, datum_name, a, rf,
 * area_name, west, south, east, north (zone and false_northing NULL for a
 * geographic CRS). */
PG_FUNCTION_INFO_V1(tessaloc_sql_crs_systems);
Datum tessaloc_sql_crs_systems(PG_FUNCTION_ARGS) {
  ReturnSetInfo* rsinfo = (ReturnSetInfo*)fcinfo->resultinfo;
  size_t i, count = tessaloc_crs_count();
  InitMaterializedSRF(fcinfo, 0);
  if (rsinfo->setDesc->natts != 16)
    ereport(ERROR, (errmsg("unexpected layout of the CRS table")));
  for (i = 0; i < count; ++i) {
    const tessaloc_crs_info* c = tessaloc_crs_at(i);
    const bool projected = c->kind == TESSALOC_CRS_PROJECTED;
    Datum v[16];
    bool n[16] = {false};
    v[0] = Int32GetDatum(c->code);
    set_text(&v[1], &n[1], crs_kind_name(c->kind));
    set_text(&v[2], &n[2], c->name);
    v[3] = Int32GetDatum(c->base);
    v[4] = Int32GetDatum(c->zone);
    n[4] = !projected;
    v[5] = Float8GetDatum(c->false_northing);
    n[5] = !projected;
    v[6] = BoolGetDatum(c->north_first != 0);
    set_int(&v[7], &n[7], c->datum);
    set_text(&v[8], &n[8], c->datum_name);
    set_float(&v[9], &n[9], c->a);
    set_float(&v[10], &n[10], c->rf);
    set_text(&v[11], &n[11], c->area_name);
    set_float(&v[12], &n[12], c->west);
    set_float(&v[13], &n[13], c->south);
    set_float(&v[14], &n[14], c->east);
    set_float(&v[15], &n[15], c->north);
    tuplestore_putvalues(rsinfo->setResult, rsinfo->setDesc, v, n);
  }
  return (Datum)0;
}
