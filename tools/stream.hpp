// stream.hpp - converting a stream of lines in batches, in order, on any
// number of threads, with memory bounded by the number of batches in flight.
#ifndef TESSALOC_TOOL_STREAM_HPP
#define TESSALOC_TOOL_STREAM_HPP

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "rows.hpp"

namespace tessaloc_tool {

// One input of a run: a named file, standard input ("-"), or the points of
// the command line (one a line in text).
struct Input {
  std::string name;  // as error messages name it
  std::FILE* file = nullptr;
  std::string text;  // used when file is null
};

struct RunTotals {
  std::uint64_t rows = 0;
  std::uint64_t failed = 0;
  // Empty, or why reading or writing failed: the output is then partial.
  std::string io_error;
};

// Converts every input in order and writes the header and one row per point
// to out; writes one message per failed row to standard error. threads 1
// runs everything on the calling thread.
RunTotals convert_inputs(std::vector<Input>& inputs,
                         const RowConverter& converter, std::FILE* out,
                         unsigned threads, bool show_progress);

}  // namespace tessaloc_tool

#endif  // TESSALOC_TOOL_STREAM_HPP
