// crs_series.hpp - the array engine's vector kernels for the conversions
// between coordinate reference systems (src/crs/operation.cpp): the three
// stages of such a conversion over contiguous arrays, in a CRS's fixed zone
// and false northing. Each lane written equals, bit for bit, what the
// one-point template of the stage (T = double) gives for it; lanes the
// series mark rare (angles beyond the tables' reduction, non-numbers) get
// rare[i] = 1 and must be redone one by one by the caller; the others get 0.
#ifndef TESSALOC_ARRAY_CRS_SERIES_HPP
#define TESSALOC_ARRAY_CRS_SERIES_HPP

#include <cstddef>

namespace tessaloc {
struct InverseProjection;  // geodesy/grid_to_geographic.hpp
struct Projection;         // geodesy/geographic_to_grid.hpp
struct DatumShift;         // geodesy/shift_datum.hpp
struct InverseDatumShift;  // geodesy/inverse_shift_datum.hpp

namespace array {

// One shift of a chain: forward when inverse is null, else the exact
// inverse.
struct CrsStep {
  const DatumShift* forward;
  const InverseDatumShift* inverse;
};

// A whole conversion with one chain of shifts, for convert below.
struct CrsChain {
  // The source grid's series, zone and false northing (metres); null for a
  // geographic source, whose x and y are longitude and latitude (degrees).
  const InverseProjection* from_grid;
  double source_zone, source_false_northing;
  const CrsStep* steps;  // none: no shift
  std::size_t step_count;
  // The target grid's series, zone, false northing and central meridian
  // (degrees); null for a geographic target.
  const Projection* to_grid;
  double target_zone, target_false_northing, target_meridian;
};

struct CrsSeries {
  // Easting, northing (metres) in zone with false_northing (metres) to
  // longitude and latitude (degrees): InverseProjection::with_false_northing.
  void (*to_geographic)(const InverseProjection& series, double zone,
                        double false_northing, std::size_t count,
                        const double* easting, const double* northing,
                        double* longitude, double* latitude,
                        unsigned char* rare);
  // Longitude and latitude (degrees) and height (metres) through the steps
  // in order, in radians between degrees_to_radians and radians_to_degrees.
  void (*shift)(const CrsStep* steps, std::size_t step_count, std::size_t count,
                const double* longitude, const double* latitude,
                const double* height, double* out_longitude,
                double* out_latitude, double* out_height, unsigned char* rare);
  // Longitude and latitude (degrees) to easting and northing (metres) in
  // zone with false_northing: Projection::in_zone.
  void (*to_grid)(const Projection& series, double zone, double false_northing,
                  std::size_t count, const double* longitude,
                  const double* latitude, double* easting, double* northing,
                  unsigned char* rare);
  // The three in one pass: source_longitude (degrees, for the source zone
  // check), shifted_longitude (degrees, in [-180, 180] where a shift moved
  // it, for the target zone check), the target's easting and northing or
  // longitude and latitude, the shifted height. A longitude more than a half
  // turn from the target's central meridian is rare.
  void (*convert)(const CrsChain& chain, std::size_t count, const double* x,
                  const double* y, const double* height,
                  double* source_longitude, double* shifted_longitude,
                  double* out_x, double* out_y, double* out_height,
                  unsigned char* rare);
};

}  // namespace array
}  // namespace tessaloc

#endif  // TESSALOC_ARRAY_CRS_SERIES_HPP
