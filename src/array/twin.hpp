// twin.hpp - two batches as one arithmetic type, for the array engine.
//
// The conversion pipeline is one long chain of dependent operations per
// point; one batch at a time leaves the processor waiting on it. Twin<B>
// carries two independent batches through every operation side by side, so
// that the instructions of one fill the other's latencies (measured on
// AVX2: 0.75 of the time of one batch at a time; four batches run out of
// registers and take longer). Each operation is the batch's own, lane by lane,
// so a lane gets the bits of one double, as with B itself.
#ifndef TESSALOC_TWIN_HPP
#define TESSALOC_TWIN_HPP

#include <cstdint>

#include "array/batch_lanes.hpp"
#include "geodesy/lanes.hpp"

namespace tessaloc {

template <class B>
struct Twin {
  B lo, hi;
  Twin() = default;
  TESSALOC_INLINE Twin(double v) : lo(v), hi(v) {}  // NOLINT: as a double
  TESSALOC_INLINE Twin(const B& l, const B& h) : lo(l), hi(h) {}
};

// The lanes of a comparison of two twins.
template <class M>
struct TwinMask {
  M lo, hi;
  TwinMask() = default;
  TESSALOC_INLINE TwinMask(bool v) : lo(v), hi(v) {}  // NOLINT: as a bool
  TESSALOC_INLINE TwinMask(const M& l, const M& h) : lo(l), hi(h) {}
};

#define TESSALOC_TWIN_ARITHMETIC(op)                                        \
  template <class B>                                                        \
  TESSALOC_INLINE Twin<B> operator op(const Twin<B>& a, const Twin<B>& b) { \
    return {a.lo op b.lo, a.hi op b.hi};                                    \
  }                                                                         \
  template <class B>                                                        \
  TESSALOC_INLINE Twin<B> operator op(const Twin<B>& a, double b) {         \
    return {a.lo op b, a.hi op b};                                          \
  }                                                                         \
  template <class B>                                                        \
  TESSALOC_INLINE Twin<B> operator op(double a, const Twin<B>& b) {         \
    return {a op b.lo, a op b.hi};                                          \
  }
TESSALOC_TWIN_ARITHMETIC(+)
TESSALOC_TWIN_ARITHMETIC(-)
TESSALOC_TWIN_ARITHMETIC(*)
TESSALOC_TWIN_ARITHMETIC(/)
TESSALOC_TWIN_ARITHMETIC(^)
#undef TESSALOC_TWIN_ARITHMETIC

template <class B>
TESSALOC_INLINE Twin<B> operator-(const Twin<B>& a) {
  return {-a.lo, -a.hi};
}

#define TESSALOC_TWIN_COMPARISON(op)                                     \
  template <class B>                                                     \
  TESSALOC_INLINE auto operator op(const Twin<B>& a, const Twin<B>& b) { \
    return TwinMask<decltype(a.lo op b.lo)>{a.lo op b.lo, a.hi op b.hi}; \
  }                                                                      \
  template <class B>                                                     \
  TESSALOC_INLINE auto operator op(const Twin<B>& a, double b) {         \
    return TwinMask<decltype(a.lo op b)>{a.lo op b, a.hi op b};          \
  }
TESSALOC_TWIN_COMPARISON(<)
TESSALOC_TWIN_COMPARISON(<=)
TESSALOC_TWIN_COMPARISON(>)
TESSALOC_TWIN_COMPARISON(>=)
TESSALOC_TWIN_COMPARISON(==)
TESSALOC_TWIN_COMPARISON(!=)
#undef TESSALOC_TWIN_COMPARISON

template <class M>
TESSALOC_INLINE TwinMask<M> operator&(const TwinMask<M>& a,
                                      const TwinMask<M>& b) {
  return {a.lo & b.lo, a.hi & b.hi};
}
template <class M>
TESSALOC_INLINE TwinMask<M> operator|(const TwinMask<M>& a,
                                      const TwinMask<M>& b) {
  return {a.lo | b.lo, a.hi | b.hi};
}
template <class M>
TESSALOC_INLINE TwinMask<M> operator!(const TwinMask<M>& a) {
  return {!a.lo, !a.hi};
}

template <class B>
struct Lanes<Twin<B>> {
  using T = Twin<B>;
  using Half = Lanes<B>;
  using Mask = TwinMask<typename Half::Mask>;
  struct Index {
    typename Half::Index lo, hi;
  };
  static constexpr bool ONE_POINT = false;

  TESSALOC_INLINE static T select(const Mask& m, const T& a, const T& b) {
    return {Half::select(m.lo, a.lo, b.lo), Half::select(m.hi, a.hi, b.hi)};
  }
  TESSALOC_INLINE static T abs(const T& x) {
    return {Half::abs(x.lo), Half::abs(x.hi)};
  }
  TESSALOC_INLINE static T sqrt(const T& x) {
    return {Half::sqrt(x.lo), Half::sqrt(x.hi)};
  }
  TESSALOC_INLINE static T floor(const T& x) {
    return {Half::floor(x.lo), Half::floor(x.hi)};
  }
  TESSALOC_INLINE static bool any(const Mask& m) {
    return Half::any(m.lo | m.hi);
  }
  TESSALOC_INLINE static Index low_bits(const T& x, std::int32_t mask) {
    return {Half::low_bits(x.lo, mask), Half::low_bits(x.hi, mask)};
  }
  TESSALOC_INLINE static T lookup(const double* table, const Index& k) {
    return {Half::lookup(table, k.lo), Half::lookup(table, k.hi)};
  }
  TESSALOC_INLINE static T with_sign_of_quotient(const T& a, const T& y,
                                                 const T& x) {
    return {Half::with_sign_of_quotient(a.lo, y.lo, x.lo),
            Half::with_sign_of_quotient(a.hi, y.hi, x.hi)};
  }
};

}  // namespace tessaloc

#endif  // TESSALOC_TWIN_HPP
