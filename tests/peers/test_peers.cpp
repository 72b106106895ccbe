// test_peers.cpp - libTessaloc agrees with PROJ and GeographicLib.
//
// Each bound sits just above the largest difference measured over the sweep
// (accuracy_report prints them); a failure prints the worst case and where.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "peers.hpp"
#include "tessaloc.h"

namespace {

// ---------------------------------------------------------------------------
// Which PROJ helmert reproduces our rotation matrix R1(rx) R2(ry) R3(rz).
//
// With both semi-major axes zero the library works on the bare geocentric
// vector: the source point lies `height` from the centre in the direction of
// the given longitude and geocentric latitude, and latdd/eheight return the
// geocentric latitude and distance of the result. That lets PROJ's helmert
// be compared with our transformation directly, at rotations of thousands of
// arc-seconds where the order of the three rotations moves a point by
// kilometres.

struct Vector {
  double x, y, z;
};

Vector direction(double lon, double lat, double r) {
  const double d = peers::DEGREE;
  return {r * std::cos(lat * d) * std::cos(lon * d),
          r * std::cos(lat * d) * std::sin(lon * d), r * std::sin(lat * d)};
}

// Our transformation of the geocentric vector (lon, lat, r).
Vector ours(const peers::ParameterSet& s, double lon, double lat, double r) {
  const double rf = 298.257222101;  // irrelevant with a = 0, must be finite
#define GEOCENTRIC                                                        \
  lon, lat, 0, 0, 0, r, 0, rf, 0, rf, s.tx, s.ty, s.tz, s.rx, s.ry, s.rz, \
      s.scale
  const Vector v =
      direction(londd(GEOCENTRIC), latdd(GEOCENTRIC), eheight(GEOCENTRIC));
#undef GEOCENTRIC
  return v;
}

std::string single_axis(const char* axis, double seconds,
                        const std::string& rest = "") {
  return std::string("+proj=helmert +") + axis + "=" + std::to_string(seconds) +
         rest + " +convention=coordinate_frame +exact";
}

TEST(PeerRotation, PositionVectorWithNegatedAnglesIsOurMatrix) {
  const peers::ParameterSet sets[] = {
      peers::PARAMETER_SETS.back(),  // 3600", -5400", 7200"
      {"other large rotations",
       {},
       {},
       -120.0,
       80.0,
       40.0,
       -2500.0,
       4000.0,
       -1800.0,
       -30.0},
  };
  struct Candidate {
    const char* name;
    bool reproduces;
    std::string (*helmert)(const peers::ParameterSet&);
  };
  const Candidate candidates[] = {
      {"position_vector, angles negated, +exact", true, peers::helmert_step},
      {"coordinate-frame single-axis steps rz, ry, rx", true,
       [](const peers::ParameterSet& s) {
         const std::string rest =
             " +x=" + std::to_string(s.tx) + " +y=" + std::to_string(s.ty) +
             " +z=" + std::to_string(s.tz) + " +s=" + std::to_string(s.scale);
         return "+proj=pipeline +step " + single_axis("rz", s.rz) + " +step " +
                single_axis("ry", s.ry) + " +step " +
                single_axis("rx", s.rx, rest);
       }},
      // The other order of the product, and the linearised matrix: both
      // wrong by far more than a metre at these angles.
      {"coordinate_frame, same angles, +exact", false,
       [](const peers::ParameterSet& s) {
         peers::ParameterSet negated = s;
         negated.rx = -s.rx, negated.ry = -s.ry, negated.rz = -s.rz;
         std::string text = peers::helmert_step(negated);
         return text.replace(text.find("position_vector"), 15,
                             "coordinate_frame");
       }},
      {"coordinate_frame, same angles, linearised", false,
       [](const peers::ParameterSet& s) {
         peers::ParameterSet negated = s;
         negated.rx = -s.rx, negated.ry = -s.ry, negated.rz = -s.rz;
         std::string text = peers::helmert_step(negated);
         text.replace(text.find("position_vector"), 15, "coordinate_frame");
         return text.substr(0, text.find(" +exact"));
       }},
  };
  const double points[][3] = {{10.0, 50.0, 6.4e6},   {147.0, -35.0, 6.37e6},
                              {-100.0, 20.0, 6.3e6}, {200.0, 80.0, 6.38e6},
                              {-45.0, -60.0, 7.0e6}, {95.0, 5.0, 6.39e6}};
  for (const peers::ParameterSet& s : sets) {
    for (const Candidate& c : candidates) {
      const peers::Proj proj(c.helmert(s));
      peers::Worst worst;
      for (const auto& p : points) {
        Vector v = direction(p[0], p[1], p[2]);
        proj.apply(v.x, v.y, v.z);
        const Vector w = ours(s, p[0], p[1], p[2]);
        worst.offer(std::hypot(v.x - w.x, v.y - w.y, v.z - w.z), [&] {
          return "lon " + std::to_string(p[0]) + " lat " + std::to_string(p[1]);
        });
      }
      if (c.reproduces) {
        // Rounding only: a few nanometres at 7000 km.
        EXPECT_LT(worst.value(), 1e-6)
            << s.name << ", " << c.name << ": " << worst.where();
      } else {
        EXPECT_GT(worst.value(), 1.0)
            << s.name << ", " << c.name << ": " << worst.where();
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Measured maxima, each bounded just above its value.

struct Bound {
  const char* what;
  const peers::Worst& worst;
  double bound;
  const char* reference;
};

void check(const Bound& b) {
  EXPECT_LE(b.worst.value(), b.bound)
      << b.what << " vs " << b.reference << ": worst " << b.worst.value()
      << " at " << b.worst.where() << " (" << peers::peer_versions() << ")";
}

// Identical ellipsoids, zero parameters, latitudes -80 to 80, up to 3.5
// degrees from the central meridian, 1/f 293 to 300. The northing carries
// the truncation of the meridian-distance series in e^2 to e^6: measured
// 1.020 mm at latitude 70.55 on Clarke 1880 (1/f 293.465, the flattest),
// also on a 0.05-degree grid. The easting (3.2 um) and the grid-input
// position (2.7 um) are much closer.
TEST(PeerGrid, RedfearnSeriesAgainstExactTransverseMercator) {
  const peers::GridErrors e =
      peers::sweep_grid({80.0, 1.0, 3.5, 0.25, peers::REAL_ELLIPSOIDS});
  const Bound bounds[] = {
      {"easting (m)", e.easting, 4e-6, "TransverseMercatorExact"},
      {"northing (m)", e.northing, 1.025e-3, "TransverseMercatorExact"},
      {"grid input, ground distance (m)", e.geographic, 3.5e-6,
       "TransverseMercatorExact, Geodesic"},
  };
  for (const Bound& b : bounds) check(b);
}

// Real parameter sets and rotations of thousands of arc-seconds, heights
// -1 km to +10 km, longitudes around the globe (compared modulo 360). Both
// inverses to geographic coordinates are closed-form: measured 1.4e-11
// degree (1.6 um) in latitude, 1.3 um in height (against GeographicLib's
// exact Geocentric ours is within 5 nm in height: the difference is PROJ's),
// and rounding only in longitude (1e-13 degree).
TEST(PeerShift, DatumShiftAgainstProjHelmert) {
  const peers::ShiftErrors e = peers::sweep_shift(peers::PARAMETER_SETS);
  const Bound bounds[] = {
      {"latitude (deg)", e.latitude, 2e-11, "PROJ cart/helmert/cart"},
      {"longitude (deg)", e.longitude, 1e-12, "PROJ cart/helmert/cart"},
      {"height (m)", e.height, 2e-6, "PROJ cart/helmert/cart"},
  };
  for (const Bound& b : bounds) check(b);
}

// Grid input on one datum to grid output on another, in the zone our
// conversion chose. The northing error is the projection's own (at most
// 1.020 mm, above) plus that of the grid input (at most 0.003 mm); this
// sweep measures 0.973 mm in northing and 3.9 um in easting.
TEST(PeerPipeline, GridToGridAgainstProjUtmHelmertUtm) {
  const peers::PipelineErrors e =
      peers::sweep_pipeline(peers::PARAMETER_SETS, 80.0, 3.5);
  const Bound bounds[] = {
      {"easting (m)", e.easting, 5e-6, "PROJ utm/cart/helmert/cart/utm"},
      {"northing (m)", e.northing, 1.03e-3, "PROJ utm/cart/helmert/cart/utm"},
  };
  for (const Bound& b : bounds) check(b);
}

}  // namespace
