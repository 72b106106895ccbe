// The caller's floating-point environment.
//
// In each rounding mode every function is called with ordinary inputs, and
// the caller's control settings must be exactly as before: the rounding
// mode and exception masks as fegetround and fegetexcept report them and,
// on x86, the x87 control word and the control bits of MXCSR (rounding,
// masks, flush-to-zero, denormals-are-zero; the sticky exception flags are
// status, not control, and may be raised). The floors of the angle split
// and of the zone do not follow the rounding mode.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>

#include "all_results.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

using tessaloc_test::Call;

// The control part of the environment.
struct Controls {
  int rounding;
  int exceptions_enabled;
  unsigned x87_control;
  unsigned mxcsr_control;

  bool operator==(const Controls& o) const {
    return rounding == o.rounding &&
           exceptions_enabled == o.exceptions_enabled &&
           x87_control == o.x87_control && mxcsr_control == o.mxcsr_control;
  }
};

Controls controls() {
  Controls c{std::fegetround(), 0, 0, 0};
#if defined(__GLIBC__)
  c.exceptions_enabled = fegetexcept();
#endif
#if defined(__x86_64__) || defined(__i386__)
  std::uint16_t cw = 0;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  c.x87_control = cw;
  c.mxcsr_control = _mm_getcsr() & ~0x3Fu;  // bits 0-5: exception flags
#endif
  return c;
}

// Restores round-to-nearest however a test ends.
struct RoundingGuard {
  ~RoundingGuard() { std::fesetround(FE_TONEAREST); }
};

struct Mode {
  int mode;
  const char* name;
#if defined(__x86_64__) || defined(__i386__)
  unsigned mxcsr_rounding;  // MXCSR bits 13-14
#endif
};

const Mode MODES[] = {
#if defined(__x86_64__) || defined(__i386__)
    {FE_TONEAREST, "to nearest", 0},
    {FE_DOWNWARD, "downward", 1},
    {FE_UPWARD, "upward", 2},
    {FE_TOWARDZERO, "toward zero", 3},
#else
    {FE_TONEAREST, "to nearest"},
    {FE_DOWNWARD, "downward"},
    {FE_UPWARD, "upward"},
    {FE_TOWARDZERO, "toward zero"},
#endif
};

// A geographic and a grid call, and angles, all well away from any boundary.
const Call CALLS[] = {tessaloc_test::geographic_call(),
                      tessaloc_test::grid_call()};
const double ANGLES[] = {-35.25, 147.5, 12.5, 1e-300};

// Each of the nine functions, on a call or an angle.
struct NamedCall {
  const char* name;
  void (*call)(const Call&, double);
};
const NamedCall FUNCTIONS[] = {
    {"londd", [](const Call& c, double) { c(londd); }},
    {"latdd", [](const Call& c, double) { c(latdd); }},
    {"eheight", [](const Call& c, double) { c(eheight); }},
    {"east", [](const Call& c, double) { c(east); }},
    {"north", [](const Call& c, double) { c(north); }},
    {"zone", [](const Call& c, double) { c(zone); }},
    {"DD_Deg", [](const Call&, double x) { DD_Deg(x); }},
    {"DD_Min", [](const Call&, double x) { DD_Min(x); }},
    {"DD_Sec", [](const Call&, double x) { DD_Sec(x); }},
};

TEST(FloatingPointEnvironment, CallerControlsUnchangedInEveryRoundingMode) {
  RoundingGuard guard;
  for (const Mode& m : MODES) {
    ASSERT_EQ(std::fesetround(m.mode), 0) << m.name;
    const Controls before = controls();
#if defined(__x86_64__) || defined(__i386__)
    // The mode really is in force for SSE arithmetic.
    ASSERT_EQ((before.mxcsr_control >> 13) & 3u, m.mxcsr_rounding) << m.name;
#endif
    for (const NamedCall& f : FUNCTIONS) {
      for (const Call& c : CALLS) {
        for (double x : ANGLES) {
          f.call(c, x);
          EXPECT_TRUE(controls() == before) << m.name << ": " << f.name;
        }
      }
    }
  }
}

struct ExactSplit {
  double x;
  std::int32_t degrees, minutes;
  double seconds;
};

// Angles whose split is exact in every mode: x - floor(x) and its product
// with 60 are exact, so no rounding mode can move a floor.
const ExactSplit EXACT_SPLITS[] = {
    {12.5, 12, 30, 0.0},
    {-35.5, -36, 30, 0.0},
    {-0.5, -1, 30, 0.0},
    {2147483647.5, 2147483647, 30, 0.0},  // 2^31 - 0.5
};

TEST(FloatingPointEnvironment, FloorsDoNotFollowTheRoundingMode) {
  RoundingGuard guard;
  for (const Mode& m : MODES) {
    ASSERT_EQ(std::fesetround(m.mode), 0) << m.name;
    for (const ExactSplit& s : EXACT_SPLITS) {
      EXPECT_EQ(DD_Deg(s.x), s.degrees) << m.name << " " << s.x;
      EXPECT_EQ(DD_Min(s.x), s.minutes) << m.name << " " << s.x;
      // Compared as values: rounding downward, 30 - 30 is -0.
      EXPECT_EQ(DD_Sec(s.x), s.seconds) << m.name << " " << s.x;
    }
    // Both calls lie about 1.5 degrees inside zone 55 (144 to 150 east).
    for (const Call& c : CALLS) {
      EXPECT_EQ(c(zone), 55) << m.name;
    }
  }
}

}  // namespace
