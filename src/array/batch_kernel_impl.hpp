// batch_kernel_impl.hpp - the array engine's kernel over batches of points:
// the one conversion pipeline (src/pipeline/pipeline.hpp)
// instantiated for xsimd batches of doubles, as a template over the xsimd
// architecture; included by kernel_isa.cpp, compiled once per instruction
// set, everything here in the anonymous namespace or named after the
// architecture.
//
// Every output equals, bit for bit, what the matching function of
// tessaloc.h returns for that point: the batch runs the same template as the
// nine functions' pipeline, and the lanes the pipeline marks rare (angles
// beyond the table's reduction, non-numbers, overflowing quantities) are
// converted again one by one through the one-point pipeline (point.hpp,
// compiled for the baseline), which takes the slow path there; so are the
// points at a range's end that fill no batch.
#ifndef TESSALOC_BATCH_KERNEL_IMPL_HPP
#define TESSALOC_BATCH_KERNEL_IMPL_HPP

#include <cstddef>
#include <cstdint>
#include <limits>

#include "array/batch_lanes.hpp"
#include "array/point.hpp"
#include "array/twin.hpp"
#include "pipeline/conversion.hpp"
#include "pipeline/pipeline.hpp"
#include "pipeline/rules.hpp"

namespace tessaloc {
namespace array {
namespace {  // internal to each instruction set's source

template <class Arch>
struct Batch {
  using B = typename BatchOf<Arch>::type;
  using T = Twin<B>;  // two batches side by side (twin.hpp)
  static constexpr std::size_t HALF = B::size;
  static constexpr std::size_t WIDTH = 2 * HALF;

  // Lanes i .. i + WIDTH of an input array; a null array reads as zeros.
  static T load(const double* values, std::size_t i) {
    if (values == nullptr) return T(0.0);
    return {B::load_unaligned(values + i),
            B::load_unaligned(values + i + HALF)};
  }
  static T load_zone(const std::int32_t* zones, std::size_t i) {
    alignas(64) double lanes[WIDTH];
    for (std::size_t j = 0; j < WIDTH; ++j) {
      lanes[j] = zones != nullptr ? static_cast<double>(zones[i + j]) : 0.0;
    }
    return {B::load_aligned(lanes), B::load_aligned(lanes + HALF)};
  }
  static void store(const T& values, double* out) {
    values.lo.store_unaligned(out);
    values.hi.store_unaligned(out + HALF);
  }
  // The converted value where a source position was found, else no_result.
  static void store(double* out, std::size_t i, const Mask<T>& converted,
                    const T& values, double no_result) {
    if (out != nullptr) {
      store(Lanes<T>::select(converted, values, T(no_result)), out + i);
    }
  }

  static void convert(const tessaloc_shift& shift, const Arrays& a,
                      std::size_t begin, std::size_t end) {
    if (end - begin < WIDTH) {
      // No batch to fill: the points one by one, without the copy below
      // (5 % of a call of one point).
      LastConversion spare;
      const ConversionPipeline& constants = pipeline_of(shift, spare);
      for (std::size_t i = begin; i < end; ++i) convert_point(constants, a, i);
      return;
    }
    // The constants as a value of this range, which the loop keeps in
    // registers while it writes the outputs.
    LastConversion spare;
    const ConversionPipeline pipeline = pipeline_of(shift, spare);
    if (a.rules != nullptr) {
      convert_with_rules(pipeline, a, begin, end);
      return;
    }
    const bool grid = wants_grid(a);
    std::size_t i = begin;
    for (; end - i >= WIDTH; i += WIDTH) {
      const SourcePoints<T> in{load(a.longitude, i), load(a.latitude, i),
                               load(a.easting, i),   load(a.northing, i),
                               load_zone(a.zone, i), load(a.height, i)};
      ConvertedPoints<T> c = pipeline.geographic(in);
      if (grid) pipeline.add_grid(c);
      const Mask<T>& ok = c.converted;
      store(a.out_longitude, i, ok, c.geographic.longitude, NO_RESULT);
      store(a.out_latitude, i, ok, c.geographic.latitude, NO_RESULT);
      store(a.out_height, i, ok, c.geographic.height, NO_RESULT);
      if (grid) {
        store(a.out_easting, i, ok, c.grid.easting, NO_RESULT);
        store(a.out_northing, i, ok, c.grid.northing, NO_RESULT);
      }
      if (a.out_zone != nullptr) {
        double zones[WIDTH];
        store(Lanes<T>::select(ok, c.grid.zone, T(NO_RESULT_ZONE)), zones);
        write_zones(zones, WIDTH, a.out_zone + i);
      }
      if (a.converted != nullptr) {
        double lanes[WIDTH];
        store(Lanes<T>::select(ok, T(1.0), T(0.0)), lanes);
        for (std::size_t j = 0; j < WIDTH; ++j) {
          a.converted[i + j] = lanes[j] != 0.0 ? 1 : 0;
        }
      }
      if (Lanes<T>::any(c.rare)) {
        double lanes[WIDTH];
        store(Lanes<T>::select(c.rare, T(1.0), T(0.0)), lanes);
        for (std::size_t j = 0; j < WIDTH; ++j) {
          if (lanes[j] != 0.0) convert_point(pipeline, a, i + j);
        }
      }
    }
    for (; i < end; ++i) convert_point(pipeline, a, i);
  }

  // The rare lanes of a batch again as single points.
  static void redo_rare(const ConversionPipeline& pipeline, const Arrays& a,
                        std::size_t i, const Mask<T>& rare) {
    if (!Lanes<T>::any(rare)) return;
    double lanes[WIDTH];
    store(Lanes<T>::select(rare, T(1.0), T(0.0)), lanes);
    for (std::size_t j = 0; j < WIDTH; ++j) {
      if (lanes[j] != 0.0) convert_point(pipeline, a, i + j);
    }
  }

  // tessaloc_convert's kernel: all six results and the status of every
  // point, judged by the rule book in the same pass.
  static void convert_with_rules(const ConversionPipeline& pipeline,
                                 const Arrays& a, std::size_t begin,
                                 std::size_t end) {
    const Rules& rules = *a.rules;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    std::size_t i = begin;
    for (; end - i >= WIDTH; i += WIDTH) {
      const SourcePoints<T> in{load(a.longitude, i), load(a.latitude, i),
                               load(a.easting, i),   load(a.northing, i),
                               load_zone(a.zone, i), load(a.height, i)};
      ConvertedPoints<T> c = pipeline.geographic(in);
      pipeline.add_grid(c);
      Mask<T> rare = c.rare;
      const T status = point_status(in, c, rules, rare);
      const Mask<T> ok = status_converted(status);
      store(a.out_longitude, i, ok, c.geographic.longitude, nan);
      store(a.out_latitude, i, ok, c.geographic.latitude, nan);
      store(a.out_height, i, ok, c.geographic.height, nan);
      store(a.out_easting, i, ok, c.grid.easting, nan);
      store(a.out_northing, i, ok, c.grid.northing, nan);
      if (a.out_zone != nullptr) {
        double zones[WIDTH];  // NaN becomes TESSALOC_FAILED_ZONE
        store(Lanes<T>::select(ok, c.grid.zone, T(nan)), zones);
        write_zones(zones, WIDTH, a.out_zone + i);
      }
      if (a.status != nullptr) {
        double lanes[WIDTH];
        store(status, lanes);
        for (std::size_t j = 0; j < WIDTH; ++j) {
          a.status[i + j] = static_cast<std::uint8_t>(lanes[j]);
        }
      }
      redo_rare(pipeline, a, i, rare);
    }
    for (; i < end; ++i) convert_point(pipeline, a, i);
  }
};

}  // namespace
}  // namespace array
}  // namespace tessaloc

#endif  // TESSALOC_BATCH_KERNEL_IMPL_HPP
