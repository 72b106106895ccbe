// batch_kernel_impl.hpp - the array engine's kernel over batches of points:
// the one conversion pipeline (src/pipeline/pipeline.hpp)
// instantiated for xsimd batches of doubles, as a template over the xsimd
// architecture; included by kernel_isa.cpp and kernel_isa_rules.cpp,
// compiled once per instruction set, everything here in the anonymous
// namespace or named after the architecture.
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

// RULES: tessaloc_convert's batches (a rule book given, Arrays::rules),
// else tessaloc_convert_array's; each form compiles in a file of its own
// (kernel_isa.cpp, kernel_isa_rules.cpp).
template <class Arch, bool RULES>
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
    LastConversion spare;
    if (end - begin < WIDTH) {
      // No batch to fill: without the copy below (5 % of a call of one
      // point).
      convert_short(pipeline_of(shift, a.inverse, spare), a, begin, end);
      return;
    }
    // The constants as a value of this range, which the loop keeps in
    // registers while it writes the outputs.
    const ConversionPipeline pipeline = pipeline_of(shift, a.inverse, spare);
    const std::size_t i = batches(pipeline, a, begin, end);
    if (i < end) convert_short(pipeline, a, i, end);
  }

  // The whole batches of [begin, end); returns where they end.
  static std::size_t batches(const ConversionPipeline& pipeline,
                             const Arrays& a, std::size_t begin,
                             std::size_t end) {
    if constexpr (RULES) {
      return batches_with_rules(pipeline, a, begin, end);
    } else {
      return batches_plain(pipeline, a, begin, end);
    }
  }

  // Fewer points than a batch (a short call, or a range's end): from
  // PADDED_FROM points on, one batch padded with points that have no source
  // position (all inputs zero) whose results are dropped; below, the points
  // one by one. One padded batch costs about three single points: measured
  // through tessaloc_convert with all outputs (AVX-512, 16 lanes, one core
  // of a Xeon), 10 points took 3 461 ns one by one and 960 ns padded, 15
  // points 5 133 and 952 ns, but 3 points 907 and 883 ns (3 %, which does
  // not pay) and 1 point 348 and 894 ns.
  static constexpr std::size_t PADDED_FROM = 4;
  static void convert_short(const ConversionPipeline& pipeline, const Arrays& a,
                            std::size_t begin, std::size_t end) {
    if (end - begin < PADDED_FROM) {
      for (std::size_t i = begin; i < end; ++i) convert_point(pipeline, a, i);
      return;
    }
    const std::size_t m = end - begin;
    double in[6][WIDTH] = {};  // zero: not given
    std::int32_t zone[WIDTH] = {};
    double out[5][WIDTH];
    std::int32_t out_zone[WIDTH];
    unsigned char converted[WIDTH];
    std::uint8_t status[WIDTH];
    const auto given = [&](const double* from, double* to) -> const double* {
      if (from == nullptr) return nullptr;
      for (std::size_t j = 0; j < m; ++j) to[j] = from[begin + j];
      return to;
    };
    const std::int32_t* zone_in = nullptr;
    if (a.zone != nullptr) {
      for (std::size_t j = 0; j < m; ++j) zone[j] = a.zone[begin + j];
      zone_in = zone;
    }
    const Arrays padded{given(a.longitude, in[0]),
                        given(a.latitude, in[1]),
                        given(a.easting, in[2]),
                        given(a.northing, in[3]),
                        zone_in,
                        given(a.height, in[5]),
                        a.out_longitude != nullptr ? out[0] : nullptr,
                        a.out_latitude != nullptr ? out[1] : nullptr,
                        a.out_height != nullptr ? out[2] : nullptr,
                        a.out_easting != nullptr ? out[3] : nullptr,
                        a.out_northing != nullptr ? out[4] : nullptr,
                        a.out_zone != nullptr ? out_zone : nullptr,
                        a.converted != nullptr ? converted : nullptr,
                        a.status != nullptr ? status : nullptr,
                        a.rules};
    batches(pipeline, padded, 0, WIDTH);
    const auto take = [&](const double* from, double* to) {
      if (to == nullptr) return;
      for (std::size_t j = 0; j < m; ++j) to[begin + j] = from[j];
    };
    take(out[0], a.out_longitude);
    take(out[1], a.out_latitude);
    take(out[2], a.out_height);
    take(out[3], a.out_easting);
    take(out[4], a.out_northing);
    for (std::size_t j = 0; a.out_zone != nullptr && j < m; ++j) {
      a.out_zone[begin + j] = out_zone[j];
    }
    for (std::size_t j = 0; a.converted != nullptr && j < m; ++j) {
      a.converted[begin + j] = converted[j];
    }
    for (std::size_t j = 0; a.status != nullptr && j < m; ++j) {
      a.status[begin + j] = status[j];
    }
  }

  // tessaloc_convert_array's batches.
  static std::size_t batches_plain(const ConversionPipeline& pipeline,
                                   const Arrays& a, std::size_t begin,
                                   std::size_t end) {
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
      redo_rare(pipeline, a, i, c.rare);
    }
    return i;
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

  // tessaloc_convert's batches: all six results and the status of every
  // point, judged by the rule book in the same pass.
  static std::size_t batches_with_rules(const ConversionPipeline& pipeline,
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
    return i;
  }
};

}  // namespace
}  // namespace array
}  // namespace tessaloc

#endif  // TESSALOC_BATCH_KERNEL_IMPL_HPP
