/*
 * tessaloc.h - public C interface of libTessaloc.
 *
 * libTessaloc moves a position from one geodetic datum to another with a
 * seven-parameter similarity (Helmert) transformation through geocentric
 * Cartesian coordinates, and reports one number of the result: longitude,
 * latitude or ellipsoidal height, or easting, northing or zone of a 6-degree
 * Transverse Mercator grid (central scale factor 0.9996, false easting
 * 500 000 m and a false northing of 10 000 000 m applied in both
 * hemispheres). Three more functions split an angle into degrees, minutes
 * and seconds.
 *
 * The library reads no files and holds no built-in datums: every call
 * carries everything it needs. All functions are pure, re-entrant and may be
 * called from any number of threads at once. None of them changes the
 * caller's floating-point environment. Each thread remembers its last
 * conversion, so that a host asking for several results of one point (east,
 * north and zone with the same seventeen arguments) pays for one
 * conversion; a call returns, bit for bit, what a fresh conversion gives.
 *
 * Conversion arguments (the same seventeen, in this order, for londd, latdd,
 * eheight, east, north and zone):
 *
 *   #  name       type     unit                 role
 *   1  longitude  double   degrees east         geographic source position
 *   2  latitude   double   degrees, - south     geographic source position
 *   3  easting    double   metres               grid source position
 *   4  northing   double   metres               grid source position
 *   5  zone       int32_t  zone number          grid source position
 *   6  height     double   metres               height above source ellipsoid
 *   7  src_a      double   metres               source semi-major axis
 *   8  src_rf     double   -                    source inverse flattening
 *   9  dst_a      double   metres               target semi-major axis
 *  10  dst_rf     double   -                    target inverse flattening
 *  11  tx         double   metres               translation along X
 *  12  ty         double   metres               translation along Y
 *  13  tz         double   metres               translation along Z
 *  14  rx         double   arc-seconds          rotation about X
 *  15  ry         double   arc-seconds          rotation about Y
 *  16  rz         double   arc-seconds          rotation about Z
 *  17  scale      double   parts per million    scale change
 *
 * Rotations follow the coordinate-frame convention (a positive rz lowers the
 * longitude of a point by rz / 3600 degrees): the rotation matrix is the
 * exact product R1(rx) R2(ry) R3(rz) of frame rotations, with the sines and
 * cosines of the angles in full, and the geocentric vector is rotated,
 * multiplied by 1 + scale * 1e-6, then translated. EPSG's guidance for the
 * same method (Guidance Note 7-2, coordinate frame rotation, method 1032)
 * uses the linearised matrix (1, rz, -ry; -rz, 1, rx; ry, -rx, 1), which
 * drops the second-order terms: the two differ by about r theta^2, 0.03 mm
 * for the usual rotations below one arc-second, 13 mm for 10" about each
 * axis and 0.45 m for 60". PROJ's helmert with +exact is the same matrix
 * (position-vector convention with the angles negated).
 *
 * Accuracy (largest differences measured by the test suite, tests/peers,
 * against PROJ 9.1 and GeographicLib 2.1; docs/accuracy.md):
 *
 *   grid, |lat| <= 80, <= 3.5 deg from the     easting    0.004 mm
 *   central meridian, 1/f 293 to 300, vs an    northing   1.02 mm (*)
 *   exact Transverse Mercator                  grid input 0.003 mm
 *   datum shift vs PROJ cart/helmert/cart,     latitude   1.4e-11 deg
 *   heights -1 to +10 km, rotations up to      longitude  1e-13 deg
 *   thousands of arc-seconds                   height     0.0013 mm
 *   grid to grid vs PROJ's utm/helmert/utm     easting    0.004 mm
 *   pipeline                                   northing   0.97 mm (*)
 *   published vectors: GDA's MGA stations      E, N       0.36 mm
 *   (Flinders Peak, Buninyong)                 lat, lon   4e-9 deg
 *   EPSG 7-2 coordinate frame example          X, Y, Z    0.6 mm (printed
 *                                                         to the mm)
 *   (*) the meridian-distance series in e^2 to e^6, largest near latitude
 *   70 on the flattest ellipsoids: 0.81 mm for |lat| <= 60, 0.15 mm for
 *   |lat| <= 40.
 *
 * Which source position a call uses:
 *   - A double argument counts as given when it is a number other than zero:
 *     +0, -0 and NaN count as not given, an infinity counts as given. The
 *     zone counts as given when it is not 0 (negative zones included).
 *   - With longitude and latitude both given, they are the source position
 *     and the grid arguments are ignored.
 *   - Otherwise, with easting, northing and zone all given, the grid position
 *     (zone z centred on (z - 30.5) * 6 degrees east, on the source
 *     ellipsoid) is the source position.
 *   - Otherwise the call has no source position and returns
 *     TESSALOC_NO_RESULT (9999.9999), or TESSALOC_NO_RESULT_ZONE (9999) from
 *     zone(). A genuine result is not told apart from these values; compare
 *     with them to detect the failure.
 *   No other argument is checked: nonsensical ellipsoids or parameters run
 *   through the formulas and may give infinities or NaNs.
 *
 * On 32-bit Windows every function uses the stdcall convention and is
 * exported under its plain name; elsewhere the platform's C convention.
 */
#ifndef TESSALOC_H
#define TESSALOC_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define TESSALOC_CALL __stdcall
#else
#define TESSALOC_CALL
#endif

#if defined(_WIN32)
#if defined(TESSALOC_BUILDING)
#define TESSALOC_API __declspec(dllexport)
#else
#define TESSALOC_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define TESSALOC_API __attribute__((visibility("default")))
#else
#define TESSALOC_API
#endif

/* Returned by the double-valued conversion functions without a source
 * position. */
#define TESSALOC_NO_RESULT 9999.9999
/* Returned by zone() without a source position. */
#define TESSALOC_NO_RESULT_ZONE 9999
/* Returned where an integer result has no 32-bit value: DD_Deg and DD_Min of
 * a NaN or an infinity, DD_Deg of an angle whose floor lies outside int32_t,
 * zone() of a longitude that is not a number. */
#define TESSALOC_NO_INTEGER INT32_MIN

/* The seventeen conversion arguments, in their fixed order (see above). */
#define TESSALOC_CONVERSION_PARAMETERS                                        \
  double longitude, double latitude, double easting, double northing,         \
      int32_t zone, double height, double src_a, double src_rf, double dst_a, \
      double dst_rf, double tx, double ty, double tz, double rx, double ry,   \
      double rz, double scale

#ifdef __cplusplus
extern "C" {
#endif

/* Longitude on the target datum, decimal degrees east, in [-90, 270]:
 * points whose transformed geocentric X is negative (meridians from 90 to
 * 270 degrees east) are reported from 90 to 270, the others from -90 to 90.
 * A point on the polar axis has no longitude: NaN. */
TESSALOC_API double TESSALOC_CALL londd(TESSALOC_CONVERSION_PARAMETERS);

/* Latitude on the target datum, decimal degrees, negative south, in
 * [-90, 90]. */
TESSALOC_API double TESSALOC_CALL latdd(TESSALOC_CONVERSION_PARAMETERS);

/* Ellipsoidal height above the target ellipsoid, metres. */
TESSALOC_API double TESSALOC_CALL eheight(TESSALOC_CONVERSION_PARAMETERS);

/* Easting of the converted position in the target datum's grid, metres,
 * measured from the central meridian of the zone its longitude falls in
 * (500 000 m on the central meridian). */
TESSALOC_API double TESSALOC_CALL east(TESSALOC_CONVERSION_PARAMETERS);

/* Northing of the converted position in the target datum's grid, metres:
 * 10 000 000 m at the equator, more to the north, less to the south. */
TESSALOC_API double TESSALOC_CALL north(TESSALOC_CONVERSION_PARAMETERS);

/* Zone of the converted longitude: floor(longitude * 1/6) + 31, so that a
 * longitude on a multiple of 6 degrees lies in the zone east of it. From 16
 * (-90 degrees) to 76 (270 degrees); zones above 60 number the meridians
 * from 180 to 270 degrees east. TESSALOC_NO_RESULT_ZONE without a source
 * position, TESSALOC_NO_INTEGER when the converted longitude is NaN. */
TESSALOC_API int32_t TESSALOC_CALL zone(TESSALOC_CONVERSION_PARAMETERS);

/* Whole degrees of an angle in decimal degrees: floor(x). A negative angle is
 * split from the whole degree below it: -1.51 is -2 deg 29 min 24 sec.
 * TESSALOC_NO_INTEGER for NaN, infinities and floors outside int32_t. */
TESSALOC_API int32_t TESSALOC_CALL DD_Deg(double x);

/* Whole minutes of x - floor(x): 0 to 59 for every finite angle, and 60 for
 * angles from -2^-54 up to (not including) 0, whose fraction rounds to 1.
 * TESSALOC_NO_INTEGER for NaN and infinities. */
TESSALOC_API int32_t TESSALOC_CALL DD_Min(double x);

/* Seconds of x - floor(x) beyond the whole minutes, not rounded: at least 0
 * and less than 60 for every finite angle; NaN for NaN and infinities. No
 * carry into minutes or degrees is made. */
TESSALOC_API double TESSALOC_CALL DD_Sec(double x);

#ifdef __cplusplus
}
#endif

#endif /* TESSALOC_H */
