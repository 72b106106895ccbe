// convert.hpp - the two paths of tessaloc_crs_convert, which give the same
// bits: points one by one, and in batches through an instruction set's
// vector kernels (the whole conversion in one pass where the candidates'
// shifts can be chosen lane by lane, else stage by stage grouped by chosen
// candidate).
#ifndef TESSALOC_CRS_CONVERT_HPP
#define TESSALOC_CRS_CONVERT_HPP

#include <cstddef>
#include <cstdint>

#include "array/crs_series.hpp"
#include "tessaloc_crs.h"

namespace tessaloc_crs {

std::size_t convert_one_by_one(const tessaloc_crs_operation& op,
                               std::size_t count, const double* x,
                               const double* y, const double* z, double* out_x,
                               double* out_y, double* out_z,
                               std::int32_t* transformation,
                               std::uint8_t* status, unsigned flags);

std::size_t convert_in_batches(const tessaloc_crs_operation& op,
                               const tessaloc::array::CrsSeries& series,
                               std::size_t count, const double* x,
                               const double* y, const double* z, double* out_x,
                               double* out_y, double* out_z,
                               std::int32_t* transformation,
                               std::uint8_t* status, unsigned flags);

}  // namespace tessaloc_crs

#endif  // TESSALOC_CRS_CONVERT_HPP
