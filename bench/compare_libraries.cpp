// compare_libraries - runs two builds of libTessaloc side by side on the same
// inputs and reports how far their results lie apart.
//
//   compare_libraries REFERENCE.so CANDIDATE.so [points]
//
// Both files are loaded with dlopen and their nine functions looked up by
// name, so any two builds (for instance one from an earlier commit) can be
// compared. Inputs: realistic positions (geographic and grid, many zones,
// realistic ellipsoids and seven-parameter sets, identity shifts), positions
// on the exactly fixed cases (central meridians, the equator's northing,
// easting 500000), zone boundaries, and degenerate input (NaN, infinities,
// huge values, zero axes and flattenings, the polar axis, extreme zones).
//
// Reported per function: the largest absolute difference over the realistic
// sets (degrees for londd and latdd, metres for eheight, east and north),
// the largest difference in units in the last place, the number of results
// that differ at all, the number that differ in kind (NaN, infinity or
// finite) and mismatched zones. Exit status 1 when, on the realistic sets, a
// result differs in kind or a zone differs away from a zone boundary, or an
// angle split differs at all. Far outside a zone and on degenerate input the
// relative differences are only reported (COMPARE_VERBOSE=1 prints each
// call whose results differ in kind).
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "loaded_library.hpp"

namespace {

using Library = tessaloc_bench::LoadedLibrary;

// The seventeen arguments of one call.
struct Call {
  double lon, lat, e, n;
  int32_t z;
  double h, a1, rf1, a2, rf2, tx, ty, tz, rx, ry, rz, scale;
};

// The six conversion results of one build for one call.
struct Results {
  double value[5];  // londd, latdd, eheight, east, north
  int32_t zone;
};

Results run(const Library& lib, const Call& c) {
#define TESSALOC_ARGS                                                     \
  c.lon, c.lat, c.e, c.n, c.z, c.h, c.a1, c.rf1, c.a2, c.rf2, c.tx, c.ty, \
      c.tz, c.rx, c.ry, c.rz, c.scale
  Results r;
  r.value[0] = lib.londd(TESSALOC_ARGS);
  r.value[1] = lib.latdd(TESSALOC_ARGS);
  r.value[2] = lib.eheight(TESSALOC_ARGS);
  r.value[3] = lib.east(TESSALOC_ARGS);
  r.value[4] = lib.north(TESSALOC_ARGS);
  r.zone = lib.zone(TESSALOC_ARGS);
#undef TESSALOC_ARGS
  return r;
}

// Deterministic generator (splitmix64), so every run sees the same inputs.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  double uniform(double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(next() >> 11) * 0x1p-53);
  }
  int32_t integer(int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(next() %
                                     static_cast<std::uint64_t>(hi - lo + 1));
  }
};

// A realistic ellipsoid pair and seven-parameter set; one call in eight is an
// identity shift between identical ellipsoids.
void realistic_datums(Random& rng, Call& c) {
  c.a1 = rng.uniform(6377000.0, 6378400.0);
  c.rf1 = rng.uniform(293.0, 300.0);
  if (rng.next() % 8 == 0) {
    c.a2 = c.a1;
    c.rf2 = c.rf1;
    c.tx = c.ty = c.tz = c.rx = c.ry = c.rz = c.scale = 0.0;
    return;
  }
  c.a2 = rng.uniform(6377000.0, 6378400.0);
  c.rf2 = rng.uniform(293.0, 300.0);
  c.tx = rng.uniform(-1000.0, 1000.0);
  c.ty = rng.uniform(-1000.0, 1000.0);
  c.tz = rng.uniform(-1000.0, 1000.0);
  c.rx = rng.uniform(-10.0, 10.0);
  c.ry = rng.uniform(-10.0, 10.0);
  c.rz = rng.uniform(-10.0, 10.0);
  c.scale = rng.uniform(-30.0, 30.0);
}

std::vector<Call> realistic_calls(std::size_t count, bool wide) {
  Random rng{wide ? 54321u : 12345u};
  std::vector<Call> calls;
  for (std::size_t i = 0; i < count; ++i) {
    Call c{};
    realistic_datums(rng, c);
    c.h = rng.uniform(-500.0, 9000.0);
    switch (rng.next() % 4) {
      case 0:  // geographic, the grid's band 90 to 270 degrees east
        c.lon = rng.uniform(90.0, 270.0);
        c.lat = rng.uniform(-89.9, 89.9);
        break;
      case 1:  // geographic, anywhere
        c.lon = rng.uniform(-180.0, 360.0);
        c.lat = rng.uniform(-89.99, 89.99);
        break;
      case 2: {  // grid, inside its zone (or anywhere when wide)
        c.z = rng.integer(1, 76);
        const double lat = rng.uniform(-85.0, 85.0);
        const double rad = lat * (M_PI / 180.0);
        // Northing and half the zone's width at that latitude, roughly.
        c.n = 1e7 + 0.9996 * (111132.95 * lat - 16038.5 * std::sin(2.0 * rad));
        const double half = 3.0 * 111320.0 * 0.9996 * std::cos(rad);
        c.e = wide ? rng.uniform(160000.0, 840000.0)
                   : 500000.0 + rng.uniform(-half, half);
        break;
      }
      default:  // geographic on a central meridian or a zone boundary
        c.lon =
            (rng.integer(-30, 45) - 30.5) * 6.0 + (rng.next() % 2 ? 3.0 : 0.0);
        c.lat = rng.uniform(-80.0, 80.0);
        break;
    }
    calls.push_back(c);
  }
  return calls;
}

// Grid input where the inverse projection's results are exact: on a central
// meridian (E = 500000) and on the equator's northing (N = 10000000), for
// every zone from -3 to 91, with realistic datums (one in eight an identity).
std::vector<Call> fixed_calls() {
  std::vector<Call> calls;
  Random rng{777};
  for (int32_t z = -3; z <= 91; ++z) {
    if (z == 0) continue;
    for (int k = 0; k < 4; ++k) {
      Call c{};
      realistic_datums(rng, c);
      c.z = z;
      c.e = k % 2 ? 500000.0 : rng.uniform(200000.0, 800000.0);
      c.n = k < 2 ? 10000000.0 : rng.uniform(1000000.0, 19000000.0);
      c.h = rng.uniform(-100.0, 3000.0);
      calls.push_back(c);
    }
  }
  return calls;
}

// Degenerate input: every argument in turn set to a special value.
std::vector<Call> degenerate_calls() {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double specials[] = {0.0,    -0.0,   nan,    inf,  -inf,  1e300,
                             -1e300, 1e-300, 5e-324, 90.0, -90.0, 270.0};
  std::vector<Call> calls;
  const Call base_geo{
      147.5,     -35.25,        0,         0,      0,        120.0,
      6378137.0, 298.257223563, 6378160.0, 298.25, -117.763, -51.51,
      139.061,   -0.292,        -0.443,    -0.277, -0.191};
  Call base_grid = base_geo;
  base_grid.lon = base_grid.lat = 0.0;
  base_grid.e = 321000.0;
  base_grid.n = 6090000.0;
  base_grid.z = 55;
  for (const Call& base : {base_geo, base_grid}) {
    for (int field = 0; field < 17; ++field) {
      for (double v : specials) {
        Call c = base;
        double* fields[] = {&c.lon, &c.lat, &c.e,  &c.n,   nullptr, &c.h,
                            &c.a1,  &c.rf1, &c.a2, &c.rf2, &c.tx,   &c.ty,
                            &c.tz,  &c.rx,  &c.ry, &c.rz,  &c.scale};
        if (fields[field] == nullptr) continue;
        *fields[field] = v;
        calls.push_back(c);
      }
    }
    for (int32_t z :
         {INT32_MIN, INT32_MIN + 1, -1000000, -1, 1, 61, 1000000, INT32_MAX}) {
      Call c = base_grid;
      c.z = z;
      calls.push_back(c);
    }
  }
  // The polar axis: a zero scale factor leaves only the translations.
  for (double tz : {5000000.0, -5000000.0, 0.0}) {
    Call c = base_geo;
    c.tx = c.ty = 0.0;
    c.tz = tz;
    c.scale = -1e6;
    calls.push_back(c);
  }
  // Zero semi-major axes: geocentric vectors through the interface.
  for (double a1 : {0.0, 6378137.0}) {
    for (double a2 : {0.0, 6378137.0}) {
      Call c = base_geo;
      c.a1 = a1;
      c.a2 = a2;
      c.h = 6371000.0;
      calls.push_back(c);
    }
  }
  return calls;
}

enum Kind { FINITE, NOT_A_NUMBER, PLUS_INFINITY, MINUS_INFINITY };

Kind kind_of(double x) {
  if (std::isnan(x)) return NOT_A_NUMBER;
  if (std::isinf(x)) return x > 0 ? PLUS_INFINITY : MINUS_INFINITY;
  return FINITE;
}

// Distance in units in the last place between two finite doubles.
std::uint64_t ulps(double x, double y) {
  std::int64_t ix, iy;
  std::memcpy(&ix, &x, sizeof ix);
  std::memcpy(&iy, &y, sizeof iy);
  if (ix < 0) ix = INT64_MIN - ix;
  if (iy < 0) iy = INT64_MIN - iy;
  return ix > iy
             ? static_cast<std::uint64_t>(ix) - static_cast<std::uint64_t>(iy)
             : static_cast<std::uint64_t>(iy) - static_cast<std::uint64_t>(ix);
}

bool same_bits(double x, double y) {
  return std::memcmp(&x, &y, sizeof x) == 0;
}

// Largest differences of one function over a set of calls.
struct Tally {
  double max_abs = 0.0;
  std::uint64_t max_ulps = 0;
  std::size_t differing = 0;
  std::size_t kind_mismatches = 0;
  double worst_input_lon = 0.0, worst_input_lat = 0.0;
  Call worst{};
};

const char* const NAMES[5] = {"londd", "latdd", "eheight", "east", "north"};
const char* const UNITS[5] = {"deg", "deg", "m", "m", "m"};

// True when the converted longitude lies within 1e-9 degree of a multiple of
// six degrees, where the zone depends on the last bits.
bool near_zone_boundary(double longitude) {
  const double r = std::remainder(longitude, 6.0);
  return std::fabs(r) < 1e-9;
}

void print_call(const Call& c) {
  std::printf(
      "  call (%.17g, %.17g, %.17g, %.17g, %d, %.17g, %.17g, %.17g, "
      "%.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, "
      "%.17g)\n",
      c.lon, c.lat, c.e, c.n, c.z, c.h, c.a1, c.rf1, c.a2, c.rf2, c.tx, c.ty,
      c.tz, c.rx, c.ry, c.rz, c.scale);
}

int compare(const Library& ref, const Library& cand,
            const std::vector<Call>& calls, const char* title, bool realistic) {
  Tally tally[5];
  std::size_t zone_mismatches = 0, zone_mismatches_off_boundary = 0;
  int failures = 0;
  for (const Call& c : calls) {
    const Results r = run(ref, c);
    const Results s = run(cand, c);
    for (int k = 0; k < 5; ++k) {
      const double x = r.value[k], y = s.value[k];
      if (same_bits(x, y)) continue;
      Tally& t = tally[k];
      ++t.differing;
      if (kind_of(x) != kind_of(y)) {
        ++t.kind_mismatches;
        if (std::getenv("COMPARE_VERBOSE") != nullptr) {
          print_call(c);
          std::printf("    %s: %.17g vs %.17g\n", NAMES[k], x, y);
        }
        continue;
      }
      if (kind_of(x) != FINITE) continue;  // NaN payload or equal infinity
      const double d = std::fabs(x - y);
      const double rel = realistic ? d : d / std::fmax(std::fabs(x), 1.0);
      if (rel > t.max_abs) {
        t.max_abs = rel;
        t.worst_input_lon = c.lon != 0.0 ? c.lon : c.e;
        t.worst_input_lat = c.lat != 0.0 ? c.lat : c.n;
        t.worst = c;
      }
      const std::uint64_t u = ulps(x, y);
      if (u > t.max_ulps) t.max_ulps = u;
    }
    if (r.zone != s.zone) {
      ++zone_mismatches;
      if (std::getenv("COMPARE_VERBOSE") != nullptr) {
        print_call(c);
        std::printf("    zone: %d vs %d (londd %.17g)\n", r.zone, s.zone,
                    r.value[0]);
      }
      if (!near_zone_boundary(r.value[0])) ++zone_mismatches_off_boundary;
    }
  }
  std::printf("%s: %zu calls\n", title, calls.size());
  std::printf("  %-8s %-10s %-12s %-10s %-8s\n", "function",
              realistic ? "max |diff|" : "max rel", "max ulps", "differing",
              "kind");
  for (int k = 0; k < 5; ++k) {
    const Tally& t = tally[k];
    std::printf("  %-8s %-10.3g %-12" PRIu64 " %-10zu %-8zu %s", NAMES[k],
                t.max_abs, t.max_ulps, t.differing, t.kind_mismatches,
                realistic ? UNITS[k] : "");
    if (t.differing != 0 && realistic) {
      std::printf("   (worst at %.12g, %.12g)", t.worst_input_lon,
                  t.worst_input_lat);
    }
    std::printf("\n");
    if (t.differing != 0 && std::getenv("COMPARE_VERBOSE") != nullptr) {
      print_call(t.worst);
    }
    failures += static_cast<int>(t.kind_mismatches != 0);
  }
  std::printf("  zone     %zu differing, %zu away from a zone boundary\n",
              zone_mismatches, zone_mismatches_off_boundary);
  failures += static_cast<int>(zone_mismatches_off_boundary != 0);
  return failures;
}

// The angle split is fixed exactly: every bit must agree.
int compare_dms(const Library& ref, const Library& cand) {
  Random rng{99};
  std::size_t differing = 0, count = 0;
  auto check = [&](double x) {
    ++count;
    differing += static_cast<std::size_t>(
        ref.dd_deg(x) != cand.dd_deg(x) || ref.dd_min(x) != cand.dd_min(x) ||
        !same_bits(ref.dd_sec(x), cand.dd_sec(x)));
  };
  for (int i = 0; i < 200000; ++i) check(rng.uniform(-400.0, 400.0));
  for (double x : {0.0, -0.0, -1e-17, -0x1p-54, 1e-300, 2147483647.5,
                   -2147483648.0, 0x1p52, std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    check(x);
  }
  std::printf("DD_Deg/DD_Min/DD_Sec: %zu angles, %zu differing\n", count,
              differing);
  return static_cast<int>(differing != 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s REFERENCE.so CANDIDATE.so [points]\n",
                 argv[0]);
    return 2;
  }
  const Library ref = tessaloc_bench::load_library(argv[1]);
  const Library cand = tessaloc_bench::load_library(argv[2]);
  const std::size_t points =
      argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1000000;
  int failures = 0;
  failures += compare(ref, cand, realistic_calls(points, false),
                      "realistic, grid input inside its zone", true);
  failures += compare(ref, cand, fixed_calls(), "exactly fixed cases", true);
  failures += compare_dms(ref, cand);
  // Reported, not judged: far outside a zone the series diverge, and on
  // degenerate input the results are whatever IEEE arithmetic gives.
  compare(ref, cand, realistic_calls(points / 4, true),
          "grid input up to 340 km from the central meridian (relative)",
          false);
  compare(ref, cand, degenerate_calls(), "degenerate (relative)", false);
  std::printf(failures ? "DIFFERENCES OUTSIDE THE ALLOWED KINDS\n"
                       : "all differences are differences of last bits\n");
  return failures != 0 ? 1 : 0;
}
