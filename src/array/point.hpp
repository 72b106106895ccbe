// point.hpp - one point of an array through the one-point pipeline.
#ifndef TESSALOC_ARRAY_POINT_HPP
#define TESSALOC_ARRAY_POINT_HPP

#include <cstddef>

#include "kernel.hpp"

namespace tessaloc {
namespace array {

// Converts point i of arrays exactly as the nine functions do: reads its six
// inputs (zero where an input array is null), runs convert_position once and
// writes every output array that is not null, the no-result values and
// converted[i] = 0 included when the point has no source position.
//
// Compiled once, for the baseline instruction set, and never inlined into a
// kernel variant: the variants call it for every point they do not convert
// themselves (their tails and rare lanes), so that it is the same machine
// code whichever variant runs.
void convert_point(const tessaloc_shift& shift, const Arrays& arrays,
                   std::size_t i);

// Points [begin, end) through convert_point: the kernel of the portable path.
void convert_points(const tessaloc_shift& shift, const Arrays& arrays,
                    std::size_t begin, std::size_t end);

}  // namespace array
}  // namespace tessaloc

#endif  // TESSALOC_ARRAY_POINT_HPP
