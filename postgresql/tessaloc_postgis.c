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
 *
 * tessaloc.transform(geom, to_srid) reads and writes the geometry itself,
 * in PostGIS's serialized form (below), for the CRS operations of
 * libTessalocArray.
 */
/* clang-format off: postgres.h comes before every other header. */
#include "postgres.h"
/* clang-format on */

#include <float.h>
#include <math.h>
#include <string.h>

#include "fmgr.h"
#include "tessaloc.h"
#include "tessaloc_sql_crs.h"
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

/* ------------------------------------------------------------------------
 * tessaloc.transform(geom geometry, to_srid int4, strict_area bool) ->
 * geometry: points and multipoints from the CRS of their SRID (an EPSG code
 * of the library's CRS table) to the CRS to_srid, each point with the
 * transformation the library chooses for it, X and Y always easting or
 * longitude first as PostGIS keeps them.
 *
 * The geometry is read and written in PostGIS's serialized form, the
 * datum of its geometry type, rather than through ST_AsEWKB and
 * ST_GeomFromEWKB. Measured over one million points of EPSG:20255 (one
 * backend, PostGIS 3.3.2): that round trip alone costs 0.19 to 0.24 s,
 * where this whole call costs 0.37 s beyond the scan (0.51 s in all,
 * against 1.04 to 1.19 s for ST_Transform to EPSG:28355). The form (PostGIS 3,
 * version 2; version 1 of PostGIS 2 is read too), in the machine's byte
 * order:
 *   varlena header (4 bytes);
 *   SRID, 21 bits two's complement over 3 bytes, the highest first;
 *   flags (1 byte): Z 0x01, M 0x02, bounding box 0x04, geodetic 0x08, then
 *     version 2: extended flags 0x10 (8 bytes of them follow), 0x20
 *     reserved, version bit 0x40, 0x80 reserved;
 *     version 1 (0x40 clear): read-only 0x10, solid 0x20;
 *   bounding box when flagged: float min and max of X, Y, then Z and M as
 *     the geometry has them, rounded outwards from the doubles;
 *   the geometry: type (uint32: 1 point, 4 multipoint), then a point's
 *     number of vertices (0 or 1) and its coordinates (doubles X Y [Z] [M]),
 *     or a multipoint's number of points and each point so.
 * PostGIS stores a bounding box for a multipoint of two points or more and
 * for nothing else of these; the result follows that rule.
 * ------------------------------------------------------------------------ */

enum {
  GS_Z = 0x01,
  GS_M = 0x02,
  GS_BBOX = 0x04,
  GS_GEODETIC = 0x08,
  GS2_EXTENDED = 0x10,
  GS2_RESERVED1 = 0x20,
  GS_VERSION_2 = 0x40,
  GS_RESERVED2 = 0x80,
  GS_HEADER = 4 /* SRID and flags after the varlena header */
};

/* The largest PostGIS SRID (SRID_MAXIMUM); an EPSG code of the CRS table is
 * always below it. */
static const int32 SRID_MAXIMUM = 999999;

static void unsupported_form(void) {
  ereport(ERROR,
          (errcode(ERRCODE_INVALID_BINARY_REPRESENTATION),
           errmsg("tessaloc: a geometry in a serialized form this "
                  "extension does not read"),
           errhint("tessaloc.grid_to_grid and the other functions of "
                   "tessaloc_postgis read any geometry through its EWKB.")));
}

static void truncated_geometry(void) {
  ereport(ERROR, (errcode(ERRCODE_INVALID_BINARY_REPRESENTATION),
                  errmsg("tessaloc: truncated geometry")));
}

static uint32 peek_uint32(const unsigned char* at) {
  uint32 v;
  memcpy(&v, at, sizeof v);
  return v;
}

static void poke_uint32(unsigned char* at, uint32 v) {
  memcpy(at, &v, sizeof v);
}

/* The float nearest below (down) or above a double, as PostGIS rounds the
 * corners of its boxes outwards. */
static float float_down(double d) {
  float f = (float)d;
  return (double)f <= d ? f : nextafterf(f, -FLT_MAX);
}

static float float_up(double d) {
  float f = (float)d;
  return (double)f >= d ? f : nextafterf(f, FLT_MAX);
}

/* The points of the geometry: their coordinates in and out and their
 * statuses; arrays on the stack for a few points, else palloc'ed. */
enum { FEW_POINTS = 8 };

typedef struct CrsPoints {
  uint32 count;
  double *x, *y, *z, *m, *out_x, *out_y, *out_z;
  uint8* status;
  double few[7 * FEW_POINTS];
  uint8 few_status[FEW_POINTS];
} CrsPoints;

static void crs_points_allocate(CrsPoints* p, uint32 count) {
  double* block = p->few;
  p->count = count;
  p->status = p->few_status;
  if (count > FEW_POINTS) {
    block = palloc_extended((size_t)count * (7 * sizeof(double) + 1),
                            MCXT_ALLOC_HUGE);
    p->status = (uint8*)(block + 7 * (size_t)count);
  }
  p->x = block;
  p->y = p->x + count;
  p->z = p->y + count;
  p->m = p->z + count;
  p->out_x = p->m + count;
  p->out_y = p->out_x + count;
  p->out_z = p->out_y + count;
}

PG_FUNCTION_INFO_V1(tessaloc_postgis_transform);
Datum tessaloc_postgis_transform(PG_FUNCTION_ARGS) {
  /* Packed: a small geometry stored with a 1-byte header is read where it
   * lies, not copied (every read below is a memcpy, for any alignment).
   * Measured: the copy took 6 % of the call's time. */
  const struct varlena* geom =
      (const struct varlena*)PG_DETOAST_DATUM_PACKED(PG_GETARG_DATUM(0));
  const int32 to_srid = PG_GETARG_INT32(1);
  const unsigned flags = TESSALOC_CRS_ALWAYS_XY |
                         (PG_GETARG_BOOL(2) ? TESSALOC_CRS_STRICT_AREA : 0);
  const unsigned char* data = (const unsigned char*)VARDATA_ANY(geom);
  const size_t size = VARSIZE_ANY_EXHDR(geom);
  const tessaloc_crs_operation* operation;
  size_t at, dims, box_size, out_size;
  uint32 gflags, type, count, i, k;
  int32 srid;
  bool has_z, has_m, multi, out_box;
  CrsPoints p;
  struct varlena* result;
  unsigned char* out;
  char text[64];

  if (size < GS_HEADER + 8) truncated_geometry();
  srid = (int32)(((uint32)(data[0] & 0x1f) << 16) | ((uint32)data[1] << 8) |
                 data[2]);
  if (srid & 0x100000) srid -= 0x200000; /* two's complement, 21 bits */
  gflags = data[3];
  if ((gflags & (GS_GEODETIC | GS_RESERVED2)) != 0 ||
      ((gflags & GS_VERSION_2) != 0 && (gflags & GS2_RESERVED1) != 0))
    unsupported_form();
  has_z = (gflags & GS_Z) != 0;
  has_m = (gflags & GS_M) != 0;
  dims = 2 + (has_z ? 1 : 0) + (has_m ? 1 : 0);
  at = GS_HEADER;
  if ((gflags & GS_VERSION_2) != 0 && (gflags & GS2_EXTENDED) != 0) at += 8;
  if ((gflags & GS_BBOX) != 0) at += 2 * dims * sizeof(float);
  if (size < at + 8) truncated_geometry();
  type = peek_uint32(data + at);
  count = peek_uint32(data + at + 4);
  at += 8;
  if (type != WKB_POINT && type != WKB_MULTIPOINT) {
    if (type < lengthof(geometry_names))
      ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                      errmsg("tessaloc: a %s is not a point or a multipoint",
                             geometry_names[type])));
    unsupported_form();
  }
  multi = type == WKB_MULTIPOINT;
  if (count == 0)
    ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                    errmsg("tessaloc: the %s is empty",
                           multi ? "multipoint" : "point")));
  /* A point has one vertex; a multipoint's members take 8 bytes of type
   * and vertex count each, and 8 per coordinate unless empty. */
  if (!multi && count != 1) unsupported_form();
  if ((size - at) / (multi ? 8 : 8 * dims) < count) truncated_geometry();

  if (srid == 0)
    ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                    errmsg("tessaloc: the geometry has no SRID (0)"),
                    errhint("ST_SetSRID gives it the EPSG code of its CRS.")));
  /* crs_operation refuses a code outside the table when it creates the
   * operation. */
  if (to_srid <= 0 || to_srid > SRID_MAXIMUM)
    refuse_crs_code("to_srid", to_srid);
  operation = crs_operation(srid, to_srid, "the geometry's SRID", "to_srid");

  crs_points_allocate(&p, count);
  for (i = 0; i < count; ++i) {
    if (multi) {
      uint32 vertices;
      if (size - at < 8) truncated_geometry();
      vertices = peek_uint32(data + at + 4);
      if (peek_uint32(data + at) != WKB_POINT || vertices > 1)
        ereport(
            ERROR,
            (errcode(ERRCODE_INVALID_BINARY_REPRESENTATION),
             errmsg("tessaloc: a member of the multipoint is not a point")));
      if (vertices == 0)
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                        errmsg("tessaloc: point %u of the multipoint is empty",
                               i + 1)));
      at += 8;
    }
    if (size - at < 8 * dims) truncated_geometry();
    memcpy(&p.x[i], data + at, sizeof(double));
    memcpy(&p.y[i], data + at + 8, sizeof(double));
    p.z[i] = 0.0;
    p.m[i] = 0.0;
    if (has_z) memcpy(&p.z[i], data + at + 16, sizeof(double));
    if (has_m) memcpy(&p.m[i], data + at + 8 * (dims - 1), sizeof(double));
    at += 8 * dims;
  }
  if (at != size)
    ereport(ERROR, (errcode(ERRCODE_INVALID_BINARY_REPRESENTATION),
                    errmsg("tessaloc: trailing bytes after the geometry")));

  tessaloc_crs_convert(operation, count, p.x, p.y, has_z ? p.z : NULL, p.out_x,
                       p.out_y, has_z ? p.out_z : NULL, NULL, p.status, flags);
  for (i = 0; i < count; ++i)
    if (p.status[i] >= TESSALOC_STATUS_FIRST_FAILURE) {
      where(text, sizeof text, i, multi);
      ereport(ERROR,
              (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
               errmsg("tessaloc: %s (%g %g) gives no result from EPSG:%d to "
                      "EPSG:%d: %s",
                      text, p.x[i], p.y[i], srid, to_srid,
                      tessaloc_status_text(p.status[i]))));
    }

  out_box = multi && count >= 2;
  box_size = out_box ? 2 * dims * sizeof(float) : 0;
  out_size = VARHDRSZ + GS_HEADER + box_size + 8 +
             (size_t)count * (8 * dims + (multi ? 8 : 0));
  result = (struct varlena*)palloc_extended(out_size, MCXT_ALLOC_HUGE);
  SET_VARSIZE(result, out_size);
  out = (unsigned char*)VARDATA(result);
  out[0] = (unsigned char)((to_srid >> 16) & 0x1f);
  out[1] = (unsigned char)((to_srid >> 8) & 0xff);
  out[2] = (unsigned char)(to_srid & 0xff);
  out[3] = (unsigned char)(GS_VERSION_2 | (has_z ? GS_Z : 0) |
                           (has_m ? GS_M : 0) | (out_box ? GS_BBOX : 0));
  at = GS_HEADER;
  if (out_box) {
    const double* columns[4];
    size_t c = 0;
    columns[c++] = p.out_x;
    columns[c++] = p.out_y;
    if (has_z) columns[c++] = p.out_z;
    if (has_m) columns[c++] = p.m;
    for (k = 0; k < dims; ++k) {
      double lo = columns[k][0], hi = columns[k][0];
      float box[2];
      for (i = 1; i < count; ++i) {
        if (columns[k][i] < lo) lo = columns[k][i];
        if (columns[k][i] > hi) hi = columns[k][i];
      }
      box[0] = float_down(lo);
      box[1] = float_up(hi);
      memcpy(out + at, box, sizeof box);
      at += sizeof box;
    }
  }
  poke_uint32(out + at, type);
  poke_uint32(out + at + 4, count);
  at += 8;
  for (i = 0; i < count; ++i) {
    if (multi) {
      poke_uint32(out + at, WKB_POINT);
      poke_uint32(out + at + 4, 1);
      at += 8;
    }
    memcpy(out + at, &p.out_x[i], sizeof(double));
    memcpy(out + at + 8, &p.out_y[i], sizeof(double));
    if (has_z) memcpy(out + at + 16, &p.out_z[i], sizeof(double));
    if (has_m) memcpy(out + at + 8 * (dims - 1), &p.m[i], sizeof(double));
    at += 8 * dims;
  }
  Assert(VARHDRSZ + at == out_size);
  PG_RETURN_POINTER(result);
}
