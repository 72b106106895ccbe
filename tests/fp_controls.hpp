// fp_controls.hpp - the control part of the caller's floating-point
// environment, and the four rounding modes, for the tests that check that
// the library leaves them as it found them.
//
// The controls are the rounding mode and exception masks as fegetround and
// fegetexcept report them and, on x86, the x87 control word and the control
// bits of MXCSR (rounding, masks, flush-to-zero, denormals-are-zero; the
// sticky exception flags are status, not control, and may be raised).
#ifndef TESSALOC_TESTS_FP_CONTROLS_HPP
#define TESSALOC_TESTS_FP_CONTROLS_HPP

#include <cfenv>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace fp_controls {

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

inline Controls controls() {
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

inline const Mode MODES[] = {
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

}  // namespace fp_controls

#endif  // TESSALOC_TESTS_FP_CONTROLS_HPP
