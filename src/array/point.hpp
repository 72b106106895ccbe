// point.hpp - one point of an array through the one-point pipeline.
#ifndef TESSALOC_ARRAY_POINT_HPP
#define TESSALOC_ARRAY_POINT_HPP

#include <cstddef>
#include <cstdint>

#include "array/kernel.hpp"
#include "pipeline/memo.hpp"
#include "pipeline/pipeline.hpp"

namespace tessaloc {
namespace array {

// Converts point i of arrays exactly as the nine functions do: reads its six
// inputs (zero where an input array is null), runs the pipeline once (its
// grid step only when a grid output is wanted) and writes every output
// array that is not null, the no-result values and
// converted[i] = 0 included when the point has no source position.
//
// Compiled once, for the baseline instruction set, and never inlined into a
// kernel variant: the variants call it for every point they do not convert
// themselves (their tails and rare lanes), so that it is the same machine
// code whichever variant runs.
void convert_point(const tessaloc_shift& shift, const Arrays& arrays,
                   std::size_t i);

// The same with the pipeline's constants formed beforehand (pipeline_of),
// for the batch kernels' rare lanes and tails.
//
// pipeline_of gives the constants for a shift: those the calling thread
// kept (pipeline/memo.hpp) when the shift's eleven numbers and the
// floating-point control settings have the same bits as then, else newly
// formed ones (inverse: the shift's exact inverse, from its target datum to
// its source datum), kept as the thread's last (or formed into spare, the
// caller's storage, when the thread can keep none). The
// reference is valid until the thread's next conversion.
const ConversionPipeline& pipeline_of(const tessaloc_shift& shift, bool inverse,
                                      LastConversion& spare);
void convert_point(const ConversionPipeline& pipeline, const Arrays& arrays,
                   std::size_t i);

// One point through the whole pipeline, its grid step included, judged by
// the rule book (tessaloc_array.h): every result as the nine functions give
// it and the status, or for a failed point NaN, TESSALOC_FAILED_ZONE and
// the status.
CheckedPoint convert_checked(const ConversionPipeline& pipeline,
                             const SourcePoints<double>& in,
                             const Rules& rules);

// tessaloc_convert_point's point: convert_checked's results, those the
// calling thread kept (pipeline/memo.hpp) when its last checked point had
// this shift, these six numbers, flags and area, bit for bit, under the
// same control settings; else newly converted and kept. With
// TESSALOC_INVERSE in rules.flags, the shift's exact inverse.
CheckedPoint convert_kept_point(const tessaloc_shift& shift,
                                const SourcePoints<double>& in,
                                std::int32_t zone, const Rules& rules);

// Whether any grid result is wanted: without one, the pipeline's last step
// (the grid on the target ellipsoid) is left out.
bool wants_grid(const Arrays& arrays);

// Zone numbers held as whole doubles to int32_t (integral_to_int32), for the
// batch kernels.
void write_zones(const double* zones, std::size_t count, std::int32_t* out);

// Points [begin, end) through convert_point: the kernel of the portable path.
void convert_points(const tessaloc_shift& shift, const Arrays& arrays,
                    std::size_t begin, std::size_t end);

}  // namespace array
}  // namespace tessaloc

#endif  // TESSALOC_ARRAY_POINT_HPP
