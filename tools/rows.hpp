// rows.hpp - input lines in, CSV rows out: reading points, checking them,
// converting them in one pass each, and writing their rows.
#ifndef TESSALOC_TOOL_ROWS_HPP
#define TESSALOC_TOOL_ROWS_HPP

#include <tessaloc_array.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text_buffer.hpp"

namespace tessaloc_tool {

class AreaCheck;  // transformations.hpp
class CrsRows;    // crs_rows.hpp

enum class InputForm { kGeographic, kGrid };
enum class OutputForm { kGeographic, kGrid, kDms, kAll };

// The part of a line that holds data: everything before '#', without the
// '\r' of a CR LF and without surrounding spaces and tabs. Empty for blank
// and comment lines. (The reader turns every lone CR into a line end.)
std::string_view line_content(std::string_view line);

// The comment of a line: everything after its first '#', without
// surrounding spaces and tabs and without the '\r' of a CR LF. Empty when
// the line has none.
std::string_view line_comment(std::string_view line);

// True for a line that could be a header of the input form: no more fields
// than its rows have, each a word (not empty, not starting with a digit, a
// sign or a point). Skipped when it is the first data line of an input;
// any other line gives a row.
bool is_header(std::string_view content, InputForm input);

// The first field of a header line that nonetheless reads as a number
// ("nan", "inf"), or empty: such a header is reported, not dropped silently.
std::string_view number_in_header(std::string_view content);

// The points of one batch, in the order of their rows, in the arrays the
// conversion reads: x, y the longitude and latitude (degrees) or easting
// and northing (metres) of the input form, zone for grid input, height in
// metres.
struct PointArrays {
  std::vector<double> x, y, height;
  std::vector<std::int32_t> zone;

  std::size_t size() const { return x.size(); }
  void resize(std::size_t n) {
    x.resize(n);
    y.resize(n);
    height.resize(n);
    zone.resize(n);
  }
  void clear() {
    x.clear();
    y.clear();
    height.clear();
    zone.clear();
  }
};

// Everything one pass of the library gives for each point: the position on
// the target datum (degrees, metres), its grid position, and its
// tessaloc_status (failed points: no position, outside the domain or the
// area of use, no finite result). A CRS run (crs_rows.hpp) uses easting and
// northing for the target's two axes as written, height, and transformation,
// the EPSG code that moved each point (0 for none).
struct ResultArrays {
  std::vector<double> longitude, latitude, height, easting, northing;
  std::vector<std::int32_t> zone, transformation;
  std::vector<std::uint8_t> status;
  void resize(std::size_t n);
};

// One point's results, as ResultArrays hold them.
struct Results {
  double longitude, latitude, height, easting, northing;
  std::int32_t zone;
  std::uint8_t status;
  std::int32_t transformation;
};

// Converts points of one input form into rows of one output form. Immutable
// once built; shared by all threads.
class RowConverter {
 public:
  // shift: both ellipsoids and the seven parameters. checked: the library's
  // domain check (off with --unchecked). area: when not null, the library
  // checks each point against an EPSG transformation's area of use (and
  // fails it there with --strict-area). comments: each row ends in a
  // comment field, its line's comment (--comments). inverse: the points go
  // the other way, from the shift's target datum to its source datum, by
  // its exact inverse (TESSALOC_INVERSE, --reverse); the area is then
  // checked on the points as given.
  RowConverter(const tessaloc_shift& shift, InputForm input, OutputForm output,
               bool checked, const AreaCheck* area = nullptr,
               bool comments = false, bool inverse = false);
  // A CRS run: lines of x y [height] in the source CRS's axis order, rows
  // in the target's (crs_rows.hpp); crs outlives the converter.
  RowConverter(const CrsRows& crs, bool comments);

  // The header row, ending in '\n'.
  const std::string& header() const { return header_; }
  // Whether rows end in their line's comment.
  bool comments() const { return comments_; }

  InputForm input() const { return input_; }

  // A point as read from a line: the coordinates in the order of the input
  // form, the height in values[3] (0 when not given), and the zone of a
  // grid position.
  struct Point {
    double values[4] = {0, 0, 0, 0};
    std::int32_t zone = 0;
  };

  // Reads the point of the line that starts at line and ends in '\n', when
  // it has the form most files hold: two or three fields (geo) or three or
  // four (grid) of plain decimals (see read_plain_number) with the zone in
  // digits, separated by single commas, single tabs or runs of spaces, and
  // nothing else up to the "\n" or "\r\n" that ends the line. Returns that
  // '\n', or nullptr when the line has another form or a coordinate or zone
  // of 0; read then reads it and tells why. The point is the one read
  // gives for the same line.
  const char* read_plain_point(const char* line, Point& point) const;

  // Reads the plain lines (read_plain_point) that start at line, up to
  // end and at most max_lines of them, into points from index first on
  // (points has room for max_lines more). Stops before the first line that
  // is not plain; returns the points read and sets line to where it
  // stopped.
  std::size_t read_plain_lines(const char*& line, const char* end,
                               std::size_t max_lines, PointArrays& points,
                               std::size_t first) const;

  // Reads the point of one line (its line_content, not empty). Returns
  // nullptr, or why the line holds no point (a short text without commas).
  const char* read(std::string_view content, Point& point) const;

  // Converts every point of a batch with the library's array engine
  // (tessaloc_convert): one pass of the pipeline each, the results of the
  // nine functions bit for bit, and each point's status from the library's
  // checks. Counts the points outside the area of use.
  void convert(const PointArrays& points, ResultArrays& results) const;

  // Nullptr, or why a point's results give no row: the library's reason
  // for its status (tessaloc_status_text), with the EPSG code for the area
  // of use.
  const char* reason(const Results& r) const;

  // Appends the row of a point that has no reason to fail.
  // comment: the line's (line_comment), written when comments() is set.
  void append_row(const Results& r, TextBuffer& out,
                  std::string_view comment = {}) const;

  // Appends the rows of the points first, first + 1, ... before end that
  // have no reason to fail (append_row, with no comment); returns the index
  // of the first point that has one, or end.
  std::size_t append_rows(const ResultArrays& r, std::size_t first,
                          std::size_t end, TextBuffer& out) const;

  // Appends a row with empty results and the given reason.
  void append_failure(std::string_view reason, TextBuffer& out,
                      std::string_view comment = {}) const;

  // The longest row append_row or append_failure writes, without the
  // comment field (at most 2 bytes a byte of the comment, and 3 more).
  static std::size_t max_row_length();

 private:
  tessaloc_shift shift_;
  InputForm input_;
  OutputForm output_;
  bool checked_;
  bool inverse_ = false;
  const AreaCheck* area_;
  const CrsRows* crs_ = nullptr;
  bool comments_;
  std::string header_;
  std::string empty_results_;  // the commas of a failed row
};

}  // namespace tessaloc_tool

#endif  // TESSALOC_TOOL_ROWS_HPP
