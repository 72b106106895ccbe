// fuzz_array.cpp - fuzz target for the array engine, tessaloc_convert_array.
//
// The input is read with memcpy (so every bit pattern is reachable; bytes
// past the end read as zero) as:
//   - the shift: eleven doubles (88 bytes), both ellipsoids and the seven
//     parameters in tessaloc_shift's order;
//   - a byte of threads (0 to 7), a byte whose bits pass the six input
//     arrays, a byte whose bits pass the seven output arrays, a byte of
//     count (0 to 79, its value modulo 80) and a byte of flags: bit 0 passes a
//     NULL shift, and all of bits 4 to 7 add 16385 points, enough for a
//     second thread to start (points past the 256th then have all inputs
//     zero, no source position, which keeps the run fast);
//   - the points: longitude, latitude, easting, northing (doubles), zone
//     (int32), height (double), 44 bytes each, read cyclically from the rest
//     of the input, so that a short input still fills any count.
// Checks, for every point: each output passed is, bit for bit, what the
// matching export returns for the same seventeen arguments (a NULL input
// read as 0; a NaN may be any NaN); converted is 1 exactly when the point
// has a usable source position; outputs passed as NULL are not written (the
// arrays are exactly count long, so AddressSanitizer also catches a write
// past them); and a NULL shift gives -1 with nothing written.
//
// Then the same points through tessaloc_convert, with the domain check when
// bit 1 of the flags byte is set, TESSALOC_STRICT_AREA with bit 2, and with
// bit 3 an area of use made of the first point's longitude, latitude,
// easting and northing: every point gets the status and outputs that
// tessaloc_convert_point gives it, a converted point the exports' results
// and a failed one NaN and TESSALOC_FAILED_ZONE; a shift that fails
// tessaloc_shift_check gives TESSALOC_ERROR_SHIFT with nothing written.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.hpp"
#include "tessaloc.h"
#include "tessaloc_array.h"

namespace {

using tessaloc_fuzz::InputReader;
using tessaloc_fuzz::same_bits;

bool same(double a, double b) {
  return same_bits(a, b) || (std::isnan(a) && std::isnan(b));
}

bool given(double value) { return value < 0.0 || value > 0.0; }

constexpr std::uint64_t UNWRITTEN = 0x7FF4DEADBEEF0001ULL;
double unwritten() {
  double d;
  std::memcpy(&d, &UNWRITTEN, sizeof d);
  return d;
}
constexpr std::int32_t UNWRITTEN_ZONE = 0x5A5A5A5A;
constexpr unsigned char UNWRITTEN_FLAG = 0xA5;

// The point bytes read cyclically.
class Cycle {
 public:
  Cycle(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size) {}
  template <typename T>
  T take() {
    unsigned char bytes[sizeof(T)] = {};
    for (std::size_t k = 0; k < sizeof(T) && size_ > 0; ++k) {
      bytes[k] = data_[offset_++ % size_];
    }
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

template <typename T>
T* pass(std::vector<T>& v, unsigned mask, unsigned bit) {
  return (mask >> bit) & 1 ? v.data() : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  InputReader in(data, size);
  tessaloc_shift s;
  double* fields = &s.src_a;
  for (int k = 0; k < 11; ++k) fields[k] = in.take<double>();
  const unsigned threads = in.take<std::uint8_t>() % 8;
  const unsigned inputs = in.take<std::uint8_t>() & 0x3F;
  const unsigned outputs = in.take<std::uint8_t>() & 0x7F;
  std::size_t count = in.take<std::uint8_t>() % 80;
  const unsigned flags = in.take<std::uint8_t>();
  if ((flags & 0xF0) == 0xF0) count += 16385;
  constexpr std::size_t HEADER = 11 * 8 + 5;
  Cycle points(data + (size > HEADER ? HEADER : size),
               size > HEADER ? size - HEADER : 0);

  std::vector<double> lon(count), lat(count), e(count), n(count), h(count);
  std::vector<std::int32_t> z(count);
  for (std::size_t i = 0; i < count && i < 256; ++i) {
    lon[i] = points.take<double>();
    lat[i] = points.take<double>();
    e[i] = points.take<double>();
    n[i] = points.take<double>();
    z[i] = points.take<std::int32_t>();
    h[i] = points.take<double>();
  }
  std::vector<double> o_lon(count, unwritten()), o_lat(count, unwritten()),
      o_h(count, unwritten()), o_e(count, unwritten()), o_n(count, unwritten());
  std::vector<std::int32_t> o_z(count, UNWRITTEN_ZONE);
  std::vector<unsigned char> o_c(count, UNWRITTEN_FLAG);

  const bool null_shift = flags & 1;
  const int rc = tessaloc_convert_array(
      null_shift ? nullptr : &s, count, pass(lon, inputs, 0),
      pass(lat, inputs, 1), pass(e, inputs, 2), pass(n, inputs, 3),
      pass(z, inputs, 4), pass(h, inputs, 5), pass(o_lon, outputs, 0),
      pass(o_lat, outputs, 1), pass(o_h, outputs, 2), pass(o_e, outputs, 3),
      pass(o_n, outputs, 4), pass(o_z, outputs, 5), pass(o_c, outputs, 6),
      threads);
  FUZZ_CHECK(rc == (null_shift ? -1 : 0));
  const unsigned written = null_shift ? 0 : outputs;

  // What the exports return for point i; the points past the 256th are all
  // zeros, so theirs is computed once.
  struct Want {
    double lon, lat, h, e, n;
    std::int32_t z;
    unsigned char c;
  };
  const auto exports = [&](std::size_t i) {
    const auto input = [&](const std::vector<double>& v, unsigned bit) {
      return (inputs >> bit) & 1 ? v[i] : 0.0;
    };
    const double a_lon = input(lon, 0), a_lat = input(lat, 1),
                 a_e = input(e, 2), a_n = input(n, 3), a_h = input(h, 5);
    const std::int32_t a_z = (inputs >> 4) & 1 ? z[i] : 0;
#define FUZZ_ARRAY_ARGS                                                   \
  a_lon, a_lat, a_e, a_n, a_z, a_h, s.src_a, s.src_rf, s.dst_a, s.dst_rf, \
      s.tx, s.ty, s.tz, s.rx, s.ry, s.rz, s.scale
    const bool has_source = (given(a_lon) && given(a_lat)) ||
                            (given(a_e) && given(a_n) && a_z != 0);
    return Want{londd(FUZZ_ARRAY_ARGS),
                latdd(FUZZ_ARRAY_ARGS),
                eheight(FUZZ_ARRAY_ARGS),
                east(FUZZ_ARRAY_ARGS),
                north(FUZZ_ARRAY_ARGS),
                zone(FUZZ_ARRAY_ARGS),
                static_cast<unsigned char>(has_source ? 1 : 0)};
#undef FUZZ_ARRAY_ARGS
  };
  const Want zeros = count > 256 ? exports(256) : Want{};
  for (std::size_t i = 0; i < count; ++i) {
    const Want w = i < 256 ? exports(i) : zeros;
    const auto want = [&](unsigned bit, double value) {
      return (written >> bit) & 1 ? value : unwritten();
    };
    FUZZ_CHECK(same(o_lon[i], want(0, w.lon)));
    FUZZ_CHECK(same(o_lat[i], want(1, w.lat)));
    FUZZ_CHECK(same(o_h[i], want(2, w.h)));
    FUZZ_CHECK(same(o_e[i], want(3, w.e)));
    FUZZ_CHECK(same(o_n[i], want(4, w.n)));
    FUZZ_CHECK(o_z[i] == ((written >> 5) & 1 ? w.z : UNWRITTEN_ZONE));
    FUZZ_CHECK(o_c[i] == ((written >> 6) & 1 ? w.c : UNWRITTEN_FLAG));
  }

  // The rule book's call on the same points.
  const tessaloc_area area{lon.empty() ? 0.0 : lon[0],
                           lat.empty() ? 0.0 : lat[0], e.empty() ? 0.0 : e[0],
                           n.empty() ? 0.0 : n[0]};
  const unsigned checks = ((flags >> 1) & 1 ? TESSALOC_CHECK_DOMAIN : 0u) |
                          ((flags >> 2) & 1 ? TESSALOC_STRICT_AREA : 0u);
  const bool with_area = (flags >> 3) & 1;
  std::fill(o_lon.begin(), o_lon.end(), unwritten());
  std::fill(o_lat.begin(), o_lat.end(), unwritten());
  std::fill(o_h.begin(), o_h.end(), unwritten());
  std::fill(o_e.begin(), o_e.end(), unwritten());
  std::fill(o_n.begin(), o_n.end(), unwritten());
  std::fill(o_z.begin(), o_z.end(), UNWRITTEN_ZONE);
  std::fill(o_c.begin(), o_c.end(), UNWRITTEN_FLAG);
  tessaloc_request r{};
  r.size = sizeof r;
  r.shift = null_shift ? nullptr : &s;
  r.count = count;
  r.longitude = pass(lon, inputs, 0);
  r.latitude = pass(lat, inputs, 1);
  r.easting = pass(e, inputs, 2);
  r.northing = pass(n, inputs, 3);
  r.zone = pass(z, inputs, 4);
  r.height = pass(h, inputs, 5);
  r.out_longitude = pass(o_lon, outputs, 0);
  r.out_latitude = pass(o_lat, outputs, 1);
  r.out_height = pass(o_h, outputs, 2);
  r.out_easting = pass(o_e, outputs, 3);
  r.out_northing = pass(o_n, outputs, 4);
  r.out_zone = pass(o_z, outputs, 5);
  r.status = pass(o_c, outputs, 6);
  r.flags = checks;
  r.area = with_area ? &area : nullptr;
  r.threads = threads;
  const int shift_fault = null_shift ? 0 : tessaloc_shift_check(&s);
  const int rc2 = tessaloc_convert(&r);
  FUZZ_CHECK(rc2 == (null_shift         ? TESSALOC_ERROR_NULL
                     : shift_fault != 0 ? TESSALOC_ERROR_SHIFT
                                        : 0));
  const unsigned checked_outputs = rc2 == 0 ? outputs : 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto input = [&](const std::vector<double>& v, unsigned bit) {
      return (inputs >> bit) & 1 ? v[i] : 0.0;
    };
    const auto want = [&](unsigned bit, double value) {
      return (checked_outputs >> bit) & 1 ? value : unwritten();
    };
    tessaloc_point_result p{};
    if (rc2 == 0) {
      FUZZ_CHECK(tessaloc_convert_point(
                     &s, input(lon, 0), input(lat, 1), input(e, 2), input(n, 3),
                     (inputs >> 4) & 1 ? z[i] : 0, input(h, 5), checks,
                     with_area ? &area : nullptr, &p) == 0);
      const bool converted = p.status < TESSALOC_STATUS_FIRST_FAILURE;
      const Want w = i < 256 ? exports(i) : zeros;
      FUZZ_CHECK(converted
                     ? same(p.longitude, w.lon) && same(p.latitude, w.lat) &&
                           same(p.height, w.h) && same(p.easting, w.e) &&
                           same(p.northing, w.n) && p.zone == w.z
                     : std::isnan(p.longitude) && std::isnan(p.height) &&
                           std::isnan(p.northing) &&
                           p.zone == TESSALOC_FAILED_ZONE);
      FUZZ_CHECK((p.status == TESSALOC_STATUS_NO_POSITION) == (w.c == 0));
    }
    FUZZ_CHECK(same(o_lon[i], want(0, p.longitude)));
    FUZZ_CHECK(same(o_lat[i], want(1, p.latitude)));
    FUZZ_CHECK(same(o_h[i], want(2, p.height)));
    FUZZ_CHECK(same(o_e[i], want(3, p.easting)));
    FUZZ_CHECK(same(o_n[i], want(4, p.northing)));
    FUZZ_CHECK(o_z[i] ==
               ((checked_outputs >> 5) & 1 ? p.zone : UNWRITTEN_ZONE));
    FUZZ_CHECK(o_c[i] == ((checked_outputs >> 6) & 1
                              ? static_cast<unsigned char>(p.status)
                              : UNWRITTEN_FLAG));
  }
  return 0;
}
