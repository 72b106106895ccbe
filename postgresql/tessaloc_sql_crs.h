/* tessaloc_sql_crs.h - the CRS operations of libTessalocArray in the
 * extension's C functions: what one backend keeps of them, the errors for a
 * code outside the CRS table and for a pair no transformation joins, and the
 * error for a point that gives no result. Included by each module's single
 * source file. */
#ifndef TESSALOC_SQL_CRS_H
#define TESSALOC_SQL_CRS_H

/* clang-format off: postgres.h comes before every other header. */
#include "postgres.h"
/* clang-format on */

#include "fmgr.h"
#include "tessaloc_crs.h"

/* The operations one backend keeps, by (source, target) pair: a query
 * converts between one or a few pairs, and creating an operation (its
 * candidates and their areas projected into the source grid) costs far more
 * than converting a point. Creating one drops the least recently used when
 * the table is full, so the backend holds at most this many. The operations
 * are the library's own allocations, outside PostgreSQL's memory contexts:
 * nothing of them is freed by a context reset, and nothing here points into
 * one. */
enum { CRS_CACHE_SIZE = 8 };

typedef struct CrsCacheEntry {
  int32 source, target;
  tessaloc_crs_operation* operation; /* NULL: the entry is free */
  uint64 used;                       /* the tick of its last use */
} CrsCacheEntry;

static CrsCacheEntry crs_cache[CRS_CACHE_SIZE];
static uint64 crs_cache_tick;

/* The error for a code outside the CRS table; what names the code (an SRID
 * or an argument). */
static void refuse_crs_code(const char* what, int32 code) {
  ereport(ERROR,
          (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
           errmsg("tessaloc: %s %d is not an EPSG code of the CRS table", what,
                  code),
           errhint("The table (EPSG %s) holds the 6-degree Transverse Mercator "
                   "projected CRSs, UTM, AMG, MGA..., and their geographic "
                   "CRSs; tessaloc.crs lists them.",
                   tessaloc_crs_version())));
}

/* The operation from source to target, created on first use. An error for
 * a code outside the table (what_source / what_target name the codes in the
 * message) and for two CRSs that no transformation of the table joins, with
 * the library's reason. */
static const tessaloc_crs_operation* crs_operation(int32 source, int32 target,
                                                   const char* what_source,
                                                   const char* what_target) {
  CrsCacheEntry* slot = &crs_cache[0];
  char reason[1024];
  tessaloc_crs_operation* created;
  int i;
  ++crs_cache_tick;
  for (i = 0; i < CRS_CACHE_SIZE; ++i) {
    CrsCacheEntry* e = &crs_cache[i];
    if (e->operation != NULL && e->source == source && e->target == target) {
      e->used = crs_cache_tick;
      return e->operation;
    }
    if (slot->operation != NULL &&
        (e->operation == NULL || e->used < slot->used))
      slot = e;
  }
  if (tessaloc_crs_find(source) == NULL) refuse_crs_code(what_source, source);
  if (tessaloc_crs_find(target) == NULL) refuse_crs_code(what_target, target);
  reason[0] = '\0';
  created =
      tessaloc_crs_operation_create(source, target, reason, sizeof reason);
  if (created == NULL)
    ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                    errmsg("tessaloc: no conversion from EPSG:%d to EPSG:%d",
                           source, target),
                    errdetail("%s", reason)));
  /* Nothing between here and the return raises an error: the operation is
   * either in the table or never created. */
  if (slot->operation != NULL) tessaloc_crs_operation_destroy(slot->operation);
  slot->source = source;
  slot->target = target;
  slot->operation = created;
  slot->used = crs_cache_tick;
  return created;
}

#endif /* TESSALOC_SQL_CRS_H */
