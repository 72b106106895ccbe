// one_point.cpp - the array engine's one-point path: the pipeline's
// constants for a shift and the conversion of one point by the one-point
// pipeline of the nine functions (see batch_kernel.hpp).
#include <cstddef>
#include <optional>

#include "array/batch_kernel.hpp"
#include "conversion.hpp"

namespace tessaloc {
namespace array {

namespace {

Ellipsoid source_of(const tessaloc_shift& s) { return {s.src_a, s.src_rf}; }
Ellipsoid target_of(const tessaloc_shift& s) { return {s.dst_a, s.dst_rf}; }
// The seven values are matched by position, so their order here must follow the order in which
// SevenParameterShift takes them.
SevenParameterShift parameters_of(const tessaloc_shift& s) {
  return {s.tx, s.ty, s.tz, s.rx, s.ry, s.rz, s.scale};
}

// A null array reads as 0.0 at every index, so convert_point needs no separate path for an input
// the caller left out.
double read(const double* values, std::size_t i) {
  return values != nullptr ? values[i] : 0.0;
}

void write(double* out, std::size_t i, double value) {
  if (out != nullptr) out[i] = value;
}

}  // namespace

// Depends on the shift alone and on no point, which is why convert_points can build it once for a
// whole range.
ConversionPipeline pipeline_of(const tessaloc_shift& shift) {
  return ConversionPipeline(source_of(shift), target_of(shift),
                            parameters_of(shift));
}

void convert_point(const ConversionPipeline& pipeline, const Arrays& a,
                   std::size_t i) {
  // The zone array holds integers, so it cannot go through read; a null one gives zone 0. The last
  // three members stay empty because the shift's constants reach convert_position through
  // pipeline.
  const ConversionArguments args{read(a.longitude, i),
                                 read(a.latitude, i),
                                 read(a.easting, i),
                                 read(a.northing, i),
                                 a.zone != nullptr ? a.zone[i] : 0,
                                 read(a.height, i),
                                 {},
                                 {},
                                 {}};
  // An empty p means the point has no result. Each output given is still written, with NO_RESULT
  // or NO_RESULT_ZONE, so no element keeps an old value.
  const std::optional<ConvertedPosition> p = convert_position(pipeline, args);
  write(a.out_longitude, i, p ? p->geographic.longitude : NO_RESULT);
  write(a.out_latitude, i, p ? p->geographic.latitude : NO_RESULT);
  write(a.out_height, i, p ? p->geographic.height : NO_RESULT);
  write(a.out_easting, i, p ? p->grid.easting : NO_RESULT);
  write(a.out_northing, i, p ? p->grid.northing : NO_RESULT);
  if (a.out_zone != nullptr) a.out_zone[i] = p ? p->grid.zone : NO_RESULT_ZONE;
  if (a.converted != nullptr) a.converted[i] = p ? 1 : 0;
}

void write_zones(const double* zones, std::size_t count, std::int32_t* out) {
  for (std::size_t j = 0; j < count; ++j) out[j] = integral_to_int32(zones[j]);
}

void convert_points(const tessaloc_shift& shift, const Arrays& arrays,
                    std::size_t begin, std::size_t end) {
  const ConversionPipeline pipeline = pipeline_of(shift);
  // i is the position in the caller's arrays, not an offset from begin: the range [4096, 8192)
  // reads and writes elements 4096 to 8191.
  for (std::size_t i = begin; i < end; ++i) convert_point(pipeline, arrays, i);
}

}  // namespace array
}  // namespace tessaloc
