// Shared fixtures of the test suites: published ellipsoids and a way to call
// the exported conversion functions with named arguments.
#ifndef TESSALOC_TEST_SUPPORT_HPP
#define TESSALOC_TEST_SUPPORT_HPP

#include <cstdint>

#include "geodesy/geodesy.hpp"
#include "support/one_point.hpp"
#include "tessaloc.h"

namespace tessaloc_test {

using tessaloc::Ellipsoid;
using tessaloc::SevenParameterShift;

// Published defining constants: semi-major axis (m) and inverse flattening.
constexpr Ellipsoid GRS80{6378137.0, 298.257222101};     // IUGG 1979
constexpr Ellipsoid WGS84{6378137.0, 298.257223563};     // NIMA TR8350.2
constexpr Ellipsoid ANS{6378160.0, 298.25};              // Australian National
constexpr Ellipsoid CLARKE1866{6378206.4, 294.9786982};  // US Coast Survey
constexpr Ellipsoid INTERNATIONAL{6378388.0, 297.0};     // Hayford 1909/1924
constexpr Ellipsoid KRASSOVSKY{6378245.0, 298.3};        // 1940
constexpr Ellipsoid EARTH_LIKE[] = {GRS80, ANS, CLARKE1866, INTERNATIONAL,
                                    KRASSOVSKY};

constexpr SevenParameterShift NO_SHIFT{0, 0, 0, 0, 0, 0, 0};

// The seventeen arguments of a conversion call, by name; zero means "not
// given" for the position arguments.
struct Call {
  double longitude = 0.0;
  double latitude = 0.0;
  double easting = 0.0;
  double northing = 0.0;
  int32_t zone = 0;
  double height = 0.0;
  Ellipsoid source = GRS80;
  Ellipsoid target = GRS80;
  SevenParameterShift shift = NO_SHIFT;

  template <typename Function>
  auto operator()(Function function) const {
    return function(longitude, latitude, easting, northing, zone, height,
                    source.a, source.inverse_flattening, target.a,
                    target.inverse_flattening, shift.tx, shift.ty, shift.tz,
                    shift.rx, shift.ry, shift.rz, shift.scale);
  }
};

inline Call geographic(double longitude, double latitude, double height = 0.0) {
  Call call;
  call.longitude = longitude;
  call.latitude = latitude;
  call.height = height;
  return call;
}

inline Call grid(double easting, double northing, int32_t zone,
                 double height = 0.0) {
  Call call;
  call.easting = easting;
  call.northing = northing;
  call.zone = zone;
  call.height = height;
  return call;
}

}  // namespace tessaloc_test

#endif  // TESSALOC_TEST_SUPPORT_HPP
