// point.cpp - one point of an array through the one-point pipeline.
#include "array/point.hpp"

#include <limits>
#include <optional>

#include "pipeline/conversion.hpp"
#include "pipeline/memo.hpp"
#include "pipeline/rules.hpp"

namespace tessaloc {
namespace array {

namespace {

// An input array's element i, or the "not given" zero of a null array.
template <typename T>
T input(const T* values, std::size_t i) {
  // T{0} follows the array's element type, so one helper serves both the double arrays and the
  // integer zones.
  return values != nullptr ? values[i] : T{0};
}

// The calling thread's LastConversion. Out of line, so that its address is
// looked up once (a call into the dynamic loader) rather than in each step
// of the comparison, as the compiler otherwise does (the comparison took
// 9 % of a call of one point, 4 % out of line).
#if defined(__GNUC__)
__attribute__((noinline))
#endif
LastConversion*
this_threads_last_conversion() {
  return last_conversion();
}

}  // namespace

// The reference may lead into spare or into the thread's kept conversion. The caller must
// therefore keep spare alive while using it, and must not count on it after another call on this
// thread asks for different constants.
const ConversionPipeline& pipeline_of(const tessaloc_shift& shift, bool inverse,
                                      LastConversion& spare) {
  return constants_for(
      kept_or(this_threads_last_conversion(), spare),
      {shift.src_a, shift.src_rf}, {shift.dst_a, shift.dst_rf},
      {shift.tx, shift.ty, shift.tz, shift.rx, shift.ry, shift.rz, shift.scale},
      inverse);
}

void convert_point(const tessaloc_shift& shift, const Arrays& arrays,
                   std::size_t i) {
  LastConversion spare;
  convert_point(pipeline_of(shift, arrays.inverse, spare), arrays, i);
}

namespace {

// tessaloc_convert's point: all six results, checked by the rule book.
void convert_checked_point(const ConversionPipeline& pipeline,
                           const Arrays& arrays, std::size_t i) {
  // SourcePoints<double> holds its members in one type, so the zone is widened to double; every
  // 32-bit integer fits exactly.
  const SourcePoints<double> in{input(arrays.longitude, i),
                                input(arrays.latitude, i),
                                input(arrays.easting, i),
                                input(arrays.northing, i),
                                static_cast<double>(input(arrays.zone, i)),
                                input(arrays.height, i)};
  // arrays.rules is dereferenced untested: convert_point comes here only when it is not null. The
  // grid position is worked out even if no grid output was given.
  const CheckedPoint p = convert_checked(pipeline, in, *arrays.rules);
  if (arrays.out_longitude) arrays.out_longitude[i] = p.longitude;
  if (arrays.out_latitude) arrays.out_latitude[i] = p.latitude;
  if (arrays.out_height) arrays.out_height[i] = p.height;
  if (arrays.out_easting) arrays.out_easting[i] = p.easting;
  if (arrays.out_northing) arrays.out_northing[i] = p.northing;
  if (arrays.out_zone) arrays.out_zone[i] = p.zone;
  if (arrays.status) arrays.status[i] = p.status;
}

}  // namespace

CheckedPoint convert_checked(const ConversionPipeline& pipeline,
                             const SourcePoints<double>& in,
                             const Rules& rules) {
  ConvertedPoints<double> c = pipeline.geographic(in);
  // The grid is added only to a point that has a geographic result, but point_status runs either
  // way, since a failed point needs a status too.
  if (c.converted) pipeline.add_grid(c);
  bool rare = false;
  const double status = point_status(in, c, rules, rare);
  // The status decides, not c.converted, so a point that has coordinates still comes out as failed
  // when its status says so.
  if (status_converted(status)) {
    return {c.geographic.longitude,
            c.geographic.latitude,
            c.geographic.height,
            c.grid.easting,
            c.grid.northing,
            integral_to_int32(c.grid.zone),
            static_cast<std::uint8_t>(status)};
  }
  // A failed point gets NaN in all five coordinates, so none can pass for a real position. The
  // zone is an integer and has no NaN, hence TESSALOC_FAILED_ZONE.
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  return {nan,
          nan,
          nan,
          nan,
          nan,
          TESSALOC_FAILED_ZONE,
          static_cast<std::uint8_t>(status)};
}

// Remembers the last checked point along with the constants, so asking again for the same point
// with the same shift and rules returns the stored answer without converting.
CheckedPoint convert_kept_point(const tessaloc_shift& shift,
                                const SourcePoints<double>& in,
                                std::int32_t zone, const Rules& rules) {
  LastConversion spare;
  LastConversion& last = kept_or(this_threads_last_conversion(), spare);
  // Keep this ahead of the comparison below: the key holds the point, flags and area but not the
  // shift, and a stored answer counts only for the constants it was computed with.
  const ConversionPipeline& pipeline = constants_for(
      last, {shift.src_a, shift.src_rf}, {shift.dst_a, shift.dst_rf},
      {shift.tx, shift.ty, shift.tz, shift.rx, shift.ry, shift.rz, shift.scale},
      (rules.flags & TESSALOC_INVERSE) != 0);
  // Without an area the key gets null, not the address of the zero-filled rules.area, which would
  // look like an area that was given.
  const CheckedKey key = checked_key(in.longitude, in.latitude, in.easting,
                                     in.northing, zone, in.height, rules.flags,
                                     rules.has_area ? &rules.area : nullptr);
  if (checked_differs(last, key) != 0) {
    // The key is replaced only after the conversion has returned, so the stored key and answer
    // always belong together, even if the conversion were to throw.
    last.checked = convert_checked(pipeline, in, rules);
    last.checked_key = key;
    last.have_checked = true;
  }
  // Returned by value: the caller's copy outlives spare and is untouched when the next call
  // overwrites last.
  return last.checked;
}

void convert_point(const ConversionPipeline& pipeline, const Arrays& arrays,
                   std::size_t i) {
  if (arrays.rules != nullptr) {
    convert_checked_point(pipeline, arrays, i);
    return;
  }
  // The ellipsoids and parameters come from the pipeline.
  const std::optional<GeographicPosition> geographic = convert_to_geographic(
      pipeline,
      SourcePoints<double>{
          input(arrays.longitude, i), input(arrays.latitude, i),
          input(arrays.easting, i), input(arrays.northing, i),
          static_cast<double>(input(arrays.zone, i)), input(arrays.height, i)});
  if (geographic) {
    if (arrays.out_longitude) arrays.out_longitude[i] = geographic->longitude;
    if (arrays.out_latitude) arrays.out_latitude[i] = geographic->latitude;
    if (arrays.out_height) arrays.out_height[i] = geographic->height;
    // The grid step is skipped when no grid output is given: a call that wants only longitude and
    // latitude never reaches grid_of.
    if (wants_grid(arrays)) {
      const GridPosition grid = grid_of(pipeline, *geographic);
      if (arrays.out_easting) arrays.out_easting[i] = grid.easting;
      if (arrays.out_northing) arrays.out_northing[i] = grid.northing;
      if (arrays.out_zone) arrays.out_zone[i] = grid.zone;
    }
    if (arrays.converted) arrays.converted[i] = 1;
  } else {
    // The grid outputs are filled here as well, though no grid was computed, so each array given
    // has a defined value for this point.
    if (arrays.out_longitude) arrays.out_longitude[i] = NO_RESULT;
    if (arrays.out_latitude) arrays.out_latitude[i] = NO_RESULT;
    if (arrays.out_height) arrays.out_height[i] = NO_RESULT;
    if (arrays.out_easting) arrays.out_easting[i] = NO_RESULT;
    if (arrays.out_northing) arrays.out_northing[i] = NO_RESULT;
    if (arrays.out_zone) arrays.out_zone[i] = NO_RESULT_ZONE;
    if (arrays.converted) arrays.converted[i] = 0;
  }
}

bool wants_grid(const Arrays& arrays) {
  return arrays.out_easting != nullptr || arrays.out_northing != nullptr ||
         arrays.out_zone != nullptr;
}

void write_zones(const double* zones, std::size_t count, std::int32_t* out) {
  for (std::size_t j = 0; j < count; ++j) out[j] = integral_to_int32(zones[j]);
}

void convert_points(const tessaloc_shift& shift, const Arrays& arrays,
                    std::size_t begin, std::size_t end) {
  LastConversion spare;
  // Copied rather than bound to the reference, so the loop uses a local object that no later
  // change to the kept conversion can reach. The constants are looked up once per range, not once
  // per point.
  const ConversionPipeline pipeline = pipeline_of(shift, arrays.inverse, spare);
  for (std::size_t i = begin; i < end; ++i) convert_point(pipeline, arrays, i);
}

}  // namespace array
}  // namespace tessaloc
