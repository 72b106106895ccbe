// batch_kernel_impl.hpp - the batch kernel as a template over the xsimd
// architecture; included once by each batch_kernel_<isa>.cpp, compiled with
// that instruction set (see batch_kernel.hpp).
#ifndef TESSALOC_BATCH_KERNEL_IMPL_HPP
#define TESSALOC_BATCH_KERNEL_IMPL_HPP

#include <cstddef>
#include <cstdint>

#include "array/batch_kernel.hpp"
#include "array/batch_lanes.hpp"
#include "conversion.hpp"
#include "convert_position.hpp"

namespace tessaloc {
namespace array {
namespace {  // internal to each instruction set's source

template <class Arch>
struct Batch {
  using B = xsimd::batch<double, Arch>;
  static constexpr std::size_t WIDTH = B::size;

  // Lanes i .. i + WIDTH of an input array; a null array reads as zeros.
  static B load(const double* values, std::size_t i) {
    return values != nullptr ? B::load_unaligned(values + i) : B(0.0);
  }
  static B load_zone(const std::int32_t* zones, std::size_t i) {
    alignas(64) double lanes[WIDTH];
    for (std::size_t j = 0; j < WIDTH; ++j) {
      lanes[j] = zones != nullptr ? static_cast<double>(zones[i + j]) : 0.0;
    }
    return B::load_aligned(lanes);
  }
  static void store(double* out, std::size_t i, const B& values) {
    if (out != nullptr) values.store_unaligned(out + i);
  }
  // A mask's lanes as 1.0 and 0.0.
  static void lanes_of(const typename B::batch_bool_type& mask,
                       double (&lanes)[WIDTH]) {
    xsimd::select(mask, B(1.0), B(0.0)).store_unaligned(lanes);
  }

  static void convert(const tessaloc_shift& shift, const Arrays& a,
                      std::size_t begin, std::size_t end) {
    const ConversionPipeline pipeline = pipeline_of(shift);
    const B no_result(NO_RESULT);
    const B no_result_zone(static_cast<double>(NO_RESULT_ZONE));
    std::size_t i = begin;
    for (; end - i >= WIDTH; i += WIDTH) {
      const SourcePoints<B> in{load(a.longitude, i), load(a.latitude, i),
                               load(a.easting, i),   load(a.northing, i),
                               load_zone(a.zone, i), load(a.height, i)};
      const ConvertedPoints<B> c = pipeline(in);
      const auto& ok = c.converted;
      store(a.out_longitude, i,
            xsimd::select(ok, c.geographic.longitude, no_result));
      store(a.out_latitude, i,
            xsimd::select(ok, c.geographic.latitude, no_result));
      store(a.out_height, i, xsimd::select(ok, c.geographic.height, no_result));
      store(a.out_easting, i, xsimd::select(ok, c.grid.easting, no_result));
      store(a.out_northing, i, xsimd::select(ok, c.grid.northing, no_result));
      if (a.out_zone != nullptr) {
        alignas(64) double zones[WIDTH];
        xsimd::select(ok, c.grid.zone, no_result_zone).store_aligned(zones);
        write_zones(zones, WIDTH, a.out_zone + i);
      }
      if (a.converted != nullptr) {
        double lanes[WIDTH];
        lanes_of(ok, lanes);
        for (std::size_t j = 0; j < WIDTH; ++j) {
          a.converted[i + j] = lanes[j] != 0.0 ? 1 : 0;
        }
      }
      if (xsimd::any(c.rare)) {
        double lanes[WIDTH];
        lanes_of(c.rare, lanes);
        for (std::size_t j = 0; j < WIDTH; ++j) {
          if (lanes[j] != 0.0) convert_point(pipeline, a, i + j);
        }
      }
    }
    for (; i < end; ++i) convert_point(pipeline, a, i);
  }
};

}  // namespace
}  // namespace array
}  // namespace tessaloc

#endif  // TESSALOC_BATCH_KERNEL_IMPL_HPP
