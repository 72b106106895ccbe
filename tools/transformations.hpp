// transformations.hpp - EPSG transformations by code: the table of
// data/epsg-transformations.csv compiled into the tessaloc command, the
// --transformation, --reverse, --strict-area and --list-transformations
// options, and the check of each point against the area of use.
//
// The table comes from the EPSG Geodetic Parameter Dataset (IOGP) as
// Debian's proj-data ships it; scripts/epsg-transformations.py writes it and
// docs/epsg.md describes it.
#ifndef TESSALOC_TOOL_TRANSFORMATIONS_HPP
#define TESSALOC_TOOL_TRANSFORMATIONS_HPP

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datums.hpp"

namespace tessaloc_tool {

// EPSG method codes of the three kinds of shift the library carries out.
constexpr int kGeocentricTranslations = 9603;
constexpr int kPositionVector = 9606;
constexpr int kCoordinateFrame = 9607;

enum class EpsgStatus { kSupported, kDeprecated, kUnsupported };

// Area of use: a box in degrees (longitudes -180 to 180, latitudes -90 to
// 90). west > east means that the box crosses the antimeridian.
struct AreaOfUse {
  std::string name;
  double west = -180, south = -90, east = 180, north = 90;

  // True when the point lies in the box, edges included. The longitude may
  // have any value that a conversion gives (the command's lie in [-90,
  // 270]); it is taken modulo 360.
  bool contains(double longitude, double latitude) const;

  // The box's centre in degrees (across the antimeridian for a box that
  // crosses it, the longitude then brought into [-180, 180]). A coordinate
  // of exactly 0 is moved 1e-7 degrees (1 cm) off it: the conversion
  // functions read a longitude or latitude of 0 as not given.
  void centre(double& longitude, double& latitude) const;
};

// One row of the table. For deprecated and unsupported rows only code,
// status, reason, name and method are set.
struct EpsgTransformation {
  int code = 0;
  EpsgStatus status = EpsgStatus::kUnsupported;
  std::string reason;  // empty for supported rows
  std::string name;
  int method = 0;  // EPSG method code, 0 for a concatenated operation
  int source_crs = 0, target_crs = 0;
  std::string source_crs_name, target_crs_name;
  Ellipsoid from, to;  // source and target ellipsoids
  // In the library's units and coordinate-frame convention: the values go
  // straight into the seventeen arguments.
  Shift shift;
  std::string accuracy;  // EPSG's accuracy in metres, as written; may be ""
  AreaOfUse area;
};

// The compiled-in table, sorted by code, read once on first use (safe from
// any thread). Exits with status 3 and a message should the compiled-in
// text not be the table (a broken build).
const std::vector<EpsgTransformation>& epsg_transformations();

// The EPSG dataset version the table was made from, e.g. "v10.076".
const std::string& epsg_version();

// The row of an EPSG code, or null when the table has none.
const EpsgTransformation* find_epsg_transformation(int code);

// Reads the table's text (data/epsg-transformations.csv). On failure
// returns false with error naming the line.
bool read_epsg_table(std::string_view csv,
                     std::vector<EpsgTransformation>& rows,
                     std::string& version, std::string& error);

// The code of "EPSG:15979" (prefix in any case) or of a plain "15979".
std::optional<int> parse_epsg_code(std::string_view text);

// The shift that undoes shift as EPSG's guidance gives it (IOGP Geomatics
// Guidance Note 7-2, the reversibility of methods 9603, 9606 and 9607):
// every parameter negated. Exact for translations alone; with rotations and
// a scale change it is an approximation whose round-trip error grows with
// their product with the translations (docs/epsg.md gives its measured
// size).
Shift reverse_shift(const Shift& shift);

// What --transformation EPSG:CODE [--reverse] fixes for a run.
struct ChosenTransformation {
  const EpsgTransformation* row = nullptr;
  bool reversed = false;
  Ellipsoid from, to;
  Shift shift;
};

// Looks up text (see parse_epsg_code). On failure returns empty and sets
// error to a usage message that says whether the code is unknown,
// deprecated or unsupported, and why.
std::optional<ChosenTransformation> choose_transformation(std::string_view text,
                                                          bool reverse,
                                                          std::string& error);

// --list-transformations [WORDS...]: when argv holds the option, writes the
// listing (or a usage message) and returns true with the exit status in
// status; returns false otherwise. Every argument after the option is a
// word; any other option with it is a usage error.
bool run_listing(int argc, char** argv, std::FILE* out, int& status);

// The listing of --list-transformations: CSV with the header
// code,name,method,accuracy,area and one row per supported transformation
// whose name or area holds each of the words (ASCII case ignored), all of
// them when there are none.
std::string list_transformations(const std::vector<std::string>& words);

// Counts the points of a run that lie outside a transformation's area of
// use, judged on the converted longitude and latitude. Shared by all
// converting threads.
class AreaCheck {
 public:
  AreaCheck(const EpsgTransformation& row, bool strict);

  // True when the point lies in the area; otherwise counts it.
  bool admits(double longitude, double latitude) const;
  // With --strict-area a point outside is an error row with reason().
  bool strict() const { return strict_; }
  const std::string& reason() const { return reason_; }
  std::uint64_t outside() const {
    return outside_.load(std::memory_order_relaxed);
  }
  // Writes the run's one message on the points outside, if there were any.
  void report(std::FILE* err, std::uint64_t rows) const;

 private:
  AreaOfUse area_;
  int code_;
  bool strict_;
  std::string reason_;
  mutable std::atomic<std::uint64_t> outside_{0};
};

}  // namespace tessaloc_tool

#endif  // TESSALOC_TOOL_TRANSFORMATIONS_HPP
