// batch_lanes.hpp - the core's arithmetic type for a batch of points: an
// xsimd batch of doubles, one point per lane (see src/geodesy/lanes.hpp).
//
// Each operation is exact or correctly rounded lane by lane (IEEE + - * /
// and square root, the floor, bitwise operations, gathers), so that a lane
// gets the bits one double gets. No fused multiply-add: xsimd forms one only
// when asked (xsimd::fma), and the code is compiled with -ffp-contract=off.
#ifndef TESSALOC_BATCH_LANES_HPP
#define TESSALOC_BATCH_LANES_HPP

#include <cstdint>
#include <type_traits>

#include "geodesy/lanes.hpp"

#if defined(__wasm_simd128__)
// WebAssembly, for which xsimd has no architecture: the core's own type.
#include "array/simd128_lanes.hpp"
#else
#include <xsimd/xsimd.hpp>

namespace tessaloc {

template <class Arch>
struct Lanes<xsimd::batch<double, Arch>> {
  using T = xsimd::batch<double, Arch>;
  using Mask = xsimd::batch_bool<double, Arch>;
  using Index = xsimd::batch<std::int64_t, Arch>;
  static constexpr bool ONE_POINT = false;

  TESSALOC_INLINE static T select(const Mask& condition, const T& if_true,
                                  const T& if_false) {
    return xsimd::select(condition, if_true, if_false);
  }
  TESSALOC_INLINE static T abs(const T& x) { return xsimd::abs(x); }
  TESSALOC_INLINE static T sqrt(const T& x) { return xsimd::sqrt(x); }
  TESSALOC_INLINE static T floor(const T& x) { return xsimd::floor(x); }
  TESSALOC_INLINE static bool any(const Mask& m) { return xsimd::any(m); }
  TESSALOC_INLINE static Index low_bits(const T& x, std::int32_t mask) {
    return xsimd::bitwise_cast<Index>(x) & Index(mask);
  }
  // table[k] of each lane: a hardware gather with AVX2 and AVX-512, a load
  // per lane with SSE2. (Interleaved value/rest pairs read with 16-byte
  // loads gained the AVX2 kernel under a tenth: docs/performance.md.)
  TESSALOC_INLINE static T lookup(const double* table, const Index& k) {
#if defined(__AVX512F__)
    if constexpr (std::is_base_of_v<xsimd::avx512f, Arch>) {
      return _mm512_i64gather_pd(k, table, 8);
    } else
#endif
#if defined(__AVX2__)
        if constexpr (std::is_base_of_v<xsimd::avx2, Arch>) {
      return _mm256_i64gather_pd(table, k, 8);
    } else
#endif
    {
      return T::gather(table, k);
    }
  }
  TESSALOC_INLINE static T with_sign_of_quotient(const T& a, const T& y,
                                                 const T& x) {
    return a ^ xsimd::bitofsign(y ^ x);
  }
};

}  // namespace tessaloc
#endif

namespace tessaloc {

// The batch of doubles of a kernel's architecture: xsimd's batch, or a type
// that is its own architecture (one with own_batch, as WebAssembly's
// Simd128).
template <class Arch, class = void>
struct BatchOf {
#if !defined(__wasm_simd128__)
  using type = xsimd::batch<double, Arch>;
#endif
};
template <class Arch>
struct BatchOf<Arch, std::void_t<typename Arch::own_batch>> {
  using type = typename Arch::own_batch;
};

}  // namespace tessaloc

#endif  // TESSALOC_BATCH_LANES_HPP
