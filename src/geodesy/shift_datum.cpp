// shift_datum.cpp - the constants of a seven-parameter datum
// transformation (shift_datum.hpp), formed once for each pair of ellipsoids
// and set of parameters.
#include "geodesy/shift_datum.hpp"

#include "geodesy/inverse_shift_datum.hpp"

namespace tessaloc {

DatumShift::DatumShift(const Ellipsoid& source, const Ellipsoid& target,
                       const SevenParameterShift& shift) {
  const EllipsoidShape s1 = shape_of(source);
  a1 = source.a;
  e2_1 = s1.e2;
  one_minus_e2_1 = 1.0 - s1.e2;

  // Rotation angles: arc-seconds to degrees to radians, in full.
  const SineCosine ra =
      sin_cos(degrees_to_radians(shift.rx * ARCSEC_TO_DEGREES));
  const SineCosine rb =
      sin_cos(degrees_to_radians(shift.ry * ARCSEC_TO_DEGREES));
  const SineCosine rg =
      sin_cos(degrees_to_radians(shift.rz * ARCSEC_TO_DEGREES));
  const double sa = ra.sin, ca = ra.cos;
  const double sb = rb.sin, cb = rb.cos;
  const double sg = rg.sin, cg = rg.cos;
  // R = R1(alpha) R2(beta) R3(gamma), row by row.
  r11 = cb * cg;
  r12 = cb * sg;
  r13 = sb;  // subtracted below
  r21 = sa * sb * cg - ca * sg;
  r22 = sa * sb * sg + ca * cg;
  r23 = sa * cb;
  r31 = ca * sb * cg + sa * sg;
  r32 = ca * sb * sg - sa * cg;
  r33 = ca * cb;
  s = shift.scale * 1e-6 + 1.0;
  tx = shift.tx;
  ty = shift.ty;
  tz = shift.tz;

  const EllipsoidShape s2 = shape_of(target);
  a2 = target.a;
  e2_2 = s2.e2;
  one_minus_f2 = 1.0 - s2.f;
  e2a2 = s2.e2 * target.a;
}

InverseDatumShift::InverseDatumShift(const Ellipsoid& source,
                                     const Ellipsoid& target,
                                     const SevenParameterShift& shift)
    : forward(source, target, shift),
      back(target, source, SevenParameterShift{0, 0, 0, 0, 0, 0, 0}) {}

}  // namespace tessaloc
