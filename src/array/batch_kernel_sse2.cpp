// batch_kernel_sse2.cpp - the batch kernel compiled for SSE2 (see
// batch_kernel.hpp).
#include "array/batch_kernel_impl.hpp"

namespace tessaloc {
namespace array {

void convert_batches_sse2(const tessaloc_shift& shift, const Arrays& arrays,
                          std::size_t begin, std::size_t end) {
  Batch<xsimd::sse2>::convert(shift, arrays, begin, end);
}

}  // namespace array
}  // namespace tessaloc
