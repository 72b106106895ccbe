// datums.hpp - what the tessaloc command needs to describe a conversion:
// two reference ellipsoids and a seven-parameter shift, read from the
// command line or from a parameter file. The library itself holds none of
// this; every value travels with each call.
#ifndef TESSALOC_TOOL_DATUMS_HPP
#define TESSALOC_TOOL_DATUMS_HPP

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

// Seven parameters in the library's convention: translations in metres,
// coordinate-frame rotations (EPSG method 9607) in arc-seconds, scale change
// in parts per million.
struct Shift {
  double tx = 0, ty = 0, tz = 0;
  double rx = 0, ry = 0, rz = 0;
  double ppm = 0;
};

// One row of the built-in ellipsoid table.
struct NamedEllipsoid {
  const char* name;   // canonical name, as --help lists it
  const char* alias;  // second accepted name
  Ellipsoid ellipsoid;
  const char* source;  // where a and 1/f are defined
};

// The built-in ellipsoids, terminated by an entry whose name is null.
extern const NamedEllipsoid kEllipsoids[];

// An ellipsoid given by table name (case, spaces, '-' and '_' ignored) or as
// "a,1/f". Empty when the text is neither, or the values are not a
// positive axis and an inverse flattening of at least 1.
std::optional<Ellipsoid> parse_ellipsoid(std::string_view text);

// The seven parameters as "tx,ty,tz,rx,ry,rz,ppm". Empty unless exactly seven
// finite numbers.
std::optional<Shift> parse_shift(std::string_view text);

// Contents of a parameter file (see examples/*.params and --help).
struct ParameterFile {
  Shift shift;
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
