// kernel_isa_rules.cpp - the array kernel of one instruction set with a
// rule book given (tessaloc_convert's batches: every result and the status
// of each point in one pass), compiled and constrained as kernel_isa.cpp
// says; a file of its own so that it compiles beside the kernel's other
// form.
#include <cstddef>

#include "array/batch_kernel_impl.hpp"
#include "array/kernel.hpp"
#include "array/kernel_isa.hpp"
#include "array/point.hpp"

namespace tessaloc {
namespace array {

void TESSALOC_ARRAY_KERNEL_RULES(const tessaloc_shift& shift,
                                 const Arrays& arrays, std::size_t begin,
                                 std::size_t end) {
  Batch<TESSALOC_ARRAY_XSIMD_ARCH, true>::convert(shift, arrays, begin, end);
}

}  // namespace array
}  // namespace tessaloc
