// geographic_to_grid.hpp - Transverse Mercator projection (Redfearn's
// series).
#ifndef TESSALOC_GEOGRAPHIC_TO_GRID_HPP
#define TESSALOC_GEOGRAPHIC_TO_GRID_HPP

#include <cmath>

#include "geodesy/trigonometry.hpp"
#include "geodesy/types.hpp"
#include "geodesy/zone_of_longitude.hpp"

namespace tessaloc {

// geographic_to_grid
//
// Transverse Mercator projection of a longitude and latitude on the given
// ellipsoid into the 6-degree grid: the zone is the one the longitude falls
// in (zone_of_longitude), the projection is about that zone's central
// meridian with scale 0.9996, false easting 500 000 m and false northing
// 10 000 000 m added in both hemispheres.
//
// Sources:
//   J. C. B. Redfearn, "Transverse Mercator formulae", Empire Survey Review
//   9(69), 318-322, 1948: the forward series, to the eighth power of the
//   longitude difference omega, in psi = nu / rho and t = tan phi (steps 6
//   and 7 below).
//   J. P. Snyder, "Map Projections - A Working Manual", USGS Professional
//   Paper 1395, 1987, eq. (3-21): the meridian distance in e^2 to e^6.
//
// Steps:
//   1. f = 1/(1/f), e^2 = (f + f) - f^2, e = (e^2)^0.5
//   2. zone and central meridian lambda0 (zone_of_longitude)
//   3. phi and omega = lambda - lambda0 in radians, each longitude
//      converted before the subtraction
//   4. at phi: W = 1 - e^2 sin^2 phi, nu = a / W^0.5,
//      rho = a (1 - e^2) / W^1.5, psi = nu / rho, t = tan phi
//   5. m = a (A0 phi - A2 sin 2phi + A4 sin 4phi - A6 sin 6phi),
//      A0 = 1 - e^2/4 - 3e^4/64 - 5e^6/256,
//      A2 = (3/8)(e^2 + e^4/4 + 15e^6/128), A4 = (15/256)(e^4 + 3e^6/4),
//      A6 = 35e^6/3072, with e^2, e^4, e^6 the powers of e
//   6. N = K0 (m + T4 + T3 + T2 + T1) + 10 000 000, in this order
//   7. E = K0 nu omega cos phi (U2 + U3 + U1 + 1) + 500 000, in this order
//
// Departures from a straight transcription:
//   - sin 2, 4 and 6 phi from sin phi and cos phi by the double-angle and
//     addition formulas: one sine and cosine in place of three; their
//     rounding errors reach the northing as a few picometres.
//   - The factorials' divisions are multiplications by their reciprocals.
//   - The meridian series takes e^2, e^4, e^6 as powers of e = (e^2)^0.5,
//     not of e^2 itself, as the grid's definition fixes it; the two differ
//     in the last bit of A0..A6, below 1e-9 m of northing.
//
// Inputs:  longitude, latitude   degrees east, degrees north (T)
//          constants             of the ellipsoid (Projection)
// Returns: easting and northing in metres and the zone (a whole number).
//
// Accuracy: easting and northing within about 1 mm of an exact Transverse
// Mercator projection up to 3.5 degrees from the central meridian for
// latitudes up to 80 degrees; the meridian-distance series dominates the
// error (largest near 70 degrees on the flattest ellipsoids).
//
// Degenerate input: 1/f = 0 gives NaN easting and northing (the zone does
// not depend on the ellipsoid). Latitude +-90 is no failure: its radians
// are the double just short of pi/2 and both results stay finite.
//
// Fixed results: a point on a central meridian has easting exactly
// 500 000 m, and latitude 0 the northing exactly 10 000 000 m.

// The quantities of step 1 and the meridian series' coefficients, which
// depend on the ellipsoid alone.
struct Projection {
  double a;
  double e2;
  double one_minus_e2;
  double A0, A2, A4, A6;

  explicit Projection(const Ellipsoid& ellipsoid) {
    const EllipsoidShape shape = shape_of(ellipsoid);
    a = ellipsoid.a;
    e2 = shape.e2;
    one_minus_e2 = 1.0 - e2;
    const double e = std::sqrt(e2);
    const double es2 = e * e;
    const double es4 = es2 * es2;
    const double es6 = es4 * es2;
    A0 = 1.0 - es2 / 4.0 - 3.0 * es4 / 64.0 - 5.0 * es6 / 256.0;
    A2 = (3.0 / 8.0) * (es2 + es4 / 4.0 + 15.0 * es6 / 128.0);
    A4 = (15.0 / 256.0) * (es4 + 3.0 * es6 / 4.0);
    A6 = 35.0 * es6 / 3072.0;
  }

  template <class T>
  TESSALOC_INLINE Grid<T> operator()(const T& longitude_degrees,
                                     const T& latitude_degrees,
                                     Mask<T>& rare) const {
    return in_zone(longitude_degrees, latitude_degrees,
                   zone_number_of_longitude(longitude_degrees), FALSE_NORTHING,
                   rare);
  }

  // The same series in a given zone (whatever the longitude's own zone) and
  // with a given false northing (metres): a CRS's fixed grid.
  template <class T>
  TESSALOC_INLINE Grid<T> in_zone(const T& longitude_degrees,
                                  const T& latitude_degrees, const T& zone,
                                  double false_northing, Mask<T>& rare) const {
    const T lambda0_degrees = central_meridian_of_zone(zone);
    const T phi = degrees_to_radians(latitude_degrees);
    const T omega = degrees_to_radians(longitude_degrees) -
                    degrees_to_radians(lambda0_degrees);

    const SinCos<T> sc = sin_cos(phi, rare);
    const T sin_phi = sc.sin;
    const T cos_phi = sc.cos;
    const T W = 1.0 - e2 * sin_phi * sin_phi;
    const T sqrt_W = square_root(W);
    const T nu = a / sqrt_W;
    const T rho = a * one_minus_e2 / (W * sqrt_W);
    const T psi = nu / rho;
    const T psi2 = psi * psi;
    const T psi3 = psi2 * psi;
    const T psi4 = psi2 * psi2;
    const T t = sin_phi / cos_phi;
    const T t2 = t * t;
    const T t4 = t2 * t2;
    const T t6 = t4 * t2;

    const T sin2 = 2.0 * sin_phi * cos_phi;
    const T cos2phi = (cos_phi - sin_phi) * (cos_phi + sin_phi);
    const T sin4 = 2.0 * sin2 * cos2phi;
    const T cos4phi = (cos2phi - sin2) * (cos2phi + sin2);
    const T sin6 = sin4 * cos2phi + cos4phi * sin2;
    const T m = a * (A0 * phi - A2 * sin2 + A4 * sin4 - A6 * sin6);

    const T w2 = omega * omega;
    const T w4 = w2 * w2;
    const T w6 = w4 * w2;
    const T w8 = w4 * w4;
    const T cos2 = cos_phi * cos_phi;
    const T cos3 = cos2 * cos_phi;
    const T cos4 = cos2 * cos2;
    const T cos5 = cos4 * cos_phi;
    const T cos6 = cos4 * cos2;
    const T cos7 = cos6 * cos_phi;
    const T nu_sin = nu * sin_phi;

    // Northing: latitude 0 makes every term 0 and N exactly 1e7.
    const T T1 = (w2 * 0.5) * nu_sin * cos_phi;
    const T T2 = (w4 * (1.0 / 24.0)) * nu_sin * cos3 * (4.0 * psi2 + psi - t2);
    const T T3 =
        (w6 * (1.0 / 720.0)) * nu_sin * cos5 *
        (8.0 * psi4 * (11.0 - 24.0 * t2) - 28.0 * psi3 * (1.0 - 6.0 * t2) +
         psi2 * (1.0 - 32.0 * t2) - 2.0 * psi * t2 + t4);
    const T T4 = (w8 * (1.0 / 40320.0)) * nu_sin * cos7 *
                 (1385.0 - 3111.0 * t2 + 543.0 * t4 - t6);
    const T northing = K0 * (m + T4 + T3 + T2 + T1) + false_northing;

    // Easting: omega = 0 on the central meridian makes E exactly 500 000.
    const T U1 = (w2 * (1.0 / 6.0)) * cos2 * (psi - t2);
    const T U2 = (w4 * (1.0 / 120.0)) * cos4 *
                 (4.0 * psi3 * (1.0 - 6.0 * t2) + psi2 * (1.0 + 8.0 * t2) -
                  2.0 * psi * t2 + t4);
    const T U3 =
        (w6 * (1.0 / 5040.0)) * cos6 * (61.0 - 479.0 * t2 + 179.0 * t4 - t6);
    const T easting =
        K0 * nu * omega * cos_phi * (U2 + U3 + U1 + 1.0) + FALSE_EASTING;

    return {easting, northing, zone};
  }
};

}  // namespace tessaloc

#endif  // TESSALOC_GEOGRAPHIC_TO_GRID_HPP
