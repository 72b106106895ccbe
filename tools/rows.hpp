// rows.hpp - one input line in, one CSV row out.
#ifndef TESSALOC_TOOL_ROWS_HPP
#define TESSALOC_TOOL_ROWS_HPP

#include <string>
#include <string_view>

#include "datums.hpp"

namespace tessaloc_tool {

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
  RowConverter(const Ellipsoid& from, const Ellipsoid& to, const Shift& shift,
               InputForm input, OutputForm output);

  // The header row, ending in '\n'.
  const std::string& header() const { return header_; }

  // Reads the point of one line (its line_content, not empty) and appends
  // its row to out. On failure appends a row with empty results, sets reason
  // (short, without commas) and returns false.
  bool convert(std::string_view content, std::string& out,
               std::string& reason) const;

  // Appends a row with empty results and the given reason.
  void append_failure(std::string_view reason, std::string& out) const;

 private:
  bool read_point(std::string_view content, double values[4], int& zone,
                  std::string& reason) const;

  Ellipsoid from_, to_;
  Shift shift_;
  InputForm input_;
  OutputForm output_;
  std::string header_;
  std::string empty_results_;  // the commas of a failed row
};

}  // namespace tessaloc_tool

#endif  // TESSALOC_TOOL_ROWS_HPP
