// shift_datum.cpp - seven-parameter datum transformation.
#include <cmath>

#include "geodesy.hpp"

namespace tessaloc {

// shift_datum
//
// Carries a position from the source datum to the target datum through
// geocentric Cartesian coordinates:
//   1. geographic (lambda, phi, h) on the source ellipsoid to geocentric
//      X, Y, Z;
//   2. the similarity transformation X' = s R (X, Y, Z) + (tx, ty, tz), with
//      R = R1(rx) R2(ry) R3(rz) the exact product of rotations of the
//      coordinate frame (no small-angle approximation) and
//      s = 1 + scale * 1e-6;
//   3. X', Y', Z' to geographic coordinates on the target ellipsoid with
//      Bowring's closed-form, non-iterative equations (Bowring 1985, "The
//      accuracy of geodetic latitude and height equations", Survey Review
//      28(218)): an auxiliary angle mu, then latitude and height.
//
// Inputs:  longitude, latitude   radians (east, north positive)
//          height                metres above the source ellipsoid
//          source, target        ellipsoids (a in metres, 1/f)
//          shift                 tx, ty, tz metres; rx, ry, rz arc-seconds
//                                (coordinate frame: a positive rz lowers the
//                                longitude); scale parts per million
// Returns: latitude and longitude in radians, height in metres, on the
//          target datum. Latitude lies in [-pi/2, pi/2]. Longitude lies in
//          [pi/2, 3pi/2] when X' < 0 and in [-pi/2, pi/2] when X' > 0; a
//          point with X' = 0 lies on the meridian 90 degrees (Y' > 0) or
//          270 degrees (Y' < 0).
//
// Accuracy: the closed-form inverse is within about 1e-10 degree in
// latitude and 0.01 mm in height of an exact one for heights from -1 km to
// +10 km on Earth-sized ellipsoids; the rest is exact to rounding.
//
// Degenerate input: no check is made and IEEE arithmetic decides. A NaN or
// an infinity in lambda, phi or h makes all three results NaN. A zero
// semi-major axis is allowed: with a1 = 0 the source point lies |h| from the
// centre, and with a2 = 0 the latitude is geocentric and the height is the
// distance from the centre. A point put exactly on the polar axis
// (X' = Y' = 0, Z' != 0) has a NaN longitude, the latitude +-pi/2 with the
// sign of Z', and the height |Z'| - a2 (1 - f2), where the closed form
// would give the opposite pole.
GeographicPosition shift_datum(double longitude, double latitude,
                               double height, const Ellipsoid& source,
                               const Ellipsoid& target,
                               const SevenParameterShift& shift) {
  // Geocentric coordinates on the source datum.
  const EllipsoidShape s1 = shape_of(source);
  const double sin_phi = std::sin(latitude);
  const double cos_phi = std::cos(latitude);
  const double nu = source.a / std::sqrt(1.0 - s1.e2 * sin_phi * sin_phi);
  const double X = (nu + height) * cos_phi * std::cos(longitude);
  const double Y = (nu + height) * cos_phi * std::sin(longitude);
  const double Z = ((1.0 - s1.e2) * nu + height) * sin_phi;

  // Rotation angles: arc-seconds to degrees to radians, in full.
  const double alpha = degrees_to_radians(shift.rx * ARCSEC_TO_DEGREES);
  const double beta = degrees_to_radians(shift.ry * ARCSEC_TO_DEGREES);
  const double gamma = degrees_to_radians(shift.rz * ARCSEC_TO_DEGREES);
  const double sa = std::sin(alpha), ca = std::cos(alpha);
  const double sb = std::sin(beta), cb = std::cos(beta);
  const double sg = std::sin(gamma), cg = std::cos(gamma);
  const double s = shift.scale * 1e-6 + 1.0;

  // X' = s R (X, Y, Z) + t with R = R1(alpha) R2(beta) R3(gamma).
  const double Xp = s * (cb * cg * X + cb * sg * Y - sb * Z) + shift.tx;
  const double Yp = s * ((sa * sb * cg - ca * sg) * X +
                         (sa * sb * sg + ca * cg) * Y + sa * cb * Z) +
                    shift.ty;
  const double Zp = s * ((ca * sb * cg + sa * sg) * X +
                         (ca * sb * sg - sa * cg) * Y + ca * cb * Z) +
                    shift.tz;

  // Geographic coordinates on the target ellipsoid.
  const EllipsoidShape s2 = shape_of(target);
  const double one_minus_f = 1.0 - s2.f;
  const double e2a = s2.e2 * target.a;
  const double p = std::sqrt(Xp * Xp + Yp * Yp);
  const double r = std::sqrt(p * p + Zp * Zp);

  double phi;
  if (p == 0.0 && (Zp > 0.0 || Zp < 0.0)) {
    // On the polar axis the auxiliary angle is +-pi/2 and its rounded cosine
    // makes the denominator below negative, which would put the point on the
    // opposite pole: the latitude is the pole on the side of Z'.
    phi = std::copysign(PI / 2.0, Zp);
  } else {
    const double mu = std::atan((Zp / p) * (one_minus_f + e2a / r));
    const double sin_mu = std::sin(mu);
    const double cos_mu = std::cos(mu);
    phi = std::atan((Zp * one_minus_f + e2a * sin_mu * sin_mu * sin_mu) /
                    (one_minus_f * (p - e2a * cos_mu * cos_mu * cos_mu)));
  }

  // Longitude. For X' < 0 (meridians 90 to 270 degrees east) pi is added
  // to the one-argument arctangent, as the grid region needs; elsewhere the
  // arctangent alone is the true longitude, and on X' = 0 the meridian
  // follows from the sign of Y' (NaN on the polar axis itself).
  double lambda;
  if (Xp < 0.0) {
    lambda = PI + std::atan(Yp / Xp);
  } else if (Xp == 0.0 && Yp > 0.0) {
    lambda = PI / 2.0;
  } else if (Xp == 0.0 && Yp < 0.0) {
    lambda = PI + PI / 2.0;  // exactly 1.5 pi as a double: 270 degrees
  } else {
    lambda = std::atan(Yp / Xp);
  }

  const double sin_phi2 = std::sin(phi);
  const double h = p * std::cos(phi) + Zp * sin_phi2 -
                   target.a * std::sqrt(1.0 - s2.e2 * sin_phi2 * sin_phi2);
  return {lambda, phi, h};
}

}  // namespace tessaloc
