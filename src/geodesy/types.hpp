// types.hpp - constants, value types and angle helpers of the numerical
// core.
//
// Everything here is a pure function of its arguments over small value
// types: no state, no allocation, no errors other than what IEEE arithmetic
// gives. The functions over an arithmetic type T serve one double (the nine
// exported functions) and a batch of doubles (the array engine) alike; see
// lanes.hpp.
#ifndef TESSALOC_TYPES_HPP
#define TESSALOC_TYPES_HPP

#include <cstdint>

#include "geodesy/lanes.hpp"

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
// The reciprocal of K0 as the grid's definition stores it: 1 / 0.9996
// rounded to a double.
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
template <class T>
struct Geographic {
  T longitude;
  T latitude;
  T height;
};
using GeographicPosition = Geographic<double>;

// Grid position: easting and northing in metres, zone number (for a batch,
// the zone as a double holding a whole number; see integral_to_int32).
template <class T>
struct Grid {
  T easting;
  T northing;
  T zone;
};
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
template <class T>
TESSALOC_INLINE constexpr T degrees_to_radians(const T& degrees) {
  return PI * (degrees * K180);
}

// Radians to degrees as (r / pi) * 180, in this order: pi/2 comes back as
// exactly 90 and the central meridians of most zones come back exactly.
template <class T>
TESSALOC_INLINE constexpr T radians_to_degrees(const T& radians) {
  return (radians / PI) * 180.0;
}

// An integral double (the result of a floor) to int32_t, with a definite
// answer for every input: the exact value when it lies in the int32_t range,
// INT32_MIN for NaN, infinities and values outside it (the value the x86
// conversion instruction gives, so every platform agrees). The range test
// uses the double bounds -2^31 and 2^31, so the conversion itself is never
// undefined.
constexpr std::int32_t integral_to_int32(double integral) {
  return (integral >= -2147483648.0 && integral < 2147483648.0)
             ? static_cast<std::int32_t>(integral)
             : INT32_MIN;
}

// ---------------------------------------------------------------------------
// Ellipsoid quantities

// Flattening f = 1 / (1/f) and squared first eccentricity
// e^2 = (f + f) - f^2, grouped as written, of an ellipsoid.
struct EllipsoidShape {
  double f;
  double e2;
};

constexpr EllipsoidShape shape_of(const Ellipsoid& ellipsoid) {
  const double f = 1.0 / ellipsoid.inverse_flattening;
  return {f, (f + f) - f * f};
}

// central_meridian_of_zone: (z - 30.5) * 6 degrees east, for any zone (the
// zone a whole number, as a double for a batch).
template <class T>
TESSALOC_INLINE constexpr T central_meridian_of_zone(const T& zone) {
  return (zone - 30.5) * ZONE_WIDTH;
}
constexpr double central_meridian_of_zone(std::int32_t zone) {
  return central_meridian_of_zone(static_cast<double>(zone));
}

}  // namespace tessaloc

#endif  // TESSALOC_TYPES_HPP
