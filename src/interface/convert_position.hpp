// convert_position.hpp - the pipeline of the six conversion functions, over
// one point (the nine exported functions) or a batch of points (the array
// engine), as one template.
#ifndef TESSALOC_CONVERT_POSITION_HPP
#define TESSALOC_CONVERT_POSITION_HPP

#include "geodesy/geodesy.hpp"
#include "resolve_source_position.hpp"

namespace tessaloc {

// The inputs of one point, or of the lanes of a batch: degrees, metres and
// the zone as a whole number.
template <class T>
struct SourcePoints {
  T longitude, latitude, easting, northing, zone, height;
};

// The results: longitude and latitude in degrees, height in metres, the
// grid position on the target ellipsoid; converted where a source position
// was found (elsewhere the results mean nothing), and rare where a batch's
// lane must be computed again as one point (see lanes.hpp).
template <class T>
struct ConvertedPoints {
  Geographic<T> geographic;
  Grid<T> grid;
  Mask<T> converted;
  Mask<T> rare;
};

// convert_position
//
// The whole conversion of a point, start to finish:
//   1. resolve_source_position: the geographic pair, or the grid triple
//      converted on the source ellipsoid by grid_to_geographic, or none;
//   2. longitude and latitude to radians, shift_datum onto the target
//      datum, back to degrees;
//   3. geographic_to_grid on the target ellipsoid, in the zone the
//      converted longitude falls in.
// The constants of the three operations depend on the ellipsoids and the
// seven parameters only, and are formed once for any number of points.
class ConversionPipeline {
 public:
  ConversionPipeline(const Ellipsoid& source, const Ellipsoid& target,
                     const SevenParameterShift& shift)
      : source_grid_(source),
        shift_(source, target, shift),
        target_grid_(target) {}

  template <class T>
  TESSALOC_INLINE ConvertedPoints<T> operator()(
      const SourcePoints<T>& in) const {
    Mask<T> rare(false);
    const SourceForm<T> form = resolve_source_form(
        in.longitude, in.latitude, in.easting, in.northing, in.zone);
    const Mask<T> converted = form.geographic | form.grid;
    if constexpr (Lanes<T>::ONE_POINT) {
      if (!converted) return {{}, {}, false, false};
    }
    T longitude = in.longitude;
    T latitude = in.latitude;
    if (Lanes<T>::any(form.grid)) {
      Mask<T> grid_rare(false);
      const Geographic<T> g =
          source_grid_(in.easting, in.northing, in.zone, grid_rare);
      longitude = pick<T>(form.grid, g.longitude, longitude);
      latitude = pick<T>(form.grid, g.latitude, latitude);
      rare = grid_rare & form.grid;
    }
    const Geographic<T> shifted =
        shift_(degrees_to_radians(longitude), degrees_to_radians(latitude),
               in.height, rare);
    const Geographic<T> geographic{radians_to_degrees(shifted.longitude),
                                   radians_to_degrees(shifted.latitude),
                                   shifted.height};
    const Grid<T> grid =
        target_grid_(geographic.longitude, geographic.latitude, rare);
    const Mask<T> rare_and_converted = rare & converted;
    return {geographic, grid, converted, rare_and_converted};
  }

 private:
  InverseProjection source_grid_;
  DatumShift shift_;
  Projection target_grid_;
};

}  // namespace tessaloc

#endif  // TESSALOC_CONVERT_POSITION_HPP
