// grid_to_geographic.hpp - inverse Transverse Mercator (Redfearn's series).
#ifndef TESSALOC_GRID_TO_GEOGRAPHIC_HPP
#define TESSALOC_GRID_TO_GEOGRAPHIC_HPP

#include "geodesy/trigonometry.hpp"
#include "geodesy/types.hpp"

namespace tessaloc {

// grid_to_geographic
//
// Inverse Transverse Mercator projection of a point of the 6-degree grid
// (scale 0.9996 on the central meridian, false easting 500 000 m, false
// northing 10 000 000 m subtracted in both hemispheres) to longitude and
// latitude on the given ellipsoid.
//
// Sources:
//   J. C. B. Redfearn, "Transverse Mercator formulae", Empire Survey Review
//   9(69), 318-322, 1948: the inverse series, to the seventh power of the
//   distance from the central meridian, in psi = nu / rho and t = tan phi1
//   (steps 6 to 8 below).
//   J. P. Snyder, "Map Projections - A Working Manual", USGS Professional
//   Paper 1395, 1987: the foot-point latitude from the rectifying latitude,
//   eq. (3-26), with Snyder's e1 equal to the third flattening n; the
//   rectifying latitude, eq. (7-19), with the mean length of a degree of
//   meridian in n (Helmert's series of the rectifying radius to n^4).
//
// Steps (the order of each sum as the grid's definition gives it):
//   1. f = 1/(1/f), e^2 = (f + f) - f^2, n = f / (2 - f)
//   2. m = (N - 10 000 000) * 1.0004001600640255 (divided by K0 through
//      the stored reciprocal)
//   3. S = 1 + (9/4 n^2 + 225/64 n^4),
//      G = pi S (1 - n^2) (1 - n) a k180, metres per degree
//   4. sigma = (pi m) / (G * 180), radians
//   5. phi1 = (F2 + F4 + F6 + F8) + sigma, with
//      F2 = (3/2 n - 27/32 n^3) sin 2 sigma, F4 = (21/16 n^2 - 55/32 n^4)
//      sin 4 sigma, F6 = 151/96 n^3 sin 6 sigma, F8 = 1097/512 n^4 sin 8 sigma
//   6. at phi1: W = 1 - e^2 sin^2 phi1, nu = a / W^0.5,
//      rho = a (1 - e^2) / W^1.5, psi = nu / rho, t = tan phi1,
//      E' = E - 500 000, x = E' / (K0 nu), q = t / (K0 rho)
//   7. phi = phi1 - Q1 + Q3 - Q5 + Q7 (terms below)
//   8. lambda = (L1 - L3 + L5 - L7) + lambda0,
//      lambda0 = degrees_to_radians((z - 30.5) * 6)
//   9. both to degrees.
//
// Departures from a straight transcription:
//   - nu and rho enter only as x = E' W^0.5 / (K0 a),
//     q = t W^1.5 / (K0 a (1 - e^2)) and psi = W / (1 - e^2), and
//     tan phi1 = sin phi1 sec phi1: products with 1 / (K0 a) and
//     1 / (1 - e^2) in place of six divisions (7 % of the one-point
//     pass, measured).
//   - sin 2, 4, 6 and 8 sigma from sin sigma and cos sigma by the
//     double-angle and addition formulas: one sine and cosine in place of
//     four; the rounding errors, a few 1e-16, are multiplied by n <= 0.002.
//   - F6's coefficient is 1.5729166666666665, one unit in the last place
//     below the double nearest 151/96, as the grid's definition fixes it
//     (it moves phi1 by below 1e-21 radian).
//   - The factorials' divisions are multiplications by their reciprocals
//     (below 1e-13 degree inside a zone).
//
// Inputs:  easting, northing   metres (T)
//          zone                a whole number (T); not limited to 1..60
//          constants           of the ellipsoid (InverseProjection)
// Returns: longitude and latitude in degrees (height left 0).
//
// Accuracy: within 1e-8 degree of the exact inverse of geographic_to_grid
// up to 3.5 degrees from the central meridian and latitudes of 89 degrees;
// the series diverge far outside the zone.
//
// Degenerate input: nothing is checked. 1/f = 0 gives NaNs. A foot point
// near a pole gives huge finite values away from the central meridian, and
// a northing below about 2 km a latitude beyond -90 degrees.
//
// Fixed results: easting 500 000 makes every correction term zero, so the
// longitude is the central meridian carried through radians and back; a
// northing of 10 000 000 gives the latitude +0 exactly.

// The quantities of steps 1 and 3 and the series coefficients, which depend
// on the ellipsoid alone.
struct InverseProjection {
  double e2;
  double inverse_one_minus_e2;  // 1 / (1 - e^2)
  double inverse_k0_a;          // 1 / (K0 a), per metre
  double G180;                  // G * 180, metres per degree
  double F2, F4, F6, F8;

  explicit InverseProjection(const Ellipsoid& ellipsoid) {
    const EllipsoidShape shape = shape_of(ellipsoid);
    const double f = shape.f;
    const double n = f / (2.0 - f);
    const double n2 = n * n;
    const double n3 = n2 * n;
    const double n4 = n2 * n2;
    const double a = ellipsoid.a;
    e2 = shape.e2;
    inverse_one_minus_e2 = 1.0 / (1.0 - e2);
    inverse_k0_a = 1.0 / (K0 * a);
    const double S = 1.0 + (2.25 * n2 + 3.515625 * n4);
    const double G = PI * S * (1.0 - n2) * (1.0 - n) * a * K180;
    G180 = G * 180.0;
    F2 = 1.5 * n - 0.84375 * n3;
    F4 = 1.3125 * n2 - 1.71875 * n4;
    F6 = 1.5729166666666665 * n3;
    F8 = 2.142578125 * n4;
  }

  template <class T>
  TESSALOC_INLINE Geographic<T> operator()(const T& easting, const T& northing,
                                           const T& zone, Mask<T>& rare) const {
    return with_false_northing(easting, northing, zone, FALSE_NORTHING, rare);
  }

  // The same series for a grid whose false northing (metres) is given: 0 for
  // a northern-hemisphere CRS, FALSE_NORTHING for the grid above.
  template <class T>
  TESSALOC_INLINE Geographic<T> with_false_northing(const T& easting,
                                                    const T& northing,
                                                    const T& zone,
                                                    double false_northing,
                                                    Mask<T>& rare) const {
    const T m = (northing - false_northing) * INVERSE_K0;
    const T sigma = (PI * m) / G180;

    const SinCos<T> sc = sin_cos(sigma, rare);
    const T sin2 = 2.0 * sc.sin * sc.cos;
    const T cos2 = (sc.cos - sc.sin) * (sc.cos + sc.sin);
    const T sin4 = 2.0 * sin2 * cos2;
    const T cos4 = (cos2 - sin2) * (cos2 + sin2);
    const T sin6 = sin4 * cos2 + cos4 * sin2;
    const T sin8 = 2.0 * sin4 * cos4;
    const T phi1 = (F2 * sin2 + F4 * sin4 + F6 * sin6 + F8 * sin8) + sigma;

    const SinCos<T> sc1 = sin_cos(phi1, rare);
    const T sec = 1.0 / sc1.cos;
    const T t = sc1.sin * sec;
    const T W = 1.0 - e2 * sc1.sin * sc1.sin;
    const T sqrt_W = square_root(W);
    const T psi = W * inverse_one_minus_e2;
    const T Ep = easting - FALSE_EASTING;
    const T x = Ep * sqrt_W * inverse_k0_a;
    const T q = t * (W * sqrt_W) * inverse_one_minus_e2 * inverse_k0_a;

    const T t2 = t * t;
    const T t4 = t2 * t2;
    const T t6 = t4 * t2;
    const T psi2 = psi * psi;
    const T psi3 = psi2 * psi;
    const T psi4 = psi2 * psi2;
    const T x2 = x * x;
    const T x3 = x2 * x;
    const T x5 = x3 * x2;
    const T x7 = x5 * x2;

    // Latitude, radians, summed from left to right.
    const T Q1 = q * (x * Ep * 0.5);
    const T Q3 = q * (x3 * Ep * (1.0 / 24.0)) *
                 (-4.0 * psi2 + 9.0 * psi * (1.0 - t2) + 12.0 * t2);
    const T Q5 =
        q * (x5 * Ep * (1.0 / 720.0)) *
        (8.0 * psi4 * (11.0 - 24.0 * t2) - 12.0 * psi3 * (21.0 - 71.0 * t2) +
         15.0 * psi2 * (15.0 - 98.0 * t2 + 15.0 * t4) +
         180.0 * psi * (5.0 * t2 - 3.0 * t4) + 360.0 * t4);
    const T Q7 = q * (x7 * Ep * (1.0 / 40320.0)) *
                 (1385.0 + 3633.0 * t2 + 4095.0 * t4 + 1575.0 * t6);
    const T phi = phi1 - Q1 + Q3 - Q5 + Q7;

    // Longitude, radians: the terms summed in order, then the central
    // meridian added, so that easting 500 000 gives the central meridian.
    const T L1 = sec * x;
    const T L3 = sec * (x3 * (1.0 / 6.0)) * (psi + 2.0 * t2);
    const T L5 = sec * (x5 * (1.0 / 120.0)) *
                 (-4.0 * psi3 * (1.0 - 6.0 * t2) + psi2 * (9.0 - 68.0 * t2) +
                  72.0 * psi * t2 + 24.0 * t4);
    const T L7 = sec * (x7 * (1.0 / 5040.0)) *
                 (61.0 + 662.0 * t2 + 1320.0 * t4 + 720.0 * t6);
    const T lambda0 = degrees_to_radians(central_meridian_of_zone(zone));
    const T lambda = (L1 - L3 + L5 - L7) + lambda0;

    return {radians_to_degrees(lambda), radians_to_degrees(phi), T(0.0)};
  }
};

}  // namespace tessaloc

#endif  // TESSALOC_GRID_TO_GEOGRAPHIC_HPP
