// array_benchmark - the array engine beside PROJ's proj_trans_generic on the
// same points in one run, in ns per point; and how the engine scales with
// threads.
//
//   array_benchmark [--points N] [--repetitions R]
//       one thread: the figures below on N points (default 131072), in R
//       rounds (default 11) that time each figure once; run it pinned to
//       one core
//       (bench/array-benchmark.sh does).
//   array_benchmark --scaling [--points N] [--repetitions R]
//       tessaloc_convert_array with threads = 1 and threads = 0 on N points
//       (default 10 000 000) of grid input, all six results out; prints the
//       speed-up against the cores this process may use.
//
// The points: N points of AGD66 (Australian National Spheroid) in the eight
// grid zones 49 to 56, latitudes 10 to 44 degrees south, heights 0 to
// 2000 m, sorted by zone and each at least 0.4 degree from a zone boundary,
// moved to GDA94 (GRS80) by EPSG:15979's seven parameters. Timed on them:
//
//   array_grid_all_six         tessaloc_convert_array, grid in (easting,
//                              northing, zone, height), all six results and
//                              converted out, threads = 1
//   array_geographic_all_six   the same, geographic in (longitude, latitude,
//                              height)
//   kernel_grid_all_six        the kernel the engine picked, called directly
//                              on the whole range: what the engine costs
//                              beyond it is the difference
//   array_one_point_calls      tessaloc_convert_array called once per point
//                              (count = 1), grid in, all six out, as a host
//                              converting row by row would call it
//   proj_grid                  proj_trans_generic, zone by zone, of PROJ's
//                              equivalent pipeline grid in, grid out
//                              (inverse utm, cart, helmert, inverse cart,
//                              utm; proj_pipeline.hpp)
//   proj_geographic            proj_trans_generic of geographic in (radians),
//                              grid out (cart, helmert, inverse cart, utm)
//
// PROJ's pipelines give easting, northing and height; the longitude and
// latitude they pass through are the rest of the same work. Before timing,
// the program checks that PROJ and the engine agree on every point
// (easting and northing within 1.05 mm, the same zone). Each figure is the
// median of the rounds, with the lowest and highest beside it; each ratio
// is the median over the rounds of the two figures' ratio in one round.
#include <proj.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "array/dispatch.hpp"
#include "array/engine.hpp"
#include "proj_pipeline.hpp"
#include "tessaloc_array.h"

namespace {

constexpr proj_pipeline::Ellipsoid ANS{6378160.0, 298.25};
constexpr proj_pipeline::Ellipsoid GRS80{6378137.0, 298.257222101};
// AGD66 to GDA94 (EPSG:15979): metres, arc-seconds (coordinate frame), ppm.
constexpr proj_pipeline::Helmert AGD66_TO_GDA94{
    -117.808, -51.536, 137.784, -0.303, -0.446, -0.234, -0.29};
constexpr tessaloc_shift SHIFT{ANS.a,
                               ANS.rf,
                               GRS80.a,
                               GRS80.rf,
                               AGD66_TO_GDA94.tx,
                               AGD66_TO_GDA94.ty,
                               AGD66_TO_GDA94.tz,
                               AGD66_TO_GDA94.rx,
                               AGD66_TO_GDA94.ry,
                               AGD66_TO_GDA94.rz,
                               AGD66_TO_GDA94.scale};
constexpr int FIRST_ZONE = 49;
constexpr int ZONES = 8;

struct Points {
  std::vector<double> longitude, latitude, easting, northing, height;
  std::vector<std::int32_t> zone;
  std::size_t size() const { return height.size(); }
};

struct Outputs {
  explicit Outputs(std::size_t n)
      : longitude(n),
        latitude(n),
        height(n),
        easting(n),
        northing(n),
        zone(n),
        converted(n) {}
  std::vector<double> longitude, latitude, height, easting, northing;
  std::vector<std::int32_t> zone;
  std::vector<unsigned char> converted;
};

// The points, their grid coordinates on the source ellipsoid from the
// engine itself (no shift: both ellipsoids ANS, all parameters zero).
Points make_points(std::size_t n) {
  std::uint64_t state = 20240601;
  auto uniform = [&state](double lo, double hi) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * (static_cast<double>(state >> 11) * 0x1p-53);
  };
  Points p;
  p.longitude.resize(n);
  p.latitude.resize(n);
  p.height.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const int zone = FIRST_ZONE + static_cast<int>(i * ZONES / n);
    p.longitude[i] = (zone - 30.5) * 6.0 + uniform(-2.6, 2.6);
    p.latitude[i] = uniform(-44.0, -10.0);
    p.height[i] = uniform(0.0, 2000.0);
  }
  const tessaloc_shift none{ANS.a, ANS.rf, ANS.a, ANS.rf, 0, 0, 0, 0, 0, 0, 0};
  p.easting.resize(n);
  p.northing.resize(n);
  p.zone.resize(n);
  tessaloc_convert_array(&none, n, p.longitude.data(), p.latitude.data(),
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, p.easting.data(), p.northing.data(),
                         p.zone.data(), nullptr, 0);
  return p;
}

int convert(const Points& p, Outputs& o, bool grid, unsigned threads) {
  return tessaloc_convert_array(
      &SHIFT, p.size(), grid ? nullptr : p.longitude.data(),
      grid ? nullptr : p.latitude.data(), grid ? p.easting.data() : nullptr,
      grid ? p.northing.data() : nullptr, grid ? p.zone.data() : nullptr,
      p.height.data(), o.longitude.data(), o.latitude.data(), o.height.data(),
      o.easting.data(), o.northing.data(), o.zone.data(), o.converted.data(),
      threads);
}

// PROJ's equivalent pipelines, one per zone, and its input arrays.
class Proj {
 public:
  explicit Proj(bool grid) : grid_(grid), context_(proj_context_create()) {
    for (int z = 0; z < ZONES; ++z) {
      const std::string text =
          proj_pipeline::conversion(ANS, GRS80, AGD66_TO_GDA94,
                                    grid ? FIRST_ZONE + z : 0, FIRST_ZONE + z);
      pj_[z] = proj_create(context_, text.c_str());
      if (pj_[z] == nullptr) {
        std::fprintf(stderr, "PROJ rejects %s\n", text.c_str());
        std::exit(1);
      }
    }
  }
  ~Proj() {
    for (PJ* pj : pj_) proj_destroy(pj);
    proj_context_destroy(context_);
  }

  // Loads the input (PROJ converts in place), untimed.
  void load(const Points& p) {
    x_.resize(p.size());
    y_.resize(p.size());
    z_ = p.height;
    for (std::size_t i = 0; i < p.size(); ++i) {
      x_[i] = grid_ ? p.easting[i] : p.longitude[i] * (M_PI / 180.0);
      y_[i] = grid_ ? p.northing[i] : p.latitude[i] * (M_PI / 180.0);
    }
  }

  // proj_trans_generic on each zone's run of points.
  void run(const Points& p) {
    std::size_t begin = 0;
    while (begin < p.size()) {
      const std::int32_t zone = p.zone[begin];
      std::size_t end = begin;
      while (end < p.size() && p.zone[end] == zone) ++end;
      const std::size_t n = end - begin;
      const std::size_t stride = sizeof(double);
      proj_trans_generic(pj_[zone - FIRST_ZONE], PJ_FWD, &x_[begin], stride, n,
                         &y_[begin], stride, n, &z_[begin], stride, n, nullptr,
                         0, 0);
      begin = end;
    }
  }

  const std::vector<double>& easting() const { return x_; }
  const std::vector<double>& northing() const { return y_; }

 private:
  bool grid_;
  PJ_CONTEXT* context_;
  PJ* pj_[ZONES];
  std::vector<double> x_, y_, z_;
};

// One timed figure: before runs untimed before each timing of body.
struct Timing {
  const char* name;
  std::function<void()> before, body;
  std::vector<double> ns;  // ns per point, one a repetition
};

// Times every figure once per round, round after round, so that a change
// in the machine's load between rounds touches all figures alike.
void run_rounds(std::vector<Timing>& timings, std::size_t points,
                int repetitions) {
  for (int r = 0; r < repetitions; ++r) {
    for (Timing& t : timings) {
      t.before();
      const auto t0 = std::chrono::steady_clock::now();
      t.body();
      const auto t1 = std::chrono::steady_clock::now();
      t.ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() /
                     static_cast<double>(points));
    }
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The figure's median, lowest and highest ns per point, and the median over
// the rounds of its ratio to the reference in the same round.
void print(const Timing& t, const Timing& reference) {
  std::vector<double> ratios;
  for (std::size_t r = 0; r < t.ns.size(); ++r) {
    ratios.push_back(t.ns[r] / reference.ns[r]);
  }
  std::printf("%-26s %9.2f  [%8.2f, %8.2f]  %7.3f x %s\n", t.name, median(t.ns),
              *std::min_element(t.ns.begin(), t.ns.end()),
              *std::max_element(t.ns.begin(), t.ns.end()), median(ratios),
              reference.name);
}

// PROJ and the engine agree on every point: 1.05 mm, the same zone.
void check_agreement(const Points& p, const Outputs& o, const Proj& proj,
                     const char* form) {
  double worst = 0.0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const double d = std::max(std::fabs(proj.easting()[i] - o.easting[i]),
                              std::fabs(proj.northing()[i] - o.northing[i]));
    if (!(d <= 1.05e-3) || o.zone[i] != p.zone[i] || o.converted[i] != 1) {
      std::fprintf(stderr,
                   "%s point %zu: PROJ E %.4f N %.4f, engine E %.4f N %.4f "
                   "zone %d (source zone %d)\n",
                   form, i, proj.easting()[i], proj.northing()[i], o.easting[i],
                   o.northing[i], o.zone[i], p.zone[i]);
      std::exit(1);
    }
    worst = std::max(worst, d);
  }
  std::printf("agreement, %s in: PROJ and the engine within %.3f mm\n", form,
              worst * 1e3);
}

int one_thread(std::size_t n, int repetitions) {
  const Points p = make_points(n);
  Outputs o(n);
  Proj proj_grid(true), proj_geographic(false);
  const tessaloc::array::Variant& variant = tessaloc::array::selected_variant();
  const tessaloc::array::Arrays kernel_arrays{nullptr,
                                              nullptr,
                                              p.easting.data(),
                                              p.northing.data(),
                                              p.zone.data(),
                                              p.height.data(),
                                              o.longitude.data(),
                                              o.latitude.data(),
                                              o.height.data(),
                                              o.easting.data(),
                                              o.northing.data(),
                                              o.zone.data(),
                                              o.converted.data()};

  proj_grid.load(p);
  proj_grid.run(p);
  convert(p, o, true, 1);
  check_agreement(p, o, proj_grid, "grid");
  proj_geographic.load(p);
  proj_geographic.run(p);
  convert(p, o, false, 1);
  check_agreement(p, o, proj_geographic, "geographic");

  const auto nothing = [] {};
  std::vector<Timing> t = {
      {"array_grid_all_six", nothing, [&] { convert(p, o, true, 1); }, {}},
      {"array_geographic_all_six",
       nothing,
       [&] { convert(p, o, false, 1); },
       {}},
      {"kernel_grid_all_six",
       nothing,
       [&] { variant.kernel(SHIFT, kernel_arrays, 0, n); },
       {}},
      {"array_one_point_calls",
       nothing,
       [&] {
         for (std::size_t i = 0; i < n; ++i) {
           tessaloc_convert_array(&SHIFT, 1, nullptr, nullptr, &p.easting[i],
                                  &p.northing[i], &p.zone[i], &p.height[i],
                                  &o.longitude[i], &o.latitude[i], &o.height[i],
                                  &o.easting[i], &o.northing[i], &o.zone[i],
                                  &o.converted[i], 1);
         }
       },
       {}},
      {"proj_grid", [&] { proj_grid.load(p); }, [&] { proj_grid.run(p); }, {}},
      {"proj_geographic",
       [&] { proj_geographic.load(p); },
       [&] { proj_geographic.run(p); },
       {}},
  };
  run_rounds(t, n, repetitions);
  const Timing &array_grid = t[0], &array_geographic = t[1],
               &kernel_grid = t[2], &one_point = t[3], &proj_g = t[4],
               &proj_geo = t[5];

  std::printf(
      "%zu points, %d rounds, kernel %s, PROJ %s\n"
      "%-26s %9s  %-20s  ratio (median of the rounds')\n",
      n, repetitions, variant.name, proj_info().version, "", "ns/point",
      "[lowest, highest]");
  print(array_grid, proj_g);
  print(array_geographic, proj_geo);
  print(kernel_grid, array_grid);
  print(one_point, array_grid);
  print(proj_g, proj_g);
  print(proj_geo, proj_geo);
  std::vector<double> beyond;
  for (int r = 0; r < repetitions; ++r) {
    beyond.push_back(array_grid.ns[r] - kernel_grid.ns[r]);
  }
  std::printf(
      "engine beyond its kernel: %+.2f ns per point (median of the "
      "rounds)\n",
      median(beyond));
  return 0;
}

int scaling(std::size_t n, int repetitions) {
  const Points p = make_points(n);
  Outputs o(n);
  const unsigned cores = tessaloc::array::available_cores();
  const auto nothing = [] {};
  convert(p, o, true, 0);  // pages of the outputs mapped before timing
  std::vector<Timing> t = {
      {"threads_1", nothing, [&] { convert(p, o, true, 1); }, {}},
      {"threads_0", nothing, [&] { convert(p, o, true, 0); }, {}},
  };
  run_rounds(t, n, repetitions);
  const double speedup = median(t[0].ns) / median(t[1].ns);
  std::printf(
      "%zu points of grid input, all six out, %d rounds, kernel %s, %u "
      "cores\n",
      n, repetitions, tessaloc::array::selected_variant().name, cores);
  print(t[0], t[0]);
  print(t[1], t[0]);
  std::printf(
      "speed-up %.2f on %u cores: %.2f x cores x one-thread throughput\n",
      speedup, cores, speedup / cores);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool scale = false;
  std::size_t n = 0;
  int repetitions = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--scaling")) {
      scale = true;
    } else if (!std::strcmp(argv[i], "--points") && i + 1 < argc) {
      n = std::strtoull(argv[++i], nullptr, 10);
    } else if (!std::strcmp(argv[i], "--repetitions") && i + 1 < argc) {
      repetitions = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: %s [--scaling] [--points N] [--repetitions R]\n",
                   argv[0]);
      return 2;
    }
  }
  if (n == 0) n = scale ? 10000000 : 131072;
  if (repetitions <= 0) repetitions = scale ? 5 : 11;
  return scale ? scaling(n, repetitions) : one_thread(n, repetitions);
}
