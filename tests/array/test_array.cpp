// tessaloc_convert_array against the nine functions.
//
// Every output of the array engine must be, bit for bit, what the matching
// export returns for the same seventeen arguments (a NaN may be any NaN):
// on a million random points of both input forms under random datums, on
// special values in every argument position, with every combination of
// NULL inputs and outputs, for counts around every vector width and
// arrays not aligned to one, and for every thread count. The program links
// both shared libraries as a host does; CTest runs it once per kernel
// variant with TESSALOC_ARRAY_ISA set.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cfenv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "array_support.hpp"
#include "fp_controls.hpp"

namespace {

using namespace array_test;

TEST(ArrayEngine, MillionRandomPointsOfBothFormsMatchTheExports) {
  std::mt19937_64 rng(20261230);
  constexpr int CALLS = 100;
  constexpr std::size_t POINTS = 10000;
  const unsigned thread_counts[] = {1, 0, 3};
  std::size_t bad = 0;
  for (int c = 0; c < CALLS; ++c) {
    const Points p = random_points(rng, POINTS);
    bad += check(p, convert(p, thread_counts[c % 3]));
  }
  EXPECT_EQ(bad, 0u);
}

// Values of every kind for any double argument, and for the zone.
const double SPECIAL_DOUBLES[] = {NAN_,
                                  -NAN_,
                                  0.0,
                                  -0.0,
                                  INF,
                                  -INF,
                                  4.9e-324,
                                  -4.9e-324,
                                  2.2250738585072009e-308,
                                  1e-300,
                                  -1e-300,
                                  1.7976931348623157e308,
                                  -1.7976931348623157e308,
                                  1e300,
                                  1e20,
                                  -1e20,
                                  1.0,
                                  -1.0,
                                  90.0,
                                  -90.0,
                                  180.0,
                                  270.0,
                                  360.0,
                                  6.0,
                                  500000.0,
                                  1e7,
                                  6378137.0,
                                  298.25};
const std::int32_t SPECIAL_ZONES[] = {0,
                                      1,
                                      -1,
                                      30,
                                      31,
                                      55,
                                      60,
                                      61,
                                      76,
                                      99,
                                      INT32_MIN,
                                      INT32_MAX,
                                      INT32_MIN + 1,
                                      INT32_MAX - 1};

// An ordinary geographic point and an ordinary grid point.
Points base_points() {
  Points p;
  p.shift = agd66_to_gda94();
  p.add(147.5, -35.25, 0.0, 0.0, 0, 100.0);
  p.add(0.0, 0.0, 273628.679, 5796305.617, 55, 11.949);
  return p;
}

TEST(ArrayEngine, SpecialValuesInEveryPositionMatchTheExports) {
  std::size_t bad = 0;
  // The six per-point arguments: one array per position holding every
  // special value in it, on both base points.
  for (unsigned position = 0; position < 6; ++position) {
    const Points base = base_points();
    Points p;
    p.shift = base.shift;
    for (std::size_t b = 0; b < base.size(); ++b) {
      const auto add = [&](double value, std::int32_t z) {
        double v[6] = {base.longitude[b],
                       base.latitude[b],
                       base.easting[b],
                       base.northing[b],
                       0.0,
                       base.height[b]};
        std::int32_t zone = base.zone[b];
        if (position == 4) {
          zone = z;
        } else {
          v[position] = value;
        }
        p.add(v[0], v[1], v[2], v[3], zone, v[5]);
      };
      if (position == 4) {
        for (std::int32_t z : SPECIAL_ZONES) add(0.0, z);
      } else {
        for (double x : SPECIAL_DOUBLES) add(x, 0);
      }
    }
    bad += check(p, convert(p, 1));
  }
  // The eleven arguments of the shift: one call per position and value.
  for (unsigned position = 0; position < 11; ++position) {
    for (double x : SPECIAL_DOUBLES) {
      Points p = base_points();
      double* fields = &p.shift.src_a;  // eleven doubles in declared order
      static_assert(sizeof(tessaloc_shift) == 11 * sizeof(double));
      fields[position] = x;
      bad += check(p, convert(p, 1));
    }
  }
  EXPECT_EQ(bad, 0u);
}

// A few points of every kind, for the tests on small arrays.
Points mixed_points() {
  std::mt19937_64 rng(7);
  Points p = random_points(rng, 12);
  p.shift = agd66_to_gda94();
  const Points base = base_points();
  for (std::size_t b = 0; b < base.size(); ++b) {
    p.add(base.longitude[b], base.latitude[b], base.easting[b],
          base.northing[b], base.zone[b], base.height[b]);
  }
  p.add(NAN_, -35.0, 300000.0, 6e6, 55, 5.0);  // NaN longitude: grid
  p.add(147.0, INF, 0.0, 0.0, 0, 5.0);
  p.add(147.0, -35.0, 0.0, 0.0, 0, NAN_);
  p.add(0.0, 0.0, 300000.0, 6e6, INT32_MIN, 5.0);
  p.add(-0.0, 0.0, -0.0, 0.0, 0, 0.0);
  return p;
}

TEST(ArrayEngine, EveryCombinationOfNullInputsAndOutputs) {
  const Points p = mixed_points();
  std::size_t bad = 0;
  for (unsigned inputs = 0; inputs <= ALL_INPUTS; ++inputs) {
    for (unsigned outputs = 0; outputs <= ALL_OUTPUTS; ++outputs) {
      bad += check(p, convert(p, 1, inputs, outputs), inputs, outputs);
    }
  }
  EXPECT_EQ(bad, 0u);
}

// Buffers for ten double arrays, two zone arrays and the flags, each
// starting `offset` elements past a 64-byte boundary (offset <= 7).
struct Shifted {
  explicit Shifted(std::size_t n, std::size_t offset)
      : n(n),
        off(offset),
        doubles(10 * (n + 16)),
        zones(2 * (n + 32)),
        flags(n + 80) {}
  double* d(int k) {
    double* base = doubles.data() + k * (n + 16);
    while (reinterpret_cast<std::uintptr_t>(base) % 64) ++base;
    return base + off;
  }
  std::int32_t* z(int k) {
    std::int32_t* base = zones.data() + k * (n + 32);
    while (reinterpret_cast<std::uintptr_t>(base) % 64) ++base;
    return base + off;
  }
  unsigned char* c() {
    unsigned char* base = flags.data();
    while (reinterpret_cast<std::uintptr_t>(base) % 64) ++base;
    return base + off;
  }
  std::size_t n, off;
  std::vector<double> doubles;
  std::vector<std::int32_t> zones;
  std::vector<unsigned char> flags;
};

TEST(ArrayEngine, CountsAroundEveryVectorWidthAndUnalignedArrays) {
  std::mt19937_64 rng(11);
  std::vector<std::size_t> counts;
  for (std::size_t n = 0; n <= 33; ++n) counts.push_back(n);
  for (std::size_t n : {4095, 4096, 4097, 3 * 4096 + 5, 100003}) {
    counts.push_back(n);
  }
  std::size_t bad = 0;
  for (std::size_t n : counts) {
    const Points p = random_points(rng, n);
    for (std::size_t offset : {0, 1, 3, 7}) {
      Shifted s(n, offset);
      std::copy(p.longitude.begin(), p.longitude.end(), s.d(0));
      std::copy(p.latitude.begin(), p.latitude.end(), s.d(1));
      std::copy(p.easting.begin(), p.easting.end(), s.d(2));
      std::copy(p.northing.begin(), p.northing.end(), s.d(3));
      std::copy(p.zone.begin(), p.zone.end(), s.z(0));
      std::copy(p.height.begin(), p.height.end(), s.d(4));
      ASSERT_EQ(tessaloc_convert_array(
                    &p.shift, n, s.d(0), s.d(1), s.d(2), s.d(3), s.z(0), s.d(4),
                    s.d(5), s.d(6), s.d(7), s.d(8), s.d(9), s.z(1), s.c(), 0),
                0);
      Results r(n);
      std::copy(s.d(5), s.d(5) + n, r.longitude.begin());
      std::copy(s.d(6), s.d(6) + n, r.latitude.begin());
      std::copy(s.d(7), s.d(7) + n, r.height.begin());
      std::copy(s.d(8), s.d(8) + n, r.easting.begin());
      std::copy(s.d(9), s.d(9) + n, r.northing.begin());
      std::copy(s.z(1), s.z(1) + n, r.zone.begin());
      std::copy(s.c(), s.c() + n, r.converted.begin());
      bad += check(p, r);
    }
  }
  EXPECT_EQ(bad, 0u);
}

TEST(ArrayEngine, ResultsDoNotDependOnTheThreadCount) {
  std::mt19937_64 rng(13);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // Enough points for every core to get several pieces of work.
  const Points p = random_points(rng, 3 * 16384 * std::min(cores, 16u) + 777);
  const Results one = convert(p, 1);
  EXPECT_EQ(check(p, one), 0u);
  for (unsigned threads = 0; threads <= cores + 3; ++threads) {
    EXPECT_TRUE(identical(convert(p, threads), one)) << threads << " threads";
  }
}

TEST(ArrayEngine, OutputsMayBeTheInputArrays) {
  const Points p = mixed_points();
  const Results expected = convert(p, 1);
  Points q = p;
  Results r(p.size());
  r.converted.assign(p.size(), 0);
  // Longitude and latitude written over themselves, easting and northing
  // over theirs.
  ASSERT_EQ(tessaloc_convert_array(
                &q.shift, q.size(), q.longitude.data(), q.latitude.data(),
                q.easting.data(), q.northing.data(), q.zone.data(),
                q.height.data(), q.longitude.data(), q.latitude.data(),
                q.height.data(), q.easting.data(), q.northing.data(),
                q.zone.data(), r.converted.data(), 1),
            0);
  for (std::size_t i = 0; i < p.size(); ++i) {
    EXPECT_TRUE(same(q.longitude[i], expected.longitude[i])) << i;
    EXPECT_TRUE(same(q.latitude[i], expected.latitude[i])) << i;
    EXPECT_TRUE(same(q.height[i], expected.height[i])) << i;
    EXPECT_TRUE(same(q.easting[i], expected.easting[i])) << i;
    EXPECT_TRUE(same(q.northing[i], expected.northing[i])) << i;
    EXPECT_EQ(q.zone[i], expected.zone[i]) << i;
    EXPECT_EQ(r.converted[i], expected.converted[i]) << i;
  }
}

TEST(ArrayEngine, NullShiftFailsAndWritesNothing) {
  Points p = mixed_points();
  Results r(p.size());
  EXPECT_EQ(tessaloc_convert_array(nullptr, p.size(), p.longitude.data(),
                                   p.latitude.data(), nullptr, nullptr, nullptr,
                                   nullptr, r.longitude.data(), nullptr,
                                   nullptr, nullptr, nullptr, r.zone.data(),
                                   r.converted.data(), 1),
            -1);
  EXPECT_TRUE(identical(r, Results(p.size())));
  // No points, or nothing asked for: success, and nothing read or written.
  EXPECT_EQ(
      tessaloc_convert_array(&p.shift, 0, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, 0),
      0);
  EXPECT_EQ(
      tessaloc_convert_array(&p.shift, SIZE_MAX, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, 0),
      0);
}

TEST(ArrayEngine, CallerFloatingPointControlsUnchanged) {
  fp_controls::RoundingGuard guard;
  std::mt19937_64 rng(17);
  const Points p = random_points(rng, 100000);
  for (const fp_controls::Mode& m : fp_controls::MODES) {
    ASSERT_EQ(std::fesetround(m.mode), 0) << m.name;
    const fp_controls::Controls before = fp_controls::controls();
    for (unsigned threads : {1u, 4u}) {
      const Results r = convert(p, threads);
      EXPECT_TRUE(fp_controls::controls() == before) << m.name << threads;
      // Threads started for the call compute in the caller's rounding mode
      // too: the results are the exports' in that mode.
      EXPECT_EQ(check(p, r), 0u) << m.name << " " << threads << " threads";
    }
  }
}

// One point per call, as row-by-row hosts call: the engine keeps the
// constants formed for a thread's last shift, which must never serve a
// shift that differs in any bit (here by one unit in the last place, or
// only in the sign of a zero) or a call in another rounding mode.
TEST(ArrayEngine, OnePointCallsUnderChangingShiftsAndRoundingModes) {
  fp_controls::RoundingGuard guard;
  std::mt19937_64 rng(42);
  const Points all = random_points(rng, 2000);
  tessaloc_shift shifts[4] = {all.shift, all.shift, all.shift, all.shift};
  shifts[1].tx = std::nextafter(shifts[1].tx, INF);
  shifts[2].scale = 0.0;
  shifts[3].scale = -0.0;
  std::size_t bad = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The mode changes from call to call, the shift every eighth call.
    const fp_controls::Mode& m =
        fp_controls::MODES[i % std::size(fp_controls::MODES)];
    ASSERT_EQ(std::fesetround(m.mode), 0) << m.name;
    Points one;
    one.add(all.longitude[i], all.latitude[i], all.easting[i], all.northing[i],
            all.zone[i], all.height[i]);
    one.shift = shifts[(i / 8) % 4];
    bad += check(one, convert(one, 1));
  }
  EXPECT_EQ(bad, 0u);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ARRAY_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ARRAY_TEST_SANITIZED 1
#endif
#endif

// The virtual memory this process has mapped, bytes.
std::size_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST(ArrayEngine, ThreadsThatCannotStartLeaveTheWorkToTheCaller) {
#if defined(ARRAY_TEST_SANITIZED)
  GTEST_SKIP() << "sanitizers map memory of their own";
#else
  std::mt19937_64 rng(19);
  const Points p = random_points(rng, 200000);
  const Results expected = convert(p, 1);
  Results r(p.size());
  // In a child whose address space has little room (none for an 8 MiB
  // stack of a thread) or room for about two such stacks, a call asking for
  // 16 threads converts everything on the threads it could start and the
  // calling one.
  for (std::size_t headroom : {1u << 20, 5u << 19, 20u << 20}) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      const rlim_t limit = mapped_bytes() + headroom;
      const rlimit l{limit, limit};
      if (setrlimit(RLIMIT_AS, &l) != 0) _exit(3);
      if (convert(p, r, 16) != 0) _exit(2);
      _exit(identical(r, expected) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status))
        << "child ended by signal "
        << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << headroom;
  }
#endif
}

}  // namespace
