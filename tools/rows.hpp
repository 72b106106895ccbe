// rows.hpp - one input line in, one CSV row out.
#ifndef TESSALOC_TOOL_ROWS_HPP
#define TESSALOC_TOOL_ROWS_HPP

#include <string>
#include <string_view>

#include "datums.hpp"
#include "text_buffer.hpp"

namespace tessaloc_tool {

class AreaCheck;  // transformations.hpp

enum class InputForm { kGeographic, kGrid };
enum class OutputForm { kGeographic, kGrid, kDms, kAll };

// The part of a line that holds data: everything before '#', without a
// trailing '\r' and without surrounding spaces and tabs. Empty for blank
// and comment lines.
std::string_view line_content(std::string_view line);

// True for a line of words only (no field starts with a digit, a sign or a
// point): a header, skipped when it is the first data line of an input.
bool is_header(std::string_view content);

// Converts points of one input form into rows of one output form with the
// nine library functions. Immutable once built; shared by all threads.
class RowConverter {
 public:
  // area: when not null, each converted point is checked against an EPSG
  // transformation's area of use (and fails there with --strict-area).
  RowConverter(const Ellipsoid& from, const Ellipsoid& to, const Shift& shift,
               InputForm input, OutputForm output,
               const AreaCheck* area = nullptr);

  // The header row, ending in '\n'.
  const std::string& header() const { return header_; }

  // A point as read from a line: the coordinates in the order of the input
  // form, the height in values[3] (0 when not given), and the zone of a
  // grid position.
  struct Point {
    double values[4] = {0, 0, 0, 0};
    int zone = 0;
  };

  // Reads the point of the line that starts at line and ends in '\n', when
  // it has the form most files hold: two or three
  // fields (geo) or three or four (grid) of plain decimals (see
  // read_plain_number) with the zone in digits, separated by single commas,
  // single tabs or runs of spaces, and nothing else up to the "\n" or
  // "\r\n" that ends the line. Returns that '\n', or nullptr when the line
  // has another form or a coordinate or zone of 0; convert then reads it
  // and tells why. The point is the one convert reads from the same line.
  const char* read_plain_point(const char* line, Point& point) const;

  // Reads the point of one line (its line_content, not empty) and appends
  // its row to out. On failure appends a row with empty results, sets reason
  // (short, without commas) and returns false.
  bool convert(std::string_view content, TextBuffer& out,
               std::string& reason) const;

  // Appends the row of a point read by read_plain_point, as convert does.
  bool convert_point(const Point& point, TextBuffer& out,
                     std::string& reason) const;

  // Appends a row with empty results and the given reason.
  void append_failure(std::string_view reason, TextBuffer& out) const;

 private:
  bool read_point(std::string_view content, Point& point,
                  std::string& reason) const;

  Ellipsoid from_, to_;
  Shift shift_;
  InputForm input_;
  OutputForm output_;
  const AreaCheck* area_;
  std::string header_;
  std::string empty_results_;  // the commas of a failed row
};

}  // namespace tessaloc_tool

#endif  // TESSALOC_TOOL_ROWS_HPP
