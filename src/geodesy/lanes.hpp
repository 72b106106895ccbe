// lanes.hpp - the arithmetic type of the numerical core's operations.
//
// Every operation of the core is a function template over its arithmetic
// type T: double for the nine exported functions, a batch of doubles (one
// point per lane) for the array engine. Lanes<T> says what T needs beyond
// + - * / and comparisons: a lane-wise choice in place of a branch, |x|,
// the square root, the floor, a table lookup by an index held in T's bits,
// and whether any lane of a mask is set. Each is exact or correctly
// rounded, so that a lane of a batch gets the same bits as one double.
//
// The rare cases (angles beyond a table's reduction, non-numbers and
// infinities, zero divisors) are not branched on per lane: an operation on
// a batch marks their lanes in a mask, `rare`, and the array engine gives
// those points to the one-double pipeline afterwards, which takes the
// slow path right where it arises (`if constexpr (Lanes<T>::ONE_POINT)`).
#ifndef TESSALOC_LANES_HPP
#define TESSALOC_LANES_HPP

#include <cmath>
#include <cstdint>
#include <cstring>

// Inlined wherever used, whatever the compiler's size heuristics say: the
// operations over a batch pass their operands in vector registers only when
// inlined (measured: the AVX2 kernel took 1.16 times as long with them
// called out of line), and a source compiled for one instruction set then
// emits no out-of-line copy of its own.
#if defined(__GNUC__)
#define TESSALOC_INLINE inline __attribute__((always_inline))
#else
#define TESSALOC_INLINE inline
#endif

namespace tessaloc {

// Specialised for each arithmetic type: here for double, in
// src/array/batch_lanes.hpp for the array engine's batches.
template <class T>
struct Lanes;

template <>
struct Lanes<double> {
  using Mask = bool;
  using Index = std::int32_t;
  static constexpr bool ONE_POINT = true;

  TESSALOC_INLINE static double select(bool condition, double if_true,
                                       double if_false) {
    return condition ? if_true : if_false;
  }
  TESSALOC_INLINE static double abs(double x) { return std::fabs(x); }
  TESSALOC_INLINE static double sqrt(double x) { return std::sqrt(x); }
  TESSALOC_INLINE static double floor(double x) { return std::floor(x); }
  TESSALOC_INLINE static bool any(bool m) { return m; }
  // The low bits of a double's representation, & mask.
  TESSALOC_INLINE static Index low_bits(double x, std::int32_t mask) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return static_cast<Index>(static_cast<std::uint32_t>(bits)) & mask;
  }
  TESSALOC_INLINE static double lookup(const double* table, Index k) {
    return table[k];
  }
  // a with its sign flipped when y and x differ in sign bit (the sign of the
  // quotient y / x).
  TESSALOC_INLINE static double with_sign_of_quotient(double a, double y,
                                                      double x) {
    return std::signbit(y) != std::signbit(x) ? -a : a;
  }
};

template <class T>
using Mask = typename Lanes<T>::Mask;

// Short names for the operations of Lanes<T>.
template <class T>
TESSALOC_INLINE T pick(const Mask<T>& condition, const T& if_true,
                       const T& if_false) {
  return Lanes<T>::select(condition, if_true, if_false);
}
template <class T>
TESSALOC_INLINE T magnitude(const T& x) {
  return Lanes<T>::abs(x);
}
template <class T>
TESSALOC_INLINE T square_root(const T& x) {
  return Lanes<T>::sqrt(x);
}
template <class T>
TESSALOC_INLINE T round_down(const T& x) {
  return Lanes<T>::floor(x);
}

}  // namespace tessaloc

#endif  // TESSALOC_LANES_HPP
