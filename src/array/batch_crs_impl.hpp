// batch_crs_impl.hpp - the CRS stages of crs_series.hpp over xsimd batches
// (two side by side, twin.hpp), as a template over the architecture;
// included by kernel_isa_crs*.cpp, compiled once per instruction set,
// everything here in the anonymous namespace. A range's last points that fill
// no batch run in a batch padded with zeros, whose extra lanes are dropped.
#ifndef TESSALOC_BATCH_CRS_IMPL_HPP
#define TESSALOC_BATCH_CRS_IMPL_HPP

#include <cstddef>

#include "array/batch_lanes.hpp"
#include "array/crs_series.hpp"
#include "array/twin.hpp"
#include "geodesy/geographic_to_grid.hpp"
#include "geodesy/grid_to_geographic.hpp"
#include "geodesy/inverse_shift_datum.hpp"
#include "geodesy/shift_datum.hpp"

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

  static void convert(const CrsChain& chain, std::size_t n, const double* x,
                      const double* y, const double* height,
                      double* source_longitude, double* shifted_longitude,
                      double* out_x, double* out_y, double* out_height,
                      unsigned char* rare) {
    const double* const in[3] = {x, y, height};
    double* const out[5] = {source_longitude, shifted_longitude, out_x, out_y,
                            out_height};
    each<3, 5>(n, in, out, rare, [&](const T* v, T* w, Mask<T>& r) {
      T lon = v[0], lat = v[1], h = v[2];
      if (chain.from_grid != nullptr) {
        const Geographic<T> g = chain.from_grid->with_false_northing(
            v[0], v[1], T(chain.source_zone), chain.source_false_northing, r);
        lon = g.longitude;
        lat = g.latitude;
      }
      w[0] = lon;
      if (chain.step_count > 0) {
        T lambda = degrees_to_radians(lon);
        T phi = degrees_to_radians(lat);
        for (std::size_t k = 0; k < chain.step_count; ++k) {
          const CrsStep& step = chain.steps[k];
          const Geographic<T> g = step.inverse != nullptr
                                      ? (*step.inverse)(lambda, phi, h, r)
                                      : (*step.forward)(lambda, phi, h, r);
          lambda = g.longitude;
          phi = g.latitude;
          h = g.height;
        }
        lon = radians_to_degrees(lambda);
        lat = radians_to_degrees(phi);
        lon = Lanes<T>::select(lon > 180.0, lon - 360.0, lon);
      }
      w[1] = lon;
      if (chain.to_grid != nullptr) {
        const T d = lon - chain.target_meridian;
        r = r | !((d >= -180.0) & (d < 180.0));
        const Grid<T> g = chain.to_grid->in_zone(
            chain.target_meridian + d, lat, T(chain.target_zone),
            chain.target_false_northing, r);
        w[2] = g.easting;
        w[3] = g.northing;
      } else {
        w[2] = lon;
        w[3] = lat;
      }
      w[4] = h;
    });
  }
};

}  // namespace
}  // namespace array
}  // namespace tessaloc

#endif  // TESSALOC_BATCH_CRS_IMPL_HPP
