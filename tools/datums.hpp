// datums.hpp - what the tessaloc command reads to describe a conversion:
// two reference ellipsoids and a seven-parameter shift, from the command
// line or from a parameter file, into the library's tessaloc_shift.
#ifndef TESSALOC_TOOL_DATUMS_HPP
#define TESSALOC_TOOL_DATUMS_HPP

#include <tessaloc_array.h>

#include <optional>
#include <string>
#include <string_view>

#include "numbers.hpp"

namespace tessaloc_tool {

// A reference ellipsoid: semi-major axis a (metres) and inverse flattening
// rf (dimensionless).
struct Ellipsoid {
  double a = 0;
  double rf = 0;
};

// An ellipsoid given by the name or alias of one the library holds
// (tessaloc_ellipsoid_find: case, spaces, '-' and '_' ignored) or as
// "a,1/f". Empty when the text is neither, or the library would refuse the
// ellipsoid (tessaloc_shift_check).
std::optional<Ellipsoid> parse_ellipsoid(std::string_view text);

// The seven parameters as "tx,ty,tz,rx,ry,rz,ppm" in the fields tx to scale
// of a shift (its ellipsoids left 0). Empty unless exactly seven finite
// numbers.
std::optional<tessaloc_shift> parse_shift(std::string_view text);

// The shift of seven parameters between two ellipsoids.
tessaloc_shift with_ellipsoids(tessaloc_shift seven, const Ellipsoid& from,
                               const Ellipsoid& to);

// Contents of a parameter file (see examples/*.params and --help).
struct ParameterFile {
  tessaloc_shift shift{};  // the seven parameters, ellipsoids 0
  std::optional<Ellipsoid> from, to;
};

// Parameter files are a few lines of text; anything larger is not one.
constexpr std::size_t kMaxParameterFileBytes = 65536;

// Reads a parameter file: a regular file or a pipe of at most
// kMaxParameterFileBytes (a directory or device is refused at once). On failure
// returns empty and sets error to a message naming the file and line.
std::optional<ParameterFile> read_parameter_file(const std::string& path,
                                                 std::string& error);

}  // namespace tessaloc_tool

#endif  // TESSALOC_TOOL_DATUMS_HPP
