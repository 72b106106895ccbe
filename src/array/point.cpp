// point.cpp - one point of an array through the one-point pipeline.
#include "point.hpp"

#include <optional>

#include "conversion.hpp"

namespace tessaloc {
namespace array {

namespace {

// An input array's element i, or the "not given" zero of a null array.
template <typename T>
T input(const T* values, std::size_t i) {
  return values != nullptr ? values[i] : T{0};
}

}  // namespace

ConversionPipeline pipeline_of(const tessaloc_shift& shift) {
  return ConversionPipeline({shift.src_a, shift.src_rf},
                            {shift.dst_a, shift.dst_rf},
                            {shift.tx, shift.ty, shift.tz, shift.rx, shift.ry,
                             shift.rz, shift.scale});
}

void convert_point(const tessaloc_shift& shift, const Arrays& arrays,
                   std::size_t i) {
  convert_point(pipeline_of(shift), arrays, i);
}

void convert_point(const ConversionPipeline& pipeline, const Arrays& arrays,
                   std::size_t i) {
  // The ellipsoids and parameters come from the pipeline.
  const ConversionArguments args{input(arrays.longitude, i),
                                 input(arrays.latitude, i),
                                 input(arrays.easting, i),
                                 input(arrays.northing, i),
                                 input(arrays.zone, i),
                                 input(arrays.height, i),
                                 {},
                                 {},
                                 {}};
  const std::optional<ConvertedPosition> position =
      convert_position(pipeline, args);
  if (position) {
    if (arrays.out_longitude)
      arrays.out_longitude[i] = position->geographic.longitude;
    if (arrays.out_latitude)
      arrays.out_latitude[i] = position->geographic.latitude;
    if (arrays.out_height) arrays.out_height[i] = position->geographic.height;
    if (arrays.out_easting) arrays.out_easting[i] = position->grid.easting;
    if (arrays.out_northing) arrays.out_northing[i] = position->grid.northing;
    if (arrays.out_zone) arrays.out_zone[i] = position->grid.zone;
    if (arrays.converted) arrays.converted[i] = 1;
  } else {
    if (arrays.out_longitude) arrays.out_longitude[i] = NO_RESULT;
    if (arrays.out_latitude) arrays.out_latitude[i] = NO_RESULT;
    if (arrays.out_height) arrays.out_height[i] = NO_RESULT;
    if (arrays.out_easting) arrays.out_easting[i] = NO_RESULT;
    if (arrays.out_northing) arrays.out_northing[i] = NO_RESULT;
    if (arrays.out_zone) arrays.out_zone[i] = NO_RESULT_ZONE;
    if (arrays.converted) arrays.converted[i] = 0;
  }
}

void write_zones(const double* zones, std::size_t count, std::int32_t* out) {
  for (std::size_t j = 0; j < count; ++j) out[j] = integral_to_int32(zones[j]);
}

void convert_points(const tessaloc_shift& shift, const Arrays& arrays,
                    std::size_t begin, std::size_t end) {
  const ConversionPipeline pipeline = pipeline_of(shift);
  for (std::size_t i = begin; i < end; ++i) convert_point(pipeline, arrays, i);
}

}  // namespace array
}  // namespace tessaloc
