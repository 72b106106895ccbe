// transformations.hpp - EPSG transformations by code, from the table
// compiled into libTessalocArray (tessaloc_epsg_*): the --transformation,
// --reverse, --strict-area and --list-transformations options, and the
// count of the points outside an area of use.
//
// The table comes from the EPSG Geodetic Parameter Dataset (IOGP) as
// Debian's proj-data ships it; scripts/epsg-transformations.py writes
// data/epsg-transformations.csv and docs/epsg.md describes it.
#ifndef TESSALOC_TOOL_TRANSFORMATIONS_HPP
#define TESSALOC_TOOL_TRANSFORMATIONS_HPP

#include <tessaloc_array.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloc_tool {

// The code of "EPSG:15979" (prefix in any case) or of a plain "15979".
std::optional<int> parse_epsg_code(std::string_view text);

// What --transformation EPSG:CODE [--reverse] fixes for a run.
struct ChosenTransformation {
  const tessaloc_epsg_transformation* row = nullptr;
  // With --reverse the points go from the row's target datum to its source
  // datum, through the exact inverse of its shift (TESSALOC_INVERSE), as
  // PROJ applies the operation reversed.
  bool reversed = false;
  // The row's shift as the table holds it, in both directions.
  tessaloc_shift shift{};
};

// Looks up text (see parse_epsg_code). On failure returns empty and sets
// error to a usage message that says whether the code is unknown,
// deprecated or unsupported, and why.
std::optional<ChosenTransformation> choose_transformation(std::string_view text,
                                                          bool reverse,
                                                          std::string& error);

// --list-transformations [WORDS...] or --list-crs [WORDS...]: when argv
// holds one of them, writes its listing (or a usage message) and returns
// true with the exit status in status; returns false otherwise. Every
// argument after the option is a word; any other option with it is a usage
// error.
bool run_listing(int argc, char** argv, std::FILE* out, int& status);

// The words of a listing as the library's matchers (tessaloc_epsg_matches,
// tessaloc_crs_matches) take them: pointers into words, which must outlive
// them.
std::vector<const char*> word_pointers(const std::vector<std::string>& words);

// The listing of --list-transformations: CSV with the header
// code,name,method,accuracy,area and one row per supported transformation
// whose name or area holds each of the words (ASCII case ignored), all of
// them when there are none.
std::string list_transformations(const std::vector<std::string>& words);

// The area of use of a run's EPSG transformation, which the library checks
// on each point's source position: the reason of a point outside it with
// --strict-area, and the count of those converted outside it without.
// Shared by all converting threads.
class AreaCheck {
 public:
  AreaCheck(const tessaloc_epsg_transformation& row, bool strict);

  const tessaloc_area& area() const { return row_.area; }
  bool strict() const { return strict_; }
  // The library's reason with the code: "outside the area of use of
  // EPSG:15979".
  const std::string& reason() const { return reason_; }

  // Counts n points outside the area: converted, or error rows with
  // --strict-area.
  void count_outside(std::uint64_t n) const {
    outside_.fetch_add(n, std::memory_order_relaxed);
  }
  std::uint64_t outside() const {
    return outside_.load(std::memory_order_relaxed);
  }
  // Writes the run's one message on the points outside, if there were any
  // (with --strict-area they are error rows).
  void report(std::FILE* err, std::uint64_t rows) const;

 private:
  const tessaloc_epsg_transformation& row_;
  bool strict_;
  std::string reason_;
  mutable std::atomic<std::uint64_t> outside_{0};
};

}  // namespace tessaloc_tool

#endif  // TESSALOC_TOOL_TRANSFORMATIONS_HPP
