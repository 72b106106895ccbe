// Seven-parameter datum shift through geocentric coordinates.
//
// With both semi-major axes zero the source point lies `height` metres from
// the centre in the direction of the given longitude and geocentric
// latitude, and the target latitude and height are geocentric latitude and
// distance: a geocentric vector then passes through the interface unchanged
// in form, which lets published Cartesian examples and plain geometry serve
// as references.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_support.hpp"

namespace {

using namespace tessaloc_test;
using tessaloc::degrees_to_radians;
using tessaloc::radians_to_degrees;

struct Vector {
  double x, y, z;
};

// A geocentric vector as the call that carries it: both ellipsoids of zero
// size (the inverse flattening then does not matter).
Call geocentric_call(const Vector& v, const SevenParameterShift& shift) {
  const double p = std::hypot(v.x, v.y);
  Call call = geographic(std::atan2(v.y, v.x) * 180.0 / M_PI,
                         std::atan2(v.z, p) * 180.0 / M_PI,
                         std::sqrt(p * p + v.z * v.z));
  call.source = {0.0, 298.257222101};
  call.target = {0.0, 298.257222101};
  call.shift = shift;
  return call;
}

// The target vector from the geocentric longitude, latitude and distance
// that the call returns.
Vector geocentric_result(const Call& call) {
  const double lon = call(londd) * M_PI / 180.0;
  const double lat = call(latdd) * M_PI / 180.0;
  const double r = call(eheight);
  return {r * std::cos(lat) * std::cos(lon), r * std::cos(lat) * std::sin(lon),
          r * std::sin(lat)};
}

struct PublishedRow {
  const char* reference;
  Vector source;
  SevenParameterShift shift;
  Vector target;
  double tolerance;  // metres, per coordinate
};

// Published coordinate-frame examples (EPSG method 9607: rotations in
// arc-seconds, scale in ppm), to their printed precision.
const PublishedRow kPublished[] = {
    {"EPSG Guidance Note 7-2, coordinate frame rotation worked example",
     {3909833.018, -147097.138, 5020322.478},
     {-446.448, 125.157, -542.060, 0.1502, 0.2470, 0.8421, 20.4894},
     {3909460.068, -146987.302, 5019888.070},
     0.001},
    {"worked example to the centimetre, rotation about Z only",
     {3657660.66, 255768.55, 5201382.11},
     {0.0, 0.0, 4.5, 0.0, 0.0, -0.554, 0.219},
     {3657660.78, 255778.43, 5201387.75},
     0.01},
};

TEST(ShiftDatum, PublishedGeocentricExamples) {
  for (const PublishedRow& row : kPublished) {
    SCOPED_TRACE(row.reference);
    const Vector got = geocentric_result(geocentric_call(row.source, row.shift));
    EXPECT_NEAR(got.x, row.target.x, row.tolerance);
    EXPECT_NEAR(got.y, row.target.y, row.tolerance);
    EXPECT_NEAR(got.z, row.target.z, row.tolerance);
  }
}

// Same ellipsoid, no shift: the position comes back, on every Earth-like
// ellipsoid, at heights from -500 m to 9 km, and at longitudes all around
// the globe: meridians from 90 to 270 degrees east are reported in that
// band, the others from -90 to 90.
TEST(ShiftDatum, IdentityReturnsThePosition) {
  struct Row {
    double longitude, latitude, expected_longitude;
  };
  const Row rows[] = {
      {147.0, -35.0, 147.0},  {100.5, -10.25, 100.5}, {260.0, 60.0, 260.0},
      {179.5, 89.5, 179.5},   {181.0, -89.0, 181.0},  {-179.0, -45.0, 181.0},
      {-100.0, 30.0, 260.0},  {30.0, -30.0, 30.0},    {3.0, -33.0, 3.0},
      {-45.0, 12.0, -45.0},   {89.9, 1e-9, 89.9},     {359.0, -5.0, -1.0},
  };
  for (const Ellipsoid& ellipsoid : EARTH_LIKE) {
    for (const Row& row : rows) {
      for (double h : {-500.0, 1e-3, 100.0, 4000.0, 9000.0}) {
        Call call = geographic(row.longitude, row.latitude, h);
        call.source = call.target = ellipsoid;
        SCOPED_TRACE(testing::Message() << row.longitude << " " << row.latitude
                                        << " h " << h << " a " << ellipsoid.a);
        EXPECT_NEAR(call(londd), row.expected_longitude, 1e-10);
        EXPECT_NEAR(call(latdd), row.latitude, 1e-10);
        EXPECT_NEAR(call(eheight), h, 1e-6);
      }
    }
  }
}

// Regression: the one-argument arctangent put every point whose transformed
// X is positive on the opposite meridian (30 east came back as 210). The
// meridians 90 and 270 east, whose X is a rounding residue of either sign,
// come back as themselves, and so do -90 (as -90) and their zones.
TEST(ShiftDatum, LongitudeIsTrueOnTheWholeGlobe) {
  struct Row {
    double longitude, expected;
    int32_t zone;
  };
  const Row rows[] = {{30.0, 30.0, 36},   {3.0, 3.0, 31},      {90.0, 90.0, 46},
                      {270.0, 270.0, 76}, {-90.0, -90.0, 16},  {-100.0, 260.0, 74},
                      {180.0, 180.0, 61}, {-180.0, 180.0, 61}, {0.5, 0.5, 31}};
  for (const Row& row : rows) {
    const Call call = geographic(row.longitude, -35.0, 10.0);
    EXPECT_NEAR(call(londd), row.expected, 1e-10) << row.longitude;
    EXPECT_EQ(call(zone), row.zone) << row.longitude;
  }
  EXPECT_EQ(geographic(90.0, -35.0)(londd), 90.0);
  EXPECT_EQ(geographic(270.0, -35.0)(londd), 270.0);
  EXPECT_EQ(geographic(-90.0, -35.0)(londd), -90.0);
}

// A translation along the polar axis moves the point parallel to it: the
// longitude is untouched, and the geocentric latitude and distance follow
// from the geometry of the moved vector.
TEST(ShiftDatum, TranslationAlongThePolarAxis) {
  const Vector v{-4000000.0, 2500000.0, -3900000.0};
  const double tz = 1500.0;
  const Call moved = geocentric_call(v, {0, 0, tz, 0, 0, 0, 0});
  const Call still = geocentric_call(v, NO_SHIFT);
  EXPECT_EQ(moved(londd), still(londd));
  const double p = std::hypot(v.x, v.y);
  EXPECT_NEAR(moved(latdd), std::atan2(v.z + tz, p) * 180.0 / M_PI, 1e-12);
  EXPECT_NEAR(moved(eheight), std::hypot(p, v.z + tz), 1e-6);

  // On a real ellipsoid the same holds for the longitude, and moving a
  // southern point towards the north pole raises its latitude.
  Call real = geographic(147.0, -35.0, 50.0);
  real.shift = {0, 0, tz, 0, 0, 0, 0};
  EXPECT_EQ(real(londd), geographic(147.0, -35.0, 50.0)(londd));
  EXPECT_GT(real(latdd), -35.0);
  EXPECT_LT(real(eheight), 50.0);  // moved partly into the ellipsoid
}

// Coordinate-frame convention: a positive rotation about Z turns the frame
// east, so the longitude falls by rz / 3600 degrees; latitude and height are
// those of the unrotated point.
TEST(ShiftDatum, RotationTurnsTheFrameNotThePoint) {
  for (double lon : {100.0, 147.0, 250.0}) {
    Call rotated = geographic(lon, -35.0, 120.0);
    rotated.shift = {0, 0, 0, 0, 0, 36.0, 0};
    const Call still = geographic(lon, -35.0, 120.0);
    EXPECT_NEAR(rotated(londd), lon - 0.01, 1e-11);
    EXPECT_NEAR(rotated(latdd), still(latdd), 1e-12);
    EXPECT_NEAR(rotated(eheight), still(eheight), 1e-7);
  }
}

// A scale change of one part per million stretches the geocentric vector by
// a millionth: the height rises by a millionth of the distance from the
// centre (along the normal, to within 0.1 mm).
TEST(ShiftDatum, ScaleStretchesTheGeocentricVector) {
  const Vector v{-4000000.0, 2500000.0, -3900000.0};
  const Call scaled = geocentric_call(v, {0, 0, 0, 0, 0, 0, 1.0});
  const double r = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  EXPECT_NEAR(scaled(eheight), r * (1.0 + 1e-6), 1e-6);

  Call real = geographic(147.0, -35.0, 0.0);
  real.shift = {0, 0, 0, 0, 0, 0, 1.0};
  const double lat = degrees_to_radians(-35.0);
  const double e2 = 2.0 / GRS80.inverse_flattening -
                    1.0 / (GRS80.inverse_flattening * GRS80.inverse_flattening);
  const double nu = GRS80.a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
  const double radius = nu * std::hypot(std::cos(lat), (1 - e2) * std::sin(lat));
  EXPECT_NEAR(real(eheight), radius * 1e-6, 1e-4);
}

// Between different ellipsoids with no shift the geocentric point stays put:
// its longitude is unchanged and its height changes by the separation of the
// two surfaces along the normal.
TEST(ShiftDatum, ChangeOfEllipsoidKeepsTheGeocentricPoint) {
  Call call = geographic(147.0, -35.0, 0.0);
  call.source = ANS;
  call.target = GRS80;
  EXPECT_NEAR(call(londd), 147.0, 1e-12);
  Call back = geographic(call(londd), call(latdd), call(eheight));
  back.source = GRS80;
  back.target = ANS;
  EXPECT_NEAR(back(latdd), -35.0, 1e-10);
  EXPECT_NEAR(back(eheight), 0.0, 1e-6);
}

// A point with transformed X exactly zero lies on the meridian 90 degrees
// when Y is positive and 270 degrees when negative (formerly the opposite
// ones). The point (h, 0, 0) of a zero-size source ellipsoid moved by
// tx = -h gives X' = 0 exactly.
TEST(ShiftDatum, ZeroXLiesOnTheMeridianOfY) {
  const tessaloc::Ellipsoid point{0.0, 298.257222101};
  for (double ty : {5.0, -5.0}) {
    const auto result = tessaloc::shift_datum(0.0, 0.0, 1000.0, point, point,
                                              {-1000.0, ty, 0, 0, 0, 0, 0});
    EXPECT_EQ(radians_to_degrees(result.longitude), ty > 0 ? 90.0 : 270.0);
    EXPECT_EQ(result.latitude, 0.0);
    EXPECT_NEAR(result.height, 5.0, 1e-12);
  }
}

// Regression: on the polar axis (X' = Y' = 0) the closed-form latitude gave
// the opposite pole. The pole on the side of Z' is returned, with the height
// above it, |Z'| - b, and no longitude.
TEST(ShiftDatum, PolarAxisGivesThePoleOnItsSide) {
  const tessaloc::Ellipsoid point{0.0, 298.257222101};
  const double b = GRS80.a * (1.0 - 1.0 / GRS80.inverse_flattening);
  for (double tz : {6400000.0, -6360000.0}) {
    const auto result = tessaloc::shift_datum(0.0, 0.0, 1000.0, point, GRS80,
                                              {-1000.0, 0, tz, 0, 0, 0, 0});
    EXPECT_TRUE(std::isnan(result.longitude));
    EXPECT_EQ(radians_to_degrees(result.latitude), tz > 0 ? 90.0 : -90.0);
    EXPECT_NEAR(result.height, std::fabs(tz) - b, 1e-6);
  }
}

}  // namespace
