// batch_crs_impl.hpp - the CRS stages of crs_series.hpp over xsimd batches
// (two side by side, twin.hpp), as a template over the architecture;
// included by kernel_isa_crs*.cpp, compiled once per instruction set,
// everything here in the anonymous namespace. A range's last points that fill
// no batch run in a batch padded with zeros, whose extra lanes are dropped.
#ifndef TESSALOC_BATCH_CRS_IMPL_HPP
#define TESSALOC_BATCH_CRS_IMPL_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "array/batch_lanes.hpp"
#include "array/crs_series.hpp"
#include "array/twin.hpp"
#include "geodesy/geographic_to_grid.hpp"
#include "geodesy/grid_to_geographic.hpp"
#include "geodesy/inverse_shift_datum.hpp"
#include "geodesy/shift_datum.hpp"
#include "tessaloc_array.h"

namespace tessaloc {
namespace array {
namespace {  // internal to each instruction set's source

template <class Arch>
struct CrsBatch {
  using B = typename BatchOf<Arch>::type;
  using T = Twin<B>;
  static constexpr std::size_t HALF = B::size;
  static constexpr std::size_t WIDTH = 2 * HALF;

  static T load(const double* v) {
    return {B::load_unaligned(v), B::load_unaligned(v + HALF)};
  }
  static void store(const T& x, double* out) {
    x.lo.store_unaligned(out);
    x.hi.store_unaligned(out + HALF);
  }
  static void store_rare(const Mask<T>& rare, unsigned char* out) {
    double lanes[WIDTH];
    store(Lanes<T>::select(rare, T(1.0), T(0.0)), lanes);
    for (std::size_t j = 0; j < WIDTH; ++j) out[j] = lanes[j] != 0.0 ? 1 : 0;
  }

  // Runs body(inputs, outputs, rare) on every WIDTH lanes of n inputs of
  // IN arrays and OUT arrays, the last ones through padded copies.
  template <std::size_t IN, std::size_t OUT, class Body>
  static void each(std::size_t n, const double* const (&in)[IN],
                   double* const (&out)[OUT], unsigned char* rare,
                   const Body& body) {
    std::size_t i = 0;
    for (; n - i >= WIDTH; i += WIDTH) {
      T x[IN];
      for (std::size_t k = 0; k < IN; ++k) x[k] = load(in[k] + i);
      T y[OUT];
      Mask<T> r(false);
      body(x, y, r);
      for (std::size_t k = 0; k < OUT; ++k) store(y[k], out[k] + i);
      store_rare(r, rare + i);
    }
    if (i == n) return;
    double pad_in[IN][WIDTH] = {};
    double pad_out[OUT][WIDTH];
    unsigned char pad_rare[WIDTH];
    for (std::size_t k = 0; k < IN; ++k) {
      for (std::size_t j = 0; i + j < n; ++j) pad_in[k][j] = in[k][i + j];
    }
    T x[IN];
    for (std::size_t k = 0; k < IN; ++k) x[k] = load(pad_in[k]);
    T y[OUT];
    Mask<T> r(false);
    body(x, y, r);
    for (std::size_t k = 0; k < OUT; ++k) store(y[k], pad_out[k]);
    store_rare(r, pad_rare);
    for (std::size_t j = 0; i + j < n; ++j) {
      for (std::size_t k = 0; k < OUT; ++k) out[k][i + j] = pad_out[k][j];
      rare[i + j] = pad_rare[j];
    }
  }

  static void to_geographic(const InverseProjection& series, double zone,
                            double false_northing, std::size_t n,
                            const double* easting, const double* northing,
                            double* longitude, double* latitude,
                            unsigned char* rare) {
    const InverseProjection s = series;  // in registers over the loop
    const double* const in[2] = {easting, northing};
    double* const out[2] = {longitude, latitude};
    each<2, 2>(n, in, out, rare, [&](const T* x, T* y, Mask<T>& r) {
      const Geographic<T> g =
          s.with_false_northing(x[0], x[1], T(zone), false_northing, r);
      y[0] = g.longitude;
      y[1] = g.latitude;
    });
  }

  static void shift(const CrsStep* steps, std::size_t step_count, std::size_t n,
                    const double* longitude, const double* latitude,
                    const double* height, double* out_longitude,
                    double* out_latitude, double* out_height,
                    unsigned char* rare) {
    const double* const in[3] = {longitude, latitude, height};
    double* const out[3] = {out_longitude, out_latitude, out_height};
    each<3, 3>(n, in, out, rare, [&](const T* x, T* y, Mask<T>& r) {
      T lambda = degrees_to_radians(x[0]);
      T phi = degrees_to_radians(x[1]);
      T h = x[2];
      for (std::size_t k = 0; k < step_count; ++k) {
        const Geographic<T> g = steps[k].inverse != nullptr
                                    ? (*steps[k].inverse)(lambda, phi, h, r)
                                    : (*steps[k].forward)(lambda, phi, h, r);
        lambda = g.longitude;
        phi = g.latitude;
        h = g.height;
      }
      y[0] = radians_to_degrees(lambda);
      y[1] = radians_to_degrees(phi);
      y[2] = h;
    });
  }

  static void to_grid(const Projection& series, double zone,
                      double false_northing, std::size_t n,
                      const double* longitude, const double* latitude,
                      double* easting, double* northing, unsigned char* rare) {
    const Projection s = series;
    const double* const in[2] = {longitude, latitude};
    double* const out[2] = {easting, northing};
    each<2, 2>(n, in, out, rare, [&](const T* x, T* y, Mask<T>& r) {
      const Grid<T> g = s.in_zone(x[0], x[1], T(zone), false_northing, r);
      y[0] = g.easting;
      y[1] = g.northing;
    });
  }

  // A small non-negative whole number held in a double as a table index.
  static typename Lanes<T>::Index index_of(const T& whole) {
    return Lanes<T>::low_bits(whole + 0x1p52, 0xffff);
  }

  // table[k] of each lane for a table of at most 8 values (8 readable,
  // few set), else lookup: with AVX-512 a permutation of one register, with
  // AVX2 two and a blend, in place of a gather (bench/crs_benchmark.cpp,
  // AMD Zen 5, one core, best of seven in each of three runs: AVX-512,
  // 4202 to 4283 with six candidates 0.0178 s against 0.0243 s with
  // gathers, 0.73 of the time, and 20255 to 28355 chosen per point 0.0293 s
  // against 0.0367 s, 0.80; AVX2, 4202 to 4283 0.0309-0.0339 s against
  // 0.0359-0.0403 s, 1.25 times the array call against 1.35-1.39).
  static T lookup(const double* table, const typename Lanes<T>::Index& k,
                  bool few) {
#if defined(__AVX512F__)
    if constexpr (std::is_base_of_v<xsimd::avx512f, Arch>) {
      if (few) {
        const __m512d t = _mm512_loadu_pd(table);
        return {B(_mm512_permutexvar_pd(k.lo, t)),
                B(_mm512_permutexvar_pd(k.hi, t))};
      }
    }
#endif
#if defined(__AVX2__)
    if constexpr (std::is_base_of_v<xsimd::avx2, Arch> &&
                  !std::is_base_of_v<xsimd::avx512f, Arch>) {
      if (few) {
        // The two registers of four values, each permuted by the lane's
        // pair of 32-bit halves (2k, 2k + 1: 2k is even, so 2k | 1), and
        // the one k picks.
        const __m256 low = _mm256_castpd_ps(_mm256_loadu_pd(table));
        const __m256 high = _mm256_castpd_ps(_mm256_loadu_pd(table + 4));
        const auto half = [&](const __m256i& index) {
          const __m256i twice = _mm256_slli_epi64(index, 1);
          const __m256i pairs = _mm256_or_si256(
              twice, _mm256_slli_epi64(
                         _mm256_or_si256(twice, _mm256_set1_epi64x(1)), 32));
          return B(_mm256_blendv_pd(
              _mm256_castps_pd(_mm256_permutevar8x32_ps(low, pairs)),
              _mm256_castps_pd(_mm256_permutevar8x32_ps(high, pairs)),
              _mm256_castsi256_pd(_mm256_slli_epi64(index, 61))));
        };
        return {half(k.lo), half(k.hi)};
      }
    }
#endif
    (void)few;
    return Lanes<T>::lookup(table, k);
  }

  // Each lane's rotation, scale and translations from a CrsShiftTable.
  struct LaneSimilarity {
    T r11, r12, r13, r21, r22, r23, r31, r32, r33, s, tx, ty, tz;
  };

  // A status in every lane.
  static T code_of(tessaloc_status status) {
    return T(static_cast<double>(status));
  }

  // A batch's results in convert_all: outputs, code and status as
  // doubles, and the lanes to redo one by one.
  struct Results {
    T first, second, height, code, status;
    Mask<T> rare;
  };

  // The conversion of a batch (CrsPlan; the one-point path's stages in the
  // same order).
  TESSALOC_INLINE static Results body(const CrsPlan& p, const T& first,
                                      const T& second, const T& height) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    Results out;
    Mask<T> r(false);
    // A point without a position runs at (0, 0) and is dropped.
    const Mask<T> finite = (first - first == 0.0) & (second - second == 0.0) &
                           (height - height == 0.0);
    const T e = Lanes<T>::select(finite, first, T(0.0));
    const T n = Lanes<T>::select(finite, second, T(0.0));
    const T h = Lanes<T>::select(finite, height, T(0.0));
    T lon = e, lat = n;
    if (p.from_grid != nullptr) {
      const Geographic<T> g = p.from_grid->with_false_northing(
          e, n, T(p.source_zone), p.source_false_northing, r);
      lon = g.longitude;
      lat = g.latitude;
    }
    T status = code_of(TESSALOC_STATUS_CONVERTED);
    Mask<T> ok = finite;
    if (p.check_source) {
      // The easting first: far outside the zone the series' longitude is
      // meaningless.
      const Mask<T> easting =
          (e >= TESSALOC_MIN_EASTING) & (e <= TESSALOC_MAX_EASTING);
      const Mask<T> zone =
          Lanes<T>::abs(lon - p.source_meridian) <= p.zone_half_width;
      status = Lanes<T>::select(
          easting,
          Lanes<T>::select(zone, status,
                           code_of(TESSALOC_STATUS_OUTSIDE_CRS_ZONE)),
          code_of(TESSALOC_STATUS_EASTING_OUTSIDE));
      ok = ok & easting & zone;
    }
    status =
        Lanes<T>::select(finite, status, code_of(TESSALOC_STATUS_NO_POSITION));
    // The choice: the boxes' tests are independent; the taking of one
    // depends on the box taken before it, which the table of sets holds
    // already. Tables of at most 8 values (CrsPlan: 8 readable).
    const bool few_boxes = p.box_count + 1 <= 8;
    const bool few_candidates = p.candidate_count <= 8;
    T candidate(0.0);
    if (p.area_test && p.candidate_of_set != nullptr) {
      // The boxes holding the point as the bits of a whole number, and the
      // choice for that set.
      T held(0.0);
      for (std::size_t b = 0; b < p.box_count; ++b) {
        const double* box = p.boxes + 4 * b;
        const Mask<T> in =
            (e >= box[0]) & (n >= box[1]) & (e <= box[2]) & (n <= box[3]);
        held = Lanes<T>::select(in, held + static_cast<double>(1u << b), held);
      }
      if (p.candidate_count > 1)
        candidate =
            lookup(p.candidate_of_set, index_of(held), p.box_count <= 3);
      status =
          Lanes<T>::select(ok & (held == 0.0), T(p.outside_status), status);
    } else if (p.area_test) {
      T taken(0.0);
      for (std::size_t b = 0; b < p.box_count; ++b) {
        const double* box = p.boxes + 4 * b;
        const Mask<T> in =
            (e >= box[0]) & (n >= box[1]) & (e <= box[2]) & (n <= box[3]);
        const T replaces = lookup(p.replaces + b * (p.box_count + 1),
                                  index_of(taken), few_boxes);
        taken = Lanes<T>::select(in & (replaces != 0.0),
                                 T(static_cast<double>(b + 1)), taken);
      }
      if (p.candidate_count > 1)
        candidate = lookup(p.candidate_of, index_of(taken), few_boxes);
      status =
          Lanes<T>::select(ok & (taken == 0.0), T(p.outside_status), status);
    }
    const Mask<T> shifting =
        (status == static_cast<double>(TESSALOC_STATUS_CONVERTED)) |
        (status == static_cast<double>(TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA));
    // The shifts: the table's, chosen lane by lane, or the chain's steps,
    // through one copy of each template (DatumShift::with and
    // InverseDatumShift::with with each lane's constants; broadcast for a
    // chain): the AVX-512 kernel's object compiled in 23 s against 34 s
    // with a copy of each for the table and for the chain.
    T out_lon = lon, out_lat = lat, out_h = h;
    const std::size_t steps = p.table != nullptr ? 1 : p.step_count;
    if (steps > 0) {
      const typename Lanes<T>::Index k =
          p.table != nullptr ? index_of(candidate) : typename Lanes<T>::Index{};
      T lambda = degrees_to_radians(lon);
      T phi = degrees_to_radians(lat);
      for (std::size_t step = 0; step < steps; ++step) {
        const DatumShift* forward;
        const InverseDatumShift* inverse;
        LaneSimilarity s;
        if (p.table != nullptr) {
          forward = p.table->forward;
          inverse = p.table->inverse;
          const double* f = p.table->fields;
          const std::size_t w = p.table->stride;
          s = LaneSimilarity{lookup(f, k, few_candidates),
                             lookup(f + w, k, few_candidates),
                             lookup(f + 2 * w, k, few_candidates),
                             lookup(f + 3 * w, k, few_candidates),
                             lookup(f + 4 * w, k, few_candidates),
                             lookup(f + 5 * w, k, few_candidates),
                             lookup(f + 6 * w, k, few_candidates),
                             lookup(f + 7 * w, k, few_candidates),
                             lookup(f + 8 * w, k, few_candidates),
                             lookup(f + 9 * w, k, few_candidates),
                             lookup(f + 10 * w, k, few_candidates),
                             lookup(f + 11 * w, k, few_candidates),
                             lookup(f + 12 * w, k, few_candidates)};
        } else {
          forward = p.steps[step].forward;
          inverse = p.steps[step].inverse;
          const DatumShift& d =
              inverse != nullptr ? inverse->forward : *forward;
          s = LaneSimilarity{T(d.r11), T(d.r12), T(d.r13), T(d.r21), T(d.r22),
                             T(d.r23), T(d.r31), T(d.r32), T(d.r33), T(d.s),
                             T(d.tx),  T(d.ty),  T(d.tz)};
        }
        const Geographic<T> g = inverse != nullptr
                                    ? inverse->with(s, lambda, phi, out_h, r)
                                    : forward->with(s, lambda, phi, out_h, r);
        lambda = g.longitude;
        phi = g.latitude;
        out_h = g.height;
      }
      out_lon = radians_to_degrees(lambda);
      out_lat = radians_to_degrees(phi);
      out_lon = Lanes<T>::select(out_lon > 180.0, out_lon - 360.0, out_lon);
      if (p.table != nullptr && p.table->any_still) {
        const Mask<T> moves = lookup(p.table->moves, k, few_candidates) != 0.0;
        out_lon = Lanes<T>::select(moves, out_lon, lon);
        out_lat = Lanes<T>::select(moves, out_lat, lat);
        out_h = Lanes<T>::select(moves, out_h, h);
      }
    }
    // The target.
    T x = out_lon, y = out_lat;
    if (p.to_grid != nullptr) {
      const T d = out_lon - p.target_meridian;
      r = r | !((d >= -180.0) & (d < 180.0));
      if (p.check_target) {
        status = Lanes<T>::select(
            shifting & !(Lanes<T>::abs(d) <= p.zone_half_width),
            code_of(TESSALOC_STATUS_OUTSIDE_CRS_ZONE), status);
      }
      const Grid<T> g =
          p.to_grid->in_zone(p.target_meridian + d, out_lat, T(p.target_zone),
                             p.target_false_northing, r);
      x = g.easting;
      y = g.northing;
    } else if (p.same_grid) {
      x = e;
      y = n;
    }
    const T z = p.shifted_height ? out_h : h;
    Mask<T> converted =
        (status == static_cast<double>(TESSALOC_STATUS_CONVERTED)) |
        (status == static_cast<double>(TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA));
    const Mask<T> results_finite =
        (x - x == 0.0) & (y - y == 0.0) & (z - z == 0.0);
    status = Lanes<T>::select(converted & !results_finite,
                              code_of(TESSALOC_STATUS_NOT_FINITE), status);
    converted = converted & results_finite;
    out.first = Lanes<T>::select(converted, x, T(nan));
    out.second = Lanes<T>::select(converted, y, T(nan));
    out.height = Lanes<T>::select(converted, z, T(nan));
    const T code = p.candidate_count > 1
                       ? lookup(p.codes, index_of(candidate), few_candidates)
                       : T(p.codes[0]);
    out.code = Lanes<T>::select(converted, code, T(0.0));
    out.status = status;
    out.rare = r;
    return out;
  }

  // A whole batch's codes and statuses (null arrays not written); returns
  // the number converted. Each a loop of its own over the lanes, which the
  // compiler turns into vector conversions.
  static std::size_t store_codes(const Results& res,
                                 std::int32_t* transformation,
                                 std::uint8_t* status, std::size_t i) {
    double v[2][WIDTH];
    store(res.code, v[0]);
    store(res.status, v[1]);
    if (transformation != nullptr) {
      for (std::size_t j = 0; j < WIDTH; ++j)
        transformation[i + j] = static_cast<std::int32_t>(v[0][j]);
    }
    if (status != nullptr) {
      for (std::size_t j = 0; j < WIDTH; ++j)
        status[i + j] = static_cast<std::uint8_t>(v[1][j]);
    }
    std::size_t converted = 0;
    for (std::size_t j = 0; j < WIDTH; ++j)
      converted += v[1][j] <= TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA ? 1 : 0;
    return converted;
  }

  static std::size_t convert_all(const CrsPlan& plan, std::size_t n,
                                 const double* first, const double* second,
                                 const double* height, double* out_first,
                                 double* out_second, double* out_height,
                                 std::int32_t* transformation,
                                 std::uint8_t* status, CrsRedo redo,
                                 const void* context) {
    std::size_t converted = 0;
    // Lane by lane from the batch's results: rare lanes redone, the others
    // copied (a batch with a rare lane, and the last points).
    const auto by_lane = [&](std::size_t i, std::size_t lanes,
                             const Results& res) {
      double v[5][WIDTH];
      store(res.first, v[0]);
      store(res.second, v[1]);
      store(res.height, v[2]);
      store(res.code, v[3]);
      store(res.status, v[4]);
      unsigned char rare[WIDTH];
      store_rare(res.rare, rare);
      for (std::size_t j = 0; j < lanes; ++j) {
        if (rare[j]) {
          converted += redo(context, i + j);
          continue;
        }
        out_first[i + j] = v[0][j];
        out_second[i + j] = v[1][j];
        if (out_height != nullptr) out_height[i + j] = v[2][j];
        if (transformation != nullptr)
          transformation[i + j] = static_cast<std::int32_t>(v[3][j]);
        const auto st = static_cast<std::uint8_t>(v[4][j]);
        if (status != nullptr) status[i + j] = st;
        converted += st <= TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA ? 1 : 0;
      }
    };
    // The last points that fill no batch through padded copies, in the same
    // loop (one copy of the body).
    double pad[3][WIDTH] = {};
    for (std::size_t i = 0; i < n; i += WIDTH) {
      const bool whole = n - i >= WIDTH;
      if (!whole) {
        for (std::size_t j = 0; i + j < n; ++j) {
          pad[0][j] = first[i + j];
          pad[1][j] = second[i + j];
          pad[2][j] = height != nullptr ? height[i + j] : 0.0;
        }
      }
      const Results res =
          whole ? body(plan, load(first + i), load(second + i),
                       height != nullptr ? load(height + i) : T(0.0))
                : body(plan, load(pad[0]), load(pad[1]), load(pad[2]));
      if (!whole || Lanes<T>::any(res.rare)) {
        by_lane(i, std::min(WIDTH, n - i), res);
        continue;
      }
      store(res.first, out_first + i);
      store(res.second, out_second + i);
      if (out_height != nullptr) store(res.height, out_height + i);
      converted += store_codes(res, transformation, status, i);
    }
    return converted;
  }
};

}  // namespace
}  // namespace array
}  // namespace tessaloc

#endif  // TESSALOC_BATCH_CRS_IMPL_HPP
