/* tessaloc_array.h - libTessalocArray: the conversions of libTessaloc over
 * arrays of points, one pass per point, every result bit-identical to the
 * matching function of tessaloc.h for the same seventeen arguments. */
#ifndef TESSALOC_ARRAY_H
#define TESSALOC_ARRAY_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#if defined(TESSALOC_ARRAY_BUILDING)
#define TESSALOC_ARRAY_API __declspec(dllexport)
#else
#define TESSALOC_ARRAY_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define TESSALOC_ARRAY_API __attribute__((visibility("default")))
#else
#define TESSALOC_ARRAY_API
#endif

/* The datum shift every point of one call shares: the two ellipsoids and the
 * seven parameters, in the units and the coordinate-frame convention of the
 * nine functions. */
typedef struct tessaloc_shift {
  double src_a, src_rf; /* source ellipsoid: semi-major axis (m), 1/f */
  double dst_a, dst_rf; /* target ellipsoid */
  double tx, ty, tz;    /* metres */
  double rx, ry, rz;    /* arc-seconds, coordinate frame, as the nine functions */
  double scale;         /* parts per million */
} tessaloc_shift;

/* Converts count points. An input array given as NULL counts as all zeros
   ("not given"); an output array given as NULL is not computed. converted[i]
   (when not NULL) is 1 where point i had a usable source position, else 0.
   threads: 1 = the calling thread only (no thread is ever started), 0 = all
   cores, k = at most k. Returns 0, or -1 when shift is NULL. */
TESSALOC_ARRAY_API int tessaloc_convert_array(
    const tessaloc_shift *shift, size_t count, const double *longitude,
    const double *latitude, const double *easting, const double *northing,
    const int32_t *zone, const double *height, double *out_longitude,
    double *out_latitude, double *out_height, double *out_easting,
    double *out_northing, int32_t *out_zone, unsigned char *converted,
    unsigned threads);

/* ------------------------------------------------------------------------
 * The rule book: per-point statuses, the domain, areas of use.
 *
 * tessaloc_convert() and tessaloc_convert_point() give every point a status,
 * stored as one uint8_t. Statuses below TESSALOC_STATUS_FIRST_FAILURE mean
 * that the point was converted and its outputs are, bit for bit, what the
 * nine functions of tessaloc.h return; the others are failures, whose
 * outputs are NaN in every double and TESSALOC_FAILED_ZONE in the zone.
 *
 * The checks, in this one order (the first that fails names the status):
 *   1. no usable source position: the nine functions' rule (a double is
 *      given when it is a number other than zero; the geographic pair wins
 *      over the grid triple, see tessaloc.h) finds none        [always]
 *   2. the bounds of the form step 1 picked                    [domain]
 *        grid:       zone 1..76, easting 0..1000000 m, northing 0..20000000 m
 *        geographic: longitude -180..360, latitude -90..90
 *      in this order, edges included; NaN and the infinities fail their
 *      bound (a NaN coordinate is not given, so step 1 then picks the other
 *      form or none). A point failing two bounds gets the first one's
 *      status.
 *   3. the area of use, on the SOURCE position in degrees (for grid input
 *      the geographic position grid_to_geographic gives on the source
 *      ellipsoid)                                              [area given]
 *      With TESSALOC_STRICT_AREA a point outside fails; without it the point
 *      is converted with TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA, unless
 *      step 4 or 5 fails it.
 *   4. a result that is not finite: any of the longitude, latitude, height,
 *      easting or northing NaN or infinite, or a zone without a 32-bit
 *      value (TESSALOC_NO_INTEGER)                             [always]
 *   5. the converted latitude outside -90..90                  [domain]
 * [always]: whatever the flags; [domain]: with TESSALOC_CHECK_DOMAIN;
 * [area given]: when the request's area is not NULL.
 * Step 4 judges all six results, so tessaloc_convert() runs the grid step
 * for every point whether or not a grid output is asked for: a point's
 * status never depends on which outputs a call wants. */
enum tessaloc_status {
  TESSALOC_STATUS_CONVERTED = 0,
  /* Converted, but the source position lies outside the given area of use
     (without TESSALOC_STRICT_AREA): the results are valid; hosts count or
     warn. */
  TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA = 1,
  /* 2..15: kept for later statuses of converted points. */
  TESSALOC_STATUS_FIRST_FAILURE = 16,
  TESSALOC_STATUS_NO_POSITION = 16,          /* no usable source position */
  TESSALOC_STATUS_ZONE_OUTSIDE = 17,         /* zone outside 1..76 */
  TESSALOC_STATUS_EASTING_OUTSIDE = 18,      /* easting outside 0..1000000 m */
  TESSALOC_STATUS_NORTHING_OUTSIDE = 19,     /* northing outside 0..20000000 m */
  TESSALOC_STATUS_LONGITUDE_OUTSIDE = 20,    /* longitude outside -180..360 */
  TESSALOC_STATUS_LATITUDE_OUTSIDE = 21,     /* latitude outside -90..90 */
  TESSALOC_STATUS_OUTSIDE_AREA = 22,         /* outside the area of use */
  TESSALOC_STATUS_NOT_FINITE = 23,           /* conversion gave no finite result */
  TESSALOC_STATUS_CONVERTED_LATITUDE_OUTSIDE = 24, /* converted latitude outside -90..90 */
  /* A projected CRS's point (source or result) more than 3.5 degrees from
     its zone's central meridian (tessaloc_crs.h). */
  TESSALOC_STATUS_OUTSIDE_CRS_ZONE = 25,
  /* 26..63: kept for later failures of points. */
  /* 64..: why tessaloc_shift_check() refuses a shift (never a point's). */
  TESSALOC_STATUS_SOURCE_ELLIPSOID = 64,
  TESSALOC_STATUS_TARGET_ELLIPSOID = 65,
  TESSALOC_STATUS_PARAMETER_NOT_FINITE = 66
};

/* The bounds of step 2 and 5 above (degrees, metres), for hosts' help. */
#define TESSALOC_MIN_ZONE 1
#define TESSALOC_MAX_ZONE 76
#define TESSALOC_MIN_EASTING 0.0
#define TESSALOC_MAX_EASTING 1000000.0
#define TESSALOC_MIN_NORTHING 0.0
#define TESSALOC_MAX_NORTHING 20000000.0
#define TESSALOC_MIN_LONGITUDE (-180.0)
#define TESSALOC_MAX_LONGITUDE 360.0
#define TESSALOC_MIN_LATITUDE (-90.0)
#define TESSALOC_MAX_LATITUDE 90.0

/* The zone output of a failed point (its doubles are NaN). */
#define TESSALOC_FAILED_ZONE INT32_MIN

/* The reason every host prints for a status, e.g. "zone outside 1..76";
   "converted" for TESSALOC_STATUS_CONVERTED. Never NULL: a code this
   library does not know gets "unknown status". A static string. */
TESSALOC_ARRAY_API const char *tessaloc_status_text(int status);

/* The name of a status without its prefix, e.g. "ZONE_OUTSIDE" for
   TESSALOC_STATUS_ZONE_OUTSIDE; NULL for a code this library does not know
   (a host may list the statuses by trying the codes 0 to 255). */
TESSALOC_ARRAY_API const char *tessaloc_status_name(int status);

/* An area of use: a box in degrees, edges included. Longitudes from -180 to
   180; west > east means the box crosses the antimeridian. A longitude
   checked against it is taken modulo 360 (-180 and 180 are one meridian). */
typedef struct tessaloc_area {
  double west, south, east, north;
} tessaloc_area;

/* 1 when the position (degrees) lies in the area, else 0 (NaN: 0). */
TESSALOC_ARRAY_API int tessaloc_area_contains(const tessaloc_area *area,
                                              double longitude,
                                              double latitude);

/* Request flags. */
#define TESSALOC_CHECK_DOMAIN 1u /* steps 2 and 5 of the checks */
#define TESSALOC_STRICT_AREA 2u  /* a point outside the area fails */
/* The exact inverse of the shift: the points are on the shift's target
   datum (grid input on its target ellipsoid) and go to its source datum
   (grid output on its source ellipsoid), by X = R^T (X' - t) / s, the
   transposed rotation and the division by the scale, as PROJ applies an
   operation reversed. tessaloc_shift_reverse's negated parameters are
   another transformation, which misses this by up to several millimetres.
   The domain and the area of use are checked on the points as given (on
   the target datum). */
#define TESSALOC_INVERSE 4u

/* One call of tessaloc_convert(). Set size to sizeof(tessaloc_request) as
   the caller compiles it and every field the call does not use to 0/NULL:
     tessaloc_request r;
     TESSALOC_REQUEST_INIT(r);
   Later versions of this library add fields at the end only; a request
   whose size is smaller than this version's is refused. */
typedef struct tessaloc_request {
  size_t size;                 /* sizeof(tessaloc_request) */
  const tessaloc_shift *shift; /* not NULL; must pass tessaloc_shift_check */
  size_t count;                /* points */
  /* Inputs as tessaloc_convert_array's: NULL reads as all zeros. */
  const double *longitude, *latitude, *easting, *northing;
  const int32_t *zone;
  const double *height;
  /* Outputs: NULL is not written. */
  double *out_longitude, *out_latitude, *out_height;
  double *out_easting, *out_northing;
  int32_t *out_zone;
  uint8_t *status;            /* a tessaloc_status per point, or NULL */
  unsigned flags; /* TESSALOC_CHECK_DOMAIN | TESSALOC_STRICT_AREA |
                     TESSALOC_INVERSE */
  const tessaloc_area *area;  /* checked against the source position, or NULL */
  unsigned threads;           /* as tessaloc_convert_array's */
} tessaloc_request;

/* Every field of the request r zero or NULL, and its size set. */
#define TESSALOC_REQUEST_INIT(r) \
  (memset(&(r), 0, sizeof(r)), (r).size = sizeof(r))

/* tessaloc_convert() returns 0 or one of these. */
#define TESSALOC_ERROR_NULL (-1)    /* request or its shift NULL */
#define TESSALOC_ERROR_SHIFT (-2)   /* the shift fails tessaloc_shift_check */
#define TESSALOC_ERROR_SIZE (-3)    /* request size smaller than this version's */
#define TESSALOC_ERROR_FLAGS (-4)   /* a flag this library does not know */

/* Converts request->count points in one pass each, on up to
   request->threads threads, checking each as described above. Nothing is
   written when it returns an error. */
TESSALOC_ARRAY_API int tessaloc_convert(const tessaloc_request *request);

/* All results of one point. */
typedef struct tessaloc_point_result {
  double longitude, latitude, height; /* degrees, metres */
  double easting, northing;           /* metres */
  int32_t zone;
  int status; /* a tessaloc_status */
} tessaloc_point_result;

/* One point through the same checks as tessaloc_convert() (flags and area as
   there, area may be NULL). The thread keeps the pipeline's constants for
   the last shift it converted with, so a host converting row after row with
   one shift forms them once, and its last point with its flags, area and
   results: a call whose arguments all have the same bits as the thread's
   previous call (the shift's, the point's, the flags and the area's, NaN
   payloads and the sign of zero counted) returns the kept results without
   a new pass, so a host reading the fields of one point's result in
   separate calls pays one conversion. Returns 0 or a TESSALOC_ERROR_ (out NULL is
   TESSALOC_ERROR_NULL). */
TESSALOC_ARRAY_API int tessaloc_convert_point(
    const tessaloc_shift *shift, double longitude, double latitude,
    double easting, double northing, int32_t zone, double height,
    unsigned flags, const tessaloc_area *area, tessaloc_point_result *out);

/* 0 when the shift can be converted with: both ellipsoids a finite
   semi-major axis > 0 m and a finite inverse flattening >= 1, and the seven
   parameters finite. Otherwise the status naming the first fault
   (TESSALOC_STATUS_SOURCE_ELLIPSOID, _TARGET_ELLIPSOID,
   _PARAMETER_NOT_FINITE; tessaloc_status_text gives its text);
   TESSALOC_ERROR_NULL for NULL. */
TESSALOC_ARRAY_API int tessaloc_shift_check(const tessaloc_shift *shift);

/* The shift that undoes shift: both ellipsoids swapped and every parameter
   negated (0 - x, so a zero stays +0), as EPSG's guidance reverses methods
   9603, 9606 and 9607. Exact for translations alone; with rotations and a
   scale change an approximation (docs/epsg.md). */
TESSALOC_ARRAY_API tessaloc_shift tessaloc_shift_reverse(tessaloc_shift shift);

/* ------------------------------------------------------------------------
 * The EPSG transformations and ellipsoids compiled into the library. */

enum tessaloc_epsg_status {
  TESSALOC_EPSG_SUPPORTED = 0,
  TESSALOC_EPSG_DEPRECATED = 1,
  TESSALOC_EPSG_UNSUPPORTED = 2
};

/* One EPSG transformation. For deprecated and unsupported rows only code,
   status, reason, name and method are set (the rest 0, NaN or ""). */
typedef struct tessaloc_epsg_transformation {
  int32_t code;
  int status;             /* a tessaloc_epsg_status */
  const char *reason;     /* why not supported; "" when supported */
  const char *name;       /* e.g. "AGD66 to GDA94 (12)" */
  int32_t method;         /* EPSG method code: 9603, 9606, 9607; 0 when none */
  int32_t source_crs, target_crs;
  const char *source_crs_name, *target_crs_name;
  /* The ellipsoids' EPSG codes and names, e.g. 7003 "Australian National
     Spheroid" (tessaloc_ellipsoid_find knows some of them). */
  int32_t source_ellipsoid_code, target_ellipsoid_code;
  const char *source_ellipsoid, *target_ellipsoid;
  /* Both ellipsoids and the seven parameters in the library's units and
     coordinate-frame convention (position-vector rows already folded). */
  tessaloc_shift shift;
  double accuracy;           /* metres; NaN when EPSG gives none */
  const char *accuracy_text; /* as EPSG writes it, "" when none */
  tessaloc_area area;        /* area of use */
  const char *area_name;
} tessaloc_epsg_transformation;

/* The rows, sorted by code: tessaloc_epsg_at(0 .. count - 1) (NULL beyond). */
TESSALOC_ARRAY_API size_t tessaloc_epsg_count(void);
TESSALOC_ARRAY_API const tessaloc_epsg_transformation *tessaloc_epsg_at(
    size_t index);
/* The row of an EPSG code, or NULL. */
TESSALOC_ARRAY_API const tessaloc_epsg_transformation *tessaloc_epsg_find(
    int32_t code);
/* The EPSG dataset version the table was made from, e.g. "v10.076". */
TESSALOC_ARRAY_API const char *tessaloc_epsg_version(void);
/* Whether a row is one that tessaloc --list-transformations WORDS lists
   (when supported): 1 when each of the count words is a substring of the
   row's name or of its area name, ASCII letters compared without case and
   every other byte as it is (the UTF-8 of "E acute" does not match that of
   "e acute"); 1 for count 0. lengths[i] is the size of words[i] in bytes
   (which may then hold any byte), or lengths is NULL for NUL-terminated
   words. 0 otherwise, and for a NULL row, NULL words with count > 0 or a
   NULL word. */
TESSALOC_ARRAY_API int tessaloc_epsg_matches(
    const tessaloc_epsg_transformation *row, const char *const *words,
    const size_t *lengths, size_t count);

/* A named reference ellipsoid. */
typedef struct tessaloc_ellipsoid {
  const char *name;   /* e.g. "GRS80" */
  const char *alias;  /* a second accepted name, e.g. "GRS1980" */
  int32_t epsg;       /* EPSG ellipsoid code */
  double a, rf;       /* semi-major axis (m), inverse flattening */
  const char *source; /* where a and 1/f are defined */
} tessaloc_ellipsoid;

TESSALOC_ARRAY_API size_t tessaloc_ellipsoid_count(void);
TESSALOC_ARRAY_API const tessaloc_ellipsoid *tessaloc_ellipsoid_at(
    size_t index);
/* The ellipsoid of a name or alias, ASCII case, spaces, '-' and '_'
   ignored ("clarke_1866" is "Clarke 1866"), or NULL. */
TESSALOC_ARRAY_API const tessaloc_ellipsoid *tessaloc_ellipsoid_find(
    const char *name);

/* ------------------------------------------------------------------------
 * The build. */

/* A text unique to the build of the library (its version and a random part
   made when the build was configured). libTessaloc exports the same function
   with the same text on every platform but Windows (whose libTessaloc.dll
   exports the nine functions only): a host that loads both compares them
   to be sure both come from one build. */
TESSALOC_ARRAY_API const char *tessaloc_build_id(void);

/* Processors this process may run on (its affinity mask), at least 1: the
   number of threads threads = 0 means. */
TESSALOC_ARRAY_API unsigned tessaloc_cores(void);

#ifdef __cplusplus
}
#endif

#endif /* TESSALOC_ARRAY_H */
