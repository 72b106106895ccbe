// shift_datum.hpp - seven-parameter datum transformation.
#ifndef TESSALOC_SHIFT_DATUM_HPP
#define TESSALOC_SHIFT_DATUM_HPP

#include <cmath>

#include "geodesy/trigonometry.hpp"
#include "geodesy/types.hpp"

namespace tessaloc {

// shift_datum
//
// Carries a position from the source datum to the target datum through
// geocentric Cartesian coordinates.
//
// Sources:
//   Geographic to geocentric: B. Hofmann-Wellenhof, H. Lichtenegger and
//   E. Wasle, "GNSS - Global Navigation Satellite Systems", Springer 2008,
//   eq. (10.27): X = (nu + h) cos phi cos lambda, Y = (nu + h) cos phi
//   sin lambda, Z = ((1 - e^2) nu + h) sin phi.
//   The similarity transformation X' = s R (X, Y, Z) + (tx, ty, tz) with
//   R = R1(alpha) R2(beta) R3(gamma), the exact product of the rotations of
//   the coordinate frame about X, Y and Z (the rows of R1, R2, R3 as in
//   IOGP, "Geomatics Guidance Note 7-2: Coordinate Conversions and
//   Transformations including Formulas", 2019, section 4.4.3.3, which then
//   linearises R for small angles; here the sines and cosines are taken in
//   full) and s = 1 + scale * 1e-6.
//   Geocentric to geographic: B. R. Bowring, "The accuracy of geodetic
//   latitude and height equations", Survey Review 28(218), 202-206, 1985,
//   the closed form: tan mu = (Z'/p) ((1 - f) + e^2 a / r),
//   tan phi = (Z' (1 - f) + e^2 a sin^3 mu) / ((1 - f)(p - e^2 a cos^3 mu)),
//   h = p cos phi + Z' sin phi - a (1 - e^2 sin^2 phi)^0.5, with
//   p = (X'^2 + Y'^2)^0.5 and r = (p^2 + Z'^2)^0.5.
//
// Departures from a straight transcription:
//   - sin mu and cos mu as the direction of the vector (p, Z' k),
//     k = (1 - f) + e^2 a / r, that is Z' k / l and p / l with l its
//     length, in place of the arctangent and its sine and cosine; the
//     polar axis (p = 0) then gives the pole on the side of Z' (the
//     arctangent's rounded cos mu would give the opposite one).
//   - The longitude is the one-argument arctangent of Y'/X' plus pi where
//     X' < 0 (meridians 90 to 270 degrees east, the band the grid region
//     reports in), the arctangent alone where X' > 0, and the meridian
//     90 (Y' > 0) or 270 (Y' < 0) degrees where X' = 0: the true longitude
//     of every point, reported from -90 to 270 degrees.
//
// Inputs:  longitude, latitude   radians (east, north positive) (T)
//          height                metres above the source ellipsoid (T)
//          constants             of the two ellipsoids and the seven
//                                parameters (DatumShift): tx, ty, tz metres;
//                                rx, ry, rz arc-seconds (coordinate frame: a
//                                positive rz lowers the longitude); scale
//                                parts per million
// Returns: longitude and latitude in radians, height in metres, on the
//          target datum. Latitude lies in [-pi/2, pi/2], longitude in
//          [-pi/2, 3pi/2].
//
// Accuracy: the closed-form inverse is within about 1e-10 degree in
// latitude and 0.01 mm in height of an exact one for heights from -1 km to
// +10 km on Earth-sized ellipsoids; the rest is exact to rounding, the
// core's own sine, cosine and arctangent within 2 units in the last place.
//
// Degenerate input: no check is made and IEEE arithmetic decides. A NaN or
// an infinity in lambda, phi or h makes all three results NaN. A zero
// semi-major axis is allowed: with a1 = 0 the source point lies |h| from the
// centre, and with a2 = 0 the latitude is geocentric and the height is the
// distance from the centre. A point put exactly on the polar axis
// (X' = Y' = 0, Z' != 0) has a NaN longitude and the latitude +-pi/2 with
// the sign of Z'.

// The quantities that depend on the ellipsoids and the seven parameters
// alone: the rotation matrix R times the scale, the translations, and the
// two ellipsoids' f and e^2.
template <class T>
struct Geocentric {
  T X, Y, Z;  // metres
};

struct DatumShift {
  double a1, e2_1, one_minus_e2_1;
  double r11, r12, r13, r21, r22, r23, r31, r32, r33;  // R, row by row
  double s;
  double tx, ty, tz;
  double a2, e2_2, one_minus_f2, e2a2;

  // Out of line (shift_datum.cpp), so that MinGW's link-time optimisation,
  // which the array engine's objects are built without, sees one definition
  // where libTessalocArray.dll links both.
  DatumShift(const Ellipsoid& source, const Ellipsoid& target,
             const SevenParameterShift& shift);

  template <class T>
  TESSALOC_INLINE Geographic<T> operator()(const T& longitude,
                                           const T& latitude, const T& height,
                                           Mask<T>& rare) const {
    return with(*this, longitude, latitude, height, rare);
  }

  // The same between this shift's two ellipsoids with the rotation, scale
  // and translations of k (members r11 ... r33, s, tx, ty, tz as here):
  // this shift's own, or, for the array engine, each lane's own (a batch
  // of several transformations' constants between the same ellipsoids).
  template <class K, class T>
  TESSALOC_INLINE Geographic<T> with(const K& k, const T& longitude,
                                     const T& latitude, const T& height,
                                     Mask<T>& rare) const {
    const Geocentric<T> g = geocentric(longitude, latitude, height, rare);

    // X' = s R (X, Y, Z) + t.
    const T Xp = k.s * (k.r11 * g.X + k.r12 * g.Y - k.r13 * g.Z) + k.tx;
    const T Yp = k.s * (k.r21 * g.X + k.r22 * g.Y + k.r23 * g.Z) + k.ty;
    const T Zp = k.s * (k.r31 * g.X + k.r32 * g.Y + k.r33 * g.Z) + k.tz;
    return from_geocentric(Xp, Yp, Zp, rare);
  }

  // Geocentric coordinates (metres) on the source datum.
  template <class T>
  TESSALOC_INLINE Geocentric<T> geocentric(const T& longitude,
                                           const T& latitude, const T& height,
                                           Mask<T>& rare) const {
    const SinCos<T> lat = sin_cos(latitude, rare);
    const SinCos<T> lon = sin_cos(longitude, rare);
    const T nu = a1 / square_root(1.0 - e2_1 * lat.sin * lat.sin);
    return {(nu + height) * lat.cos * lon.cos,
            (nu + height) * lat.cos * lon.sin,
            (one_minus_e2_1 * nu + height) * lat.sin};
  }

  // Longitude, latitude (radians) and height (metres) on the target
  // ellipsoid of the geocentric X', Y', Z' (metres).
  template <class T>
  TESSALOC_INLINE Geographic<T> from_geocentric(const T& Xp, const T& Yp,
                                                const T& Zp,
                                                Mask<T>& rare) const {
    // Distances from the polar axis and from the centre.
    const T p2 = Xp * Xp + Yp * Yp;
    const T p = square_root(p2);
    const T r = square_root(p2 + Zp * Zp);

    // Longitude (see the departures above).
    const T atan_yx = arctangent_of_quotient(Yp, Xp, rare);
    const Mask<T> on_y_axis = Xp == 0.0;
    const T lambda = pick<T>(
        Xp < 0.0, PI + atan_yx,
        pick<T>(on_y_axis & (Yp > 0.0), T(PI / 2.0),
                pick<T>(on_y_axis & (Yp < 0.0), T(PI + PI / 2.0), atan_yx)));

    // Auxiliary angle mu as the direction of (p, Z' k); where the length's
    // square would overflow or lose its precision, from mu itself.
    const T zk = Zp * (one_minus_f2 + e2a2 / r);
    const T length2 = p2 + zk * zk;
    const Mask<T> in_range = (length2 > 0x1p-900) & (length2 < 0x1p900);
    if constexpr (Lanes<T>::ONE_POINT) {
      if (TESSALOC_UNLIKELY(!in_range)) {
        const SineCosine mu = sin_cos(arctangent_of_quotient(zk, p));
        return latitude_and_height(p, Zp, mu.sin, mu.cos, lambda, rare);
      }
    } else {
      rare = rare | !in_range;
    }
    const T l = square_root(length2);
    return latitude_and_height(p, Zp, zk / l, p / l, lambda, rare);
  }

 private:
  // Steps of the latitude and the height, from sin mu and cos mu.
  template <class T>
  TESSALOC_INLINE Geographic<T> latitude_and_height(const T& p, const T& Zp,
                                                    const T& sin_mu,
                                                    const T& cos_mu,
                                                    const T& lambda,
                                                    Mask<T>& rare) const {
    const T numerator = Zp * one_minus_f2 + e2a2 * (sin_mu * sin_mu * sin_mu);
    const T denominator =
        one_minus_f2 * (p - e2a2 * (cos_mu * cos_mu * cos_mu));
    const T phi = arctangent_of_quotient(numerator, denominator, rare);
    const SinCos<T> sc = sin_cos(phi, rare);
    const T h = p * sc.cos + Zp * sc.sin -
                a2 * square_root(1.0 - e2_2 * sc.sin * sc.sin);
    return {lambda, phi, h};
  }
};

}  // namespace tessaloc

#endif  // TESSALOC_SHIFT_DATUM_HPP
