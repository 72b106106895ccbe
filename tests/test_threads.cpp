// Concurrent calls: the functions keep no state, so results computed on
// many threads at once are bitwise those of a single thread.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "test_support.hpp"

namespace {

using namespace tessaloc_test;

// Doubles and integers sit in separate arrays so that each can be compared bytewise without
// reading the struct's padding.
struct Results {
  double values[6];
  int32_t integers[3];
};

// All nine functions on one call (its longitude also split into DMS).
Results evaluate(const Call& call) {
  const double lon = call(londd);
  return {{lon, call(latdd), call(eheight), call(east), call(north),
           DD_Sec(lon)},
          {call(zone), DD_Deg(lon), DD_Min(lon)}};
}

std::vector<Call> mixed_calls() {
  std::vector<Call> calls;
  for (int i = 0; i < 64; ++i) {
    // Odd i gives latitudes from -77.5 to 77.5; the 0 that would count as not given falls at i =
    // 32, a grid call.
    Call call = i % 2 ? geographic(91.0 + 2.7 * i, -80.0 + 2.5 * i, 10.0 * i)
                      : grid(210000.0 + 9000.0 * i, 1.5e6 + 2.6e5 * i,
                             i % 3 ? 46 + i % 30 : 31, -5.0 * i);
    call.source = EARTH_LIKE[i % 5];
    // Two steps on modulo 5, so source and target ellipsoids always differ.
    call.target = EARTH_LIKE[(i + 2) % 5];
    call.shift = {-117.8 + i, -51.5, 137.8, -0.3 * i, -0.446, -0.234, -0.29};
    calls.push_back(call);
  }
  return calls;
}

TEST(Concurrency, ThreadsAgreeBitwiseWithOneThread) {
  const std::vector<Call> calls = mixed_calls();
  std::vector<Results> expected;
  for (const Call& call : calls) expected.push_back(evaluate(call));

  constexpr int kThreads = 8;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        for (size_t i = 0; i < calls.size(); ++i) {
          // Thread t starts 7t calls in (thread 7 at call 49) and wraps round, so every thread
          // still covers all 64.
          const size_t k = (i + static_cast<size_t>(t) * 7) % calls.size();
          const Results got = evaluate(calls[k]);
          if (std::memcmp(got.values, expected[k].values, sizeof got.values) ||
              std::memcmp(got.integers, expected[k].integers,
                          sizeof got.integers)) {
            // Each thread writes only its own element, so no lock is needed; the counts are read
            // after the joins.
            ++mismatches[t];
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << t;
}

}  // namespace
