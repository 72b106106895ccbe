/* tessaloc_crs.h - libTessalocArray: coordinate reference systems by EPSG
 * code, and the conversion of arrays of points from one to another with the
 * transformation chosen for each point as PROJ's proj_trans chooses it after
 * proj_create_crs_to_crs.
 *
 * The CRS table is compiled into the library from data/epsg-crs.csv
 * (EPSG Dataset v10.076 as PROJ 9.1.1's proj.db gives it; docs/crs.md):
 *   - every non-deprecated EPSG projected CRS of the 6-degree Transverse
 *     Mercator kind (scale 0.9996, false easting 500 000 m, false northing 0
 *     or 10 000 000 m, central meridian (zone - 30.5) * 6 degrees): UTM
 *     north and south on any datum, AMG, MGA...;
 *   - the geographic 2D CRSs they are based on or that a transformation of
 *     the EPSG transformation table starts or ends on, and their geographic
 *     3D twins.
 *
 * A projected CRS's points are read and written in that CRS's own zone and
 * false northing (0 north of the equator), whatever the point's natural
 * zone. Coordinates are in the CRS's EPSG axis order (latitude first for
 * most geographic CRSs, northing first for some projected ones) unless
 * TESSALOC_CRS_ALWAYS_XY is given (easting or longitude first), as pyproj's
 * always_xy. Angles in degrees, lengths in metres.
 */
#ifndef TESSALOC_CRS_H
#define TESSALOC_CRS_H

#include <stddef.h>
#include <stdint.h>

#include "tessaloc_array.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of CRS. */
#define TESSALOC_CRS_PROJECTED 1
#define TESSALOC_CRS_GEOGRAPHIC_2D 2
#define TESSALOC_CRS_GEOGRAPHIC_3D 3

typedef struct tessaloc_crs_info {
  int32_t code;     /* EPSG code */
  int32_t kind;     /* TESSALOC_CRS_PROJECTED ... */
  const char* name; /* EPSG name, UTF-8 */
  int32_t base;     /* the geographic 2D CRS it rests on (itself for one) */
  int32_t zone;     /* projected: zone 1 to 60; else 0 */
  double false_northing; /* projected: 0 or 10 000 000 m; else 0 */
  int32_t north_first;   /* 1: EPSG axis order northing/latitude first */
  int32_t datum;         /* EPSG datum code */
  const char* datum_name;
  double a, rf;                    /* ellipsoid: semi-major axis (m), 1/f */
  const char* area_name;           /* EPSG area of use and its box in degrees */
  double west, south, east, north; /* west > east crosses the antimeridian */
} tessaloc_crs_info;

/* The table, sorted by code. tessaloc_crs_at(i) is NULL for i >= count;
 * tessaloc_crs_find is NULL for a code outside the table. */
TESSALOC_ARRAY_API size_t tessaloc_crs_count(void);
TESSALOC_ARRAY_API const tessaloc_crs_info* tessaloc_crs_at(size_t index);
TESSALOC_ARRAY_API const tessaloc_crs_info* tessaloc_crs_find(int32_t code);
/* The EPSG Dataset version the table was generated from ("v10.076"). */
TESSALOC_ARRAY_API const char* tessaloc_crs_version(void);

/* Whether a CRS is one that tessaloc --list-crs WORDS lists: 1 when each of
 * the count words is a substring of the CRS's name, datum name or area
 * name, by the rule of tessaloc_epsg_matches (ASCII case ignored, other
 * bytes as they are; lengths NULL for NUL-terminated words; 1 for count 0,
 * 0 for a NULL crs, NULL words with count > 0 or a NULL word). */
TESSALOC_ARRAY_API int tessaloc_crs_matches(const tessaloc_crs_info* crs,
                                            const char* const* words,
                                            const size_t* lengths,
                                            size_t count);

/* One CRS as the CSV line code,name,kind,zone,datum,area (kind: projected,
 * geographic 2D, geographic 3D; text fields quoted where they hold a comma
 * or a quote), without a line break. Returns the length of the line; at
 * most size - 1 bytes and a terminating NUL are written (snprintf's rule). */
TESSALOC_ARRAY_API size_t tessaloc_crs_csv_line(const tessaloc_crs_info* crs,
                                                char* buffer, size_t size);

/* Per-point statuses of tessaloc_crs_convert are the library's
 * tessaloc_status codes (tessaloc_array.h; tessaloc_status_text gives the
 * reason every host prints):
 *   TESSALOC_STATUS_CONVERTED               converted
 *   TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA  no candidate's area of use holds
 *       the point: converted with the candidate whose area is largest (PROJ
 *       falls back to a shift-free "ballpark" offset there)
 *   TESSALOC_STATUS_NO_POSITION             a coordinate is NaN or infinite
 *   TESSALOC_STATUS_EASTING_OUTSIDE         a projected source easting
 *       outside 0..1000000 m (checked)
 *   TESSALOC_STATUS_OUTSIDE_CRS_ZONE        a projected CRS's point, source
 *       or result, more than 3.5 degrees from its zone's central meridian,
 *       where the series' 1 mm accuracy ends (checked)
 *   TESSALOC_STATUS_OUTSIDE_AREA            outside every candidate's area
 *       under TESSALOC_CRS_STRICT_AREA
 *   TESSALOC_STATUS_NOT_FINITE              the result is not finite
 * Failed points get NaN outputs and transformation code 0. */

/* Flags of tessaloc_crs_convert. */
#define TESSALOC_CRS_ALWAYS_XY 1u   /* easting/longitude first, in and out */
#define TESSALOC_CRS_STRICT_AREA 2u /* refuse points outside every area */
#define TESSALOC_CRS_UNCHECKED 4u   /* no easting and 3.5-degree checks */

typedef struct tessaloc_crs_operation tessaloc_crs_operation;

/* The operation from source to target (EPSG codes of the table), with its
 * candidates in PROJ's order. NULL when a code is not in the table or when
 * no transformation of the table joins the two base CRSs; then, when error
 * is not NULL, a reason naming both base CRSs and the transformations each
 * side has is written to it (snprintf's rule). Release with
 * tessaloc_crs_operation_destroy. */
TESSALOC_ARRAY_API tessaloc_crs_operation* tessaloc_crs_operation_create(
    int32_t source, int32_t target, char* error, size_t error_size);
/* The same with one transformation fixed (forwards or reversed as it joins
 * the base CRSs; a concatenated operation's code too): every point uses it. */
TESSALOC_ARRAY_API tessaloc_crs_operation* tessaloc_crs_operation_create_fixed(
    int32_t source, int32_t target, int32_t transformation, char* error,
    size_t error_size);
TESSALOC_ARRAY_API void tessaloc_crs_operation_destroy(
    tessaloc_crs_operation* operation);

/* The candidates: their number, and the EPSG code of each (0 for the
 * shift-free candidate of two CRSs on one geographic CRS); *reversed (when
 * not NULL) is 1 where the candidate is applied from its target to its
 * source. */
TESSALOC_ARRAY_API size_t
tessaloc_crs_operation_candidate_count(const tessaloc_crs_operation* operation);
TESSALOC_ARRAY_API int32_t tessaloc_crs_operation_candidate(
    const tessaloc_crs_operation* operation, size_t index, int* reversed);

/* Converts count points: x, y (and z, heights in metres; NULL for 0) in the
 * source CRS's axis order, results to out_x, out_y, out_z (out_z may be
 * NULL). As in PROJ, the shift uses the input height, and the output height
 * is the shifted one only when both CRSs are geographic 3D; otherwise it is
 * the input height unchanged. A point converted without a shift (one
 * geographic CRS on both sides, or a transformation whose seven parameters
 * are zero between ellipsoids of one semi-major axis, such as GDA94 to
 * WGS 84 (1)) keeps its longitude and latitude exactly, and a point between
 * two CRSs of one grid its easting and northing. transformation[i] (when
 * not NULL) is the EPSG code that moved point i (0 for none), status[i]
 * (when not NULL) a tessaloc_status (above). Outputs may alias inputs.
 * Returns the number of points converted (TESSALOC_STATUS_CONVERTED or
 * TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA); 0, writing nothing, when the
 * operation, x, y, out_x or out_y is NULL. Allocates nothing; safe from many
 * threads at once on one operation. */
TESSALOC_ARRAY_API size_t tessaloc_crs_convert(
    const tessaloc_crs_operation* operation, size_t count, const double* x,
    const double* y, const double* z, double* out_x, double* out_y,
    double* out_z, int32_t* transformation, uint8_t* status, unsigned flags);

/* Applies one transformation of the EPSG table as PROJ applies it reversed:
 * the exact inverse of the forward shift (transposed rotation, division by
 * the scale), not the shift with its parameters negated. Longitude and
 * latitude in degrees on the transformation's target datum in, on its
 * source datum out (longitude in [-180, 180]); height in metres. Returns 0
 * for a code that is not a supported transformation of the table. */
TESSALOC_ARRAY_API int tessaloc_reverse_shift(
    int32_t transformation, double longitude, double latitude, double height,
    double* out_longitude, double* out_latitude, double* out_height);

#ifdef __cplusplus
}
#endif

#endif /* TESSALOC_CRS_H */
