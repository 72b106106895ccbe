// stream.hpp - converting a stream of lines in batches, in order, on any
// number of threads, in a fixed budget of memory.
#ifndef TESSALOC_TOOL_STREAM_HPP
#define TESSALOC_TOOL_STREAM_HPP

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "rows.hpp"

namespace tessaloc_tool {

// One input of a run: a named file, standard input, or the points of the
// command line (one a line in text).
struct Input {
  std::string name;     // as messages name it
  int fd = -1;          // -1: the input is text
  bool closed = false;  // standard input was closed: reading it fails
  std::string text;     // used when fd is -1
};

struct RunTotals {
  std::uint64_t rows = 0;
  std::uint64_t failed = 0;
  // Empty, or why reading or writing failed: the output is then partial.
  std::string io_error;
};

// The longest line read, in bytes: a longer one is skipped as it is read
// and gives an error row.
constexpr std::size_t kMaxLine = std::size_t{1} << 20;

// Converts every input in order and writes the header and one row per point
// to out; writes one message per failed row to standard error. At most
// threads converting threads, never more than the processors this process
// may run on; with 1 (or when no thread can be started) everything runs on
// the calling thread.
RunTotals convert_inputs(std::vector<Input>& inputs,
                         const RowConverter& converter, std::FILE* out,
                         unsigned threads, bool show_progress);

// The processors this process may run on (at least 1).
unsigned available_processors();

}  // namespace tessaloc_tool

#endif  // TESSALOC_TOOL_STREAM_HPP
