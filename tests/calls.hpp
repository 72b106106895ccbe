// calls.hpp - the seventeen conversion arguments as one value, and the
// results of all nine functions for it, for tests that call everything.
#ifndef TESSALOC_TESTS_CALLS_HPP
#define TESSALOC_TESTS_CALLS_HPP

#include <cstdint>
#include <cstring>

#include "tessaloc.h"

namespace tessaloc_test {

// Arguments of a conversion call, in their order.
struct Call {
  double longitude, latitude, easting, northing;
  std::int32_t zone;
  double height, src_a, src_rf, dst_a, dst_rf;
  double tx, ty, tz, rx, ry, rz, scale;
};

#define TESSALOC_TEST_ARGS(c)                                               \
  (c).longitude, (c).latitude, (c).easting, (c).northing, (c).zone,         \
      (c).height, (c).src_a, (c).src_rf, (c).dst_a, (c).dst_rf, (c).tx,     \
      (c).ty, (c).tz, (c).rx, (c).ry, (c).rz, (c).scale

// Results of the six conversion functions for one call.
struct Conversion {
  double longitude, latitude, height, easting, northing;
  std::int32_t zone;
};

inline Conversion convert_all(const Call& c) {
  return {londd(TESSALOC_TEST_ARGS(c)), latdd(TESSALOC_TEST_ARGS(c)),
          eheight(TESSALOC_TEST_ARGS(c)), east(TESSALOC_TEST_ARGS(c)),
          north(TESSALOC_TEST_ARGS(c)),  zone(TESSALOC_TEST_ARGS(c))};
}

// Results of the three angle-splitting functions for one angle.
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
         same_bits(a.easting, b.easting) &&
         same_bits(a.northing, b.northing) && a.zone == b.zone;
}

inline bool same_bits(const Split& a, const Split& b) {
  return a.degrees == b.degrees && a.minutes == b.minutes &&
         same_bits(a.seconds, b.seconds);
}

// Ellipsoids and a seven-parameter set for ordinary calls (metres,
// arc-seconds, parts per million).
constexpr double GRS80_A = 6378137.0, GRS80_RF = 298.257222101;
constexpr double ANS_A = 6378160.0, ANS_RF = 298.25;

// A geographic call (grid arguments absent): 147.5 E, 35.25 S, 100 m,
// GRS80 to the Australian National Spheroid with a seven-parameter shift.
constexpr Call GEOGRAPHIC_CALL = {
    147.5,  -35.25,  0.0,      0.0,     0,       100.0, GRS80_A, GRS80_RF,
    ANS_A,  ANS_RF,  -117.808, -51.536, 137.784, 0.303, 0.446,   0.234,
    -0.29};

// The same datums with a grid source position (geographic pair absent):
// zone 55, 180 km west of its central meridian, about 35 degrees south.
constexpr Call GRID_CALL = {
    0.0,   0.0,    320000.0, 6100000.0, 55,      100.0, GRS80_A, GRS80_RF,
    ANS_A, ANS_RF, -117.808, -51.536,   137.784, 0.303, 0.446,   0.234,
    -0.29};

}  // namespace tessaloc_test

#endif  // TESSALOC_TESTS_CALLS_HPP
