// inverse_shift_datum.hpp - the exact inverse of a seven-parameter datum
// transformation.
#ifndef TESSALOC_INVERSE_SHIFT_DATUM_HPP
#define TESSALOC_INVERSE_SHIFT_DATUM_HPP

#include "shift_datum.hpp"

namespace tessaloc {

// InverseDatumShift
//
// Carries a position on the target datum of a DatumShift back to its source
// datum: geocentric coordinates on the target ellipsoid, then
// X = R^T (X' - t) / s, the exact inverse of X' = s R X + t (R is a product
// of rotations, so its transpose is its inverse), then geographic
// coordinates on the source ellipsoid with the closed form of shift_datum.
// This is how PROJ applies an operation reversed (the transposed rotation
// and the division by the scale); a shift with its seven parameters negated
// is a different transformation, which misses it by up to several
// millimetres (5.57 mm for EPSG:8843, IGN63 Hiva Oa to RGPF, measured).
//
// Inputs and results as DatumShift's, with the two datums exchanged:
// longitude and latitude in radians, height in metres above the target
// ellipsoid in; the same on the source ellipsoid out.
struct InverseDatumShift {
  DatumShift forward;  // rotation, scale and translation
  DatumShift back;     // the two ellipsoids exchanged, no shift

  // Out of line (shift_datum.cpp), as DatumShift's.
  InverseDatumShift(const Ellipsoid& source, const Ellipsoid& target,
                    const SevenParameterShift& shift);

  template <class T>
  TESSALOC_INLINE Geographic<T> operator()(const T& longitude,
                                           const T& latitude, const T& height,
                                           Mask<T>& rare) const {
    return with(forward, longitude, latitude, height, rare);
  }

  // The same with the rotation, scale and translations of k in place of
  // forward's (as DatumShift::with).
  template <class K, class T>
  TESSALOC_INLINE Geographic<T> with(const K& k, const T& longitude,
                                     const T& latitude, const T& height,
                                     Mask<T>& rare) const {
    const Geocentric<T> g = back.geocentric(longitude, latitude, height, rare);
    const T x = (g.X - k.tx) / k.s;
    const T y = (g.Y - k.ty) / k.s;
    const T z = (g.Z - k.tz) / k.s;
    // R^T: the rows of R (r11 r12 -r13; r21 r22 r23; r31 r32 r33) as
    // columns.
    const T X = k.r11 * x + k.r21 * y + k.r31 * z;
    const T Y = k.r12 * x + k.r22 * y + k.r32 * z;
    const T Z = k.r23 * y + k.r33 * z - k.r13 * x;
    return back.from_geocentric(X, Y, Z, rare);
  }
};

}  // namespace tessaloc

#endif  // TESSALOC_INVERSE_SHIFT_DATUM_HPP
