// kernel_isa_crs_convert.cpp - the CRS conversion in one pass of one
// instruction set (CrsSeries::convert, crs_series.hpp), compiled and
// constrained as kernel_isa.cpp says; a translation unit of its own, the
// largest of the CRS code, so that it compiles beside the stages.
#include <cstddef>

#include "array/batch_crs_impl.hpp"
#include "array/kernel_isa.hpp"

namespace tessaloc {
namespace array {

void TESSALOC_ARRAY_CRS_CONVERT(const CrsChain& chain, std::size_t count,
                                const double* x, const double* y,
                                const double* height, double* source_longitude,
                                double* shifted_longitude, double* out_x,
                                double* out_y, double* out_height,
                                unsigned char* rare) {
  CrsBatch<TESSALOC_ARRAY_XSIMD_ARCH>::convert(
      chain, count, x, y, height, source_longitude, shifted_longitude, out_x,
      out_y, out_height, rare);
}

}  // namespace array
}  // namespace tessaloc
