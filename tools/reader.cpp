// reader.cpp - the inputs of a run read into batches of whole lines.
#include "reader.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace tessaloc_tool {

namespace {

// Bytes a read asks for: at least kMinReadSize, at most Reader::kReadSize.
constexpr std::size_t kMinReadSize = std::size_t{1} << 12;
// Lines per batch: enough that the hand-over between threads costs nothing
// per point, few enough that a batch of failed rows and their messages
// stays small.
constexpr std::size_t kMaxBatchLines = 1024;
// Bytes of messages a batch may hold: files with long names get fewer lines
// a batch.
constexpr std::size_t kMessageBudget = std::size_t{1} << 18;
constexpr std::size_t kMessageOverhead = 128;  // "tessaloc: ", line, reason

std::size_t batch_lines(const std::string& name) {
  const std::size_t lines = kMessageBudget / (name.size() + kMessageOverhead);
  return std::clamp<std::size_t>(lines, 64, kMaxBatchLines);
}

// Counts the line ends ('\n') from p on, up to end and at most max_lines of
// them; after is set to the byte after the last one counted (left as it is
// when there is none).
//
// Blocks of 64 bytes are counted by byte compares that the compiler turns
// into vector code, as long as a block's count keeps within max_lines; the
// last end among them is then found from the back of its block, and the
// rest one by one. The 4 000 000 line ends of the command's benchmark file,
// in batches as the reader cuts them, took 9 ms this way against 28 ms with
// std::memchr for each (one core, three runs each; AMD EPYC Zen 5, glibc
// 2.36's AVX-512 memchr).
std::size_t count_line_ends(const char* p, const char* const end,
                            std::size_t max_lines, const char*& after) {
  constexpr std::size_t kBlock = 64;  // < 256: a count of one byte
  std::size_t found = 0;
  const char* last_block = nullptr;  // the last block that held an end
  while (static_cast<std::size_t>(end - p) >= kBlock) {
    unsigned char n = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
      n = static_cast<unsigned char>(n + (p[i] == '\n'));
    }
    if (found + n > max_lines) break;
    found += n;
    if (n > 0) last_block = p;
    p += kBlock;
  }
  if (last_block) {
    const char* last = last_block + kBlock - 1;
    while (*last != '\n') --last;
    after = last + 1;
  }
  while (found < max_lines && p != end) {
    const void* newline =
        std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (!newline) break;
    p = static_cast<const char*>(newline) + 1;
    after = p;
    ++found;
  }
  return found;
}

}  // namespace

std::uint64_t Reader::total_bytes() const {
  std::uint64_t total = 0;
  for (const Input& in : inputs_) {
    if (in.fd < 0) {
      total += in.text.size();
      continue;
    }
    struct stat info {};
    if (fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    total += static_cast<std::uint64_t>(info.st_size);
  }
  return total;
}

std::size_t Reader::end_lines_at_lone_cr(char* bytes, std::size_t size) {
  if (size == 0) return 0;
  if (cr_ended_read_) {
    cr_ended_read_ = false;
    if (bytes[0] == '\n') {
      std::memmove(bytes, bytes + 1, --size);
    }
  }
  char* const end = bytes + size;
  for (char* p = bytes; (p = static_cast<char*>(std::memchr(
                             p, '\r', static_cast<std::size_t>(end - p))));
       ++p) {
    if (p + 1 == end) {
      *p = '\n';
      cr_ended_read_ = true;
    } else if (p[1] != '\n') {
      *p = '\n';
    }
  }
  return size;
}

std::size_t Reader::read_some(TextBuffer& text, std::size_t size) {
  const Input& in = inputs_[current_];
  if (in.closed) {
    error_ = in.name + ": cannot read: " + std::strerror(EBADF);
    return 0;
  }
  if (in.fd < 0) size = std::min(size, in.text.size() - text_read_);
  char* const bytes = text.reserve(size);
  std::size_t n = 0;
  if (in.fd < 0) {
    n = size;
    if (n > 0) std::memcpy(bytes, in.text.data() + text_read_, n);
    text_read_ += n;
  } else {
    for (;;) {
      const ssize_t got = read(in.fd, bytes, size);
      if (got >= 0) {
        n = static_cast<std::size_t>(got);
        break;
      }
      if (errno != EINTR) {
        error_ = in.name + ": cannot read: " + std::strerror(errno);
        return 0;
      }
    }
  }
  text.commit_size(end_lines_at_lone_cr(bytes, n));
  return n;
}

// The line at the end of b.text has no end within kMaxLine bytes: it is
// dropped up to its end, read kReadSize bytes at a time.
void Reader::skip_rest_of_line(Batch& b) {
  for (;;) {
    carry_.clear();
    const std::size_t n = read_some(carry_, kReadSize);
    b.bytes += n;
    if (n == 0) {
      end_ = true;
      return;
    }
    const std::size_t newline = carry_.view().find('\n');
    if (newline != std::string_view::npos) {
      carry_.drop_front(newline + 1);
      return;
    }
  }
}

// The first line of an input that holds anything is a header when it could
// be one (is_header); one that still reads as a number is reported.
void Reader::find_header(Batch& b) {
  const std::string_view text = b.text.view();
  std::size_t pos = 0;
  for (std::uint32_t index = 0; pos < text.size(); ++index) {
    const std::size_t newline = text.find('\n', pos);
    const std::string_view content =
        line_content(text.substr(pos, newline - pos));
    const bool overlong = !b.overlong.empty() && b.overlong.front() == index;
    if (overlong || !content.empty()) {
      seen_content_ = true;
      if (overlong || !is_header(content, input_)) return;
      b.header = index;
      const std::string_view number = number_in_header(content);
      if (!number.empty()) {
        b.err += "tessaloc: " + *b.name + ":" +
                 std::to_string(b.first_line + index) +
                 ": first line skipped as a header, though '" +
                 std::string(number) + "' reads as a number\n";
      }
      return;
    }
    pos = newline + 1;
  }
}

bool Reader::fill(Batch& b) {
  b.clear();
  while (current_ < inputs_.size() && error_.empty()) {
    Input& in = inputs_[current_];
    b.name = &in.name;
    b.first_line = line_;
    b.text.swap(carry_);
    carry_.clear();
    const std::size_t max_lines = batch_lines(in.name);
    std::size_t scanned = 0, line_start = 0, lines = 0;
    // Keeps the lines before line_start; the rest waits for the next batch.
    auto cut = [&] {
      carry_.append(b.text.view().substr(line_start));
      b.text.shrink_to(line_start);
    };
    for (;;) {
      {
        const char* const data = b.text.data();
        const char* after = data + line_start;
        lines += count_line_ends(data + scanned, data + b.text.size(),
                                 max_lines - lines, after);
        line_start = static_cast<std::size_t>(after - data);
        // Counted up to the last line end when max_lines was not reached.
        scanned = lines < max_lines ? b.text.size() : line_start;
      }
      if (lines == max_lines) {
        cut();
        break;
      }
      if (b.text.size() - line_start > kMaxLine) {
        // Held no further: one empty line marked as too long takes its
        // place.
        b.text.shrink_to(line_start);
        b.text.push_back('\n');
        b.overlong.push_back(static_cast<std::uint32_t>(lines++));
        skip_rest_of_line(b);
        break;
      }
      if (end_) {
        if (b.text.size() > line_start) {
          b.text.push_back('\n');
          ++lines;
        }
        break;
      }
      if (lines > 0 && b.text.size() >= kReadSize) {
        cut();
        break;
      }
      // A read brings the unfinished line to at most kMaxLine + 1 bytes, so
      // that a longer line is always caught above before its end arrives.
      const std::size_t room = kMaxLine + 1 - (b.text.size() - line_start);
      const std::size_t n = read_some(
          b.text,
          std::min(room, std::clamp((max_lines - lines + 1) * line_bytes_,
                                    kMinReadSize, kReadSize)));
      b.bytes += n;
      if (n == 0) end_ = true;
      if (!error_.empty()) return false;
    }
    if (!error_.empty()) return false;
    // Points of the command line have no header: each one gives a row.
    if (!seen_content_ && in.fd >= 0) find_header(b);
    b.lines = lines;
    line_ += lines;
    if (lines > 0)
      line_bytes_ = std::max<std::size_t>(1, b.text.size() / lines);
    if (end_ && carry_.empty()) {
      ++current_;
      line_ = 1;
      text_read_ = 0;
      end_ = false;
      cr_ended_read_ = false;
      seen_content_ = false;
    }
    if (lines > 0) return true;
  }
  return false;
}

}  // namespace tessaloc_tool
