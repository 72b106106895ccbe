// kernel_isa.cpp - the array kernel of one instruction set.
//
// This one file is compiled once per instruction set that the build offers
// (src/array/CMakeLists.txt): with TESSALOC_ARRAY_VARIANT naming the set
// (sse2, avx2, avx512) and that set's compiler flags (-mavx2; -mavx512f
// -mavx512cd -mavx512dq -mavx512bw -mavx512vl; never -mfma, always
// -ffp-contract=off). It defines one function, kernel_<variant>, which
// dispatch.cpp picks at run time when the processor has the set.
//
// What the kernel must do: convert points [begin, end) of arrays so that
// every output it writes is, bit for bit, what convert_point writes (see
// kernel.hpp: null inputs read as zeros, null outputs are not written,
// converted[i] is 1 or 0). It may take any number of points per step; the
// engine hands it ranges that start on a multiple of 4096 and end there or at
// the array's end, whatever the thread count, so that a result never
// depends on how many threads ran.
//
// What it must not do: define anything that another object file could also
// define. Code compiled here uses instructions the baseline processor lacks,
// and the linker keeps one copy of each inline function or template
// instantiation (weak symbols) for the whole library: a copy made here could
// then serve a call from baseline code on a processor without the set. So
// everything this file defines is either in the anonymous namespace or
// carries the variant in its name (a namespace or a template argument named
// after the set, as a SIMD library's batch type does), and the scalar work
// (tails, rare lanes) goes through convert_point, which is compiled once for
// the baseline. The tests array_kernel_<variant>_defines_only_its_own_symbols
// check this on the object files.
//
// The kernel is the batch instantiation of the numerical core
// (batch_kernel_impl.hpp) for the SIMD library's architecture type that
// TESSALOC_ARRAY_XSIMD_ARCH names (xsimd::sse2, xsimd::avx2,
// xsimd::avx512bw), or for WebAssembly the core's own two-lane type
// (tessaloc::Simd128, simd128_lanes.hpp; the whole module is then built for
// SIMD128, so no baseline code is at stake there).
#include <cstddef>

#include "array/batch_crs_impl.hpp"
#include "array/batch_kernel_impl.hpp"
#include "array/kernel.hpp"
#include "array/point.hpp"

#ifndef TESSALOC_ARRAY_VARIANT
#error "TESSALOC_ARRAY_VARIANT must name the instruction set (sse2, avx2, ...)"
#endif

#define TESSALOC_ARRAY_JOIN2(a, b) a##b
#define TESSALOC_ARRAY_JOIN(a, b) TESSALOC_ARRAY_JOIN2(a, b)
#define TESSALOC_ARRAY_KERNEL \
  TESSALOC_ARRAY_JOIN(kernel_, TESSALOC_ARRAY_VARIANT)
#define TESSALOC_ARRAY_CRS_SERIES \
  TESSALOC_ARRAY_JOIN(crs_series_, TESSALOC_ARRAY_VARIANT)

namespace tessaloc {
namespace array {

void TESSALOC_ARRAY_KERNEL(const tessaloc_shift& shift, const Arrays& arrays,
                           std::size_t begin, std::size_t end) {
  Batch<TESSALOC_ARRAY_XSIMD_ARCH>::convert(shift, arrays, begin, end);
}

// The CRS conversions' stages (crs_series.hpp).
extern const CrsSeries TESSALOC_ARRAY_CRS_SERIES;
const CrsSeries TESSALOC_ARRAY_CRS_SERIES = {
    CrsBatch<TESSALOC_ARRAY_XSIMD_ARCH>::to_geographic,
    CrsBatch<TESSALOC_ARRAY_XSIMD_ARCH>::shift,
    CrsBatch<TESSALOC_ARRAY_XSIMD_ARCH>::to_grid,
    CrsBatch<TESSALOC_ARRAY_XSIMD_ARCH>::convert_all};

}  // namespace array
}  // namespace tessaloc
