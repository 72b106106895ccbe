// array_support.hpp - arrays of points for tessaloc_convert_array, and the
// check that every output it wrote is what the matching export returns.
#ifndef TESSALOC_TESTS_ARRAY_SUPPORT_HPP
#define TESSALOC_TESTS_ARRAY_SUPPORT_HPP

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tessaloc.h"
#include "tessaloc_array.h"

namespace array_test {

constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Which arrays a call passes: bit k of an input mask stands for input k
// (longitude, latitude, easting, northing, zone, height), bit k of an output
// mask for output k (longitude, latitude, height, easting, northing, zone,
// converted). A clear bit passes NULL.
constexpr unsigned ALL_INPUTS = 0x3F;
constexpr unsigned ALL_OUTPUTS = 0x7F;

// The six input arrays of a call and its shift.
struct Points {
  std::vector<double> longitude, latitude, easting, northing;
  std::vector<std::int32_t> zone;
  std::vector<double> height;
  tessaloc_shift shift{};

  std::size_t size() const { return longitude.size(); }
  void add(double lon, double lat, double e, double n, std::int32_t z,
           double h) {
    longitude.push_back(lon);
    latitude.push_back(lat);
    easting.push_back(e);
    northing.push_back(n);
    zone.push_back(z);
    height.push_back(h);
  }
};

// The seven output arrays, filled beforehand with a value no conversion
// returns, so that an output left unwritten shows.
struct Results {
  static constexpr std::uint64_t UNWRITTEN_BITS = 0x7FF4DEADBEEF0001ULL;
  static constexpr std::int32_t UNWRITTEN_ZONE = 0x5A5A5A5A;
  static constexpr unsigned char UNWRITTEN_FLAG = 0xA5;

  explicit Results(std::size_t n)
      : longitude(n, unwritten()),
        latitude(n, unwritten()),
        height(n, unwritten()),
        easting(n, unwritten()),
        northing(n, unwritten()),
        zone(n, UNWRITTEN_ZONE),
        converted(n, UNWRITTEN_FLAG) {}
  static double unwritten() {
    double d;
    std::memcpy(&d, &UNWRITTEN_BITS, sizeof d);
    return d;
  }

  std::vector<double> longitude, latitude, height, easting, northing;
  std::vector<std::int32_t> zone;
  std::vector<unsigned char> converted;
};

template <typename T>
const T* pass(const std::vector<T>& v, unsigned mask, unsigned bit) {
  return (mask >> bit) & 1 ? v.data() : nullptr;
}
template <typename T>
T* pass(std::vector<T>& v, unsigned mask, unsigned bit) {
  return (mask >> bit) & 1 ? v.data() : nullptr;
}

inline int convert(const Points& p, Results& r, unsigned threads,
                   unsigned inputs = ALL_INPUTS,
                   unsigned outputs = ALL_OUTPUTS) {
  return tessaloc_convert_array(
      &p.shift, p.size(), pass(p.longitude, inputs, 0),
      pass(p.latitude, inputs, 1), pass(p.easting, inputs, 2),
      pass(p.northing, inputs, 3), pass(p.zone, inputs, 4),
      pass(p.height, inputs, 5), pass(r.longitude, outputs, 0),
      pass(r.latitude, outputs, 1), pass(r.height, outputs, 2),
      pass(r.easting, outputs, 3), pass(r.northing, outputs, 4),
      pass(r.zone, outputs, 5), pass(r.converted, outputs, 6), threads);
}

inline Results convert(const Points& p, unsigned threads,
                       unsigned inputs = ALL_INPUTS,
                       unsigned outputs = ALL_OUTPUTS) {
  Results r(p.size());
  EXPECT_EQ(convert(p, r, threads, inputs, outputs), 0);
  return r;
}

// Same bits, or both NaN (a NaN may be any NaN).
inline bool same(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// What the six exports return for point i of p (a NULL input read as 0).
struct Expected {
  double longitude, latitude, height, easting, northing;
  std::int32_t zone;
};

inline Expected expected(const Points& p, std::size_t i,
                         unsigned inputs = ALL_INPUTS) {
  const auto in = [&](const std::vector<double>& v, unsigned bit) {
    return (inputs >> bit) & 1 ? v[i] : 0.0;
  };
  const double lon = in(p.longitude, 0), lat = in(p.latitude, 1),
               e = in(p.easting, 2), n = in(p.northing, 3), h = in(p.height, 5);
  const std::int32_t z = (inputs >> 4) & 1 ? p.zone[i] : 0;
  const tessaloc_shift& s = p.shift;
#define ARRAY_TEST_ARGS                                                   \
  lon, lat, e, n, z, h, s.src_a, s.src_rf, s.dst_a, s.dst_rf, s.tx, s.ty, \
      s.tz, s.rx, s.ry, s.rz, s.scale
  return {londd(ARRAY_TEST_ARGS),   latdd(ARRAY_TEST_ARGS),
          eheight(ARRAY_TEST_ARGS), east(ARRAY_TEST_ARGS),
          north(ARRAY_TEST_ARGS),   zone(ARRAY_TEST_ARGS)};
#undef ARRAY_TEST_ARGS
}

// The rule of tessaloc.h: a double is given when it is a number other than
// zero, the zone when it is not 0; the geographic pair, else the grid triple.
inline bool has_source_position(const Points& p, std::size_t i,
                                unsigned inputs) {
  const auto given = [&](const std::vector<double>& v, unsigned bit) {
    return (inputs >> bit) & 1 && (v[i] < 0.0 || v[i] > 0.0);
  };
  return (given(p.longitude, 0) && given(p.latitude, 1)) ||
         (given(p.easting, 2) && given(p.northing, 3) && (inputs >> 4) & 1 &&
          p.zone[i] != 0);
}

inline std::string describe(const Points& p, std::size_t i) {
  char text[512];
  std::snprintf(text, sizeof text,
                "point %zu: lon %.17g lat %.17g E %.17g N %.17g zone %d "
                "h %.17g; a %.17g rf %.17g -> a %.17g rf %.17g; %.17g %.17g "
                "%.17g %.17g %.17g %.17g %.17g",
                i, p.longitude[i], p.latitude[i], p.easting[i], p.northing[i],
                p.zone[i], p.height[i], p.shift.src_a, p.shift.src_rf,
                p.shift.dst_a, p.shift.dst_rf, p.shift.tx, p.shift.ty,
                p.shift.tz, p.shift.rx, p.shift.ry, p.shift.rz, p.shift.scale);
  return text;
}

// Every output r holds is what the exports return, or unwritten where the
// call passed NULL for it; the first few mismatches are reported. Returns
// the number of points that differ.
inline std::size_t check(const Points& p, const Results& r,
                         unsigned inputs = ALL_INPUTS,
                         unsigned outputs = ALL_OUTPUTS) {
  std::size_t bad = 0;
  const double u = Results::unwritten();
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Expected x = expected(p, i, inputs);
    const auto want = [&](unsigned bit, double value) {
      return (outputs >> bit) & 1 ? value : u;
    };
    const bool has_result = has_source_position(p, i, inputs);
    const bool ok =
        same(r.longitude[i], want(0, x.longitude)) &&
        same(r.latitude[i], want(1, x.latitude)) &&
        same(r.height[i], want(2, x.height)) &&
        same(r.easting[i], want(3, x.easting)) &&
        same(r.northing[i], want(4, x.northing)) &&
        r.zone[i] == ((outputs >> 5) & 1 ? x.zone : Results::UNWRITTEN_ZONE) &&
        r.converted[i] == ((outputs >> 6) & 1 ? (has_result ? 1 : 0)
                                              : Results::UNWRITTEN_FLAG);
    if (!ok && ++bad <= 5) {
      ADD_FAILURE() << describe(p, i) << "\n inputs " << inputs << " outputs "
                    << outputs << ": got " << r.longitude[i] << " "
                    << r.latitude[i] << " " << r.height[i] << " "
                    << r.easting[i] << " " << r.northing[i] << " " << r.zone[i]
                    << " " << int(r.converted[i]) << "; exports " << x.longitude
                    << " " << x.latitude << " " << x.height << " " << x.easting
                    << " " << x.northing << " " << x.zone;
    }
  }
  return bad;
}

// Byte-for-byte equality of two calls' results.
inline bool identical(const Results& a, const Results& b) {
  const auto eq = [](const auto& x, const auto& y) {
    return x.size() == y.size() &&
           std::memcmp(x.data(), y.data(), x.size() * sizeof x[0]) == 0;
  };
  return eq(a.longitude, b.longitude) && eq(a.latitude, b.latitude) &&
         eq(a.height, b.height) && eq(a.easting, b.easting) &&
         eq(a.northing, b.northing) && eq(a.zone, b.zone) &&
         eq(a.converted, b.converted);
}

// Real ellipsoids: semi-major axis (m) and inverse flattening.
struct Spheroid {
  double a, rf;
};
constexpr Spheroid GRS80{6378137.0, 298.257222101};
constexpr Spheroid ANS{6378160.0, 298.25};
constexpr Spheroid SPHEROIDS[] = {GRS80,
                                  ANS,
                                  {6378137.0, 298.257223563},   // WGS 84
                                  {6378206.4, 294.9786982},     // Clarke 1866
                                  {6378388.0, 297.0},           // International
                                  {6378245.0, 298.3},           // Krassovsky
                                  {6377563.396, 299.3249646}};  // Airy 1830

// AGD66 to GDA94 (EPSG:15979's seven parameters), the datum of the grid
// points of the tests.
inline tessaloc_shift agd66_to_gda94() {
  return {ANS.a,   ANS.rf, GRS80.a, GRS80.rf, -117.808, -51.536,
          137.784, -0.303, -0.446,  -0.234,   -0.29};
}

// A random datum: two real ellipsoids and parameters of real size
// (hundreds of metres, arc-seconds, parts per million).
inline tessaloc_shift random_shift(std::mt19937_64& rng) {
  std::uniform_int_distribution<std::size_t> pick(0, std::size(SPHEROIDS) - 1);
  std::uniform_real_distribution<double> metres(-600.0, 600.0),
      seconds(-12.0, 12.0), ppm(-25.0, 25.0);
  const Spheroid s = SPHEROIDS[pick(rng)], t = SPHEROIDS[pick(rng)];
  return {s.a,          s.rf,         t.a,         t.rf,
          metres(rng),  metres(rng),  metres(rng), seconds(rng),
          seconds(rng), seconds(rng), ppm(rng)};
}

// n random points: geographic anywhere on the globe, grid in any zone from
// -3 to 80 up to 600 km off its central meridian, a few with neither form
// or with both; heights from -1 km to 10 km.
inline Points random_points(std::mt19937_64& rng, std::size_t n) {
  std::uniform_real_distribution<double> lon(-180.0, 360.0), lat(-90.0, 90.0),
      e(-100000.0, 1100000.0), north(0.0, 2e7), h(-1000.0, 10000.0),
      unit(0.0, 1.0);
  std::uniform_int_distribution<std::int32_t> z(-3, 80);
  Points p;
  p.shift = random_shift(rng);
  for (std::size_t i = 0; i < n; ++i) {
    const double form = unit(rng);
    if (form < 0.45) {  // geographic
      p.add(lon(rng), lat(rng), 0.0, 0.0, 0, h(rng));
    } else if (form < 0.9) {  // grid
      p.add(0.0, 0.0, e(rng), north(rng), z(rng), h(rng));
    } else if (form < 0.95) {  // both
      p.add(lon(rng), lat(rng), e(rng), north(rng), z(rng), h(rng));
    } else {  // an incomplete pair and triple
      p.add(lon(rng), 0.0, e(rng), 0.0, z(rng), h(rng));
    }
  }
  return p;
}

}  // namespace array_test

#endif  // TESSALOC_TESTS_ARRAY_SUPPORT_HPP
