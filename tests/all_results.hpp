// all_results.hpp - the results of all six conversion functions for one
// call and of the three angle-splitting functions for one angle, compared
// bit for bit; and two ordinary calls through a real datum shift.
#ifndef TESSALOC_TESTS_ALL_RESULTS_HPP
#define TESSALOC_TESTS_ALL_RESULTS_HPP

#include <cstdint>
#include <cstring>
#include <limits>

#include "test_support.hpp"

namespace tessaloc_test {

constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

struct Conversion {
  double longitude, latitude, height, easting, northing;
  std::int32_t zone;
};

inline Conversion convert_all(const Call& c) {
  return {c(londd), c(latdd), c(eheight), c(east), c(north), c(zone)};
}

struct Split {
  std::int32_t degrees, minutes;
  double seconds;
};

inline Split split_all(double x) { return {DD_Deg(x), DD_Min(x), DD_Sec(x)}; }

// Same 64 bits (tells -0 from +0, compares NaN payloads).
inline bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool same_bits(const Conversion& a, const Conversion& b) {
  return same_bits(a.longitude, b.longitude) &&
         same_bits(a.latitude, b.latitude) && same_bits(a.height, b.height) &&
         same_bits(a.easting, b.easting) && same_bits(a.northing, b.northing) &&
         a.zone == b.zone;
}

inline bool same_bits(const Split& a, const Split& b) {
  return a.degrees == b.degrees && a.minutes == b.minutes &&
         same_bits(a.seconds, b.seconds);
}

// GRS80 to the Australian National Spheroid with a seven-parameter shift
// (metres, arc-seconds, parts per million).
constexpr SevenParameterShift ORDINARY_SHIFT{-117.808, -51.536, 137.784, 0.303,
                                             0.446,    0.234,   -0.29};

inline Call shifted(Call call) {
  call.source = GRS80;
  call.target = ANS;
  call.shift = ORDINARY_SHIFT;
  return call;
}

// A geographic call (grid arguments absent): 147.5 E, 35.25 S, 100 m.
inline Call geographic_call() {
  return shifted(geographic(147.5, -35.25, 100.0));
}

// A grid call (geographic pair absent): zone 55, 180 km west of its central
// meridian, about 35 degrees south, 100 m.
inline Call grid_call() {
  return shifted(grid(320000.0, 6100000.0, 55, 100.0));
}

}  // namespace tessaloc_test

#endif  // TESSALOC_TESTS_ALL_RESULTS_HPP
