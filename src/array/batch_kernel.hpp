// batch_kernel.hpp - the array engine's kernels over batches of points: the
// one conversion pipeline (src/interface/convert_position.hpp) instantiated
// for xsimd batches of doubles, one kernel per instruction set, each with
// the signature of Kernel (kernel.hpp).
//
// Every output equals, bit for bit, what the matching function of
// tessaloc.h returns for that point: the batch runs the same template as the
// nine functions' pipeline, and the lanes the pipeline marks rare (angles
// beyond the table's reduction, non-numbers, overflowing quantities) are
// converted again one by one through the one-point pipeline, which takes the
// slow path there; so do the points of a range's end that fill no batch.
#ifndef TESSALOC_BATCH_KERNEL_HPP
#define TESSALOC_BATCH_KERNEL_HPP

#include <cstddef>
#include <cstdint>

#include "array/kernel.hpp"
#include "convert_position.hpp"

namespace tessaloc {
namespace array {

// The kernels, each compiled for its instruction set (batch_kernel_*.cpp);
// call one only where the processor has that instruction set.
void convert_batches_sse2(const tessaloc_shift& shift, const Arrays& arrays,
                          std::size_t begin, std::size_t end);
void convert_batches_avx2(const tessaloc_shift& shift, const Arrays& arrays,
                          std::size_t begin, std::size_t end);
void convert_batches_avx512(const tessaloc_shift& shift, const Arrays& arrays,
                            std::size_t begin, std::size_t end);
// The portable kernel: one point at a time (any architecture).
void convert_points(const tessaloc_shift& shift, const Arrays& arrays,
                    std::size_t begin, std::size_t end);

// Compiled for the baseline instruction set (one_point.cpp), so that the
// per-instruction-set sources never emit their own copy of code the rest of
// the library shares: the pipeline's constants for a shift, and point i
// converted by the one-point pipeline, its outputs written.
ConversionPipeline pipeline_of(const tessaloc_shift& shift);
void convert_point(const ConversionPipeline& pipeline, const Arrays& arrays,
                   std::size_t i);
// Zone numbers held as whole doubles to int32_t (integral_to_int32).
void write_zones(const double* zones, std::size_t count, std::int32_t* out);

}  // namespace array
}  // namespace tessaloc

#endif  // TESSALOC_BATCH_KERNEL_HPP
