// benchmark - libTessaloc beside PROJ and GeographicLib, in ns per point.
//
//   build/bench/tessaloc_benchmark [--benchmark_min_time=0.5]
//
// One fixed set of realistic points (4096 points in eight zones, 49 to 56,
// latitudes 10 to 44 degrees south, heights 0 to 2000 m), moved from AGD66
// (Australian National Spheroid) to GDA94 (GRS80) by the national
// seven-parameter transformation. Measured on it:
//
//   host_grid_east_north_zone   east, north and zone of each grid point, three
//                               calls through the exported symbols looked up
//                               by name (dlsym), as a host makes them
//   host_geographic_lon_lat_h   londd, latdd and eheight of the same points
//                               given geographically, three calls
//   host_grid_east              east alone, one call per point: every call
//                               has new arguments and makes a new pass (a
//                               thread's first call, a changed argument)
//   core_pass_all_six           one pass of the internal pipeline yielding
//                               all six results of a grid point, with the
//                               pipeline's constants formed once (what
//                               host_grid_east costs beyond it is the
//                               comparison and keeping of the results)
//   proj_trans                  PROJ, per point: inverse utm +south, cart,
//                               helmert (exact, our rotation matrix),
//                               inverse cart, utm +south
//   proj_trans_geographic       PROJ, per point, geographic in and out
//                               (radians): cart, helmert, inverse cart, the
//                               pipeline equivalent to londd, latdd, eheight
//   proj_trans_generic          the same PROJ pipeline on the whole set
//   geographiclib               TransverseMercator reverse, Geocentric
//                               forward, the Helmert step, Geocentric
//                               reverse, TransverseMercator forward
//   floor                       the sin, cos, tan, atan and sqrt calls one
//                               core pass makes, and nothing else
//
// Before timing, the program checks that PROJ, GeographicLib and libTessaloc
// agree on every point (easting, northing and the geographic results within
// 1.05 mm, the same zone), so that the figures never compare different
// work. At the end it prints each figure in ns per point with its ratio to
// proj_trans of the same run.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/TransverseMercator.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "pipeline/pipeline.hpp"
#include "support/convert_position.hpp"
#include "loaded_library.hpp"
#include "proj_pipeline.hpp"

namespace {

// --- The set of points ------------------------------------------------------

// Source ellipsoid: Australian National Spheroid; target: GRS80.
constexpr tessaloc::Ellipsoid SOURCE{6378160.0, 298.25};
constexpr tessaloc::Ellipsoid TARGET{6378137.0, 298.257222101};
// AGD66 to GDA94, the national seven-parameter transformation (EPSG:15979):
// metres, arc-seconds (coordinate frame), parts per million.
constexpr tessaloc::SevenParameterShift SHIFT{
    -117.808, -51.536, 137.784, -0.303, -0.446, -0.234, -0.29};
constexpr int FIRST_ZONE = 49;
constexpr int ZONES = 8;
constexpr std::size_t POINTS = 4096;

struct Point {
  double longitude, latitude;  // source datum, degrees
  double easting, northing;    // source grid, metres
  std::int32_t zone;           // source grid zone (the target's as well)
  double height;               // metres
};

// Points sorted by zone, each one at least 0.4 degree from a zone boundary
// so that the datum shift leaves it in its zone. The grid coordinates come
// from GeographicLib's Transverse Mercator on the source ellipsoid.
std::vector<Point> make_points() {
  std::uint64_t state = 20240601;
  auto uniform = [&state](double lo, double hi) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * (static_cast<double>(state >> 11) * 0x1p-53);
  };
  const GeographicLib::TransverseMercator tm(
      SOURCE.a, 1.0 / SOURCE.inverse_flattening, tessaloc::K0);
  std::vector<Point> points;
  for (std::size_t i = 0; i < POINTS; ++i) {
    Point p;
    p.zone = FIRST_ZONE + static_cast<std::int32_t>(i * ZONES / POINTS);
    const double lon0 = tessaloc::central_meridian_of_zone(p.zone);
    p.longitude = lon0 + uniform(-2.6, 2.6);
    p.latitude = uniform(-44.0, -10.0);
    p.height = uniform(0.0, 2000.0);
    double x, y;
    tm.Forward(lon0, p.latitude, p.longitude, x, y);
    p.easting = x + tessaloc::FALSE_EASTING;
    p.northing = y + tessaloc::FALSE_NORTHING;
    points.push_back(p);
  }
  return points;
}

const std::vector<Point>& points() {
  static const std::vector<Point> set = make_points();
  return set;
}

// --- libTessaloc through its exported symbols --------------------------------

using Exports = tessaloc_bench::LoadedLibrary;

const Exports& exports() {
  // TESSALOC_LIBRARY names another build to time through the same calls.
  static const Exports e =
      tessaloc_bench::load_library(std::getenv("TESSALOC_LIBRARY") != nullptr
                                       ? std::getenv("TESSALOC_LIBRARY")
                                       : TESSALOC_LIBRARY_PATH);
  return e;
}

// The seventeen arguments of a grid call and of a geographic call.
#define GRID_ARGS(p)                                                   \
  0.0, 0.0, (p).easting, (p).northing, (p).zone, (p).height, SOURCE.a, \
      SOURCE.inverse_flattening, TARGET.a, TARGET.inverse_flattening,  \
      SHIFT.tx, SHIFT.ty, SHIFT.tz, SHIFT.rx, SHIFT.ry, SHIFT.rz, SHIFT.scale
#define GEOGRAPHIC_ARGS(p)                                            \
  (p).longitude, (p).latitude, 0.0, 0.0, 0, (p).height, SOURCE.a,     \
      SOURCE.inverse_flattening, TARGET.a, TARGET.inverse_flattening, \
      SHIFT.tx, SHIFT.ty, SHIFT.tz, SHIFT.rx, SHIFT.ry, SHIFT.rz, SHIFT.scale

tessaloc::ConversionArguments grid_arguments(const Point& p) {
  return {0.0,      0.0,    p.easting, p.northing, p.zone,
          p.height, SOURCE, TARGET,    SHIFT};
}

// The pipeline's constants for SOURCE, TARGET and SHIFT, formed once.
const tessaloc::ConversionPipeline& pipeline() {
  static const tessaloc::ConversionPipeline p(SOURCE, TARGET, SHIFT);
  return p;
}

// --- PROJ
// ---------------------------------------------------------------------

// Grid in, grid out in the same zone (proj_pipeline.hpp).
std::string proj_pipeline(int zone) {
  return proj_pipeline::conversion(
      {SOURCE.a, SOURCE.inverse_flattening},
      {TARGET.a, TARGET.inverse_flattening},
      {SHIFT.tx, SHIFT.ty, SHIFT.tz, SHIFT.rx, SHIFT.ry, SHIFT.rz, SHIFT.scale},
      zone, zone);
}

// Geographic in, geographic out (radians).
std::string proj_geographic_pipeline() {
  return proj_pipeline::conversion(
      {SOURCE.a, SOURCE.inverse_flattening},
      {TARGET.a, TARGET.inverse_flattening},
      {SHIFT.tx, SHIFT.ty, SHIFT.tz, SHIFT.rx, SHIFT.ry, SHIFT.rz, SHIFT.scale},
      0, 0);
}

PJ* proj_create_or_exit(PJ_CONTEXT* context, const std::string& text) {
  PJ* pj = proj_create(context, text.c_str());
  if (pj == nullptr) {
    std::fprintf(stderr, "PROJ rejects %s\n", text.c_str());
    std::exit(1);
  }
  return pj;
}

// One PROJ pipeline per zone, as a host converting grid points would keep,
// and the geographic one.
struct Proj {
  PJ_CONTEXT* context;
  PJ* zone[ZONES];
  PJ* geographic;
  Proj() : context(proj_context_create()) {
    for (int z = 0; z < ZONES; ++z) {
      zone[z] = proj_create_or_exit(context, proj_pipeline(FIRST_ZONE + z));
    }
    geographic = proj_create_or_exit(context, proj_geographic_pipeline());
  }
};

const Proj& proj() {
  static const Proj p;
  return p;
}

PJ_COORD proj_point(const Point& p) {
  return proj_trans(proj().zone[p.zone - FIRST_ZONE], PJ_FWD,
                    proj_coord(p.easting, p.northing, p.height, 0.0));
}

PJ_COORD proj_geographic_point(const Point& p) {
  return proj_trans(proj().geographic, PJ_FWD,
                    proj_coord(p.longitude * (M_PI / 180.0),
                               p.latitude * (M_PI / 180.0), p.height, 0.0));
}

// --- GeographicLib
// ---------------------------------------------------------------

struct GeographicLibPipeline {
  GeographicLib::TransverseMercator source_tm{
      SOURCE.a, 1.0 / SOURCE.inverse_flattening, tessaloc::K0};
  GeographicLib::TransverseMercator target_tm{
      TARGET.a, 1.0 / TARGET.inverse_flattening, tessaloc::K0};
  GeographicLib::Geocentric source_geocentric{SOURCE.a,
                                              1.0 / SOURCE.inverse_flattening};
  GeographicLib::Geocentric target_geocentric{TARGET.a,
                                              1.0 / TARGET.inverse_flattening};
  double r[3][3];  // R1(rx) R2(ry) R3(rz), the frame rotations
  double s;        // 1 + scale * 1e-6

  GeographicLibPipeline() {
    const double k = M_PI / (180.0 * 3600.0);
    const double sa = std::sin(SHIFT.rx * k), ca = std::cos(SHIFT.rx * k);
    const double sb = std::sin(SHIFT.ry * k), cb = std::cos(SHIFT.ry * k);
    const double sg = std::sin(SHIFT.rz * k), cg = std::cos(SHIFT.rz * k);
    const double m[3][3] = {
        {cb * cg, cb * sg, -sb},
        {sa * sb * cg - ca * sg, sa * sb * sg + ca * cg, sa * cb},
        {ca * sb * cg + sa * sg, ca * sb * sg - sa * cg, ca * cb}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r[i][j] = m[i][j];
    s = 1.0 + SHIFT.scale * 1e-6;
  }

  // Geocentric coordinates shifted to the target datum.
  void helmert(double& x, double& y, double& z) const {
    const double X = s * (r[0][0] * x + r[0][1] * y + r[0][2] * z) + SHIFT.tx;
    const double Y = s * (r[1][0] * x + r[1][1] * y + r[1][2] * z) + SHIFT.ty;
    const double Z = s * (r[2][0] * x + r[2][1] * y + r[2][2] * z) + SHIFT.tz;
    x = X;
    y = Y;
    z = Z;
  }

  // Geographic source position to latitude, longitude, height on the target.
  void shift(double lat, double lon, double h, double& lat2, double& lon2,
             double& h2) const {
    double x, y, z;
    source_geocentric.Forward(lat, lon, h, x, y, z);
    helmert(x, y, z);
    target_geocentric.Reverse(x, y, z, lat2, lon2, h2);
  }

  // Grid source point to easting, northing and zone on the target.
  void grid(const Point& p, double& e, double& n, int& zone) const {
    double lat, lon, lat2, lon2, h2;
    source_tm.Reverse(tessaloc::central_meridian_of_zone(p.zone),
                      p.easting - tessaloc::FALSE_EASTING,
                      p.northing - tessaloc::FALSE_NORTHING, lat, lon);
    shift(lat, lon, p.height, lat2, lon2, h2);
    zone = static_cast<int>(std::floor(lon2 / 6.0)) + 31;
    double x, y;
    target_tm.Forward(tessaloc::central_meridian_of_zone(zone), lat2, lon2, x,
                      y);
    e = x + tessaloc::FALSE_EASTING;
    n = y + tessaloc::FALSE_NORTHING;
  }
};

const GeographicLibPipeline& geographiclib() {
  static const GeographicLibPipeline g;
  return g;
}

// --- The floor
// ------------------------------------------------------------------

// The transcendental functions one core pass from grid input evaluates, as
// calls of the standard library's, and nothing else: their arguments are
// the point's own numbers, of the sizes the pass meets, so that nothing can
// be hoisted out of the loop and every call takes the path it would take in
// the pass. Where an angle's sine and cosine are both needed, both are
// taken (the compiler pairs them into one sincos). The library's pass
// evaluates these (the sines, cosines and arctangents with its own inline
// functions, the square roots with the standard library's):
//   inverse projection: sine and cosine of the rectifying latitude and of
//     the foot-point latitude, a square root (W at the foot point);
//   datum shift: sine and cosine of the longitude and the latitude, square
//     roots for nu, p, r and the auxiliary angle's vector; arctangents for
//     the longitude and the latitude; sine and cosine of the result's
//     latitude and a square root for the height;
//   projection: sine and cosine of the latitude, a square root of W.
// It takes no other sine, cosine, tangent or arctangent: the multiple
// angles come from recurrences, the auxiliary angle's sine and cosine from
// its vector, and the rotation angles' once per set of parameters.
double floor_pass(const Point& p) {
  const double lat = p.latitude * (M_PI / 180.0);
  const double lon = p.longitude * (M_PI / 180.0);
  const double w = 1.0 - 0.0067 * p.height * 1e-4;
  double sum = std::sin(lat * 0.99) + std::cos(lat * 0.99);
  sum += std::sin(lat + 2e-3) + std::cos(lat + 2e-3);
  sum += std::sin(lat) + std::cos(lat) + std::sin(lon) + std::cos(lon);
  sum += std::atan(lat * 0.9) + std::atan(lon * 0.1);
  sum += std::sin(lat + 1e-3) + std::cos(lat + 1e-3);
  sum += std::sin(lat + 3e-3) + std::cos(lat + 3e-3);
  sum += std::sqrt(w) + std::sqrt(w + 1e-3) + std::sqrt(p.easting) +
         std::sqrt(p.northing) + std::sqrt(p.northing + 1.0) +
         std::sqrt(w + 2e-3) + std::sqrt(w + 3e-3);
  return sum;
}

// The calls the formulas name for one pass, each angle's sine and cosine
// paired and nothing recomputed, before any recurrence or identity replaces
// them: in the inverse projection the sines of 2, 4, 6 and 8 sigma, the sine,
// cosine and tangent of phi1 and a square root; in the datum shift the sines
// and cosines of latitude, longitude, the three rotation angles, the
// auxiliary angle and the result's latitude, three arctangents and five
// square roots; in the projection the sine, cosine and tangent of the
// latitude, the sines of 2, 4 and 6 phi and two square roots.
double formula_floor_pass(const Point& p) {
  const double lat = p.latitude * (M_PI / 180.0);
  const double lon = p.longitude * (M_PI / 180.0);
  const double rot = p.height * 1e-9;
  const double w = 1.0 - 0.0067 * p.height * 1e-4;
  double sum = std::sin(2.0 * lat) + std::sin(4.0 * lat) + std::sin(6.0 * lat) +
               std::sin(8.0 * lat);
  sum += std::sin(lat + 1e-3) + std::cos(lat + 1e-3) + std::tan(lat + 1e-3);
  sum += std::sin(lat) + std::cos(lat) + std::sin(lon) + std::cos(lon);
  sum += std::sin(rot) + std::cos(rot) + std::sin(2.0 * rot) +
         std::cos(2.0 * rot) + std::sin(3.0 * rot) + std::cos(3.0 * rot);
  sum += std::sin(lat + 2e-3) + std::cos(lat + 2e-3);
  sum += std::sin(lat + 3e-3) + std::cos(lat + 3e-3);
  sum += std::atan(lat * 0.9) + std::atan(lat * 0.8) + std::atan(lon * 0.1);
  sum += std::sin(lat + 4e-3) + std::cos(lat + 4e-3) + std::tan(lat + 4e-3);
  sum += std::sin(2.0 * lat + 4e-3) + std::sin(4.0 * lat + 4e-3) +
         std::sin(6.0 * lat + 4e-3);
  sum += std::sqrt(w) + std::sqrt(w + 1e-3) + std::sqrt(p.easting) +
         std::sqrt(p.northing) + std::sqrt(p.northing + 1.0) +
         std::sqrt(w + 2e-3) + std::sqrt(w * 0.0067) + std::sqrt(w + 3e-3);
  return sum;
}

// --- Benchmarks
// -------------------------------------------------------------------

void per_point(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(points().size()));
}

// Times body(point) over the whole set, per point.
template <typename Body>
void each_point(benchmark::State& state, Body body) {
  for (auto _ : state) {
    for (const Point& p : points()) body(p);
  }
  per_point(state);
}

void host_grid_east_north_zone(benchmark::State& state) {
  const Exports& lib = exports();
  each_point(state, [&lib](const Point& p) {
    benchmark::DoNotOptimize(lib.east(GRID_ARGS(p)));
    benchmark::DoNotOptimize(lib.north(GRID_ARGS(p)));
    benchmark::DoNotOptimize(lib.zone(GRID_ARGS(p)));
  });
}

void host_geographic_lon_lat_h(benchmark::State& state) {
  const Exports& lib = exports();
  each_point(state, [&lib](const Point& p) {
    benchmark::DoNotOptimize(lib.londd(GEOGRAPHIC_ARGS(p)));
    benchmark::DoNotOptimize(lib.latdd(GEOGRAPHIC_ARGS(p)));
    benchmark::DoNotOptimize(lib.eheight(GEOGRAPHIC_ARGS(p)));
  });
}

void host_grid_east(benchmark::State& state) {
  const Exports& lib = exports();
  each_point(state, [&lib](const Point& p) {
    benchmark::DoNotOptimize(lib.east(GRID_ARGS(p)));
  });
}

void core_pass_all_six(benchmark::State& state) {
  const tessaloc::ConversionPipeline& prepared = pipeline();
  each_point(state, [&prepared](const Point& p) {
    benchmark::DoNotOptimize(
        tessaloc::convert_position(prepared, grid_arguments(p)));
  });
}

void proj_trans_per_point(benchmark::State& state) {
  each_point(state,
             [](const Point& p) { benchmark::DoNotOptimize(proj_point(p)); });
}

void proj_trans_geographic(benchmark::State& state) {
  each_point(state, [](const Point& p) {
    benchmark::DoNotOptimize(proj_geographic_point(p));
  });
}

void proj_trans_generic_set(benchmark::State& state) {
  const std::size_t n = points().size();
  std::vector<double> x(n), y(n), z(n);
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t i = 0; i < n; ++i) {
      x[i] = points()[i].easting;
      y[i] = points()[i].northing;
      z[i] = points()[i].height;
    }
    state.ResumeTiming();
    // The points are sorted by zone: one call per zone's run of points.
    for (std::size_t i = 0; i < n;) {
      std::size_t j = i;
      while (j < n && points()[j].zone == points()[i].zone) ++j;
      proj_trans_generic(proj().zone[points()[i].zone - FIRST_ZONE], PJ_FWD,
                         &x[i], sizeof(double), j - i, &y[i], sizeof(double),
                         j - i, &z[i], sizeof(double), j - i, nullptr, 0, 0);
      i = j;
    }
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  per_point(state);
}

void geographiclib_per_point(benchmark::State& state) {
  const GeographicLibPipeline& g = geographiclib();
  each_point(state, [&g](const Point& p) {
    double e, n;
    int zone;
    g.grid(p, e, n, zone);
    benchmark::DoNotOptimize(e);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(zone);
  });
}

void floor_of_transcendentals(benchmark::State& state) {
  each_point(state,
             [](const Point& p) { benchmark::DoNotOptimize(floor_pass(p)); });
}

void formula_floor_of_transcendentals(benchmark::State& state) {
  each_point(state, [](const Point& p) {
    benchmark::DoNotOptimize(formula_floor_pass(p));
  });
}

// --- Agreement check
// -------------------------------------------------------------

// Largest disagreements, metres, between libTessaloc and each peer.
bool peers_agree() {
  constexpr double TOLERANCE = 1.05e-3;  // metres
  constexpr double METRES_PER_DEGREE = 111319.49;
  const Exports& lib = exports();
  const GeographicLibPipeline& g = geographiclib();
  double worst_proj = 0.0, worst_geographiclib = 0.0, worst_geographic = 0.0;
  double worst_core = 0.0;
  int zone_mismatches = 0;
  for (const Point& p : points()) {
    const double e = lib.east(GRID_ARGS(p));
    const double n = lib.north(GRID_ARGS(p));
    const std::int32_t z = lib.zone(GRID_ARGS(p));
    const PJ_COORD c = proj_point(p);
    double ge, gn;
    int gz;
    g.grid(p, ge, gn, gz);
    zone_mismatches += (z != p.zone) + (gz != p.zone);
    worst_proj = std::fmax(
        worst_proj, std::fmax(std::fabs(e - c.xyz.x), std::fabs(n - c.xyz.y)));
    worst_geographiclib = std::fmax(
        worst_geographiclib, std::fmax(std::fabs(e - ge), std::fabs(n - gn)));

    // The internal one-pass pipeline gives what the exports give.
    const auto all = tessaloc::convert_position(grid_arguments(p));
    worst_core = std::fmax(
        worst_core, std::fabs(all->grid.easting - e) +
                        std::fabs(all->grid.northing - n) +
                        std::fabs(static_cast<double>(all->grid.zone - z)));

    // Geographic input against GeographicLib's geocentric conversions.
    const double lon = lib.londd(GEOGRAPHIC_ARGS(p));
    const double lat = lib.latdd(GEOGRAPHIC_ARGS(p));
    const double h = lib.eheight(GEOGRAPHIC_ARGS(p));
    double glat, glon, gh;
    g.shift(p.latitude, p.longitude, p.height, glat, glon, gh);
    const PJ_COORD pg = proj_geographic_point(p);
    const double peers[2][3] = {
        {glon, glat, gh},
        {pg.lpz.lam * (180.0 / M_PI), pg.lpz.phi * (180.0 / M_PI), pg.lpz.z}};
    for (const double(&peer)[3] : peers) {
      worst_geographic = std::fmax(
          worst_geographic,
          std::fmax(std::fabs(lat - peer[1]) * METRES_PER_DEGREE,
                    std::fmax(std::fabs(lon - peer[0]) * METRES_PER_DEGREE *
                                  std::cos(peer[1] * M_PI / 180.0),
                              std::fabs(h - peer[2]))));
    }
  }
  std::printf(
      "agreement on %zu points (tolerance %.2f mm): PROJ %.3f mm, "
      "GeographicLib %.3f mm (grid), GeographicLib and PROJ %.6f mm "
      "(geographic), "
      "zones differing %d, core pass vs exports %.3g\n",
      points().size(), TOLERANCE * 1e3, worst_proj * 1e3,
      worst_geographiclib * 1e3, worst_geographic * 1e3, zone_mismatches,
      worst_core);
  // The exports of another build (TESSALOC_LIBRARY) may differ from this
  // build's core pass in their last bits.
  const bool own_build = std::getenv("TESSALOC_LIBRARY") == nullptr;
  return worst_proj <= TOLERANCE && worst_geographiclib <= TOLERANCE &&
         worst_geographic <= TOLERANCE && zone_mismatches == 0 &&
         (worst_core == 0.0 || !own_build);
}

// --- Report
// -----------------------------------------------------------------------

// The console report, then a table of ns per point and ratios to
// proj_trans per point.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions, the median of each benchmark's repetitions.
      const bool wanted = run.run_type == Run::RT_Iteration
                              ? run.repetitions <= 1
                              : run.aggregate_name == "median";
      if (run.error_occurred || !wanted) continue;
      const double seconds = run.GetAdjustedCPUTime() /
                             benchmark::GetTimeUnitMultiplier(run.time_unit);
      const std::string name = run.run_name.function_name;
      ns_per_point_[name] =
          seconds * 1e9 / static_cast<double>(points().size());
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const char* const bases[] = {"proj_trans", "floor", "floor_formulas"};
    std::printf("\n%-26s %9s %8s %8s %15s\n", "benchmark", "ns/point", "x PROJ",
                "x floor", "x floor_formulas");
    const std::vector<std::string> order = {"host_grid_east_north_zone",
                                            "host_geographic_lon_lat_h",
                                            "host_grid_east",
                                            "core_pass_all_six",
                                            "proj_trans",
                                            "proj_trans_geographic",
                                            "proj_trans_generic",
                                            "geographiclib",
                                            "floor",
                                            "floor_formulas"};
    for (const std::string& name : order) {
      if (ns_per_point_.count(name) == 0) continue;
      const double ns = ns_per_point_[name];
      std::printf("%-26s %9.1f", name.c_str(), ns);
      for (const char* base : bases) {
        const auto found = ns_per_point_.find(base);
        if (found != ns_per_point_.end()) {
          std::printf(" %*.3f", base == bases[2] ? 15 : 8, ns / found->second);
        }
      }
      std::printf("\n");
    }
    // Each host pattern beside the PROJ call of the equivalent pipeline,
    // and a new pass through the exports beside the bare pass.
    const char* const pairs[][2] = {
        {"host_grid_east_north_zone", "proj_trans"},
        {"host_geographic_lon_lat_h", "proj_trans_geographic"},
        {"host_grid_east", "core_pass_all_six"}};
    std::printf("\n");
    for (const auto& pair : pairs) {
      if (ns_per_point_.count(pair[0]) == 0 ||
          ns_per_point_.count(pair[1]) == 0) {
        continue;
      }
      const double ns = ns_per_point_[pair[0]], base = ns_per_point_[pair[1]];
      std::printf("%-26s %.3f x %s (%+.1f ns)\n", pair[0], ns / base, pair[1],
                  ns - base);
    }
  }

 private:
  std::map<std::string, double> ns_per_point_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!peers_agree()) {
    std::fprintf(stderr, "the peers disagree with libTessaloc: no timing\n");
    return 1;
  }
  benchmark::RegisterBenchmark("host_grid_east_north_zone",
                               host_grid_east_north_zone);
  benchmark::RegisterBenchmark("host_geographic_lon_lat_h",
                               host_geographic_lon_lat_h);
  benchmark::RegisterBenchmark("host_grid_east", host_grid_east);
  benchmark::RegisterBenchmark("core_pass_all_six", core_pass_all_six);
  benchmark::RegisterBenchmark("proj_trans", proj_trans_per_point);
  benchmark::RegisterBenchmark("proj_trans_geographic", proj_trans_geographic);
  benchmark::RegisterBenchmark("proj_trans_generic", proj_trans_generic_set);
  benchmark::RegisterBenchmark("geographiclib", geographiclib_per_point);
  benchmark::RegisterBenchmark("floor", floor_of_transcendentals);
  benchmark::RegisterBenchmark("floor_formulas",
                               formula_floor_of_transcendentals);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
