// batch.hpp - a batch of whole input lines and their rows: what the reader
// fills, a converting thread converts and the writer writes.
#ifndef TESSALOC_TOOL_BATCH_HPP
#define TESSALOC_TOOL_BATCH_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rows.hpp"
#include "text_buffer.hpp"

namespace tessaloc_tool {

// The longest line read, in bytes: a longer one is skipped as it is read
// and gives an error row.
constexpr std::size_t kMaxLine = std::size_t{1} << 20;

// A row of a batch that holds no point: a line that gives no point (or is
// too long), where it comes among the points' rows, and why.
struct FailedLine {
  std::size_t points_before;  // the points of the lines before it
  std::uint32_t line;         // index of its line in the batch
  const char* reason;
  std::string_view comment;  // with --comments, in the batch's text
};

// Each batch on cache lines of its own: the worker filling it updates its
// buffers on every row, and neighbouring batches belong to other workers.
struct alignas(64) Batch {
  const std::string* name = nullptr;    // of the input, as messages name it
  std::uint64_t first_line = 1;         // line number of the first line
  TextBuffer text;                      // whole lines, each ending in '\n'
  std::size_t lines = 0;                // lines in text
  std::vector<std::uint32_t> overlong;  // indices of too-long lines
  std::int64_t header = -1;             // index of a header line, or -1
  std::uint64_t bytes = 0;              // input bytes this batch consumed
  std::vector<FailedLine> failed_lines;
  PointArrays points;
  // For each point, the index of its line and, with --comments, the line's
  // comment.
  std::vector<std::uint32_t> point_lines;
  std::vector<std::string_view> point_comments;
  ResultArrays results;
  TextBuffer out;   // rows
  std::string err;  // messages
  std::uint64_t row_count = 0, failed = 0;

  void clear();
};

// Converts the lines of one batch into its rows (b.out) and the messages
// of its failed rows (b.err): the lines are read into points, the points
// converted together, the rows written in the order of the lines.
void convert_batch(Batch& b, const RowConverter& converter);

}  // namespace tessaloc_tool

#endif  // TESSALOC_TOOL_BATCH_HPP
