// crs_benchmark: tessaloc_crs_convert beside today's transformation path,
// tessaloc_convert_array and tessaloc_convert (request) with the same shift
// on the same points, in one run (pin it to one core: taskset -c N).
//
//   one candidate   EPSG:20255 -> EPSG:28355 with EPSG:1460 fixed, one
//                   million AMG zone 55 points over New South Wales and
//                   Victoria; beside grid to grid with EPSG:1460 (zone 55
//                   is the points' natural zone);
//   UTM, one        EPSG:2077 -> EPSG:32632 (ELD79 / UTM zone 32N to WGS 84
//                   / UTM zone 32N, whose one candidate is EPSG:15909) over
//                   Libya west of 12 E; beside grid to grid with EPSG:15909;
//   choice, zone 55 the same pair with the choice per point (five
//                   candidates, four of them used) over Victoria, New South
//                   Wales, the ACT and Tasmania;
//   six candidates  EPSG:4202 -> EPSG:4283 (AGD66 to GDA94 geographic, the
//                   six AGD66 to GDA94 candidates) over all of Australia;
//                   beside geographic to geographic with EPSG:1460.
// Also the CRS conversion one point at a time (the scalar path) for scale.
// Each CRS call is timed in turn with its array call (one of each, REPEATS
// times, so that both see the same moments of a shared machine); each
// timing is the best of REPEATS, the spread (worst / best) is printed.
//   crs_benchmark [points] [repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "array/dispatch.hpp"
#include "crs/convert.hpp"
#include "tessaloc_array.h"
#include "tessaloc_crs.h"

namespace {

struct Timing {
  double best, worst;
};

Timing time_of(int repeats, const std::function<void()>& call) {
  Timing t{1e30, 0};
  call();  // warm
  for (int r = 0; r < repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    call();
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    t.best = std::min(t.best, s);
    t.worst = std::max(t.worst, s);
  }
  return t;
}

// The two calls in turn, repeats times each: their timings.
std::pair<Timing, Timing> time_in_turn(int repeats,
                                       const std::function<void()>& reference,
                                       const std::function<void()>& call) {
  Timing a{1e30, 0}, b{1e30, 0};
  reference();  // warm
  call();
  const auto once = [](const std::function<void()>& f, Timing& t) {
    const auto start = std::chrono::steady_clock::now();
    f();
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    t.best = std::min(t.best, s);
    t.worst = std::max(t.worst, s);
  };
  for (int r = 0; r < repeats; ++r) {
    once(reference, a);
    once(call, b);
  }
  return {a, b};
}

void print(const char* what, const Timing& t, const Timing& reference) {
  std::printf("%-58s %8.4f s  spread %.2f  ratio %.3f\n", what, t.best,
              t.worst / t.best, t.best / reference.best);
}

// Points of a geographic area taken to a CRS (easting or longitude first).
void points(std::int32_t crs, std::int32_t base,
            const std::vector<tessaloc_area>& areas, std::size_t n,
            std::vector<double>& x, std::vector<double>& y) {
  std::mt19937_64 random(2025);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  x.resize(n);
  y.resize(n);
  tessaloc_crs_operation* op =
      tessaloc_crs_operation_create(base, crs, nullptr, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const tessaloc_area& a = areas[i % areas.size()];
    double lon = a.west + (a.east - a.west) * unit(random);
    double lat = a.south + (a.north - a.south) * unit(random);
    tessaloc_crs_convert(op, 1, &lon, &lat, nullptr, &x[i], &y[i], nullptr,
                         nullptr, nullptr, TESSALOC_CRS_ALWAYS_XY);
  }
  tessaloc_crs_operation_destroy(op);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 7;
  std::printf("%zu points, best of %d; vector kernel: %s; EPSG %s\n", n,
              repeats, tessaloc::array::selected_variant().name,
              tessaloc_crs_version());
  const tessaloc_shift shift = tessaloc_epsg_find(1460)->shift;
  std::vector<double> ox(n), oy(n), oz(n), oe(n), on(n), oh(n);
  std::vector<std::int32_t> codes(n), zones(n);
  std::vector<std::uint8_t> status(n);
  const auto array_grid = [&](const tessaloc_shift& s, const double* e,
                              const double* no, const std::int32_t* zone) {
    return [&s, e, no, zone, n, &oh, &oe, &on] {
      tessaloc_convert_array(&s, n, nullptr, nullptr, e, no, zone, nullptr,
                             nullptr, nullptr, oh.data(), oe.data(), on.data(),
                             nullptr, nullptr, 1);
    };
  };
  const auto crs = [&](const tessaloc_crs_operation* op, const double* x,
                       const double* y) {
    return [op, x, y, n, &ox, &oy, &oz, &codes, &status] {
      tessaloc_crs_convert(op, n, x, y, nullptr, ox.data(), oy.data(),
                           oz.data(), codes.data(), status.data(),
                           TESSALOC_CRS_ALWAYS_XY);
    };
  };

  // Zone 55: New South Wales and Victoria within 3 degrees of 147 E.
  std::vector<double> e, no;
  points(20255, 4202, {{144.0, -39.0, 150.0, -28.5}}, n, e, no);
  std::vector<std::int32_t> zone(n, 55);
  tessaloc_crs_operation* fixed =
      tessaloc_crs_operation_create_fixed(20255, 28355, 1460, nullptr, 0);
  tessaloc_crs_operation* chosen =
      tessaloc_crs_operation_create(20255, 28355, nullptr, 0);
  const auto request_grid = [&] {
    tessaloc_request r;
    TESSALOC_REQUEST_INIT(r);
    r.shift = &shift;
    r.count = n;
    r.easting = e.data();
    r.northing = no.data();
    r.zone = zone.data();
    r.out_easting = oe.data();
    r.out_northing = on.data();
    r.out_height = oh.data();
    r.status = status.data();
    r.threads = 1;
    tessaloc_convert(&r);
  };
  const auto [array_1, request] =
      time_in_turn(repeats, array_grid(shift, e.data(), no.data(), zone.data()),
                   request_grid);
  const auto [array_2, crs_fixed] =
      time_in_turn(repeats, array_grid(shift, e.data(), no.data(), zone.data()),
                   crs(fixed, e.data(), no.data()));
  const Timing crs_scalar = time_of(std::min(repeats, 3), [&] {
    tessaloc_crs::convert_one_by_one(
        *fixed, n, e.data(), no.data(), nullptr, ox.data(), oy.data(),
        oz.data(), codes.data(), status.data(), TESSALOC_CRS_ALWAYS_XY);
  });
  std::printf(
      "one candidate, grid to grid (ratio to tessaloc_convert_array)\n");
  print("  tessaloc_convert_array, EPSG:1460", array_1, array_1);
  print("  tessaloc_convert (request, statuses), EPSG:1460", request, array_1);
  print("  tessaloc_convert_array, EPSG:1460", array_2, array_2);
  print("  tessaloc_crs_convert 20255 -> 28355, EPSG:1460 fixed", crs_fixed,
        array_2);
  print("  the same one point at a time (scalar path)", crs_scalar, array_2);

  // A UTM pair with one candidate: ELD79 / UTM zone 32N to WGS 84 / UTM
  // zone 32N over Libya west of 12 E (EPSG:15909's area).
  std::vector<double> e3, n3;
  points(2077, 4159, {{9.5, 23.0, 12.0, 33.0}}, n, e3, n3);
  std::vector<std::int32_t> zone32(n, 32);
  const tessaloc_shift shift_eld = tessaloc_epsg_find(15909)->shift;
  tessaloc_crs_operation* utm =
      tessaloc_crs_operation_create(2077, 32632, nullptr, 0);
  const auto [array_3, crs_utm] = time_in_turn(
      repeats, array_grid(shift_eld, e3.data(), n3.data(), zone32.data()),
      crs(utm, e3.data(), n3.data()));
  std::printf("one candidate, UTM (%zu candidate, EPSG:%d)\n",
              tessaloc_crs_operation_candidate_count(utm),
              tessaloc_crs_operation_candidate(utm, 0, nullptr));
  print("  tessaloc_convert_array, EPSG:15909", array_3, array_3);
  print("  tessaloc_crs_convert 2077 -> 32632", crs_utm, array_3);

  std::vector<double> e2, n2;
  points(20255, 4202,
         {{144.0, -39.0, 150.0, -28.5},   // NSW, Victoria
          {148.8, -35.9, 149.4, -35.2},   // ACT
          {144.0, -43.5, 148.5, -40.0}},  // Tasmania
         n, e2, n2);
  const auto [array_4, crs_chosen] = time_in_turn(
      repeats, array_grid(shift, e2.data(), n2.data(), zone.data()),
      crs(chosen, e2.data(), n2.data()));
  std::printf("choice per point, zone 55 (ratio to tessaloc_convert_array)\n");
  print("  tessaloc_convert_array, EPSG:1460", array_4, array_4);
  print("  tessaloc_crs_convert 20255 -> 28355, chosen per point", crs_chosen,
        array_4);

  // All of Australia, geographic, with the six AGD66 to GDA94 candidates.
  std::vector<double> lon, lat;
  points(4202, 4202,
         {{113.5, -35.0, 153.5, -12.0},   // the mainland's box
          {141.0, -39.0, 153.5, -28.5},   // NSW, Victoria
          {129.0, -26.0, 138.0, -11.0},   // Northern Territory
          {144.0, -43.5, 148.5, -40.0},   // Tasmania
          {148.8, -35.9, 149.4, -35.2}},  // ACT
         n, lon, lat);
  tessaloc_crs_operation* six =
      tessaloc_crs_operation_create(4202, 4283, nullptr, 0);
  const auto [array_5, crs_six] = time_in_turn(
      repeats,
      [&] {
        tessaloc_convert_array(&shift, n, lon.data(), lat.data(), nullptr,
                               nullptr, nullptr, nullptr, ox.data(), oy.data(),
                               oh.data(), nullptr, nullptr, nullptr, nullptr,
                               1);
      },
      crs(six, lon.data(), lat.data()));
  crs(six, lon.data(), lat.data())();
  std::printf(
      "six candidates, geographic (ratio to tessaloc_convert_array; "
      "%zu candidates, points per code:",
      tessaloc_crs_operation_candidate_count(six));
  for (std::size_t c = 0; c < tessaloc_crs_operation_candidate_count(six);
       ++c) {
    const std::int32_t code = tessaloc_crs_operation_candidate(six, c, nullptr);
    std::printf(
        " %d %zu", code,
        static_cast<std::size_t>(std::count(codes.begin(), codes.end(), code)));
  }
  std::printf(")\n");
  print("  tessaloc_convert_array, EPSG:1460, geographic", array_5, array_5);
  print("  tessaloc_crs_convert 4202 -> 4283, chosen per point", crs_six,
        array_5);
  tessaloc_crs_operation_destroy(fixed);
  tessaloc_crs_operation_destroy(chosen);
  tessaloc_crs_operation_destroy(utm);
  tessaloc_crs_operation_destroy(six);
  return 0;
}
