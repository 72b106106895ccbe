/*
 * tessaloc_postgis.c - the C half of the extension tessaloc_postgis: points
 * and multipoints, handed over as extended well-known binary (EWKB, the
 * stable form PostGIS reads and writes with ST_AsEWKB and ST_GeomFromEWKB),
 * converted with libTessalocArray, all points of a geometry in one call.
 *
 * The geometry's X and Y are easting and northing (metres) of a grid
 * position or longitude and latitude (degrees) of a geographic one; its Z,
 * when it has one, is the ellipsoidal height in metres (height 0 without Z);
 * an M value is carried over unchanged. The result has the input's
 * dimensions and the SRID the caller names.
 */
/* clang-format off: postgres.h comes before every other header. */
#include "postgres.h"
/* clang-format on */

#include <math.h>
#include <string.h>

#include "fmgr.h"
#include "tessaloc.h"
#include "tessaloc_sql_shift.h"

PG_MODULE_MAGIC;

/* EWKB geometry types and flags (PostGIS's extension of OGC WKB; ISO WKB
 * adds 1000, 2000, 3000 to the type for Z, M, ZM instead). */
enum {
  WKB_POINT = 1,
  WKB_MULTIPOINT = 4,
  EWKB_Z = 0x80000000u,
  EWKB_M = 0x40000000u,
  EWKB_SRID = 0x20000000u
};

/* Names of the OGC/ISO well-known binary geometry types, by their type code
 * (0 to 17; codes 13 and 14, Curve and Surface, are abstract but named). */
static const char* const geometry_names[] = {"Geometry",
                                             "Point",
                                             "LineString",
                                             "Polygon",
                                             "MultiPoint",
                                             "MultiLineString",
                                             "MultiPolygon",
                                             "GeometryCollection",
                                             "CircularString",
                                             "CompoundCurve",
                                             "CurvePolygon",
                                             "MultiCurve",
                                             "MultiSurface",
                                             "Curve",
                                             "Surface",
                                             "PolyhedralSurface",
                                             "TIN",
                                             "Triangle"};

/* A reader over the input bytes; every read checks the length first. */
typedef struct Reader {
  const unsigned char* data;
  size_t size, at;
  bool little_endian;
} Reader;

static void truncated(void) {
  ereport(ERROR, (errcode(ERRCODE_INVALID_BINARY_REPRESENTATION),
                  errmsg("tessaloc: truncated well-known binary geometry")));
}

static uint32 read_uint32(Reader* r) {
  uint32 v = 0;
  int i;
  if (r->size - r->at < 4) truncated();
  for (i = 0; i < 4; ++i) {
    uint32 byte = r->data[r->at + (r->little_endian ? i : 3 - i)];
    v |= byte << (8 * i);
  }
  r->at += 4;
  return v;
}

static double read_double(Reader* r) {
  uint64 bits = 0;
  double v;
  int i;
  if (r->size - r->at < 8) truncated();
  for (i = 0; i < 8; ++i) {
    uint64 byte = r->data[r->at + (r->little_endian ? i : 7 - i)];
    bits |= byte << (8 * i);
  }
  r->at += 8;
  memcpy(&v, &bits, sizeof v);
  return v;
}

static void read_byte_order(Reader* r) {
  if (r->size - r->at < 1) truncated();
  if (r->data[r->at] > 1)
    ereport(ERROR, (errcode(ERRCODE_INVALID_BINARY_REPRESENTATION),
                    errmsg("tessaloc: bad byte order in well-known binary")));
  r->little_endian = r->data[r->at] == 1;
  r->at += 1;
}

/* The geometry type's number and whether it has Z and M, from EWKB flags
 * or ISO type numbers. */
static uint32 read_type(Reader* r, bool* has_z, bool* has_m, bool* has_srid) {
  uint32 word = read_uint32(r);
  uint32 type = word & 0x0fffffffu;
  *has_z = (word & EWKB_Z) != 0;
  *has_m = (word & EWKB_M) != 0;
  *has_srid = (word & EWKB_SRID) != 0;
  if (type >= 1000 && type < 4000) {
    *has_z = *has_z || type / 1000 == 1 || type / 1000 == 3;
    *has_m = *has_m || type / 1000 == 2 || type / 1000 == 3;
    type %= 1000;
  }
  return type;
}

/* A writer into a buffer sized beforehand; always little-endian. */
typedef struct Writer {
  unsigned char* data;
  size_t at;
} Writer;

static void write_uint32(Writer* w, uint32 v) {
  int i;
  for (i = 0; i < 4; ++i) w->data[w->at++] = (unsigned char)(v >> (8 * i));
}

static void write_double(Writer* w, double v) {
  uint64 bits;
  int i;
  memcpy(&bits, &v, sizeof bits);
  for (i = 0; i < 8; ++i) w->data[w->at++] = (unsigned char)(bits >> (8 * i));
}

/* What the call asks for: the input's and the output's form and zones. */
typedef struct Request {
  bool from_grid; /* X, Y are easting, northing in source_zone */
  int32 source_zone;
  bool to_grid; /* X, Y out are easting, northing in target_zone */
  int32 target_zone;
  tessaloc_shift shift;
} Request;

/* The points of one geometry: coordinates in, results out. */
typedef struct Points {
  uint32 count;
  double *x, *y, *z, *m;         /* read from the geometry (z: height or 0) */
  double *lon, *lat, *h, *e, *n; /* converted */
  int32* zone;
  uint8* status; /* a tessaloc_status per point */
} Points;

static void where(char* text, size_t size, uint32 index, bool in_multipoint) {
  if (in_multipoint)
    snprintf(text, size, "point %u of the multipoint", index + 1);
  else
    snprintf(text, size, "the point");
}

/* Converts all points in one call of the array engine, with the domain
 * checked, then refuses the first point that failed, with the library's
 * reason, and a grid result outside the zone asked for. */
static void convert_points(const Request* q, Points* p, bool in_multipoint) {
  uint32 i;
  char text[64];
  int32 one_zone;
  int refused;
  tessaloc_request r;
  int32* zones = p->count == 1 ? &one_zone
                               : palloc_extended(sizeof(int32) * p->count,
                                                 MCXT_ALLOC_HUGE);
  for (i = 0; i < p->count; ++i) {
    zones[i] = q->source_zone;
    if (isnan(p->x[i]) && isnan(p->y[i])) {
      where(text, sizeof text, i, in_multipoint);
      ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                      errmsg("tessaloc: %s is empty", text)));
    }
  }
  /* Inputs given as NULL count as zeros ("not given"); one thread, the
   * backend's own. */
  memset(&r, 0, sizeof r);
  r.size = sizeof r;
  r.shift = &q->shift;
  r.count = p->count;
  if (q->from_grid) {
    r.easting = p->x;
    r.northing = p->y;
    r.zone = zones;
  } else {
    r.longitude = p->x;
    r.latitude = p->y;
  }
  r.height = p->z;
  r.out_longitude = p->lon;
  r.out_latitude = p->lat;
  r.out_height = p->h;
  r.out_easting = p->e;
  r.out_northing = p->n;
  r.out_zone = p->zone;
  r.status = p->status;
  r.flags = TESSALOC_CHECK_DOMAIN;
  r.threads = 1;
  refused = tessaloc_convert(&r);
  if (refused == TESSALOC_ERROR_SHIFT) refuse_shift(&q->shift);
  if (refused != 0)
    ereport(ERROR, (errmsg("tessaloc: the conversion failed (%d)", refused)));
  for (i = 0; i < p->count; ++i) {
    if (p->status[i] >= TESSALOC_STATUS_FIRST_FAILURE) {
      where(text, sizeof text, i, in_multipoint);
      if (p->status[i] == TESSALOC_STATUS_NO_POSITION)
        ereport(ERROR,
                (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                 errmsg("tessaloc: %s (%g %g) has no usable source position",
                        text, p->x[i], p->y[i]),
                 errdetail("A coordinate that is zero or not a number, or "
                           "zone 0, gives no position.")));
      ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                      errmsg("tessaloc: %s (%g %g %g) gives no result: %s",
                             text, p->x[i], p->y[i], p->z[i],
                             tessaloc_status_text(p->status[i]))));
    }
    if (q->to_grid && p->zone[i] != q->target_zone) {
      where(text, sizeof text, i, in_multipoint);
      ereport(ERROR,
              (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
               errmsg("tessaloc: %s falls in zone %d of the target grid, not "
                      "in zone %d",
                      text, p->zone[i], q->target_zone),
               errhint("tessaloc.from_grid and tessaloc.from_geographic "
                       "give each point's own zone.")));
    }
  }
}

/* tessaloc.postgis_convert(ewkb bytea, from_grid bool, source_zone int4,
 * shift tessaloc.shift, to_grid bool, target_zone int4, srid int4) -> bytea.
 * Zones not used by the request are ignored. */
PG_FUNCTION_INFO_V1(tessaloc_postgis_convert);
Datum tessaloc_postgis_convert(PG_FUNCTION_ARGS) {
  bytea* input = PG_GETARG_BYTEA_PP(0);
  ConversionCache* cache = conversion_cache(fcinfo, false);
  Request q;
  Points p;
  Reader r;
  Writer w;
  bytea* output;
  uint32 type, count = 1, i;
  bool has_z, has_m, has_srid, sub_z, sub_m, sub_srid;
  size_t dims, point_size, body_size;

  q.from_grid = PG_GETARG_BOOL(1);
  q.source_zone = PG_GETARG_INT32(2);
  q.to_grid = PG_GETARG_BOOL(4);
  q.target_zone = PG_GETARG_INT32(5);
  if (!read_shift(fcinfo, cache, PG_GETARG_HEAPTUPLEHEADER(3), &q.shift))
    PG_RETURN_NULL();

  r.data = (const unsigned char*)VARDATA_ANY(input);
  r.size = VARSIZE_ANY_EXHDR(input);
  r.at = 0;
  read_byte_order(&r);
  type = read_type(&r, &has_z, &has_m, &has_srid);
  if (type != WKB_POINT && type != WKB_MULTIPOINT) {
    if (type < lengthof(geometry_names))
      ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                      errmsg("tessaloc: a %s is not a point or a multipoint",
                             geometry_names[type])));
    ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                    errmsg("tessaloc: a geometry of well-known binary type %u "
                           "is not a point or a multipoint",
                           type)));
  }
  if (has_srid) (void)read_uint32(&r);
  dims = 2 + (has_z ? 1 : 0) + (has_m ? 1 : 0);
  if (type == WKB_MULTIPOINT) {
    count = read_uint32(&r);
    if (count == 0)
      ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                      errmsg("tessaloc: the multipoint is empty")));
    /* Each point takes 5 bytes of header and 8 per coordinate. */
    if (count > (r.size - r.at) / (5 + 8 * dims)) truncated();
  }

  /* Output: byte order, type, SRID, [count,] then the points (each with its
   * own byte order and type inside a multipoint). */
  point_size = 8 * dims;
  body_size = type == WKB_MULTIPOINT ? 4 + (size_t)count * (5 + point_size)
                                     : point_size;
  output = (bytea*)palloc(VARHDRSZ + 9 + body_size);
  SET_VARSIZE(output, VARHDRSZ + 9 + body_size);
  w.data = (unsigned char*)VARDATA(output);
  w.at = 0;
  w.data[w.at++] = 1;
  write_uint32(&w,
               type | EWKB_SRID | (has_z ? EWKB_Z : 0) | (has_m ? EWKB_M : 0));
  write_uint32(&w, (uint32)PG_GETARG_INT32(6));
  if (type == WKB_MULTIPOINT) write_uint32(&w, count);

  /* The nine coordinate arrays in one block, then zones and flags. */
  p.count = count;
  p.x = palloc_extended(
      ((size_t)count) * (9 * sizeof(double) + sizeof(int32) + 1),
      MCXT_ALLOC_HUGE);
  p.y = p.x + count;
  p.z = p.y + count;
  p.m = p.z + count;
  p.lon = p.m + count;
  p.lat = p.lon + count;
  p.h = p.lat + count;
  p.e = p.h + count;
  p.n = p.e + count;
  p.zone = (int32*)(p.n + count);
  p.status = (uint8*)(p.zone + count);
  for (i = 0; i < count; ++i) {
    if (type == WKB_MULTIPOINT) {
      read_byte_order(&r);
      if (read_type(&r, &sub_z, &sub_m, &sub_srid) != WKB_POINT || sub_srid ||
          sub_z != has_z || sub_m != has_m)
        ereport(ERROR,
                (errcode(ERRCODE_INVALID_BINARY_REPRESENTATION),
                 errmsg("tessaloc: a member of the multipoint is not a point "
                        "of its dimensions")));
    }
    p.x[i] = read_double(&r);
    p.y[i] = read_double(&r);
    p.z[i] = has_z ? read_double(&r) : 0.0;
    p.m[i] = has_m ? read_double(&r) : 0.0;
  }
  if (r.at != r.size)
    ereport(ERROR, (errcode(ERRCODE_INVALID_BINARY_REPRESENTATION),
                    errmsg("tessaloc: trailing bytes after the geometry")));
  convert_points(&q, &p, type == WKB_MULTIPOINT);

  for (i = 0; i < count; ++i) {
    if (type == WKB_MULTIPOINT) {
      w.data[w.at++] = 1;
      write_uint32(&w, WKB_POINT | (has_z ? EWKB_Z : 0) | (has_m ? EWKB_M : 0));
    }
    write_double(&w, q.to_grid ? p.e[i] : p.lon[i]);
    write_double(&w, q.to_grid ? p.n[i] : p.lat[i]);
    if (has_z) write_double(&w, p.h[i]);
    if (has_m) write_double(&w, p.m[i]);
  }
  Assert(w.at == 9 + body_size);
  PG_RETURN_BYTEA_P(output);
}
