// output_file.hpp - an output file that appears complete or not at all.
#ifndef TESSALOC_TOOL_OUTPUT_FILE_HPP
#define TESSALOC_TOOL_OUTPUT_FILE_HPP

#include <cstdio>
#include <string>

namespace tessaloc_tool {

// Writes to a temporary file in the folder of the final path and renames it
// to that path on commit. The temporary file is removed on discard, on
// destruction without commit, and when the process is stopped by SIGINT,
// SIGTERM or SIGHUP. One at a time per process.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() { discard(); }

  // Creates the temporary file; on failure returns false and sets error.
  bool open(const std::string& path, std::string& error);
  std::FILE* stream() const { return stream_; }
  // Flushes, syncs and renames; on failure removes the temporary file.
  bool commit(std::string& error);
  void discard();

 private:
  std::string path_, temporary_;
  std::FILE* stream_ = nullptr;
};

}  // namespace tessaloc_tool

#endif  // TESSALOC_TOOL_OUTPUT_FILE_HPP
