// pipeline.hpp - converting the inputs of a run in batches, in order, on
// any number of threads, in a fixed budget of memory.
#ifndef TESSALOC_TOOL_PIPELINE_HPP
#define TESSALOC_TOOL_PIPELINE_HPP

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "reader.hpp"
#include "rows.hpp"

namespace tessaloc_tool {

struct RunTotals {
  std::uint64_t rows = 0;
  std::uint64_t failed = 0;
  // Empty, or why reading or writing failed: the output is then partial.
  std::string io_error;
};

// Converts every input in order and writes the header and one row per point
// to out; writes one message per failed row to standard error. At most
// threads converting threads, never more than the processors this process
// may run on (tessaloc_cores); with 1 (or when no thread can be started)
// everything runs on the calling thread.
RunTotals convert_inputs(std::vector<Input>& inputs,
                         const RowConverter& converter, std::FILE* out,
                         unsigned threads, bool show_progress);

}  // namespace tessaloc_tool

#endif  // TESSALOC_TOOL_PIPELINE_HPP
