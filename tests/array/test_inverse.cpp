// test_inverse.cpp - TESSALOC_INVERSE, the exact inverse of a shift, against
// PROJ's inverse (+inv) of the same Helmert step with the exact rotation
// matrix (proj_pipeline.hpp: the position-vector matrix of the negated
// angles with +exact is ours; PROJ's coordinate-frame +exact composes the
// three rotations in another order, which differs by r theta^2, 16 um for
// EPSG:1460's 0.43"), and round trips through the shift and its inverse.
#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "array/array_support.hpp"
#include "proj_pipeline.hpp"
#include "tessaloc_array.h"

namespace {

constexpr double PI = 3.141592653589793;
constexpr double DEG = PI / 180.0;

// PROJ's pipeline of a shift from its source to its target datum,
// geographic (radians) in and out; grid in and out (utm +south in the given
// zones, the library's false northing) when zones are not 0.
std::string proj_shift(const tessaloc_shift& s, std::int32_t source_zone,
                       std::int32_t target_zone) {
  using proj_pipeline::number;
  const proj_pipeline::Ellipsoid source{s.src_a, s.src_rf};
  const proj_pipeline::Ellipsoid target{s.dst_a, s.dst_rf};
  std::string text = "+proj=pipeline";
  if (source_zone != 0) {
    text += " +step +inv " + proj_pipeline::utm_step(source_zone, source);
  }
  text += " +step " + proj_pipeline::cart_step(source) + " +step " +
          proj_pipeline::helmert_step(
              {s.tx, s.ty, s.tz, s.rx, s.ry, s.rz, s.scale}) +
          " +step +inv " + proj_pipeline::cart_step(target);
  if (target_zone != 0) {
    text += " +step " + proj_pipeline::utm_step(target_zone, target);
  }
  return text;
}

struct Proj {
  PJ_CONTEXT* context = proj_context_create();
  PJ* pipeline;
  explicit Proj(const std::string& text)
      : pipeline(proj_create(context, text.c_str())) {}
  ~Proj() {
    proj_destroy(pipeline);
    proj_context_destroy(context);
  }
  PJ_COORD run(PJ_DIRECTION direction, double x, double y, double z) const {
    return proj_trans(pipeline, direction, proj_coord(x, y, z, 0));
  }
};

// Points of one call: n of each input (geographic, or grid in one zone).
struct Call {
  std::vector<double> longitude, latitude, easting, northing, height;
  std::vector<std::int32_t> zone;
  std::vector<double> out_longitude, out_latitude, out_height, out_easting,
      out_northing;
  std::vector<std::int32_t> out_zone;
  std::vector<std::uint8_t> status;

  void resize(std::size_t n) {
    for (auto* v :
         {&longitude, &latitude, &easting, &northing, &height, &out_longitude,
          &out_latitude, &out_height, &out_easting, &out_northing}) {
      v->resize(n, 0.0);
    }
    zone.resize(n, 0);
    out_zone.resize(n, 0);
    status.resize(n, 0xEE);
  }
  void run(const tessaloc_shift& s, unsigned flags) {
    tessaloc_request q;
    TESSALOC_REQUEST_INIT(q);
    q.shift = &s;
    q.count = longitude.size();
    q.longitude = longitude.data();
    q.latitude = latitude.data();
    q.easting = easting.data();
    q.northing = northing.data();
    q.zone = zone.data();
    q.height = height.data();
    q.out_longitude = out_longitude.data();
    q.out_latitude = out_latitude.data();
    q.out_height = out_height.data();
    q.out_easting = out_easting.data();
    q.out_northing = out_northing.data();
    q.out_zone = out_zone.data();
    q.status = status.data();
    q.flags = flags;
    q.threads = 1;
    ASSERT_EQ(tessaloc_convert(&q), 0);
  }
};

// Metres between two geographic positions (degrees, metres) on an
// ellipsoid of semi-major axis a: enough for differences of millimetres.
double metres(double a, double lon1, double lat1, double h1, double lon2,
              double lat2, double h2) {
  const double north = (lat2 - lat1) * DEG * a;
  const double east =
      std::remainder(lon2 - lon1, 360.0) * DEG * a * std::cos(lat1 * DEG);
  return std::sqrt(north * north + east * east + (h2 - h1) * (h2 - h1));
}

// Transformations with rotations and a scale change, where the exact
// inverse and negated parameters differ: the largest rotations of the table
// first. Points: 7 x 7 about the centre of each area of use (49, so that
// every vector kernel has whole batches and a padded end).
struct Row {
  std::int32_t code;
  double negated_misses_at_least;  // m, the negated parameters' worst miss
};
constexpr Row ROWS[] = {
    {8843, 4e-3}, {1612, 1e-3}, {1460, 2e-4}, {15979, 5e-5}, {8048, 0.0}};

Call points_about_centre(const tessaloc_epsg_transformation& t) {
  Call c;
  c.resize(49);
  const double lon0 = (t.area.west + t.area.east) / 2;
  const double lat0 = (t.area.south + t.area.north) / 2;
  for (int i = 0; i < 49; ++i) {
    c.longitude[i] = lon0 + 0.1 * (i % 7 - 3);
    c.latitude[i] = lat0 + 0.1 * (i / 7 - 3);
    c.height[i] = 50.0 * (i % 5);
  }
  return c;
}

// The closed-form geocentric-to-geographic step of a shift, against an
// exact one (shift_datum.hpp): 1e-10 degree in latitude (11 um) and 0.01 mm
// in height, for heights from -1 km to +10 km. PROJ's step is exact; the
// shift's rotation, scale and translation, and their inverse, are exact to
// rounding, so this bounds the difference (measured: 1.5 um).
constexpr double GEOGRAPHIC_STEP = 1.5e-5;  // m

TEST(InverseShift, AgreesWithProjsInverseAndNotWithNegatedParameters) {
  for (const Row& row : ROWS) {
    const tessaloc_epsg_transformation* t = tessaloc_epsg_find(row.code);
    ASSERT_NE(t, nullptr);
    SCOPED_TRACE("EPSG:" + std::to_string(row.code));
    const tessaloc_shift& s = t->shift;
    const Proj proj(proj_shift(s, 0, 0));
    ASSERT_NE(proj.pipeline, nullptr);
    // The points on the target datum, through the inverse.
    Call inverse = points_about_centre(*t);
    inverse.run(s, TESSALOC_INVERSE);
    Call negated = points_about_centre(*t);
    negated.run(tessaloc_shift_reverse(s), 0);
    Call forward = points_about_centre(*t);
    forward.run(s, 0);
    double worst = 0, worst_negated = 0, worst_forward = 0;
    for (std::size_t i = 0; i < inverse.longitude.size(); ++i) {
      ASSERT_EQ(inverse.status[i], TESSALOC_STATUS_CONVERTED);
      const PJ_COORD p = proj.run(PJ_INV, inverse.longitude[i] * DEG,
                                  inverse.latitude[i] * DEG, inverse.height[i]);
      const double lon = p.lpz.lam / DEG, lat = p.lpz.phi / DEG, h = p.lpz.z;
      worst = std::max(worst,
                       metres(s.src_a, lon, lat, h, inverse.out_longitude[i],
                              inverse.out_latitude[i], inverse.out_height[i]));
      worst_negated =
          std::max(worst_negated,
                   metres(s.src_a, lon, lat, h, negated.out_longitude[i],
                          negated.out_latitude[i], negated.out_height[i]));
      // The forward step as PROJ has it, so that the inverse is checked
      // against the right operation.
      const PJ_COORD f = proj.run(PJ_FWD, forward.longitude[i] * DEG,
                                  forward.latitude[i] * DEG, forward.height[i]);
      worst_forward =
          std::max(worst_forward,
                   metres(s.dst_a, f.lpz.lam / DEG, f.lpz.phi / DEG, f.lpz.z,
                          forward.out_longitude[i], forward.out_latitude[i],
                          forward.out_height[i]));
    }
    std::printf("EPSG:%d: exact inverse %.2e m from PROJ's, negated %.2e m\n",
                row.code, worst, worst_negated);
    EXPECT_LT(worst_forward, GEOGRAPHIC_STEP);
    EXPECT_LT(worst, GEOGRAPHIC_STEP);
    EXPECT_GE(worst_negated, row.negated_misses_at_least);
  }
}

// Grid in and out: the inverse reads the grid on the target ellipsoid and
// writes it on the source ellipsoid. Against PROJ within the series'
// 1.05 mm.
TEST(InverseShift, GridOnTheTargetEllipsoidToGridOnTheSource) {
  const tessaloc_epsg_transformation* t = tessaloc_epsg_find(15979);
  ASSERT_NE(t, nullptr);
  const tessaloc_shift& s = t->shift;
  Call c;
  c.resize(40);
  for (int i = 0; i < 40; ++i) {
    c.easting[i] = 250000 + 12000.0 * (i % 8);
    c.northing[i] = 5700000 + 40000.0 * (i / 8);
    c.zone[i] = 55;
    c.height[i] = 100;
  }
  c.run(s, TESSALOC_INVERSE);
  const Proj proj(proj_shift(s, 55, 55));
  for (std::size_t i = 0; i < c.easting.size(); ++i) {
    const PJ_COORD p = proj.run(PJ_INV, c.easting[i], c.northing[i], 100);
    EXPECT_EQ(c.out_zone[i], 55);
    EXPECT_NEAR(c.out_easting[i], p.xyz.x, 1.05e-3) << i;
    EXPECT_NEAR(c.out_northing[i], p.xyz.y, 1.05e-3) << i;
    EXPECT_NEAR(c.out_height[i], p.xyz.z, 1e-6) << i;
  }
}

// The shift and then its inverse give the point back, in both orders, for
// every transformation of the table, within twice the closed-form
// geographic step's accuracy (one step each way; measured: 3.2 um, EPSG:5077
// on the Clarke 1880 (IGN) ellipsoid); the one-point call gives the array
// call's bits.
TEST(InverseShift, RoundTripsAndTheOnePointCall) {
  std::size_t worst_code = 0;
  double worst = 0;
  for (std::size_t k = 0; k < tessaloc_epsg_count(); ++k) {
    const tessaloc_epsg_transformation* t = tessaloc_epsg_at(k);
    if (t->status != TESSALOC_EPSG_SUPPORTED) continue;
    const tessaloc_shift& s = t->shift;
    for (unsigned first : {0u, unsigned{TESSALOC_INVERSE}}) {
      Call there = points_about_centre(*t);
      there.run(s, first);
      Call back = there;
      back.longitude = there.out_longitude;
      back.latitude = there.out_latitude;
      back.height = there.out_height;
      back.run(s, first ^ TESSALOC_INVERSE);
      for (std::size_t i = 0; i < back.longitude.size(); ++i) {
        const double d = metres(
            6378137.0, there.longitude[i], there.latitude[i], there.height[i],
            back.out_longitude[i], back.out_latitude[i], back.out_height[i]);
        if (d > worst) {
          worst = d;
          worst_code = static_cast<std::size_t>(t->code);
        }
        tessaloc_point_result r;
        ASSERT_EQ(tessaloc_convert_point(
                      &s, back.longitude[i], back.latitude[i], 0, 0, 0,
                      back.height[i], first ^ TESSALOC_INVERSE, nullptr, &r),
                  0);
        EXPECT_TRUE(array_test::same(r.longitude, back.out_longitude[i]) &&
                    array_test::same(r.latitude, back.out_latitude[i]) &&
                    array_test::same(r.height, back.out_height[i]) &&
                    array_test::same(r.easting, back.out_easting[i]) &&
                    r.zone == back.out_zone[i])
            << "EPSG:" << t->code << " point " << i;
      }
    }
  }
  std::printf("worst round trip %.2e m (EPSG:%zu)\n", worst, worst_code);
  EXPECT_LT(worst, 2 * GEOGRAPHIC_STEP) << "EPSG:" << worst_code;
}

}  // namespace
