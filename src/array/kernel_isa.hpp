// kernel_isa.hpp - the names of one instruction set's kernel sources
// (kernel_isa.cpp, kernel_isa_rules.cpp, kernel_isa_crs.cpp,
// kernel_isa_crs_convert.cpp), each carrying the variant (kernel_avx2,
// crs_series_avx2...), and the functions that one of them defines for
// another.
#ifndef TESSALOC_ARRAY_KERNEL_ISA_HPP
#define TESSALOC_ARRAY_KERNEL_ISA_HPP

#include <cstddef>
#include <cstdint>

#include "array/crs_series.hpp"
#include "array/kernel.hpp"

#ifndef TESSALOC_ARRAY_VARIANT
#error "TESSALOC_ARRAY_VARIANT must name the instruction set (sse2, avx2, ...)"
#endif

#define TESSALOC_ARRAY_JOIN2(a, b) a##b
#define TESSALOC_ARRAY_JOIN(a, b) TESSALOC_ARRAY_JOIN2(a, b)
#define TESSALOC_ARRAY_KERNEL \
  TESSALOC_ARRAY_JOIN(kernel_, TESSALOC_ARRAY_VARIANT)
#define TESSALOC_ARRAY_KERNEL_RULES \
  TESSALOC_ARRAY_JOIN(kernel_rules_, TESSALOC_ARRAY_VARIANT)
#define TESSALOC_ARRAY_CRS_SERIES \
  TESSALOC_ARRAY_JOIN(crs_series_, TESSALOC_ARRAY_VARIANT)
#define TESSALOC_ARRAY_CRS_CONVERT \
  TESSALOC_ARRAY_JOIN(crs_convert_, TESSALOC_ARRAY_VARIANT)

namespace tessaloc {
namespace array {

// The kernel with a rule book given (Arrays::rules), in the batches of
// tessaloc_convert (kernel_isa_rules.cpp); kernel_isa.cpp hands it those
// calls.
void TESSALOC_ARRAY_KERNEL_RULES(const tessaloc_shift& shift,
                                 const Arrays& arrays, std::size_t begin,
                                 std::size_t end);

// CrsSeries::convert of this instruction set (kernel_isa_crs_convert.cpp).
std::size_t TESSALOC_ARRAY_CRS_CONVERT(
    const CrsPlan& plan, std::size_t count, const double* first,
    const double* second, const double* height, double* out_first,
    double* out_second, double* out_height, std::int32_t* transformation,
    std::uint8_t* status, CrsRedo redo, const void* context);

}  // namespace array
}  // namespace tessaloc

#endif  // TESSALOC_ARRAY_KERNEL_ISA_HPP
