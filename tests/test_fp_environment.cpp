// The caller's floating-point environment.
//
// In each rounding mode every function is called with ordinary inputs, and
// the caller's control settings (fp_controls.hpp) must be exactly as before.
// The floors of the angle split and of the zone do not follow the rounding
// mode.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>

#include "all_results.hpp"
#include "fp_controls.hpp"

namespace {

using fp_controls::Controls;
using fp_controls::controls;
using fp_controls::Mode;
using fp_controls::MODES;
using fp_controls::RoundingGuard;
using tessaloc_test::Call;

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
