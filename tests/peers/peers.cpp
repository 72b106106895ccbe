// peers.cpp - sweeps of libTessaloc against PROJ and GeographicLib.
#include "peers.hpp"

#include <GeographicLib/Config.h>
#include <proj.h>

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/TransverseMercatorExact.hpp>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <utility>

#include "proj_pipeline.hpp"
#include "tessaloc.h"

namespace peers {
namespace {

constexpr double K0 = 0.9996;
constexpr double FALSE_EASTING = 500000.0;
constexpr double FALSE_NORTHING = 10000000.0;

// Zones the sweeps cycle through: inside the design's band (46 to 75), the
// band's edges, and zones whose meridians the library reports with the true
// longitude (31, 16, 20) or under their number above 60 (1 -> 61, 76 -> 16).
constexpr std::int32_t ZONES[] = {55, 31, 1, 46, 76, 16, 20, 61, 75};
constexpr std::size_t ZONE_COUNT = sizeof ZONES / sizeof ZONES[0];

double central_meridian(std::int32_t zone) { return (zone - 30.5) * 6.0; }

std::string format(const char* pattern, ...)
    __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  char text[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

proj_pipeline::Ellipsoid ellipsoid_of(const NamedEllipsoid& e) {
  return {e.a, e.rf};
}
proj_pipeline::Helmert helmert_of(const ParameterSet& s) {
  return {s.tx, s.ty, s.tz, s.rx, s.ry, s.rz, s.scale};
}

// The seven parameters and both ellipsoids of a set, followed by nothing:
// the tail of the seventeen conversion arguments after the height.
struct Tail {
  double src_a, src_rf, dst_a, dst_rf, tx, ty, tz, rx, ry, rz, scale;
};
Tail tail_of(const ParameterSet& s) {
  return {s.source.a, s.source.rf, s.target.a, s.target.rf, s.tx,   s.ty,
          s.tz,       s.rx,        s.ry,       s.rz,        s.scale};
}
Tail identity_tail(const NamedEllipsoid& e) {
  return {e.a, e.rf, e.a, e.rf, 0, 0, 0, 0, 0, 0, 0};
}

// One conversion function called with a position and the tail.
template <typename Function>
auto call(Function function, double longitude, double latitude, double easting,
          double northing, std::int32_t zone, double height, const Tail& t) {
  return function(longitude, latitude, easting, northing, zone, height, t.src_a,
                  t.src_rf, t.dst_a, t.dst_rf, t.tx, t.ty, t.tz, t.rx, t.ry,
                  t.rz, t.scale);
}

// Latitudes from -max to +max in steps, without 0: a latitude of zero is
// "not given" to the library and turns a geographic call into a grid call.
std::vector<double> latitudes(double max, double step) {
  std::vector<double> values;
  for (double lat = -max; lat <= max + 1e-9; lat += step) {
    if (lat != 0.0) values.push_back(lat);
  }
  return values;
}

}  // namespace

const std::vector<NamedEllipsoid> REAL_ELLIPSOIDS = {
    {"Airy 1830", 6377563.396, 299.3249646},
    {"Bessel 1841", 6377397.155, 299.1528128},
    {"Clarke 1866", 6378206.4, 294.9786982},
    {"Clarke 1880 (RGS)", 6378249.145, 293.465},
    {"International 1924", 6378388.0, 297.0},
    {"Krassovsky 1940", 6378245.0, 298.3},
    {"Australian National", 6378160.0, 298.25},
    {"GRS80", 6378137.0, 298.257222101},
    {"WGS 84", 6378137.0, 298.257223563},
};

namespace {
const NamedEllipsoid& ellipsoid(const char* name) {
  for (const NamedEllipsoid& e : REAL_ELLIPSOIDS) {
    if (std::string(name) == e.name) return e;
  }
  throw std::logic_error(name);
}
}  // namespace

// Published transformations, with rotations in the coordinate-frame sense
// (EPSG method 9607; sets published as position vector have their rotations
// negated).
const std::vector<ParameterSet> PARAMETER_SETS = {
    // EPSG:15979, the national AGD66 to GDA94 transformation.
    {"AGD66 to GDA94", ellipsoid("Australian National"), ellipsoid("GRS80"),
     -117.808, -51.536, 137.784, -0.303, -0.446, -0.234, -0.29},
    // The ETRS89 to OSGB36 approximation published with the British grid.
    {"ETRS89 to OSGB36", ellipsoid("GRS80"), ellipsoid("Airy 1830"), -446.448,
     125.157, -542.060, 0.1502, 0.2470, 0.8421, 20.4894},
    // EPSG:15934, Amersfoort to WGS 84 (3).
    {"Amersfoort to WGS 84", ellipsoid("Bessel 1841"), ellipsoid("WGS 84"),
     565.2369, 50.0087, 465.658, 0.406857, -0.350733, 1.87035, 4.0812},
    // EPSG:5044, Pulkovo 1942 to WGS 84 (20).
    {"Pulkovo 1942 to WGS 84", ellipsoid("Krassovsky 1940"),
     ellipsoid("WGS 84"), 23.57, -140.95, -79.8, 0.0, -0.35, -0.79, -0.22},
    // EPSG:1311, ED50 to WGS 84 (18), published as position vector.
    {"ED50 to WGS 84", ellipsoid("International 1924"), ellipsoid("WGS 84"),
     -89.5, -93.8, -123.1, 0.0, 0.0, 0.156, 1.2},
    // Rotations of one, one and a half and two degrees: here the order of
    // the three rotations matters by kilometres.
    {"extreme rotations", ellipsoid("GRS80"), ellipsoid("International 1924"),
     300.0, -200.0, 150.0, 3600.0, -5400.0, 7200.0, 50.0},
};

std::string helmert_step(const ParameterSet& s) {
  return proj_pipeline::helmert_step(helmert_of(s));
}

Proj::Proj(const std::string& definition)
    : pj_(proj_create(PJ_DEFAULT_CTX, definition.c_str())) {
  if (pj_ == nullptr) {
    throw std::runtime_error("PROJ rejects: " + definition);
  }
}

Proj::~Proj() { proj_destroy(static_cast<PJ*>(pj_)); }

void Proj::apply(double& x, double& y, double& z) const {
  const PJ_COORD out =
      proj_trans(static_cast<PJ*>(pj_), PJ_FWD, proj_coord(x, y, z, 0.0));
  x = out.xyz.x;
  y = out.xyz.y;
  z = out.xyz.z;
}

GridErrors sweep_grid(const GridSweep& sweep) {
  GridErrors errors;
  for (const NamedEllipsoid& e : sweep.ellipsoids) {
    const GeographicLib::TransverseMercatorExact exact(e.a, 1.0 / e.rf, K0);
    const GeographicLib::Geodesic geodesic(e.a, 1.0 / e.rf);
    const Tail identity = identity_tail(e);
    std::size_t row = 0;
    for (double lat : latitudes(sweep.max_latitude, sweep.latitude_step)) {
      const std::int32_t z = ZONES[row++ % ZONE_COUNT];
      for (double offset = -sweep.max_offset; offset <= sweep.max_offset + 1e-9;
           offset += sweep.offset_step) {
        const double lon = central_meridian(z) + offset;
        double x, y;
        // Geographic input: the zone is the one the longitude falls in.
        if (lon != 0.0) {
          const double E = call(east, lon, lat, 0, 0, 0, 0, identity);
          const double N = call(north, lon, lat, 0, 0, 0, 0, identity);
          const std::int32_t Z = call(zone, lon, lat, 0, 0, 0, 0, identity);
          exact.Forward(central_meridian(Z), lat, lon, x, y);
          const auto where = [&] {
            return format("%s, latitude %.4f, longitude %.4f (zone %d)", e.name,
                          lat, lon, Z);
          };
          errors.easting.offer(std::fabs(E - (x + FALSE_EASTING)), where);
          errors.northing.offer(std::fabs(N - (y + FALSE_NORTHING)), where);
        }
        // Grid input: the exact grid position of (lat, lon) in zone z.
        exact.Forward(central_meridian(z), lat, lon, x, y);
        const double E = x + FALSE_EASTING, N = y + FALSE_NORTHING;
        const double lon2 = call(londd, 0, 0, E, N, z, 0, identity);
        const double lat2 = call(latdd, 0, 0, E, N, z, 0, identity);
        double distance;
        geodesic.Inverse(lat, lon, lat2, lon2, distance);
        errors.geographic.offer(distance, [&] {
          return format(
              "%s, zone %d E %.3f N %.3f (latitude %.4f, %.4f deg "
              "from the central meridian)",
              e.name, z, E, N, lat, offset);
        });
      }
    }
  }
  return errors;
}

ShiftErrors sweep_shift(const std::vector<ParameterSet>& sets) {
  static constexpr double HEIGHTS[] = {-1000.0, 0.0, 500.0, 3000.0, 10000.0};
  ShiftErrors errors;
  for (const ParameterSet& s : sets) {
    const Proj proj(proj_pipeline::conversion(
        ellipsoid_of(s.source), ellipsoid_of(s.target), helmert_of(s), 0, 0));
    const Tail tail = tail_of(s);
    for (double lat : latitudes(87.0, 6.0)) {
      for (double lon = -180.0; lon <= 180.0; lon += 7.5) {
        if (lon == 0.0) continue;  // not a usable geographic longitude
        for (double h : HEIGHTS) {
          double x = lon * DEGREE, y = lat * DEGREE, z = h;
          proj.apply(x, y, z);
          const double lon2 = call(londd, lon, lat, 0, 0, 0, h, tail);
          const double lat2 = call(latdd, lon, lat, 0, 0, 0, h, tail);
          const double h2 = call(eheight, lon, lat, 0, 0, 0, h, tail);
          const auto where = [&] {
            return format(
                "%s, latitude %.1f, longitude %.1f, height %.0f m: "
                "ours %.12f %.12f %.6f, PROJ %.12f %.12f %.6f",
                s.name, lat, lon, h, lat2, lon2, h2, y / DEGREE, x / DEGREE, z);
          };
          errors.latitude.offer(std::fabs(lat2 - y / DEGREE), where);
          errors.longitude.offer(
              std::fabs(std::remainder(lon2 - x / DEGREE, 360.0)), where);
          errors.height.offer(std::fabs(h2 - z), where);
        }
      }
    }
  }
  return errors;
}

PipelineErrors sweep_pipeline(const std::vector<ParameterSet>& sets,
                              double max_latitude, double max_offset) {
  static constexpr double HEIGHTS[] = {-500.0, 35.0, 2000.0, 8000.0};
  PipelineErrors errors;
  for (const ParameterSet& s : sets) {
    const GeographicLib::TransverseMercatorExact exact(s.source.a,
                                                       1.0 / s.source.rf, K0);
    const Tail tail = tail_of(s);
    // One PROJ pipeline for each pair of input and output zones.
    std::map<std::pair<std::int32_t, std::int32_t>, Proj> pipelines;
    std::size_t row = 0;
    for (double lat : latitudes(max_latitude, 4.0)) {
      const std::int32_t z = ZONES[row % ZONE_COUNT];
      const double h = HEIGHTS[row++ % 4];
      for (double offset = -max_offset; offset <= max_offset + 1e-9;
           offset += 0.5) {
        double x, y;
        exact.Forward(central_meridian(z), lat, central_meridian(z) + offset, x,
                      y);
        const double E = x + FALSE_EASTING, N = y + FALSE_NORTHING;
        const double E2 = call(east, 0, 0, E, N, z, h, tail);
        const double N2 = call(north, 0, 0, E, N, z, h, tail);
        const std::int32_t Z2 = call(zone, 0, 0, E, N, z, h, tail);
        auto found = pipelines.find({z, Z2});
        if (found == pipelines.end()) {
          found =
              pipelines
                  .emplace(std::piecewise_construct,
                           std::forward_as_tuple(z, Z2),
                           std::forward_as_tuple(proj_pipeline::conversion(
                               ellipsoid_of(s.source), ellipsoid_of(s.target),
                               helmert_of(s), z, Z2)))
                  .first;
        }
        double pe = E, pn = N, ph = h;
        found->second.apply(pe, pn, ph);
        const auto where = [&] {
          return format(
              "%s, zone %d E %.3f N %.3f h %.0f -> zone %d: ours "
              "E %.4f N %.4f, PROJ E %.4f N %.4f",
              s.name, z, E, N, h, Z2, E2, N2, pe, pn);
        };
        errors.easting.offer(std::fabs(E2 - pe), where);
        errors.northing.offer(std::fabs(N2 - pn), where);
      }
    }
  }
  return errors;
}

std::string peer_versions() {
  return std::string("PROJ ") + proj_info().version + ", GeographicLib " +
         GEOGRAPHICLIB_VERSION_STRING;
}

}  // namespace peers
