/* tessaloc_sql_shift.h - reading a tessaloc.shift value in the extension's
 * C functions, with what one call site keeps between rows, and the error for
 * a shift the library refuses. Included by each module's single source
 * file. */
#ifndef TESSALOC_SQL_SHIFT_H
#define TESSALOC_SQL_SHIFT_H

/* clang-format off: postgres.h comes before every other header. */
#include "postgres.h"
/* clang-format on */

#include "access/htup_details.h"
#include "catalog/pg_type_d.h"
#include "fmgr.h"
#include "funcapi.h"
#include "tessaloc_array.h"
#include "utils/typcache.h"

/* What one call site keeps between rows: the descriptor of the shift's row
 * type (looked up on the first row and whenever the type changes) and the
 * blessed descriptor of the result row. */
typedef struct ConversionCache {
  Oid shift_type;
  int32 shift_typmod;
  TupleDesc shift_desc; /* in fn_mcxt */
  TupleDesc result_desc;
  void* extra; /* what the caller keeps besides */
} ConversionCache;

static ConversionCache* conversion_cache(FunctionCallInfo fcinfo,
                                         bool returns_row) {
  ConversionCache* cache = (ConversionCache*)fcinfo->flinfo->fn_extra;
  if (cache == NULL) {
    MemoryContext old = MemoryContextSwitchTo(fcinfo->flinfo->fn_mcxt);
    TupleDesc result_desc;
    cache = palloc0(sizeof(ConversionCache));
    if (returns_row &&
        get_call_result_type(fcinfo, NULL, &result_desc) != TYPEFUNC_COMPOSITE)
      ereport(ERROR, (errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
                      errmsg("function returning a row called in a context "
                             "that cannot accept one")));
    if (returns_row)
      cache->result_desc = BlessTupleDesc(CreateTupleDescCopy(result_desc));
    MemoryContextSwitchTo(old);
    fcinfo->flinfo->fn_extra = cache;
  }
  return cache;
}

/* Reads the eleven float8 fields of a tessaloc.shift value. Returns false
 * when one of them is NULL (the conversion's result is then NULL). */
static bool read_shift(FunctionCallInfo fcinfo, ConversionCache* cache,
                       HeapTupleHeader row, tessaloc_shift* shift) {
  Oid type = HeapTupleHeaderGetTypeId(row);
  int32 typmod = HeapTupleHeaderGetTypMod(row);
  HeapTupleData tuple;
  Datum values[11];
  bool nulls[11];
  int i;

  if (cache->shift_desc == NULL || cache->shift_type != type ||
      cache->shift_typmod != typmod) {
    MemoryContext old = MemoryContextSwitchTo(fcinfo->flinfo->fn_mcxt);
    TupleDesc desc = lookup_rowtype_tupdesc_copy(type, typmod);
    MemoryContextSwitchTo(old);
    if (desc->natts != 11)
      ereport(ERROR,
              (errcode(ERRCODE_DATATYPE_MISMATCH),
               errmsg("a datum shift has 11 fields, not %d", desc->natts)));
    for (i = 0; i < 11; ++i)
      if (TupleDescAttr(desc, i)->atttypid != FLOAT8OID)
        ereport(ERROR, (errcode(ERRCODE_DATATYPE_MISMATCH),
                        errmsg("every field of a datum shift is float8")));
    cache->shift_desc = desc;
    cache->shift_type = type;
    cache->shift_typmod = typmod;
  }

  /* Eleven float8 fields without NULLs lie one after another from the
   * start of the data (float8 fields are 8-byte aligned, and the data
   * starts MAXALIGNed): read them straight, as heap_deform_tuple would.
   * Measured (300 000 rows, one backend): from_grid 7 % faster (143 -> 134
   * ms), with a joined shift 14 % (183 -> 161 ms), grid_to_grid 8 %. */
  if ((row->t_infomask & HEAP_HASNULL) == 0 &&
      HeapTupleHeaderGetDatumLength(row) - row->t_hoff == 11 * sizeof(double)) {
    const char* data = (const char*)row + row->t_hoff;
    double field[11];
    for (i = 0; i < 11; ++i)
      memcpy(&field[i], data + i * sizeof(double), sizeof(double));
    shift->src_a = field[0];
    shift->src_rf = field[1];
    shift->dst_a = field[2];
    shift->dst_rf = field[3];
    shift->tx = field[4];
    shift->ty = field[5];
    shift->tz = field[6];
    shift->rx = field[7];
    shift->ry = field[8];
    shift->rz = field[9];
    shift->scale = field[10];
    return true;
  }

  tuple.t_len = HeapTupleHeaderGetDatumLength(row);
  ItemPointerSetInvalid(&tuple.t_self);
  tuple.t_tableOid = InvalidOid;
  tuple.t_data = row;
  heap_deform_tuple(&tuple, cache->shift_desc, values, nulls);
  for (i = 0; i < 11; ++i)
    if (nulls[i]) return false;
  shift->src_a = DatumGetFloat8(values[0]);
  shift->src_rf = DatumGetFloat8(values[1]);
  shift->dst_a = DatumGetFloat8(values[2]);
  shift->dst_rf = DatumGetFloat8(values[3]);
  shift->tx = DatumGetFloat8(values[4]);
  shift->ty = DatumGetFloat8(values[5]);
  shift->tz = DatumGetFloat8(values[6]);
  shift->rx = DatumGetFloat8(values[7]);
  shift->ry = DatumGetFloat8(values[8]);
  shift->rz = DatumGetFloat8(values[9]);
  shift->scale = DatumGetFloat8(values[10]);
  return true;
}

/* Raises the error for a shift libTessalocArray refuses, with its reason
 * (tessaloc_shift_check). */
static void refuse_shift(const tessaloc_shift* s) {
  ereport(ERROR,
          (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
           errmsg("tessaloc: the datum shift is refused: %s",
                  tessaloc_status_text(tessaloc_shift_check(s))),
           errdetail("src_a %g, src_rf %g, dst_a %g, dst_rf %g, tx %g, ty %g, "
                     "tz %g, rx %g, ry %g, rz %g, scale %g",
                     s->src_a, s->src_rf, s->dst_a, s->dst_rf, s->tx, s->ty,
                     s->tz, s->rx, s->ry, s->rz, s->scale)));
}

#endif /* TESSALOC_SQL_SHIFT_H */
