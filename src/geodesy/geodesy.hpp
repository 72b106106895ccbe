// geodesy.hpp - value types, constants and operations of the numerical core.
//
// Everything here is a pure function of its arguments over small value
// types: no state, no allocation, no errors other than what IEEE arithmetic
// gives. Angles are radians inside the datum shift and decimal degrees at
// the grid conversions, as each declaration says.
#ifndef TESSALOC_GEODESY_HPP
#define TESSALOC_GEODESY_HPP

#include <cmath>
#include <cstdint>

#include "trigonometry.hpp"

namespace tessaloc {

// ---------------------------------------------------------------------------
// Constants

// pi as the double nearest to it.
constexpr double PI = 3.141592653589793;
// The double nearest 1/180, degrees to half-turns.
constexpr double K180 = 0.005555555555555556;
// The double nearest 1/3600, arc-seconds to degrees.
constexpr double ARCSEC_TO_DEGREES = 0.0002777777777777778;
// The double nearest 1/6, degrees to zone widths.
constexpr double ONE_SIXTH = 0.16666666666666666;

// Central scale factor of the grid (dimensionless).
constexpr double K0 = 0.9996;
// The reciprocal of K0 as stored: 1 / 0.9996 rounded to a double.
constexpr double INVERSE_K0 = 1.0004001600640255;
// Added to every easting, metres.
constexpr double FALSE_EASTING = 500000.0;
// Added to every northing in both hemispheres, metres.
constexpr double FALSE_NORTHING = 10000000.0;
// Width of a zone, degrees of longitude.
constexpr double ZONE_WIDTH = 6.0;

// ---------------------------------------------------------------------------
// Value types

// A reference ellipsoid as the caller describes it.
struct Ellipsoid {
  double a;                   // semi-major axis, metres
  double inverse_flattening;  // 1/f, dimensionless
};

// Seven-parameter similarity transformation, coordinate-frame rotations.
struct SevenParameterShift {
  double tx, ty, tz;  // translations added to geocentric X, Y, Z, metres
  double rx, ry, rz;  // rotations of the frame about X, Y, Z, arc-seconds
  double scale;       // scale change, parts per million
};

// Geographic position: longitude and latitude (degrees or radians, as the
// operation using it says) and ellipsoidal height in metres.
struct GeographicPosition {
  double longitude;
  double latitude;
  double height;
};

// Grid position: easting and northing in metres, zone number.
struct GridPosition {
  double easting;
  double northing;
  std::int32_t zone;
};

// A zone of the grid and the longitude of its central meridian, degrees.
struct Zone {
  std::int32_t number;
  double central_meridian;
};

// ---------------------------------------------------------------------------
// Angles

// Degrees to radians as pi * (d * K180), in this order, so that the radians
// of a longitude and of its zone's central meridian round alike and a point
// on the central meridian gets an easting of exactly 500 000 m.
constexpr double degrees_to_radians(double degrees) {
  return PI * (degrees * K180);
}

// Radians to degrees as (r / pi) * 180, in this order: pi/2 comes back as
// exactly 90 and the central meridians of most zones come back exactly.
constexpr double radians_to_degrees(double radians) {
  return (radians / PI) * 180.0;
}

// Up to these magnitudes (2^-8 and 2^-4 radian, about 0.22 and 3.6
// degrees) sin_cos sums the short and the long series.
constexpr double SHORT_SERIES_ANGLE = 0.00390625;
constexpr double SERIES_ANGLE = 0.0625;

// sin x and cos x for any x. For |x| <= 2^-8 from their series to x^5 and
// x^4, for |x| <= 2^-4 to x^9 and x^8: the first omitted terms (x^7/7! and
// x^6/6!, x^11/11! and x^10/10!) lie below 2^-56 of the result, so the sums
// are the full functions to within the rounding of their last additions,
// for a few multiplications where a call to the standard library's costs
// several times more. Used for the rotation angles of a datum shift (a few
// arc-seconds) and for corrections to an angle whose sine and cosine are
// known (within a zone, below 0.06 radian). Elsewhere sin_cos_reduced.
inline SineCosine sin_cos(double x) {
  const double x2 = x * x;
  if (std::fabs(x) <= SHORT_SERIES_ANGLE) {
    return {x + x * (x2 * (-1.0 / 6.0 + x2 * (1.0 / 120.0))),
            1.0 - x2 * (0.5 - x2 * (1.0 / 24.0))};
  }
  if (std::fabs(x) <= SERIES_ANGLE) {
    // In pairs of terms (Estrin's scheme), which shortens the chain of
    // dependent operations from eight to five.
    const double x4 = x2 * x2;
    const double sin_tail = x2 * ((-1.0 / 6.0 + x2 * (1.0 / 120.0)) +
                                  x4 * (-1.0 / 5040.0 + x2 * (1.0 / 362880.0)));
    const double cos_tail = x2 * ((-0.5 + x2 * (1.0 / 24.0)) +
                                  x4 * (-1.0 / 720.0 + x2 * (1.0 / 40320.0)));
    return {x + x * sin_tail, 1.0 + cos_tail};
  }
  return sin_cos_reduced(x);
}

// The sine and cosine of an angle given as a base angle, whose sine and
// cosine are known, plus an offset: by the addition formulas with the
// offset's sin_cos. Within a few units in the last place of the functions
// of the unrounded sum.
inline SineCosine sin_cos_of_sum(const SineCosine& base, double offset) {
  const SineCosine o = sin_cos(offset);
  return {base.sin * o.cos + base.cos * o.sin,
          base.cos * o.cos - base.sin * o.sin};
}

// An angle in radians with its sine and cosine, handed from one operation
// of the pipeline to the next so that the next need not evaluate them again.
// A NaN angle means none.
struct AngleSines {
  double radians = NAN;
  SineCosine sc{NAN, NAN};
};

// A latitude handed on in the same way, with the radius of curvature in the
// prime vertical there, nu = a / (1 - e^2 sin^2 phi)^0.5 in metres, on the
// ellipsoid of the operation that hands it on (and for that ellipsoid only).
struct LatitudeSines {
  double radians = NAN;
  SineCosine sc{NAN, NAN};
  double nu = NAN;
};

// The longitude and latitude of a position, each with its sine and cosine.
struct PositionSines {
  AngleSines longitude;
  LatitudeSines latitude;
};

// Whether the sines and cosines (and other quantities) that near holds may
// serve for the angle an operation receives when the previous operation
// handed near on with it. The angle arrives through a conversion to degrees
// and back, which moves it by at most four roundings, below 1e-12 radian
// for |angle| <= 1000: the sines it is handed then differ from the angle's
// by a few 1e-16, which moves no result by more than a few nanometres, and
// the operation need not wait for the conversion (nor make it, when it
// needs no more than the sines). A NaN or a larger angle is evaluated
// afresh from what arrived.
template <class Near>
bool is_usable(const Near* near) {
  return near != nullptr && std::fabs(near->radians) <= 1000.0;
}

// An integral double (the result of a floor) to int32_t, with a definite
// answer for every input: the exact value when it lies in the int32_t range,
// INT32_MIN for NaN, infinities and values outside it (the value the x86
// conversion instruction gives, so every platform agrees). The range test uses
// the double bounds -2^31 and 2^31, so the conversion itself is never
// undefined.
constexpr std::int32_t integral_to_int32(double integral) {
  return (integral >= -2147483648.0 && integral < 2147483648.0)
             ? static_cast<std::int32_t>(integral)
             : INT32_MIN;
}

// ---------------------------------------------------------------------------
// Ellipsoid quantities

// Flattening and squared first eccentricity of an ellipsoid, with
// e^2 = (f + f) - f^2 grouped as written.
struct EllipsoidShape {
  double f;
  double e2;
};

constexpr EllipsoidShape shape_of(const Ellipsoid& ellipsoid) {
  const double f = 1.0 / ellipsoid.inverse_flattening;
  return {f, (f + f) - f * f};
}

// ---------------------------------------------------------------------------
// Operations

// shift_datum: geographic position on the source datum (longitude and
// latitude in radians, height in metres) to latitude, longitude (radians)
// and height on the target datum. See shift_datum.cpp.
// Optionally, near holds the longitude and latitude grid_to_geographic
// handed on, with their sines and cosines and nu (see is_usable), and
// result_latitude receives the result's latitude with its sine and cosine
// and nu there on the target ellipsoid (within a few units in the last
// place), for geographic_to_grid.
GeographicPosition shift_datum(double longitude, double latitude, double height,
                               const Ellipsoid& source, const Ellipsoid& target,
                               const SevenParameterShift& shift,
                               const PositionSines* near = nullptr,
                               LatitudeSines* result_latitude = nullptr);

// zone_of_longitude: the zone a longitude (degrees) falls in and its central
// meridian. See zone_of_longitude.cpp.
Zone zone_of_longitude(double longitude_degrees);

// central_meridian_of_zone: (z - 30.5) * 6 degrees east, for any zone.
constexpr double central_meridian_of_zone(std::int32_t zone) {
  return (static_cast<double>(zone) - 30.5) * ZONE_WIDTH;
}

// grid_to_geographic: grid position to longitude and latitude in degrees on
// the given ellipsoid (height left 0). See grid_to_geographic.cpp.
// Optionally, sines receives the longitude and latitude in radians with
// their sines and cosines and nu at the latitude (within a few units in the
// last place), for shift_datum.
GeographicPosition grid_to_geographic(double easting, double northing,
                                      std::int32_t zone,
                                      const Ellipsoid& ellipsoid,
                                      PositionSines* sines = nullptr);

// geographic_to_grid: longitude and latitude in degrees on the given
// ellipsoid to a grid position in the zone the longitude falls in.
// See geographic_to_grid.cpp.
// Optionally, near_latitude holds the latitude shift_datum handed on, with
// its sine and cosine and nu on this ellipsoid (see is_usable).
GridPosition geographic_to_grid(double longitude_degrees,
                                double latitude_degrees,
                                const Ellipsoid& ellipsoid,
                                const LatitudeSines* near_latitude = nullptr);

}  // namespace tessaloc

#endif  // TESSALOC_GEODESY_HPP
