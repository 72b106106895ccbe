// pipeline.hpp - the pipeline of the six conversion functions, over
// one point (the nine exported functions) or a batch of points (the array
// engine), as one template.
#ifndef TESSALOC_PIPELINE_HPP
#define TESSALOC_PIPELINE_HPP

#include <optional>

#include "geodesy/geodesy.hpp"
#include "geodesy/inverse_shift_datum.hpp"
#include "pipeline/resolve_source_position.hpp"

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
// lane must be computed again as one point (see lanes.hpp); the source
// position in degrees (for grid input as grid_to_geographic gives it) and
// where it was the geographic pair, for the checks of the rule book.
template <class T>
struct ConvertedPoints {
  Geographic<T> geographic;
  Grid<T> grid;
  T source_longitude, source_latitude;
  Mask<T> converted;
  Mask<T> rare;
  Mask<T> from_geographic;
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
// Step 3 can be left out where no grid result is wanted (geographic()).
//
// Inverse, the pipeline runs the other way: points on the target datum
// (grid input on the target ellipsoid) to the source datum (grid output on
// the source ellipsoid), step 2 being the exact inverse of the shift
// (InverseDatumShift: transposed rotation, division by the scale), not the
// shift with its parameters negated.
class ConversionPipeline {
 public:
  // Out of line (pipeline.cpp), so that MinGW's link-time
  // optimisation sees one definition where the array engine links it too.
  ConversionPipeline(const Ellipsoid& source, const Ellipsoid& target,
                     const SevenParameterShift& shift, bool inverse = false);

  // Steps 1 and 2: the geographic results (the grid left empty).
  template <class T>
  TESSALOC_INLINE ConvertedPoints<T> geographic(
      const SourcePoints<T>& in) const {
    Mask<T> rare(false);
    const SourceForm<T> form = resolve_source_form(
        in.longitude, in.latitude, in.easting, in.northing, in.zone);
    const Mask<T> converted = form.geographic | form.grid;
    if constexpr (Lanes<T>::ONE_POINT) {
      if (!converted) return {{}, {}, 0.0, 0.0, false, false, false};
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
    const T longitude_radians = degrees_to_radians(longitude);
    const T latitude_radians = degrees_to_radians(latitude);
    const Geographic<T> shifted =
        inverse_
            ? (*inverse_)(longitude_radians, latitude_radians, in.height, rare)
            : shift_(longitude_radians, latitude_radians, in.height, rare);
    const Geographic<T> geographic{radians_to_degrees(shifted.longitude),
                                   radians_to_degrees(shifted.latitude),
                                   shifted.height};
    return {geographic,     {},        longitude,
            latitude,       converted, Mask<T>(rare & converted),
            form.geographic};
  }

  // Step 3: the grid results of what geographic() returned.
  template <class T>
  TESSALOC_INLINE void add_grid(ConvertedPoints<T>& c) const {
    Mask<T> rare(false);
    c.grid = target_grid_(c.geographic.longitude, c.geographic.latitude, rare);
    c.rare = Mask<T>(c.rare | (rare & c.converted));
  }

  // All three steps.
  template <class T>
  TESSALOC_INLINE ConvertedPoints<T> operator()(
      const SourcePoints<T>& in) const {
    ConvertedPoints<T> c = geographic(in);
    if constexpr (Lanes<T>::ONE_POINT) {
      if (!c.converted) return c;
    }
    add_grid(c);
    return c;
  }

 private:
  InverseProjection source_grid_;
  DatumShift shift_;
  // Formed for an inverse pipeline only: formed always, it made a call of
  // one point with a new shift about 15 % slower (median 375-426 ns before,
  // 440-485 ns, one core).
  std::optional<InverseDatumShift> inverse_;
  Projection target_grid_;
};

}  // namespace tessaloc

#endif  // TESSALOC_PIPELINE_HPP
