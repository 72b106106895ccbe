/*
 * tessaloc.c - the PostgreSQL extension tessaloc: the nine functions of
 * libTessaloc as SQL functions, and one-pass conversions over a composite
 * datum shift (tessaloc.shift).
 *
 * Every SQL function here is a thin wrapper: it takes its arguments as the
 * library's C types, calls the library and hands its result back unchanged,
 * so that a value computed in the database has the bits the library gives
 * any other host for the same arguments. No arithmetic is done here.
 */
/* clang-format off: postgres.h comes before every other header. */
#include "postgres.h"
/* clang-format on */

#include "access/htup_details.h"
#include "executor/spi.h"
#include "fmgr.h"
#include "funcapi.h"
#include "tessaloc.h"
#include "tessaloc_convert_one.h"
#include "tessaloc_sql_shift.h"
#include "tessaloc_sql_check.h"
#include "utils/hsearch.h"
#include "utils/builtins.h"
#include "utils/datum.h"
#include "utils/lsyscache.h"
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
 * One pass over a composite shift: from_grid and from_geographic.
 * ------------------------------------------------------------------------ */

/* The result row of a converted point with a zone, built from a template:
 * heap_form_tuple forms the row once with only the reason NULL, and each
 * converted point
 * copies it and writes its seven values at their offsets (fixed-width
 * fields, found with PostgreSQL's own alignment rule). Measured (300 000 rows,
 * one backend): from_grid 14 % faster (156 -> 134 ms), with a joined shift 12 %
 * (184 -> 161 ms). */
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
    HeapTuple formed = heap_form_tuple(desc, values, nulls);
    uint32 offset = 0;
    int i;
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
    if (desc->natts != 8 || t->row->t_hoff + offset != t->length)
      ereport(ERROR, (errmsg("unexpected layout of tessaloc.conversion")));
    MemoryContextSwitchTo(old);
    cache->extra = t;
  }
  return t;
}

/* The result row (longitude, latitude, height, easting, northing, zone,
 * converted, reason): the six results of one pass and a NULL reason, or
 * NULLs, converted = false and the reason when the point gives no result
 * (no usable source position; with checked, also a point outside the
 * domain or a result that is not finite). The zone is NULL where the
 * library has none (a converted longitude that is not a number). */
static Datum result_row(FunctionCallInfo fcinfo, ConversionCache* cache,
                        const tessaloc_converted_point* point,
                        const char* reason) {
  Datum values[8];
  bool nulls[8] = {false, false, false, false, false, false, false, true};
  int i;
  values[7] = (Datum)0;
  if (reason == NULL && point->zone != TESSALOC_NO_INTEGER) {
    const ResultTemplate* t = result_template(fcinfo, cache);
    const double fields[5] = {point->longitude, point->latitude, point->height,
                              point->easting, point->northing};
    const int32 zone_number = point->zone;
    const bool converted = true;
    char* row = palloc(t->length);
    memcpy(row, t->row, t->length);
    for (i = 0; i < 5; ++i)
      memcpy(row + t->offset[i], &fields[i], sizeof(double));
    memcpy(row + t->offset[5], &zone_number, sizeof zone_number);
    memcpy(row + t->offset[6], &converted, sizeof converted);
    return PointerGetDatum(row);
  }
  if (reason != NULL) {
    for (i = 0; i < 6; ++i) {
      nulls[i] = true;
      values[i] = (Datum)0;
    }
    nulls[7] = false;
    values[7] = CStringGetTextDatum(reason);
  } else {
    values[0] = Float8GetDatum(point->longitude);
    values[1] = Float8GetDatum(point->latitude);
    values[2] = Float8GetDatum(point->height);
    values[3] = Float8GetDatum(point->easting);
    values[4] = Float8GetDatum(point->northing);
    values[5] = (Datum)0;
    nulls[5] = true;
  }
  values[6] = BoolGetDatum(reason == NULL);
  return HeapTupleGetDatum(heap_form_tuple(cache->result_desc, values, nulls));
}

/* The reason of a converted point: no usable source position, and with
 * checked the domain and finite results. */
static const char* conversion_reason(bool checked, bool from_grid, double x,
                                     double y, int32 source_zone,
                                     const tessaloc_converted_point* point) {
  const double results[5] = {point->longitude, point->latitude, point->height,
                             point->easting, point->northing};
  if (!point->converted) return "no usable source position";
  if (!checked) return NULL;
  return point_reason(from_grid, x, y, source_zone, true, results,
                      point->zone);
}

/* The last point this backend converted, with its arguments as bits:
 * PostgreSQL calls the function once for each field a query takes from its
 * row ((tessaloc.from_grid(...)).easting, (tessaloc.from_grid(...)).northing,
 * or (...).* for all seven), and each later call with the same arguments
 * takes the result from here. A backend runs one query at a time on one
 * thread. Measured (300 000 rows, one backend, medians of 6): three fields
 * taken that way 1.8 x faster (340 -> 189 ms); one field alone within the
 * noise (141 and 157 ms, runs of 123 to 218 ms). */
typedef struct RememberedPoint {
  bool valid;
  double arguments[17]; /* as tessaloc_convert_one takes them, zone as double */
  tessaloc_converted_point point;
} RememberedPoint;

static RememberedPoint remembered;

static void convert_remembered(const tessaloc_shift* shift, double longitude,
                               double latitude, double easting, double northing,
                               int32 zone_number, double height,
                               tessaloc_converted_point* out) {
  const double arguments[17] = {
      longitude, latitude,     easting,       northing,     zone_number,
      height,    shift->src_a, shift->src_rf, shift->dst_a, shift->dst_rf,
      shift->tx, shift->ty,    shift->tz,     shift->rx,    shift->ry,
      shift->rz, shift->scale};
  if (remembered.valid &&
      memcmp(arguments, remembered.arguments, sizeof arguments) == 0) {
    *out = remembered.point;
    return;
  }
  tessaloc_convert_one(shift, longitude, latitude, easting, northing,
                       zone_number, height, out);
  memcpy(remembered.arguments, arguments, sizeof arguments);
  remembered.point = *out;
  remembered.valid = true;
}

/* from_grid(easting, northing, zone, height, shift, checked) */
PG_FUNCTION_INFO_V1(tessaloc_sql_from_grid);
Datum tessaloc_sql_from_grid(PG_FUNCTION_ARGS) {
  ConversionCache* cache = conversion_cache(fcinfo, true);
  tessaloc_shift shift;
  tessaloc_converted_point point;
  const double easting = PG_GETARG_FLOAT8(0), northing = PG_GETARG_FLOAT8(1);
  const int32 zone_number = PG_GETARG_INT32(2);
  if (!read_shift(fcinfo, cache, PG_GETARG_HEAPTUPLEHEADER(4), &shift))
    PG_RETURN_NULL();
  check_shift(&shift);
  convert_remembered(&shift, 0.0, 0.0, easting, northing, zone_number,
                     PG_GETARG_FLOAT8(3), &point);
  return result_row(fcinfo, cache, &point,
                    conversion_reason(PG_GETARG_BOOL(5), true, easting,
                                      northing, zone_number, &point));
}

/* from_geographic(longitude, latitude, height, shift, checked) */
PG_FUNCTION_INFO_V1(tessaloc_sql_from_geographic);
Datum tessaloc_sql_from_geographic(PG_FUNCTION_ARGS) {
  ConversionCache* cache = conversion_cache(fcinfo, true);
  tessaloc_shift shift;
  tessaloc_converted_point point;
  const double longitude = PG_GETARG_FLOAT8(0), latitude = PG_GETARG_FLOAT8(1);
  if (!read_shift(fcinfo, cache, PG_GETARG_HEAPTUPLEHEADER(3), &shift))
    PG_RETURN_NULL();
  check_shift(&shift);
  convert_remembered(&shift, longitude, latitude, 0.0, 0.0, 0,
                     PG_GETARG_FLOAT8(2), &point);
  return result_row(fcinfo, cache, &point,
                    conversion_reason(PG_GETARG_BOOL(4), false, longitude,
                                      latitude, 0, &point));
}

/* ------------------------------------------------------------------------
 * epsg_shift(code): the datum shift of an EPSG transformation, from the
 * table tessaloc.epsg_transformation that CREATE EXTENSION fills.
 * ------------------------------------------------------------------------ */

/* The codes this backend has looked up, with their shifts: each code costs
 * one table look-up per backend, whatever order the rows name codes in (the
 * table is the extension's own, filled by CREATE EXTENSION from the EPSG
 * table the loaded module was built with). Measured (one million rows, one
 * backend, codes 15979 and 1460 alternating, three runs): 0.40 to 0.70 s,
 * against 22.2 to 25.5 s with only the last code of each call site
 * remembered (0.23 to 0.28 s for one code then). */
typedef struct EpsgEntry {
  int32 code; /* the hash key */
  double shift[11];
} EpsgEntry;

static HTAB* epsg_codes;

static EpsgEntry* epsg_look_up(int32 code) {
  Oid argtypes[1] = {INT4OID};
  Datum args[1];
  bool isnull, found;
  char* status;
  Datum shift;
  EpsgEntry* entry;

  if (epsg_codes == NULL) {
    HASHCTL control;
    memset(&control, 0, sizeof control);
    control.keysize = sizeof(int32);
    control.entrysize = sizeof(EpsgEntry);
    epsg_codes = hash_create("tessaloc EPSG codes", 64, &control,
                             HASH_ELEM | HASH_BLOBS);
  }
  entry = (EpsgEntry*)hash_search(epsg_codes, &code, HASH_FIND, NULL);
  if (entry != NULL) return entry;

  args[0] = Int32GetDatum(code);
  if (SPI_connect() != SPI_OK_CONNECT)
    ereport(ERROR, (errmsg("SPI_connect failed")));
  /* A fixed query; the code travels as a parameter. */
  if (SPI_execute_with_args("SELECT status, reason, (shift).* "
                            "FROM tessaloc.epsg_transformation WHERE code = $1",
                            1, argtypes, args, NULL, true, 1) != SPI_OK_SELECT)
    ereport(ERROR, (errmsg("looking up EPSG:%d failed", code)));
  if (SPI_processed == 0)
    ereport(ERROR,
            (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
             errmsg("EPSG:%d is not an EPSG transformation", code),
             errhint("tessaloc.epsg_transformation lists the known codes.")));
  status = SPI_getvalue(SPI_tuptable->vals[0], SPI_tuptable->tupdesc, 1);
  if (status == NULL || strcmp(status, "supported") != 0) {
    char* reason =
        SPI_getvalue(SPI_tuptable->vals[0], SPI_tuptable->tupdesc, 2);
    ereport(ERROR,
            (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
             errmsg("EPSG:%d is %s: %s", code, status ? status : "unsupported",
                    reason ? reason : "no reason given")));
  }
  {
    double values[11];
    int i;
    for (i = 0; i < 11; ++i) {
      shift = SPI_getbinval(SPI_tuptable->vals[0], SPI_tuptable->tupdesc,
                            3 + i, &isnull);
      if (isnull) ereport(ERROR, (errmsg("EPSG:%d has no datum shift", code)));
      values[i] = DatumGetFloat8(shift);
    }
    SPI_finish();
    entry = (EpsgEntry*)hash_search(epsg_codes, &code, HASH_ENTER, &found);
    memcpy(entry->shift, values, sizeof values);
  }
  return entry;
}

/* What one call site of epsg_shift keeps: the row of the last code it
 * gave, which it hands out again while the code stays the same. Measured
 * (one million rows of one code, one backend, three runs): 0.19 to 0.35 s,
 * against 0.40 to 0.53 s forming the row from the backend's table. */
typedef struct EpsgCallSite {
  bool valid;
  int32 code;
  HeapTuple row; /* in fn_mcxt */
} EpsgCallSite;

PG_FUNCTION_INFO_V1(tessaloc_sql_epsg_shift);
Datum tessaloc_sql_epsg_shift(PG_FUNCTION_ARGS) {
  const int32 code = PG_GETARG_INT32(0);
  ConversionCache* cache = conversion_cache(fcinfo, true);
  EpsgCallSite* site = (EpsgCallSite*)cache->extra;
  const EpsgEntry* entry;
  Datum values[11];
  bool nulls[11];
  MemoryContext old;
  int i;
  if (site == NULL) {
    site = MemoryContextAllocZero(fcinfo->flinfo->fn_mcxt, sizeof *site);
    cache->extra = site;
  }
  if (!site->valid || site->code != code) {
    entry = epsg_look_up(code);
    for (i = 0; i < 11; ++i) {
      values[i] = Float8GetDatum(entry->shift[i]);
      nulls[i] = false;
    }
    old = MemoryContextSwitchTo(fcinfo->flinfo->fn_mcxt);
    if (site->valid) heap_freetuple(site->row);
    site->row = heap_form_tuple(cache->result_desc, values, nulls);
    MemoryContextSwitchTo(old);
    site->code = code;
    site->valid = true;
  }
  PG_RETURN_DATUM(datumCopy(HeapTupleGetDatum(site->row), false, -1));
}
