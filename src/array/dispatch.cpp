// dispatch.cpp - the kernel variants of this build and the one a call takes.
//
// CMake defines TESSALOC_ARRAY_HAVE_<SET> for every instruction set whose
// kernel it compiled (kernel_isa*.cpp with that set's flags).
#include "array/dispatch.hpp"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "array/point.hpp"

namespace tessaloc {
namespace array {

#if defined(TESSALOC_ARRAY_HAVE_SSE2)
extern const CrsSeries crs_series_sse2;
void kernel_sse2(const tessaloc_shift&, const Arrays&, std::size_t,
                 std::size_t);
#endif
#if defined(TESSALOC_ARRAY_HAVE_AVX2)
extern const CrsSeries crs_series_avx2;
void kernel_avx2(const tessaloc_shift&, const Arrays&, std::size_t,
                 std::size_t);
#endif
#if defined(TESSALOC_ARRAY_HAVE_SIMD128)
extern const CrsSeries crs_series_simd128;
void kernel_simd128(const tessaloc_shift&, const Arrays&, std::size_t,
                    std::size_t);
#endif
#if defined(TESSALOC_ARRAY_HAVE_AVX512)
extern const CrsSeries crs_series_avx512;
void kernel_avx512(const tessaloc_shift&, const Arrays&, std::size_t,
                   std::size_t);
#endif

namespace {

bool always() { return true; }

// The processor's features as the compiler's runtime reports them (it also
// checks that the operating system saves the wider registers).
#if defined(TESSALOC_ARRAY_HAVE_SSE2)
bool has_sse2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
}
#endif
#if defined(TESSALOC_ARRAY_HAVE_AVX2)
bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif
#if defined(TESSALOC_ARRAY_HAVE_AVX512)
// Exactly the sets kernel_avx512 is compiled for.
bool has_avx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512cd") &&
         __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl");
}
#endif

constexpr Variant VARIANTS[] = {
    {"scalar", convert_points, always, nullptr},
#if defined(TESSALOC_ARRAY_HAVE_SSE2)
    {"sse2", kernel_sse2, has_sse2, &crs_series_sse2},
#endif
#if defined(TESSALOC_ARRAY_HAVE_AVX2)
    {"avx2", kernel_avx2, has_avx2, &crs_series_avx2},
#endif
#if defined(TESSALOC_ARRAY_HAVE_AVX512)
    {"avx512", kernel_avx512, has_avx512, &crs_series_avx512},
#endif
#if defined(TESSALOC_ARRAY_HAVE_SIMD128)
    // WebAssembly: an engine without SIMD128 refuses the whole module, and
    // the loader then takes the scalar build (js/tessaloc.js).
    {"simd128", kernel_simd128, always, &crs_series_simd128},
#endif
};

}  // namespace

std::size_t variant_count() { return std::size(VARIANTS); }

const Variant& variant(std::size_t index) { return VARIANTS[index]; }

const Variant& choose_variant(const char* request) {
  const Variant* widest = &VARIANTS[0];
  for (const Variant& v : VARIANTS) {
    if (v.supported()) widest = &v;
  }
  if (request != nullptr) {
    for (const Variant& v : VARIANTS) {
      if (std::strcmp(v.name, request) == 0 && v.supported()) return v;
    }
  }
  return *widest;
}

const Variant& selected_variant() {
  // Read once: a call then costs no look-up of the environment, and no call
  // races with a host that changes its environment later.
  static const Variant& chosen =
      choose_variant(std::getenv("TESSALOC_ARRAY_ISA"));
  return chosen;
}

}  // namespace array
}  // namespace tessaloc
