// shift_datum.cpp - seven-parameter datum transformation.
#include <cmath>

#include "geodesy.hpp"

namespace tessaloc {

namespace {

// True for a sum of squares whose square root and reciprocal are normal
// numbers: neither overflowed nor lost to underflow (nor NaN).
constexpr bool in_safe_range(double sum_of_squares) {
  return sum_of_squares > 0x1p-900 && sum_of_squares < 0x1p900;
}

}  // namespace

// shift_datum
//
// Carries a position from the source datum to the target datum through
// geocentric Cartesian coordinates:
//   1. geographic (lambda, phi, h) on the source ellipsoid to geocentric
//      X, Y, Z;
//   2. the similarity transformation X' = s R (X, Y, Z) + (tx, ty, tz), with
//      R = R1(rx) R2(ry) R3(rz) the exact product of rotations of the
//      coordinate frame (no small-angle approximation: the sines and
//      cosines are full-precision values, from their series below 2^-4
//      radian) and s = 1 + scale * 1e-6;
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
//          near                  optional: the longitude and latitude the
//                                inverse projection handed on, before
//                                their conversion to degrees and back, with
//                                their sines and cosines and nu at the
//                                latitude on the source ellipsoid (used as
//                                they are, see is_usable)
//          result_latitude       optional: receives the result's latitude
//                                with its sine and cosine and nu there on
//                                the target ellipsoid
// Returns: latitude and longitude in radians, height in metres, on the
//          target datum. Latitude lies in [-pi/2, pi/2]. Longitude lies in
//          [pi/2, 3pi/2] when X' < 0 and in [-pi/2, pi/2] when X' > 0; a
//          point with X' = 0 lies on the meridian 90 degrees (Y' > 0) or
//          270 degrees (Y' < 0).
//
// Accuracy: the closed-form inverse is within about 1e-10 degree in
// latitude and 0.01 mm in height of an exact one for heights from -1 km to
// +10 km on Earth-sized ellipsoids; the rest is exact to rounding. The
// sines and cosines handed on, taken from vectors and from series, and the
// core's own arctangent (trigonometry.hpp) differ from the functions' by a
// few units in the last place, which moves the results by a few 1e-16
// radian and a few nanometres.
//
// Degenerate input: no check is made and IEEE arithmetic decides. A NaN or
// an infinity in lambda, phi or h makes all three results NaN. A zero
// semi-major axis is allowed: with a1 = 0 the source point lies |h| from the
// centre, and with a2 = 0 the latitude is geocentric and the height is the
// distance from the centre. A point put exactly on the polar axis
// (X' = Y' = 0, Z' != 0) has a NaN longitude, the latitude +-pi/2 with the
// sign of Z', and the height |Z'| - a2 (1 - f2), where the closed form
// would give the opposite pole.
GeographicPosition shift_datum(double longitude, double latitude, double height,
                               const Ellipsoid& source, const Ellipsoid& target,
                               const SevenParameterShift& shift,
                               const PositionSines* near,
                               LatitudeSines* result_latitude) {
  // Geocentric coordinates on the source datum.
  const EllipsoidShape s1 = shape_of(source);
  // The sines and cosines of the angles, and nu at the latitude, as the
  // inverse projection handed them on, if it did (see is_usable).
  const bool near_lat = is_usable(near ? &near->latitude : nullptr);
  const bool near_lon = is_usable(near ? &near->longitude : nullptr);
  const SineCosine lat = near_lat ? near->latitude.sc : sin_cos(latitude);
  const SineCosine lon = near_lon ? near->longitude.sc : sin_cos(longitude);
  const double nu = near_lat
                        ? near->latitude.nu
                        : source.a / std::sqrt(1.0 - s1.e2 * lat.sin * lat.sin);
  const double X = (nu + height) * lat.cos * lon.cos;
  const double Y = (nu + height) * lat.cos * lon.sin;
  const double sin_phi = lat.sin;
  // The tangents of the source longitude and latitude, which a datum shift
  // changes by about 1e-5: they pick the arctangents' tabulated steps
  // before the target's quotients are formed (see arctangent_of_quotient).
  const double lambda_guess = lon.sin / lon.cos;
  const double phi_guess = lat.sin / lat.cos;
  const double Z = ((1.0 - s1.e2) * nu + height) * sin_phi;

  // Rotation angles: arc-seconds to degrees to radians, in full.
  const double alpha = degrees_to_radians(shift.rx * ARCSEC_TO_DEGREES);
  const double beta = degrees_to_radians(shift.ry * ARCSEC_TO_DEGREES);
  const double gamma = degrees_to_radians(shift.rz * ARCSEC_TO_DEGREES);
  const SineCosine rot_a = sin_cos(alpha);
  const SineCosine rot_b = sin_cos(beta);
  const SineCosine rot_g = sin_cos(gamma);
  const double sa = rot_a.sin, ca = rot_a.cos;
  const double sb = rot_b.sin, cb = rot_b.cos;
  const double sg = rot_g.sin, cg = rot_g.cos;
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
  // p and r from the squares directly, so that neither square root waits
  // for the other.
  const double p2 = Xp * Xp + Yp * Yp;
  const double p = std::sqrt(p2);
  const double r = std::sqrt(p2 + Zp * Zp);

  // Longitude, first so that its arctangent runs while the latitude is
  // being formed. For X' < 0 (meridians 90 to 270 degrees east) pi is added
  // to the one-argument arctangent, as the grid region needs; elsewhere the
  // arctangent alone is the true longitude, and on X' = 0 the meridian
  // follows from the sign of Y' (NaN on the polar axis itself).
  double lambda;
  if (Xp < 0.0) {
    lambda = PI + arctangent_of_quotient(Yp, Xp, lambda_guess);
  } else if (Xp == 0.0 && Yp > 0.0) {
    lambda = PI / 2.0;
  } else if (Xp == 0.0 && Yp < 0.0) {
    lambda = PI + PI / 2.0;  // exactly 1.5 pi as a double: 270 degrees
  } else {
    lambda = arctangent_of_quotient(Yp, Xp, lambda_guess);
  }

  // Latitude, with its sine and cosine for the height below.
  double phi, sin_phi2, cos_phi2, h, nu2;
  // The sines, height and nu from phi itself, where its quotient's terms do
  // not serve: h = p cos phi + Z' sin phi - a W^0.5, nu = a / W^0.5.
  auto height_and_nu_at = [&](double latitude_radians) {
    sin_phi2 = std::sin(latitude_radians);
    cos_phi2 = std::cos(latitude_radians);
    const double sqrt_W = std::sqrt(1.0 - s2.e2 * sin_phi2 * sin_phi2);
    h = p * cos_phi2 + Zp * sin_phi2 - target.a * sqrt_W;
    nu2 = target.a / sqrt_W;
  };
  if (TESSALOC_UNLIKELY(p == 0.0 && (Zp > 0.0 || Zp < 0.0))) {
    // On the polar axis the auxiliary angle is +-pi/2 and its rounded cosine
    // makes the denominator below negative, which would put the point on the
    // opposite pole: the latitude is the pole on the side of Z'.
    phi = std::copysign(PI / 2.0, Zp);
    height_and_nu_at(phi);
  } else {
    // tan mu = (Z' / p) ((1 - f) + e^2 a / r): mu is the direction of the
    // vector (p, Z' k) with k the bracket, so sin mu = Z' k / l and
    // cos mu = p / l with l its length, and no arctangent is needed (they
    // differ from the sine and cosine of the rounded arctangent by a few
    // 1e-16, which moves the latitude by less than 1e-16 radian). Both terms
    // of the latitude's quotient are taken times l^3, which cancels, so that
    // l is never divided by. Where l^8 would overflow or underflow, the
    // arctangent serves.
    const double zk = Zp * (one_minus_f + e2a / r);
    const double length2 = p2 + zk * zk;
    double numerator, denominator;
    if (TESSALOC_LIKELY(length2 > 0x1p-200 && length2 < 0x1p200)) {
      const double length3 = length2 * std::sqrt(length2);
      numerator = Zp * (one_minus_f * length3) + e2a * (zk * zk * zk);
      denominator = one_minus_f * (p * (length3 - e2a * p2));
    } else {
      const double mu = std::atan((Zp / p) * (one_minus_f + e2a / r));
      const double sin_mu = std::sin(mu);
      const double cos_mu = std::cos(mu);
      numerator = Zp * one_minus_f + e2a * sin_mu * sin_mu * sin_mu;
      denominator = one_minus_f * (p - e2a * cos_mu * cos_mu * cos_mu);
    }
    phi = arctangent_of_quotient(numerator, denominator, phi_guess);
    // The same way, the sine and cosine of phi from the quotient's two
    // terms N and D, with the signs of the one-argument arctangent
    // (cos phi >= 0): sin phi = N / H and cos phi = D / H with
    // H^2 = N^2 + D^2. With them W = 1 - e^2 sin^2 phi = K^2 / H^2,
    // K^2 = H^2 - e^2 N^2, so that the height
    // h = p cos phi + Z' sin phi - a W^0.5 = (p D + Z' N - a K) / H and
    // nu = a H / K take the two square roots side by side and one division
    // each. The height is stationary in the latitude, so the last bits of
    // the sines reach it only through rounding, a few 1e-9 m.
    const double N = denominator < 0.0 ? -numerator : numerator;
    const double D = std::fabs(denominator);
    const double hypotenuse2 = N * N + D * D;
    if (TESSALOC_LIKELY(in_safe_range(hypotenuse2))) {
      const double hypotenuse = std::sqrt(hypotenuse2);
      const double K = std::sqrt(hypotenuse2 - s2.e2 * (N * N));
      const double inverse_hypotenuse = 1.0 / hypotenuse;
      sin_phi2 = N * inverse_hypotenuse;
      cos_phi2 = D * inverse_hypotenuse;
      h = ((p * D + Zp * N) - target.a * K) * inverse_hypotenuse;
      nu2 = (target.a * hypotenuse) / K;
    } else {
      height_and_nu_at(phi);
    }
  }

  if (result_latitude != nullptr) {
    *result_latitude = {phi, {sin_phi2, cos_phi2}, nu2};
  }
  return {lambda, phi, h};
}

}  // namespace tessaloc
