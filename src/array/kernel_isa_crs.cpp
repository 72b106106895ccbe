// kernel_isa_crs.cpp - the CRS conversions' stages of one instruction set
// (crs_series.hpp): the batch instantiation of batch_crs_impl.hpp for
// TESSALOC_ARRAY_XSIMD_ARCH, compiled and constrained as kernel_isa.cpp
// says. The one-pass conversion is kernel_isa_crs_convert.cpp's.
#include "array/batch_crs_impl.hpp"
#include "array/kernel_isa.hpp"

namespace tessaloc {
namespace array {

extern const CrsSeries TESSALOC_ARRAY_CRS_SERIES;
const CrsSeries TESSALOC_ARRAY_CRS_SERIES = {
    CrsBatch<TESSALOC_ARRAY_XSIMD_ARCH>::to_geographic,
    CrsBatch<TESSALOC_ARRAY_XSIMD_ARCH>::shift,
    CrsBatch<TESSALOC_ARRAY_XSIMD_ARCH>::to_grid, TESSALOC_ARRAY_CRS_CONVERT};

}  // namespace array
}  // namespace tessaloc
