// reader.hpp - the inputs of a run read into batches of whole lines, in
// a fixed budget of memory.
#ifndef TESSALOC_TOOL_READER_HPP
#define TESSALOC_TOOL_READER_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "batch.hpp"
#include "rows.hpp"
#include "text_buffer.hpp"

namespace tessaloc_tool {

// One input of a run: a named file, standard input, or the points of the
// command line (one a line in text).
struct Input {
  std::string name;     // as messages name it
  int fd = -1;          // -1: the input is text
  bool closed = false;  // standard input was closed: reading it fails
  std::string text;     // used when fd is -1
};

// Reads the inputs in turn into batches of whole lines, each line ending in
// '\n' (a lone CR, a CR LF and the end of an input end lines too), at most
// a budget of lines and bytes a batch; a line longer than kMaxLine is
// skipped as it is read and marked. The first line of a file that could be
// a header is marked as one.
class Reader {
 public:
  // input: the form whose header a first line may be.
  Reader(std::vector<Input>& inputs, InputForm input)
      : inputs_(inputs), input_(input) {}

  // Fills b with the next whole lines of one input. False when every input
  // is read or reading failed (see error()).
  bool fill(Batch& b);
  // Empty, or which input could not be read and why.
  const std::string& error() const { return error_; }

  // Sum of the input sizes, 0 when one of them is not a regular file.
  std::uint64_t total_bytes() const;

 private:
  static constexpr std::size_t kReadSize = std::size_t{1} << 17;  // a read
  // Appends up to size bytes of the current input, each lone CR turned into
  // the LF it stands for; returns the bytes read, 0 at its end or on error.
  std::size_t read_some(TextBuffer& text, std::size_t size);
  // Turns each lone CR of the size bytes just read into an LF and returns
  // the bytes kept. A CR that ends a read becomes an LF too; an LF that then
  // opens the next read completes its CR LF and is dropped.
  std::size_t end_lines_at_lone_cr(char* bytes, std::size_t size);
  void skip_rest_of_line(Batch& b);
  void find_header(Batch& b);

  std::vector<Input>& inputs_;
  InputForm input_;
  std::size_t current_ = 0;
  std::size_t text_read_ = 0;   // bytes of a text input read so far
  bool end_ = false;            // the current input has no more bytes
  bool cr_ended_read_ = false;  // the last read ended in a CR, now an LF
  TextBuffer carry_;            // bytes read but not yet in a batch
  std::uint64_t line_ = 1;
  // Bytes per line of the last batch: reads ask for about the bytes the
  // lines a batch still takes need, so that little is left over to be
  // copied into the next batch.
  std::size_t line_bytes_ = kReadSize;
  bool seen_content_ = false;
  std::string error_;
};

}  // namespace tessaloc_tool

#endif  // TESSALOC_TOOL_READER_HPP
