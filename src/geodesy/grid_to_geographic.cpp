// grid_to_geographic.cpp - inverse Transverse Mercator (Redfearn's series).
#include <cmath>

#include "geodesy.hpp"

namespace tessaloc {

namespace {

// Mean length of a degree of meridian, S = 1 + (9/4 n^2 + 225/64 n^4).
constexpr double MERIDIAN_N2 = 2.25;      // 9/4
constexpr double MERIDIAN_N4 = 3.515625;  // 225/64

// Foot-point latitude series in the third flattening n.
constexpr double FOOT_2_N1 = 1.5;                 // 3/2,     sin 2 sigma
constexpr double FOOT_2_N3 = 0.84375;             // 27/32,   sin 2 sigma
constexpr double FOOT_4_N2 = 1.3125;              // 21/16,   sin 4 sigma
constexpr double FOOT_4_N4 = 1.71875;             // 55/32,   sin 4 sigma
constexpr double FOOT_6_N3 = 1.5729166666666665;  // 151/96 less one ulp
constexpr double FOOT_8_N4 = 2.142578125;         // 1097/512, sin 8 sigma

// nu = a / (1 - e^2 sin^2 phi)^0.5 at a latitude phi near the foot point
// phi1, from W1 = 1 - e^2 sin^2 phi1 and its square root: with
// eps = e^2 (sin^2 phi - sin^2 phi1) / W1, formed as a product of the
// difference and the sum of the sines (the difference exact, as the two are
// close), nu = (a / W1^0.5) (1 - eps)^-0.5 by its binomial series to eps^4
// (first omitted term below 2^-61 of the sum for |eps| <= 2^-12; eps is
// about 1e-5 inside a zone), so that nu need not wait for a square root and
// a division after phi. Where eps is larger or no number, evaluated.
double nu_near_foot_point(double a, double e2, double sqrt_W1, double sin_phi1,
                          double sin_phi) {
  const double inverse_sqrt_W1 = 1.0 / sqrt_W1;
  const double nu1 = a * inverse_sqrt_W1;
  const double eps = e2 * ((sin_phi - sin_phi1) * (sin_phi + sin_phi1)) *
                     (inverse_sqrt_W1 * inverse_sqrt_W1);
  if (TESSALOC_UNLIKELY(!(std::fabs(eps) <= 0x1p-12))) {
    return a / std::sqrt(1.0 - e2 * sin_phi * sin_phi);
  }
  const double eps2 = eps * eps;
  // 1 + eps/2 + 3 eps^2/8 + 5 eps^3/16 + 35 eps^4/128, in pairs.
  const double series = 1.0 + (eps * (0.5 + eps * 0.375) +
                               eps2 * eps * (0.3125 + eps * 0.2734375));
  return nu1 * series;
}

}  // namespace

// grid_to_geographic
//
// Inverse Transverse Mercator projection of a point of the 6-degree grid
// (scale 0.9996 on the central meridian, false easting 500 000 m, false
// northing 10 000 000 m subtracted in both hemispheres) to longitude and
// latitude on the given ellipsoid, by Redfearn's series (Redfearn 1948,
// "Transverse Mercator formulae", Empire Survey Review 9(69)) to the seventh
// power of the distance from the central meridian. The foot-point latitude
// comes from the rectifying latitude through a series in the third
// flattening n to n^4.
//
// Inputs:  easting, northing   metres
//          zone                any int32_t; central meridian (z - 30.5) * 6
//                              degrees east, not limited to 1..60
//          ellipsoid           a in metres, 1/f
// Returns: longitude and latitude in degrees (height 0); optionally, in
//          sines, the longitude and latitude in radians with their sines
//          and cosines and nu at the latitude (for the datum shift).
//
// Accuracy: within 1e-8 degree of the exact inverse of geographic_to_grid
// up to 3.5 degrees from the central meridian and latitudes of 89 degrees;
// the series diverge far outside the zone. The multiple angles by
// recurrence, the foot point's sine and cosine by the addition formulas,
// the core's own sine and cosine (trigonometry.hpp) and the reciprocals of
// the factorials move the results by less than 1e-13 degree.
//
// Degenerate input: nothing is checked. 1/f = 0 gives NaNs. A foot point
// near a pole gives huge finite values away from the central meridian, and
// a northing below about 2 km a latitude beyond -90 degrees.
//
// Fixed results: easting 500 000 makes every correction term zero, so the
// longitude is the central meridian carried through radians and back; a
// northing of 10 000 000 gives the latitude +0 exactly.
GeographicPosition grid_to_geographic(double easting, double northing,
                                      std::int32_t zone,
                                      const Ellipsoid& ellipsoid,
                                      PositionSines* sines) {
  const EllipsoidShape shape = shape_of(ellipsoid);
  const double a = ellipsoid.a;
  const double e2 = shape.e2;
  // n = f / (2 - f), formed as 1 / (2 (1/f) - 1) so that it need not wait
  // for f (one rounding instead of two).
  const double n = 1.0 / (2.0 * ellipsoid.inverse_flattening - 1.0);
  const double n2 = n * n;
  const double n3 = n2 * n;
  const double n4 = n2 * n2;

  const double lambda0 = degrees_to_radians(central_meridian_of_zone(zone));
  const double one_over_k0_a = 1.0 / (K0 * a);

  // Meridian distance: false northing removed, divided by K0 through its
  // stored reciprocal.
  const double m = (northing - FALSE_NORTHING) * INVERSE_K0;

  // Metres per degree of meridian, multiplied from left to right; the two
  // small terms of S are added together before the 1.
  const double S = 1.0 + (MERIDIAN_N2 * n2 + MERIDIAN_N4 * n4);
  const double G = PI * S * (1.0 - n2) * (1.0 - n) * a * K180;

  // Rectifying latitude, radians.
  const double sigma = (PI * m) / (G * 180.0);

  // sin sigma and cos sigma from those of m / a, which is known long before
  // sigma (whose ellipsoid factors take a chain of divisions and products):
  // sigma differs from it by about n sigma, and the difference is exact (the
  // two are within a factor of two), so the addition formulas with its
  // series give the sine and cosine of sigma itself to a few units in the
  // last place. Where the two differ by more (far from Earth-like
  // ellipsoids, or no number at all), sigma's own.
  const double sigma_near = (m * K0) * one_over_k0_a;  // m / a
  const double sigma_offset = sigma - sigma_near;
  const SineCosine sigma_sc =
      TESSALOC_LIKELY(std::fabs(sigma_offset) <= SERIES_ANGLE)
          ? sin_cos_of_sum(sin_cos(sigma_near), sigma_offset)
          : sin_cos(sigma);

  // Sines of 2, 4, 6 and 8 sigma from the sine and cosine of sigma by the
  // double-angle and addition formulas (errors of a few 1e-16, which the
  // small coefficients reduce below 1e-18 radian).
  const double sin1 = sigma_sc.sin;
  const double cos1 = sigma_sc.cos;
  const double sin2 = 2.0 * sin1 * cos1;
  const double cos2 = (cos1 - sin1) * (cos1 + sin1);
  const double sin4 = 2.0 * sin2 * cos2;
  const double cos4 = (cos2 - sin2) * (cos2 + sin2);
  const double sin6 = sin4 * cos2 + cos4 * sin2;
  const double sin8 = 2.0 * sin4 * cos4;

  // Foot-point latitude: the four terms summed in order, then sigma added,
  // so that a zero meridian distance gives exactly +0.
  const double F2 = (FOOT_2_N1 * n - FOOT_2_N3 * n3) * sin2;
  const double F4 = (FOOT_4_N2 * n2 - FOOT_4_N4 * n4) * sin4;
  const double F6 = FOOT_6_N3 * n3 * sin6;
  const double F8 = FOOT_8_N4 * n4 * sin8;
  const double foot_correction = F2 + F4 + F6 + F8;
  const double phi1 = foot_correction + sigma;

  // Quantities at the foot point, with one division each for sec phi1,
  // 1 / (K0 a) and 1 / (1 - e^2): nu = a / W^1/2 and
  // rho = a (1 - e^2) / W^3/2 enter only as x = E' / (K0 nu),
  // q = t / (K0 rho) and psi = nu / rho = W / (1 - e^2).
  // sin phi1 and cos phi1 from sigma's with the correction (at most 0.003
  // radian on Earth-like ellipsoids, so its sine and cosine are short
  // series); within a few 1e-16 of the functions.
  const SineCosine phi1_sc = sin_cos_of_sum(sigma_sc, foot_correction);
  const double sin_phi1 = phi1_sc.sin;
  const double cos_phi1 = phi1_sc.cos;
  const double sec_phi1 = 1.0 / cos_phi1;
  const double t = sin_phi1 * sec_phi1;  // tan phi1
  const double t2 = t * t;
  const double t4 = t2 * t2;
  const double t6 = t4 * t2;
  const double W = 1.0 - e2 * sin_phi1 * sin_phi1;
  const double sqrt_W = std::sqrt(W);
  const double one_over_1_e2 = 1.0 / (1.0 - e2);
  const double psi = W * one_over_1_e2;
  const double psi2 = psi * psi;
  const double psi3 = psi2 * psi;
  const double psi4 = psi2 * psi2;

  const double Ep = easting - FALSE_EASTING;
  const double x = Ep * sqrt_W * one_over_k0_a;
  const double q = t * (W * sqrt_W) * one_over_1_e2 * one_over_k0_a;
  const double x2 = x * x;
  const double x3 = x2 * x;
  const double x5 = x3 * x2;
  const double x7 = x5 * x2;

  // Latitude, radians, summed from left to right. The factorials are
  // multiplications by their reciprocals.
  const double Q1 = q * (x * Ep * 0.5);
  const double Q3 = q * (x3 * Ep * (1.0 / 24.0)) *
                    (-4.0 * psi2 + 9.0 * psi * (1.0 - t2) + 12.0 * t2);
  const double Q5 =
      q * (x5 * Ep * (1.0 / 720.0)) *
      (8.0 * psi4 * (11.0 - 24.0 * t2) - 12.0 * psi3 * (21.0 - 71.0 * t2) +
       15.0 * psi2 * (15.0 - 98.0 * t2 + 15.0 * t4) +
       180.0 * psi * (5.0 * t2 - 3.0 * t4) + 360.0 * t4);
  const double Q7 = q * (x7 * Ep * (1.0 / 40320.0)) *
                    (1385.0 + 3633.0 * t2 + 4095.0 * t4 + 1575.0 * t6);
  const double phi = phi1 - Q1 + Q3 - Q5 + Q7;

  // Longitude, radians: the four terms summed in order, then the central
  // meridian added, so that easting 500 000 gives the central meridian.
  const double L1 = sec_phi1 * x;
  const double L3 = sec_phi1 * (x3 * (1.0 / 6.0)) * (psi + 2.0 * t2);
  const double L5 = sec_phi1 * (x5 * (1.0 / 120.0)) *
                    (-4.0 * psi3 * (1.0 - 6.0 * t2) + psi2 * (9.0 - 68.0 * t2) +
                     72.0 * psi * t2 + 24.0 * t4);
  const double L7 = sec_phi1 * (x7 * (1.0 / 5040.0)) *
                    (61.0 + 662.0 * t2 + 1320.0 * t4 + 720.0 * t6);
  const double lambda_offset = L1 - L3 + L5 - L7;
  const double lambda = lambda_offset + lambda0;
  if (sines != nullptr) {
    // sin phi and cos phi from phi1's with the offset phi - phi1 (below
    // 0.001 radian inside a zone, summed apart from phi so that it need not
    // wait for phi's rounding), and nu there from nu at phi1; sin lambda and
    // cos lambda from the central meridian's (which depend on the zone
    // alone, so they are evaluated while the latitude is formed) with the
    // unrounded offset: within half a unit in the last place of lambda.
    const SineCosine lat = sin_cos_of_sum(phi1_sc, ((Q3 - Q1) - Q5) + Q7);
    sines->latitude = {phi, lat,
                       nu_near_foot_point(a, e2, sqrt_W, sin_phi1, lat.sin)};
    sines->longitude = {lambda,
                        sin_cos_of_sum(sin_cos(lambda0), lambda_offset)};
  }

  return {radians_to_degrees(lambda), radians_to_degrees(phi), 0.0};
}

}  // namespace tessaloc
