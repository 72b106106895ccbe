// rules.hpp - the rule book of every host: the domain of a conversion, the
// area-of-use check and the status each point gets, as one template over
// the arithmetic type (one double for a single point, a batch of doubles for
// the array engine), so that every path judges a point alike.
//
// The order of the checks and the statuses are those of tessaloc_array.h.
#ifndef TESSALOC_PIPELINE_RULES_HPP
#define TESSALOC_PIPELINE_RULES_HPP

#include <cmath>
#include <cstdint>

#include "geodesy/geodesy.hpp"
#include "pipeline/pipeline.hpp"
#include "tessaloc_array.h"

namespace tessaloc {

// The domain: inputs outside these bounds, and converted latitudes outside
// the latitude bounds, fail with TESSALOC_CHECK_DOMAIN.
struct Domain {
  static constexpr double MIN_ZONE = TESSALOC_MIN_ZONE;
  static constexpr double MAX_ZONE = TESSALOC_MAX_ZONE;
  // Wider than any zone on Earth: 3 degrees of longitude at the equator is
  // about 334 km either side of the central meridian's 500 km.
  static constexpr double MIN_EASTING = TESSALOC_MIN_EASTING;      // m
  static constexpr double MAX_EASTING = TESSALOC_MAX_EASTING;      // m
  static constexpr double MIN_NORTHING = TESSALOC_MIN_NORTHING;    // m
  static constexpr double MAX_NORTHING = TESSALOC_MAX_NORTHING;    // m
  static constexpr double MIN_LONGITUDE = TESSALOC_MIN_LONGITUDE;  // degrees
  static constexpr double MAX_LONGITUDE = TESSALOC_MAX_LONGITUDE;  // degrees
  static constexpr double MIN_LATITUDE = TESSALOC_MIN_LATITUDE;    // degrees
  static constexpr double MAX_LATITUDE = TESSALOC_MAX_LATITUDE;    // degrees
};

// What a call asks to be checked besides the source position and finite
// results: its flags and, when has_area, an area of use.
struct Rules {
  unsigned flags;
  bool has_area;
  tessaloc_area area;
};

// The status as a double (a small whole number, exact in any lane).
constexpr double status_value(tessaloc_status s) {
  return static_cast<double>(s);
}

// lo <= x <= hi, false for NaN.
template <class T>
TESSALOC_INLINE Mask<T> within(const T& x, double lo, double hi) {
  return (x >= lo) & (x <= hi);
}

// The largest finite double.
constexpr double LARGEST_DOUBLE = 1.7976931348623157e308;

template <class T>
TESSALOC_INLINE Mask<T> finite(const T& x) {
  return magnitude(x) <= LARGEST_DOUBLE;
}

// Whether a longitude from -180 to 180 lies in the area's span of
// longitudes (the span crosses the antimeridian when west > east).
template <class T>
TESSALOC_INLINE Mask<T> in_longitudes(const tessaloc_area& area,
                                      const T& longitude) {
  if (area.west <= area.east) {
    return (longitude >= area.west) & (longitude <= area.east);
  }
  return (longitude >= area.west) | (longitude <= area.east);
}

// area_contains: whether a position (degrees) lies in the area, edges
// included, its longitude taken modulo 360 into [-180, 180] (-180 and 180
// one meridian). False where either coordinate is NaN.
//
// One double takes the longitude's remainder by fmod (exact). A batch
// brings a longitude within 540 degrees of zero into [-180, 180] by one
// addition or subtraction of 360, which is exact there (Sterbenz: the
// operands lie within a factor 2 of each other) and gives what fmod and the
// same step give; it marks the other lanes rare.
template <class T>
TESSALOC_INLINE Mask<T> area_contains(const tessaloc_area& area,
                                      const T& longitude, const T& latitude,
                                      Mask<T>& rare) {
  const Mask<T> in_latitudes = within(latitude, area.south, area.north);
  T l = longitude;
  if constexpr (Lanes<T>::ONE_POINT) {
    l = std::fmod(longitude, 360.0);  // exact, in (-360, 360)
  } else {
    rare = Mask<T>(rare | !(magnitude(longitude) <= 540.0));
  }
  l = pick<T>(l > 180.0, l - 360.0, l);
  l = pick<T>(l < -180.0, l + 360.0, l);
  const bool east_edge = in_longitudes(area, 180.0);
  const bool west_edge = in_longitudes(area, -180.0);
  return in_latitudes &
         (in_longitudes(area, l) | ((l == -180.0) & Mask<T>(east_edge)) |
          ((l == 180.0) & Mask<T>(west_edge)));
}

// point_status: the status of each point of in, converted by the pipeline
// into c (its grid step included), under rules: the first check of the
// order of tessaloc_array.h that fails, else CONVERTED (or
// CONVERTED_OUTSIDE_AREA). Lanes the area check cannot judge exactly are
// added to rare.
template <class T>
TESSALOC_INLINE T point_status(const SourcePoints<T>& in,
                               const ConvertedPoints<T>& c, const Rules& rules,
                               Mask<T>& rare) {
  const bool domain = (rules.flags & TESSALOC_CHECK_DOMAIN) != 0;
  const bool strict = (rules.flags & TESSALOC_STRICT_AREA) != 0;
  Mask<T> outside(false);
  if (rules.has_area) {
    Mask<T> area_rare(false);
    outside = !area_contains(rules.area, c.source_longitude, c.source_latitude,
                             area_rare);
    rare = Mask<T>(rare | (area_rare & c.converted));
  }
  // From the last check to the first, each overriding what follows it.
  T s(status_value(TESSALOC_STATUS_CONVERTED));
  if (rules.has_area && !strict) {
    s = pick<T>(outside,
                T(status_value(TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA)), s);
  }
  if (domain) {
    s = pick<T>(!within(c.geographic.latitude, Domain::MIN_LATITUDE,
                        Domain::MAX_LATITUDE),
                T(status_value(TESSALOC_STATUS_CONVERTED_LATITUDE_OUTSIDE)), s);
  }
  const Mask<T> all_finite =
      finite(c.geographic.longitude) & finite(c.geographic.latitude) &
      finite(c.geographic.height) & finite(c.grid.easting) &
      finite(c.grid.northing) &
      // a zone with a 32-bit value other than TESSALOC_NO_INTEGER
      (c.grid.zone > -2147483648.0) & (c.grid.zone < 2147483648.0);
  s = pick<T>(!all_finite, T(status_value(TESSALOC_STATUS_NOT_FINITE)), s);
  if (rules.has_area && strict) {
    s = pick<T>(outside, T(status_value(TESSALOC_STATUS_OUTSIDE_AREA)), s);
  }
  if (domain) {
    const Mask<T>& g = c.from_geographic;
    s = pick<T>(
        g & !within(in.latitude, Domain::MIN_LATITUDE, Domain::MAX_LATITUDE),
        T(status_value(TESSALOC_STATUS_LATITUDE_OUTSIDE)), s);
    s = pick<T>(
        g & !within(in.longitude, Domain::MIN_LONGITUDE, Domain::MAX_LONGITUDE),
        T(status_value(TESSALOC_STATUS_LONGITUDE_OUTSIDE)), s);
    const Mask<T> grid = c.converted & !g;
    s = pick<T>(
        grid & !within(in.northing, Domain::MIN_NORTHING, Domain::MAX_NORTHING),
        T(status_value(TESSALOC_STATUS_NORTHING_OUTSIDE)), s);
    s = pick<T>(
        grid & !within(in.easting, Domain::MIN_EASTING, Domain::MAX_EASTING),
        T(status_value(TESSALOC_STATUS_EASTING_OUTSIDE)), s);
    s = pick<T>(grid & !within(in.zone, Domain::MIN_ZONE, Domain::MAX_ZONE),
                T(status_value(TESSALOC_STATUS_ZONE_OUTSIDE)), s);
  }
  return pick<T>(c.converted, s, T(status_value(TESSALOC_STATUS_NO_POSITION)));
}

// Whether a status is one of a converted point (its results valid).
template <class T>
TESSALOC_INLINE Mask<T> status_converted(const T& status) {
  return status < status_value(TESSALOC_STATUS_FIRST_FAILURE);
}

}  // namespace tessaloc

#endif  // TESSALOC_PIPELINE_RULES_HPP
