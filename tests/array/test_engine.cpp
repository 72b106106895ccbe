// The array engine's own parts: every kernel variant this processor runs,
// side by side in one process; the choice of variant; and how a call's
// points are shared out, for counts beyond 2^32.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <type_traits>

#include "array_support.hpp"
#include "array/dispatch.hpp"
#include "array/engine.hpp"
#include "array/point.hpp"

namespace {

using namespace array_test;
using tessaloc::array::Arrays;
using tessaloc::array::Variant;

// The pointers are borrowed from the vectors of p and r, so both must outlive the returned value
// and must not be resized while it is in use. The braces fill the fields by position: the six
// inputs first, then the seven outputs.
Arrays arrays_of(const Points& p, Results& r) {
  return {p.longitude.data(), p.latitude.data(), p.easting.data(),
          p.northing.data(),  p.zone.data(),     p.height.data(),
          r.longitude.data(), r.latitude.data(), r.height.data(),
          r.easting.data(),   r.northing.data(), r.zone.data(),
          r.converted.data()};
}

// Random points and points of every kind, in one array.
Points test_points() {
  // The fixed seed gives every variant the same points on every run.
  std::mt19937_64 rng(23);
  Points p = random_points(rng, 20000);
  const double specials[] = {NAN_, -0.0, INF, -INF, 4.9e-324, 1e300};
  // Each special value takes each of the five floating-point inputs in turn, the other inputs
  // staying ordinary: 6 values by 5 positions adds 30 points, and the zones below add 4 more.
  for (double x : specials) {
    p.add(x, -35.0, 300000.0, 6e6, 55, 10.0);
    p.add(147.0, x, 300000.0, 6e6, 55, 10.0);
    p.add(0.0, 0.0, x, 6e6, 55, 10.0);
    p.add(0.0, 0.0, 300000.0, x, 55, 10.0);
    p.add(147.0, -35.0, 0.0, 0.0, 0, x);
  }
  for (std::int32_t z : {INT32_MIN, INT32_MAX, -1, 61}) {
    p.add(0.0, 0.0, 300000.0, 6e6, z, 10.0);
  }
  return p;
}

// The parameter is an index into the engine's table of variants.
class EveryVariant : public testing::TestWithParam<std::size_t> {};

// Each variant, on ranges of every length up to 33 and one of thousands
// with odd ends, writes the bytes the portable path writes.
TEST_P(EveryVariant, WritesWhatThePortablePathWrites) {
  const Variant& v = tessaloc::array::variant(GetParam());
  // The skip must come before any call of the kernel, whose instructions this processor may not
  // have.
  if (!v.supported()) GTEST_SKIP() << v.name << ": not on this processor";
  const Points p = test_points();
  Results want(p.size()), got(p.size());
  tessaloc::array::convert_points(p.shift, arrays_of(p, want), 0, p.size());
  const Arrays out = arrays_of(p, got);
  // Ranges follow one another without gaps, so begin runs through 0, 0, 1, 3, 6, 10 and so on:
  // starts differ in alignment as well as in length. After length 33 it stands at 561, the sum of
  // 0 to 33, and the last call takes the rest.
  std::size_t begin = 0;
  for (std::size_t length = 0; length <= 33; ++length) {
    v.kernel(p.shift, out, begin, begin + length);
    begin += length;
  }
  v.kernel(p.shift, out, begin, p.size());
  EXPECT_TRUE(identical(got, want)) << v.name;
  EXPECT_EQ(check(p, got), 0u) << v.name;
}

INSTANTIATE_TEST_SUITE_P(
    Variants, EveryVariant,
    testing::Range<std::size_t>(0, tessaloc::array::variant_count()),
    [](const testing::TestParamInfo<std::size_t>& info) {
      // The name becomes part of the test's name, so each must be unique and made of letters,
      // digits or underscores.
      return std::string(tessaloc::array::variant(info.param).name);
    });

TEST(Dispatch, TheRequestedVariantWhenThisProcessorRunsItElseTheWidest) {
  const Variant* widest = &tessaloc::array::variant(0);
  for (std::size_t i = 0; i < tessaloc::array::variant_count(); ++i) {
    const Variant& v = tessaloc::array::variant(i);
    // The last supported entry wins, which makes it the widest only while the table is ordered
    // from narrowest to widest.
    if (v.supported()) widest = &v;
  }
  EXPECT_STREQ(tessaloc::array::variant(0).name, "scalar");
  EXPECT_EQ(&tessaloc::array::choose_variant(nullptr), widest);
  EXPECT_EQ(&tessaloc::array::choose_variant(""), widest);
  EXPECT_EQ(&tessaloc::array::choose_variant("no such set"), widest);
  EXPECT_EQ(&tessaloc::array::choose_variant("AVX2 "), widest);
  for (const char* name : {"scalar", "sse2", "avx2", "avx512"}) {
    const Variant& chosen = tessaloc::array::choose_variant(name);
    EXPECT_TRUE(chosen.supported()) << name;
    // A name this processor cannot run yields the widest variant instead, so either outcome
    // passes.
    EXPECT_TRUE(std::string(chosen.name) == name || &chosen == widest)
        << name << " -> " << chosen.name;
  }
}

TEST(Sharing, ThreadCounts) {
  constexpr std::size_t P = tessaloc::array::POINTS_PER_THREAD;
  struct Row {
    unsigned requested;
    std::size_t count;
    unsigned cores, expected;
  };
  // The expected count is the least of the request (zero setting no limit), the cores, and count /
  // P rounded up, but at least 1: P + 1 points give 2 threads. With SIZE_MAX points, rounding up
  // by first adding P - 1 would wrap around.
  const Row rows[] = {
      {1, 100 * P, 8, 1},   // one: the calling thread alone
      {0, 100 * P, 8, 8},   // zero: every core
      {3, 100 * P, 8, 3},   // at most k
      {64, 100 * P, 8, 8},  // never more than the cores
      {0, 0, 8, 1},         // no points: the calling thread
      {0, P, 8, 1},         // too few points for a second thread
      {0, P + 1, 8, 2},     //
      {0, 3 * P, 8, 3},     //
      {0, SIZE_MAX, 4096, 4096},
      {4000000000u, SIZE_MAX, 1, 1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(tessaloc::array::threads_to_use(r.requested, r.count, r.cores),
              r.expected)
        << r.requested << " " << r.count << " " << r.cores;
  }
  EXPECT_GE(tessaloc::array::available_cores(), 1u);
}

// Counts and indices are std::size_t throughout.
static_assert(std::is_same_v<tessaloc::array::Kernel,
                             void (*)(const tessaloc_shift&, const Arrays&,
                                      std::size_t, std::size_t)>);

TEST(Sharing, PiecesCoverCountsBeyondTwoToTheThirtySecond) {
  using tessaloc::array::CHUNK;
  using tessaloc::array::chunk_count;
  using tessaloc::array::chunk_range;
  EXPECT_EQ(chunk_count(0), 0u);
  EXPECT_EQ(chunk_count(1), 1u);
  EXPECT_EQ(chunk_count(CHUNK), 1u);
  EXPECT_EQ(chunk_count(CHUNK + 1), 2u);
  EXPECT_EQ(chunk_count(SIZE_MAX), SIZE_MAX / CHUNK + 1);
  const tessaloc::array::Range last =
      chunk_range(SIZE_MAX, chunk_count(SIZE_MAX) - 1);
  // The last piece is a partial one, so its end has to be cut to the count; begin + CHUNK would
  // wrap past SIZE_MAX.
  EXPECT_EQ(last.begin, SIZE_MAX / CHUNK * CHUNK);
  EXPECT_EQ(last.end, SIZE_MAX);
}

// A kernel that converts nothing and records what it was handed.
std::atomic<std::uint64_t> handed_points{0}, handed_ranges{0}, bad_ranges{0};
std::atomic<std::size_t> furthest_end{0};
// A kernel is a plain function pointer and can carry no state, hence the globals; they are atomic
// because several threads may call it at once.
void recording_kernel(const tessaloc_shift&, const Arrays&, std::size_t begin,
                      std::size_t end) {
  handed_points += end - begin;
  handed_ranges += 1;
  if (begin % tessaloc::array::CHUNK != 0 || end <= begin ||
      end - begin > tessaloc::array::CHUNK) {
    bad_ranges += 1;
  }
  std::size_t seen = furthest_end.load();
  // Keeps the maximum: a failed exchange reloads seen, so the loop ends once end is stored or
  // another thread has stored one at least as large.
  while (end > seen && !furthest_end.compare_exchange_weak(seen, end)) {
  }
}

TEST(Sharing, EveryPointOnceForACountAboveTwoToTheThirtySecond) {
  // Cut to 32 bits, this count would be just 4097.
  const std::size_t count = (std::size_t{1} << 32) + 4097;
  for (unsigned threads : {1u, 4u}) {
    handed_points = 0;
    handed_ranges = 0;
    bad_ranges = 0;
    furthest_end = 0;
    const tessaloc_shift shift{};
    // All its pointers are null, which works only because the recording kernel never reads them.
    const Arrays none{};
    tessaloc::array::run(recording_kernel, shift, none, count, threads);
    EXPECT_EQ(handed_points.load(), count) << threads;
    EXPECT_EQ(handed_ranges.load(), tessaloc::array::chunk_count(count));
    EXPECT_EQ(bad_ranges.load(), 0u);
    EXPECT_EQ(furthest_end.load(), count);
  }
}

}  // namespace
