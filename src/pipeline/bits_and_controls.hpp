// bits_and_controls.hpp - what a per-thread memo compares: the bits of a
// double (NaN payloads and the sign of zero count) and the floating-point
// control settings the arithmetic runs under.
#ifndef TESSALOC_BITS_AND_CONTROLS_HPP
#define TESSALOC_BITS_AND_CONTROLS_HPP

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#else
#include <cfenv>
#endif

namespace tessaloc {

inline std::uint64_t bits_of(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Rounding and the other control bits of the arithmetic (MXCSR without its
// sticky exception flags, on x86; the rounding mode elsewhere).
inline std::uint64_t control_settings() {
#if defined(__SSE2__) || defined(_M_X64)
  return _mm_getcsr() & ~0x3Fu;
#else
  return static_cast<std::uint64_t>(std::fegetround());
#endif
}

}  // namespace tessaloc

#endif  // TESSALOC_BITS_AND_CONTROLS_HPP
