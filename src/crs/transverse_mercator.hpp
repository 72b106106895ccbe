// transverse_mercator.hpp - Krueger's series of the Transverse Mercator
// projection to sixth order in n, for the boxes of areas of use only.
//
// Source: C. F. F. Karney, "Transverse Mercator with an accuracy of a few
// nanometers", J. Geodesy 85(8), 475-485, 2011, eqs. (7), (9), (11), (12),
// (35) with the alpha coefficients to n^6. Accurate to a few nanometres
// within 35 degrees of the central meridian and to millimetres far beyond:
// an area's box reaches tens of degrees from the zone of a CRS, where the
// grid's own series (Redfearn's) diverges. The coordinates of points are
// never computed with it.
#ifndef TESSALOC_CRS_TRANSVERSE_MERCATOR_HPP
#define TESSALOC_CRS_TRANSVERSE_MERCATOR_HPP

#include <cmath>

namespace tessaloc_crs {

// Easting and northing (metres) of a longitude and latitude (degrees) on the
// ellipsoid (a metres, 1/f), scale 0.9996 on the central meridian (degrees),
// false easting 500 000 m and the given false northing. Infinite or NaN
// beyond 90 degrees from the central meridian.
inline void transverse_mercator(double a, double rf, double central_meridian,
                                double false_northing, double longitude,
                                double latitude, double& easting,
                                double& northing) {
  constexpr double K0 = 0.9996;
  constexpr double DEGREE = 3.141592653589793 / 180.0;
  const double f = 1.0 / rf;
  const double n = f / (2.0 - f);
  const double e = std::sqrt(f * (2.0 - f));
  const double n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n, n6 = n5 * n;
  const double A = a / (1.0 + n) * (1.0 + n2 / 4.0 + n4 / 64.0 + n6 / 256.0);
  const double alpha[6] = {
      n / 2.0 - 2.0 * n2 / 3.0 + 5.0 * n3 / 16.0 + 41.0 * n4 / 180.0 -
          127.0 * n5 / 288.0 + 7891.0 * n6 / 37800.0,
      13.0 * n2 / 48.0 - 3.0 * n3 / 5.0 + 557.0 * n4 / 1440.0 +
          281.0 * n5 / 630.0 - 1983433.0 * n6 / 1935360.0,
      61.0 * n3 / 240.0 - 103.0 * n4 / 140.0 + 15061.0 * n5 / 26880.0 +
          167603.0 * n6 / 181440.0,
      49561.0 * n4 / 161280.0 - 179.0 * n5 / 168.0 + 6601661.0 * n6 / 7257600.0,
      34729.0 * n5 / 80640.0 - 3418889.0 * n6 / 1995840.0,
      212378941.0 * n6 / 319334400.0};
  double omega = std::remainder(longitude - central_meridian, 360.0);
  if (std::fabs(omega) >= 90.0) {
    easting = northing = HUGE_VAL;
    return;
  }
  omega *= DEGREE;
  const double phi = latitude * DEGREE;
  const double s = std::sin(phi);
  const double tau = std::sinh(std::atanh(s) - e * std::atanh(e * s));
  const double xi_p = std::atan2(tau, std::cos(omega));
  const double eta_p =
      std::asinh(std::sin(omega) / std::hypot(tau, std::cos(omega)));
  double xi = xi_p, eta = eta_p;
  for (int j = 1; j <= 6; ++j) {
    xi += alpha[j - 1] * std::sin(2.0 * j * xi_p) * std::cosh(2.0 * j * eta_p);
    eta += alpha[j - 1] * std::cos(2.0 * j * xi_p) * std::sinh(2.0 * j * eta_p);
  }
  easting = K0 * A * eta + 500000.0;
  northing = K0 * A * xi + false_northing;
}

}  // namespace tessaloc_crs

#endif  // TESSALOC_CRS_TRANSVERSE_MERCATOR_HPP
