// kernel_isa_crs_convert.cpp - the CRS conversion in one pass of one
// instruction set (CrsSeries::convert_all, crs_series.hpp), compiled and
// constrained as kernel_isa.cpp says; a translation unit of its own, the
// largest of the CRS code, so that it compiles beside the stages.
#include <cstddef>
#include <cstdint>

#include "array/batch_crs_impl.hpp"
#include "array/kernel_isa.hpp"

namespace tessaloc {
namespace array {

std::size_t TESSALOC_ARRAY_CRS_CONVERT(
    const CrsPlan& plan, std::size_t count, const double* first,
    const double* second, const double* height, double* out_first,
    double* out_second, double* out_height, std::int32_t* transformation,
    std::uint8_t* status, CrsRedo redo, const void* context) {
  return CrsBatch<TESSALOC_ARRAY_XSIMD_ARCH>::convert_all(
      plan, count, first, second, height, out_first, out_second, out_height,
      transformation, status, redo, context);
}

}  // namespace array
}  // namespace tessaloc
