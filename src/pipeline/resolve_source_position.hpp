// resolve_source_position.hpp - which source position a call carries.
#ifndef TESSALOC_RESOLVE_SOURCE_POSITION_HPP
#define TESSALOC_RESOLVE_SOURCE_POSITION_HPP

#include "geodesy/geodesy.hpp"

namespace tessaloc {

// A double argument is given when it is a number other than zero: false for
// +0, -0 and NaN, true for every other value including the infinities.
template <class T>
TESSALOC_INLINE Mask<T> given(const T& value) {
  return (value < 0.0) | (value > 0.0);
}

// resolve_source_position
//
// Which form of source position each point carries: the geographic pair
// when longitude and latitude are both given; else the grid triple when
// easting, northing and zone (a whole number, given when not 0) are all
// given; else none. Nothing else is examined: the ellipsoids, the
// parameters, the height and the ranges are taken as they come.
template <class T>
struct SourceForm {
  Mask<T> geographic;
  Mask<T> grid;
};

template <class T>
TESSALOC_INLINE SourceForm<T> resolve_source_form(const T& longitude,
                                                  const T& latitude,
                                                  const T& easting,
                                                  const T& northing,
                                                  const T& zone) {
  const Mask<T> geographic = given(longitude) & given(latitude);
  const Mask<T> grid =
      (!geographic) & given(easting) & given(northing) & (zone != 0.0);
  return {geographic, grid};
}

}  // namespace tessaloc

#endif  // TESSALOC_RESOLVE_SOURCE_POSITION_HPP
