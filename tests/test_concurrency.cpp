// Many threads calling all nine functions, and the array engine, at once.
//
// At least 16 threads start together and each calls every function on a
// mixed set of inputs (geographic and grid calls in many zones and between
// many datums, no source position, NaNs, infinities, the polar axis,
// out-of-range zones, and angles for the split), in its own order, many
// times over; then as many threads call tessaloc_convert_array (and then
// tessaloc_convert and tessaloc_convert_point) at once, each
// asking for threads of its own. Every result must be bit for bit the
// single-threaded one. Run under ThreadSanitizer by scripts/test-tsan.sh,
// which also reports any data race.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <thread>
#include <vector>

#include "all_results.hpp"
#include "tessaloc_array.h"

namespace {

using namespace tessaloc_test;

std::vector<Call> mixed_calls() {
  std::vector<Call> calls;
  // Geographic calls around the globe, through the datum shift.
  for (int i = 0; i < 24; ++i) {
    Call c = geographic_call();
    c.longitude = -177.5 + 15.0 * i;
    c.latitude = -80.25 + 7.0 * i;
    calls.push_back(c);
  }
  // Grid calls in zones across the whole numbering, on and off the
  // central meridian.
  for (int z = -2; z <= 80; z += 3) {
    Call c = grid_call();
    c.zone = z;
    c.easting = 200000.0 + 7000.0 * z;
    calls.push_back(c);
  }
  Call c = geographic_call();
  c.longitude = 0.0;  // no source position
  calls.push_back(c);
  c = geographic_call();
  c.height = NAN_;
  calls.push_back(c);
  c = geographic_call();
  c.latitude = INF;
  calls.push_back(c);
  c = geographic_call();  // on the polar axis: X' = Y' = 0
  c.source.a = 0.0;
  c.height = 0.0;
  c.shift = {0.0, 0.0, -6356752.0, 0.0, 0.0, 0.0, 0.0};
  calls.push_back(c);
  c = grid_call();
  c.zone = INT32_MIN;
  calls.push_back(c);
  // Between many pairs of datums, in both input forms.
  for (int i = 0; i < 64; ++i) {
    c = i % 2 ? geographic(91.0 + 2.7 * i, -80.0 + 2.5 * i, 10.0 * i)
              : grid(210000.0 + 9000.0 * i, 1.5e6 + 2.6e5 * i,
                     i % 3 ? 46 + i % 30 : 31, -5.0 * i);
    c.source = EARTH_LIKE[i % 5];
    c.target = EARTH_LIKE[(i + 2) % 5];
    c.shift = {-117.8 + i, -51.5, 137.8, -0.3 * i, -0.446, -0.234, -0.29};
    calls.push_back(c);
  }
  return calls;
}

// The threads that call at once: at least 16, up to twice the cores.
unsigned calling_threads() {
  return std::max(16u, std::min(64u, 2 * std::thread::hardware_concurrency()));
}

const double ANGLES[] = {
    12.5, -35.5, -1.51, -1e-17, 1e-300, 2147483647.5,      -2147483648.0, 3e9,
    NAN_, INF,   -INF,  0.0,    -0.0,   30.0 + 1.0 / 60.0, 1e300};

TEST(ManyThreads, AllNineFunctionsGiveTheSingleThreadedBits) {
  const std::vector<Call> calls = mixed_calls();
  std::vector<Conversion> expected;
  for (const Call& c : calls) expected.push_back(convert_all(c));
  std::vector<Split> expected_split;
  for (double x : ANGLES) expected_split.push_back(split_all(x));

  const unsigned threads = calling_threads();
  constexpr int ROUNDS = 200;
  std::atomic<unsigned> ready{0};
  std::atomic<bool> go{false};
  std::vector<long> mismatches(threads, 0);
  std::vector<long> done(threads, 0);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      long bad = 0, count = 0;
      for (int round = 0; round < ROUNDS; ++round) {
        // Each thread walks the inputs from its own starting point.
        for (std::size_t k = 0; k < calls.size(); ++k) {
          const std::size_t i = (k + t * 7 + round) % calls.size();
          bad += !same_bits(convert_all(calls[i]), expected[i]);
          const std::size_t j = (k + t) % std::size(ANGLES);
          bad += !same_bits(split_all(ANGLES[j]), expected_split[j]);
          ++count;
        }
      }
      mismatches[t] = bad;
      done[t] = count;
    });
  }
  while (ready.load() < threads) std::this_thread::yield();
  go.store(true);
  for (std::thread& th : pool) th.join();

  for (unsigned t = 0; t < threads; ++t) {
    EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    EXPECT_EQ(done[t], static_cast<long>(ROUNDS * calls.size()));
  }
}

// Points of both forms between GRS80 and ANS: enough for a call to share
// them among three threads of its own.
struct Points {
  std::vector<double> longitude, latitude, easting, northing, height;
  std::vector<std::int32_t> zone;
};

Points array_points(std::size_t n) {
  Points p;
  for (std::size_t i = 0; i < n; ++i) {
    const bool grid = i % 3 == 0;
    p.longitude.push_back(grid ? 0.0 : 90.0 + 180.0 * (i % 1000) / 1000.0);
    p.latitude.push_back(grid ? 0.0 : -80.0 + 160.0 * (i % 997) / 997.0);
    p.easting.push_back(grid ? 160000.0 + 0.25 * (i % 2000000) : 0.0);
    p.northing.push_back(grid ? 1e6 + 60.0 * (i % 150000) : 0.0);
    p.zone.push_back(grid ? 46 + static_cast<std::int32_t>(i % 31) : 0);
    p.height.push_back(-100.0 + 0.5 * (i % 9000));
  }
  return p;
}

TEST(ManyThreads, ArrayEngineGivesTheSingleThreadedBits) {
  const Points p = array_points(3 * 16384 + 123);
  const std::size_t n = p.zone.size();
  const Call base = geographic_call();
  const tessaloc_shift shift{base.source.a,   base.source.inverse_flattening,
                             base.target.a,   base.target.inverse_flattening,
                             base.shift.tx,   base.shift.ty,
                             base.shift.tz,   base.shift.rx,
                             base.shift.ry,   base.shift.rz,
                             base.shift.scale};
  std::vector<Conversion> expected(n);
  for (std::size_t i = 0; i < n; ++i) {
    Call c = base;
    c.longitude = p.longitude[i];
    c.latitude = p.latitude[i];
    c.easting = p.easting[i];
    c.northing = p.northing[i];
    c.zone = p.zone[i];
    c.height = p.height[i];
    expected[i] = convert_all(c);
  }

  const unsigned callers = calling_threads();
  std::vector<long> mismatches(callers, 0);
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < callers; ++t) {
    pool.emplace_back([&, t] {
      std::vector<double> lon(n), lat(n), h(n), e(n), nn(n);
      std::vector<std::int32_t> z(n);
      std::vector<unsigned char> converted(n);
      long bad = 0;
      for (unsigned round = 0; round < 2; ++round) {
        // 1, 2, 3 or all threads of its own.
        const unsigned own = (t + round) % 4;
        bad += tessaloc_convert_array(
                   &shift, n, p.longitude.data(), p.latitude.data(),
                   p.easting.data(), p.northing.data(), p.zone.data(),
                   p.height.data(), lon.data(), lat.data(), h.data(), e.data(),
                   nn.data(), z.data(), converted.data(),
                   own == 3 ? 0 : own + 1) != 0;
        for (std::size_t i = 0; i < n; ++i) {
          bad += !same_bits(Conversion{lon[i], lat[i], h[i], e[i], nn[i], z[i]},
                            expected[i]);
        }
      }
      // The rule book's calls: a converted point's results are the nine
      // functions', a failed point's NaN; one point in 97 again alone.
      std::vector<std::uint8_t> status(n);
      tessaloc_request r{};
      r.size = sizeof r;
      r.shift = &shift;
      r.count = n;
      r.longitude = p.longitude.data();
      r.latitude = p.latitude.data();
      r.easting = p.easting.data();
      r.northing = p.northing.data();
      r.zone = p.zone.data();
      r.height = p.height.data();
      r.out_longitude = lon.data();
      r.out_latitude = lat.data();
      r.out_height = h.data();
      r.out_easting = e.data();
      r.out_northing = nn.data();
      r.out_zone = z.data();
      r.status = status.data();
      r.flags = TESSALOC_CHECK_DOMAIN;
      r.threads = t % 4;
      bad += tessaloc_convert(&r) != 0;
      for (std::size_t i = 0; i < n; ++i) {
        const Conversion got{lon[i], lat[i], h[i], e[i], nn[i], z[i]};
        bad += status[i] < TESSALOC_STATUS_FIRST_FAILURE
                   ? !same_bits(got, expected[i])
                   : !(std::isnan(lon[i]) && z[i] == TESSALOC_FAILED_ZONE);
        if ((i + t) % 97 == 0) {
          tessaloc_point_result one;
          bad += tessaloc_convert_point(&shift, p.longitude[i], p.latitude[i],
                                        p.easting[i], p.northing[i], p.zone[i],
                                        p.height[i], TESSALOC_CHECK_DOMAIN,
                                        nullptr, &one) != 0;
          bad += one.status != status[i] ||
                 (one.status < TESSALOC_STATUS_FIRST_FAILURE &&
                  !same_bits(Conversion{one.longitude, one.latitude, one.height,
                                        one.easting, one.northing, one.zone},
                             expected[i]));
        }
      }
      mismatches[t] = bad;
    });
  }
  for (std::thread& th : pool) th.join();
  for (unsigned t = 0; t < callers; ++t) {
    EXPECT_EQ(mismatches[t], 0) << "thread " << t;
  }
}

}  // namespace
