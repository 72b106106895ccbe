// Many threads calling all nine functions at once.
//
// At least 16 threads start together and each calls every function on a
// mixed set of inputs (geographic and grid calls in many zones, no source
// position, NaNs, infinities, the polar axis, out-of-range zones, and angles
// for the split), in its own order, many times over. Every result must be
// bit for bit the single-threaded one. Run under ThreadSanitizer by
// scripts/test-tsan.sh, which also reports any data race.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <thread>
#include <vector>

#include "all_results.hpp"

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
  return calls;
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

  const unsigned threads =
      std::max(16u, std::min(64u, 2 * std::thread::hardware_concurrency()));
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

}  // namespace
