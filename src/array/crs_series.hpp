// crs_series.hpp - the array engine's vector kernels for the conversions
// between coordinate reference systems (src/crs/operation.cpp): the whole
// conversion in one pass (convert_all), and its three stages over
// contiguous arrays, in a CRS's fixed zone and false northing. Each lane
// written equals, bit for bit, what the one-point templates (T = double)
// give for it; lanes the series mark rare (angles beyond the tables'
// reduction, non-numbers) get rare[i] = 1 from a stage and must be redone
// one by one by the caller (convert_all redoes them itself through its
// redo); the others get 0.
#ifndef TESSALOC_ARRAY_CRS_SERIES_HPP
#define TESSALOC_ARRAY_CRS_SERIES_HPP

#include <cstddef>
#include <cstdint>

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

// The rotation, scale and translations of several transformations between
// the same two ellipsoids, for shifts chosen lane by lane in one pass: row f
// (r11 r12 r13 r21 r22 r23 r31 r32 r33 s tx ty tz, as DatumShift's) holds
// field f of candidates 0 .. stride - 1, and moves[c] is 0 for a candidate
// without a shift (its lanes keep their longitude, latitude and height), 1
// otherwise. Either forward (DatumShift::with, forward's ellipsoids) or
// inverse (InverseDatumShift::with, inverse's) is set.
struct CrsShiftTable {
  static constexpr std::size_t FIELDS = 13;
  const DatumShift* forward;
  const InverseDatumShift* inverse;
  const double* fields;  // FIELDS rows of stride values
  const double* moves;   // stride values
  std::size_t stride;
  bool any_still;  // whether some candidate has no shift
};

// A whole conversion from reading to statuses, for convert_all below, as the
// one-point path (src/crs/operation.cpp) does it. Statuses and codes are
// carried as doubles. Each table (and CrsShiftTable's) is followed by 8
// readable values, so that a table of at most 8 entries may be read whole.
struct CrsPlan {
  // The source grid's series, zone, false northing (metres) and central
  // meridian (degrees); null for a geographic source.
  const InverseProjection* from_grid;
  double source_zone, source_false_northing, source_meridian;
  // The source easting within TESSALOC_MIN_EASTING .. MAX and the
  // longitude within zone_half_width degrees of the source meridian.
  bool check_source;
  double zone_half_width;
  // The choice: when area_test, box b (rows of box_count: minimum first
  // coordinate, minimum second, maximum first, maximum second, in the
  // reading's order) holding a point is taken where replaces[b *
  // (box_count + 1) + taken] (taken: 1 + the box taken so far, 0 for none)
  // is 1, and the point's candidate is candidate_of[taken]; with none taken
  // the status is outside_status. Without area_test every point is inside
  // and takes candidate 0. Where candidate_of_set is not null (at most
  // MAX_SET_BOXES boxes) the same choice is read from it once for each
  // point, indexed by the set of boxes holding the point (the sum of 2^b
  // over them; 0, none, is outside every area).
  static constexpr std::size_t MAX_SET_BOXES = 10;
  bool area_test;
  std::size_t box_count;
  const double* boxes;
  const double* replaces;
  const double* candidate_of;
  const double* candidate_of_set;
  double outside_status;
  std::size_t candidate_count;
  const double* codes;  // each candidate's EPSG code
  // The shifts: with table null, the chain steps for every point; else
  // chosen lane by lane from the table.
  const CrsStep* steps;
  std::size_t step_count;
  const CrsShiftTable* table;
  // The target grid's series, zone, false northing and central meridian;
  // null for a geographic target or one of the source's grid (same_grid:
  // the source's easting and northing are the result).
  const Projection* to_grid;
  double target_zone, target_false_northing, target_meridian;
  bool check_target;  // the result within zone_half_width of its meridian
  bool same_grid;
  bool shifted_height;  // the shifted height out (geographic 3D to 3D)
};

// Redoes point i one by one (the caller's arrays as given to convert_all);
// returns 1 when it was converted.
using CrsRedo = std::size_t (*)(const void* context, std::size_t i);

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
  // The whole conversion of count points in one pass, written to the
  // caller's arrays: first and second are easting and northing or
  // longitude and latitude as read (height null: zeros), out_first and
  // out_second the same of the target (out_height, transformation and
  // status may be null). A failed point gets NaN outputs and code 0. Lanes
  // the series mark rare go to redo (before their outputs are written, so
  // that outputs may alias inputs). Returns the number converted.
  std::size_t (*convert_all)(const CrsPlan& plan, std::size_t count,
                             const double* first, const double* second,
                             const double* height, double* out_first,
                             double* out_second, double* out_height,
                             std::int32_t* transformation, std::uint8_t* status,
                             CrsRedo redo, const void* context);
};

}  // namespace array
}  // namespace tessaloc

#endif  // TESSALOC_ARRAY_CRS_SERIES_HPP
