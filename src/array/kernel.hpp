// kernel.hpp - what the array engine hands to the code that converts a range
// of points: the caller's arrays as given (a null input reads as zeros, a
// null output is not computed) and the range.
#ifndef TESSALOC_ARRAY_KERNEL_HPP
#define TESSALOC_ARRAY_KERNEL_HPP

#include <cstddef>
#include <cstdint>

#include "tessaloc_array.h"

namespace tessaloc {
struct Rules;  // pipeline/rules.hpp

namespace array {

// rules null: tessaloc_convert_array's outputs (the no-result values and
// converted). rules set: tessaloc_convert's (every point checked, a failed
// point's outputs NaN and TESSALOC_FAILED_ZONE, its status in status when
// that is not null).
struct Arrays {
  const double* longitude;
  const double* latitude;
  const double* easting;
  const double* northing;
  const std::int32_t* zone;
  const double* height;
  double* out_longitude;
  double* out_latitude;
  double* out_height;
  double* out_easting;
  double* out_northing;
  std::int32_t* out_zone;
  unsigned char* converted;
  std::uint8_t* status = nullptr;
  const Rules* rules = nullptr;
  // The points are on the shift's target datum and go to its source datum
  // by the exact inverse of the shift (TESSALOC_INVERSE).
  bool inverse = false;
};

// Converts points [begin, end) of arrays with one shift. Every output written
// equals, bit for bit, what the matching function of tessaloc.h returns for
// that point's seventeen arguments (the no-result values included).
using Kernel = void (*)(const tessaloc_shift& shift, const Arrays& arrays,
                        std::size_t begin, std::size_t end);

}  // namespace array
}  // namespace tessaloc

#endif  // TESSALOC_ARRAY_KERNEL_HPP
