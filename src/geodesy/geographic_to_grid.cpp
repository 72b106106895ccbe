// geographic_to_grid.cpp - Transverse Mercator projection (Redfearn's series).
#include <cmath>

#include "geodesy.hpp"

namespace tessaloc {

// geographic_to_grid
//
// Transverse Mercator projection of a longitude and latitude on the given
// ellipsoid into the 6-degree grid: the zone is the one the longitude falls
// in (zone_of_longitude), the projection is about that zone's central
// meridian with scale 0.9996, false easting 500 000 m and false northing
// 10 000 000 m added in both hemispheres. Redfearn's series (Redfearn 1948,
// "Transverse Mercator formulae", Empire Survey Review 9(69)) to the eighth
// power of the longitude difference, with the meridian distance from its
// series in e^2 to e^6.
//
// Inputs:  longitude, latitude   degrees east, degrees north
//          ellipsoid             a in metres, 1/f
//          near_latitude         optional: the latitude in radians the
//                                datum shift handed on, before its
//                                conversion to degrees and back, with its
//                                sine and cosine and nu on this ellipsoid,
//                                used as they are (see is_usable)
// Returns: easting and northing in metres and the zone.
//
// Accuracy: easting and northing within about 1 mm of an exact Transverse
// Mercator projection up to 3.5 degrees from the central meridian for
// latitudes up to 80 degrees; the meridian-distance series dominates the
// error (largest near 70 degrees on the flattest ellipsoids). The multiple
// angles by recurrence and the latitude's sine and cosine from near_latitude
// move the results by less than 1e-8 m.
//
// Degenerate input: 1/f = 0 gives NaN easting and northing (the zone does
// not depend on the ellipsoid). Latitude +-90 is no failure: its radians
// are the double just short of pi/2 and both results stay finite.
//
// Fixed results: a point on a central meridian has easting exactly
// 500 000 m, and latitude 0 the northing exactly 10 000 000 m.
GridPosition geographic_to_grid(double longitude_degrees,
                                double latitude_degrees,
                                const Ellipsoid& ellipsoid,
                                const LatitudeSines* near_latitude) {
  const EllipsoidShape shape = shape_of(ellipsoid);
  const double a = ellipsoid.a;
  const double e2 = shape.e2;
  // The meridian series takes its powers from e itself.
  const double e = std::sqrt(e2);
  const double es2 = e * e;
  const double es4 = es2 * es2;
  const double es6 = es4 * es2;

  const Zone zone = zone_of_longitude(longitude_degrees);

  // Both longitudes go to radians separately before the subtraction, so that
  // a point on the central meridian has omega exactly 0.
  const double phi = degrees_to_radians(latitude_degrees);
  const double omega = degrees_to_radians(longitude_degrees) -
                       degrees_to_radians(zone.central_meridian);

  // The latitude, its sine and cosine and nu as the datum shift handed them
  // on, if it did (see is_usable): the few 1e-16 radian by which it differs
  // from phi moves the northing by a few nanometres, and the projection need
  // not wait for the latitude's conversion to degrees and back.
  const bool near = is_usable(near_latitude);
  const double phi_m = near ? near_latitude->radians : phi;
  const SineCosine sc = near ? near_latitude->sc : sin_cos(phi);
  const double sin_phi = sc.sin;
  const double cos_phi = sc.cos;
  const double W = 1.0 - e2 * sin_phi * sin_phi;
  const double nu = near ? near_latitude->nu : a / std::sqrt(W);
  // psi = nu / rho, with rho = a (1 - e^2) / W^1.5 formed as
  // nu (1 - e^2) / W from the radius at hand, so that an ellipsoid whose
  // radii are 0 or overflow (a = 0, a huge) gives NaN, not a grid.
  const double rho = nu * (1.0 - e2) / W;
  const double psi = nu / rho;
  const double psi2 = psi * psi;
  const double psi3 = psi2 * psi;
  const double psi4 = psi2 * psi2;
  const double t = sin_phi / cos_phi;  // tan phi
  const double t2 = t * t;
  const double t4 = t2 * t2;
  const double t6 = t4 * t2;

  // Sines of 2, 4 and 6 phi by the double-angle and addition formulas;
  // their rounding errors, a few units of 1e-16, reach the northing as a
  // few picometres.
  const double sin2 = 2.0 * sin_phi * cos_phi;
  const double cos2phi = (cos_phi - sin_phi) * (cos_phi + sin_phi);
  const double sin4 = 2.0 * sin2 * cos2phi;
  const double cos4phi = (cos2phi - sin2) * (cos2phi + sin2);
  const double sin6 = sin4 * cos2phi + cos4phi * sin2;

  // Meridian distance m = a (A0 phi - A2 sin 2phi + A4 sin 4phi - A6 sin 6phi).
  const double A0 = 1.0 - es2 / 4.0 - 3.0 * es4 / 64.0 - 5.0 * es6 / 256.0;
  const double A2 = (3.0 / 8.0) * (es2 + es4 / 4.0 + 15.0 * es6 / 128.0);
  const double A4 = (15.0 / 256.0) * (es4 + 3.0 * es6 / 4.0);
  const double A6 = es6 * (35.0 / 3072.0);
  const double m = a * (A0 * phi_m - A2 * sin2 + A4 * sin4 - A6 * sin6);

  const double w2 = omega * omega;
  const double w4 = w2 * w2;
  const double w6 = w4 * w2;
  const double w8 = w4 * w4;
  const double cos2 = cos_phi * cos_phi;
  const double cos3 = cos2 * cos_phi;
  const double cos4 = cos2 * cos2;
  const double cos5 = cos4 * cos_phi;
  const double cos6 = cos4 * cos2;
  const double cos7 = cos6 * cos_phi;
  const double nu_sin = nu * sin_phi;

  // Northing: m and the terms are added in the fixed order m, T4, T3, T2,
  // T1, then K0 and the false northing applied; latitude 0 makes every term
  // 0 and N exactly 1e7. The factorials are multiplications by their
  // reciprocals.
  const double T1 = (w2 * 0.5) * nu_sin * cos_phi;
  const double T2 =
      (w4 * (1.0 / 24.0)) * nu_sin * cos3 * (4.0 * psi2 + psi - t2);
  const double T3 =
      (w6 * (1.0 / 720.0)) * nu_sin * cos5 *
      (8.0 * psi4 * (11.0 - 24.0 * t2) - 28.0 * psi3 * (1.0 - 6.0 * t2) +
       psi2 * (1.0 - 32.0 * t2) - 2.0 * psi * t2 + t4);
  const double T4 = (w8 * (1.0 / 40320.0)) * nu_sin * cos7 *
                    (1385.0 - 3111.0 * t2 + 543.0 * t4 - t6);
  const double northing = K0 * (m + T4 + T3 + T2 + T1) + FALSE_NORTHING;

  // Easting: the bracket is added in the fixed order U2, U3, U1, 1; omega = 0
  // on the central meridian makes E exactly 500 000.
  const double U1 = (w2 * (1.0 / 6.0)) * cos2 * (psi - t2);
  const double U2 = (w4 * (1.0 / 120.0)) * cos4 *
                    (4.0 * psi3 * (1.0 - 6.0 * t2) + psi2 * (1.0 + 8.0 * t2) -
                     2.0 * psi * t2 + t4);
  const double U3 =
      (w6 * (1.0 / 5040.0)) * cos6 * (61.0 - 479.0 * t2 + 179.0 * t4 - t6);
  const double easting =
      K0 * nu * omega * cos_phi * (U2 + U3 + U1 + 1.0) + FALSE_EASTING;

  return {easting, northing, zone.number};
}

}  // namespace tessaloc
