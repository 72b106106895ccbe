// simd128_lanes.hpp - the core's arithmetic type for a batch of two points
// in WebAssembly SIMD128: a double in each f64x2 lane (see
// src/geodesy/lanes.hpp), for the array kernel of the WebAssembly module
// built with -msimd128 (xsimd has no WebAssembly architecture).
//
// Each operation is exact or correctly rounded lane by lane (f64x2 add, sub,
// mul, div, sqrt and floor are IEEE operations; bitwise operations; a
// table read per lane), so that a lane gets the bits one double gets. No
// fused multiply-add: SIMD128 has none (only relaxed SIMD, never enabled,
// does), and the code is compiled with -ffp-contract=off.
#ifndef TESSALOC_SIMD128_LANES_HPP
#define TESSALOC_SIMD128_LANES_HPP

#include <wasm_simd128.h>

#include <cstddef>
#include <cstdint>

#include "geodesy/lanes.hpp"

namespace tessaloc {

// A lane-wise condition: all ones or all zeros in each 64-bit lane.
struct Simd128Mask {
  v128_t v;
  Simd128Mask() = default;
  TESSALOC_INLINE explicit Simd128Mask(v128_t m) : v(m) {}
  TESSALOC_INLINE Simd128Mask(bool b)  // NOLINT: as a bool
      : v(wasm_i64x2_splat(b ? -1 : 0)) {}
};

TESSALOC_INLINE Simd128Mask operator&(Simd128Mask a, Simd128Mask b) {
  return Simd128Mask(wasm_v128_and(a.v, b.v));
}
TESSALOC_INLINE Simd128Mask operator|(Simd128Mask a, Simd128Mask b) {
  return Simd128Mask(wasm_v128_or(a.v, b.v));
}
TESSALOC_INLINE Simd128Mask operator!(Simd128Mask a) {
  return Simd128Mask(wasm_v128_not(a.v));
}

// Two doubles. It is its own architecture tag for the batch kernel
// (BatchOf in batch_lanes.hpp).
struct Simd128 {
  using own_batch = Simd128;
  static constexpr std::size_t size = 2;
  v128_t v;
  Simd128() = default;
  TESSALOC_INLINE explicit Simd128(v128_t x) : v(x) {}
  TESSALOC_INLINE Simd128(double x)  // NOLINT: as a double
      : v(wasm_f64x2_splat(x)) {}
  TESSALOC_INLINE static Simd128 load_unaligned(const double* p) {
    return Simd128(wasm_v128_load(p));
  }
  TESSALOC_INLINE static Simd128 load_aligned(const double* p) {
    return Simd128(wasm_v128_load(p));
  }
  TESSALOC_INLINE void store_unaligned(double* p) const {
    wasm_v128_store(p, v);
  }
};

#define TESSALOC_SIMD128_ARITHMETIC(op, f)                    \
  TESSALOC_INLINE Simd128 operator op(Simd128 a, Simd128 b) { \
    return Simd128(f(a.v, b.v));                              \
  }                                                           \
  TESSALOC_INLINE Simd128 operator op(Simd128 a, double b) {  \
    return Simd128(f(a.v, wasm_f64x2_splat(b)));              \
  }                                                           \
  TESSALOC_INLINE Simd128 operator op(double a, Simd128 b) {  \
    return Simd128(f(wasm_f64x2_splat(a), b.v));              \
  }
TESSALOC_SIMD128_ARITHMETIC(+, wasm_f64x2_add)
TESSALOC_SIMD128_ARITHMETIC(-, wasm_f64x2_sub)
TESSALOC_SIMD128_ARITHMETIC(*, wasm_f64x2_mul)
TESSALOC_SIMD128_ARITHMETIC(/, wasm_f64x2_div)
TESSALOC_SIMD128_ARITHMETIC(^, wasm_v128_xor)
#undef TESSALOC_SIMD128_ARITHMETIC

TESSALOC_INLINE Simd128 operator-(Simd128 a) {
  return Simd128(wasm_f64x2_neg(a.v));
}

#define TESSALOC_SIMD128_COMPARISON(op, f)                        \
  TESSALOC_INLINE Simd128Mask operator op(Simd128 a, Simd128 b) { \
    return Simd128Mask(f(a.v, b.v));                              \
  }                                                               \
  TESSALOC_INLINE Simd128Mask operator op(Simd128 a, double b) {  \
    return Simd128Mask(f(a.v, wasm_f64x2_splat(b)));              \
  }
TESSALOC_SIMD128_COMPARISON(<, wasm_f64x2_lt)
TESSALOC_SIMD128_COMPARISON(<=, wasm_f64x2_le)
TESSALOC_SIMD128_COMPARISON(>, wasm_f64x2_gt)
TESSALOC_SIMD128_COMPARISON(>=, wasm_f64x2_ge)
TESSALOC_SIMD128_COMPARISON(==, wasm_f64x2_eq)
TESSALOC_SIMD128_COMPARISON(!=, wasm_f64x2_ne)
#undef TESSALOC_SIMD128_COMPARISON

template <>
struct Lanes<Simd128> {
  using T = Simd128;
  using Mask = Simd128Mask;
  struct Index {
    v128_t v;  // two 64-bit indices
  };
  static constexpr bool ONE_POINT = false;

  TESSALOC_INLINE static T select(Mask condition, T if_true, T if_false) {
    return T(wasm_v128_bitselect(if_true.v, if_false.v, condition.v));
  }
  TESSALOC_INLINE static T abs(T x) { return T(wasm_f64x2_abs(x.v)); }
  TESSALOC_INLINE static T sqrt(T x) { return T(wasm_f64x2_sqrt(x.v)); }
  TESSALOC_INLINE static T floor(T x) { return T(wasm_f64x2_floor(x.v)); }
  TESSALOC_INLINE static bool any(Mask m) { return wasm_v128_any_true(m.v); }
  TESSALOC_INLINE static Index low_bits(T x, std::int32_t mask) {
    return {wasm_v128_and(x.v, wasm_i64x2_splat(mask))};
  }
  // table[k] of each lane, one read per lane (SIMD128 has no gather).
  TESSALOC_INLINE static T lookup(const double* table, Index k) {
    return T(wasm_f64x2_make(
        table[static_cast<std::size_t>(wasm_i64x2_extract_lane(k.v, 0))],
        table[static_cast<std::size_t>(wasm_i64x2_extract_lane(k.v, 1))]));
  }
  TESSALOC_INLINE static T with_sign_of_quotient(T a, T y, T x) {
    const v128_t sign =
        wasm_v128_and(wasm_v128_xor(y.v, x.v), wasm_f64x2_splat(-0.0));
    return T(wasm_v128_xor(a.v, sign));
  }
};

}  // namespace tessaloc

#endif  // TESSALOC_SIMD128_LANES_HPP
