// stream.cpp - batches of whole lines flow from one reader through any
// number of converting threads to one writer that keeps their order.
//
// At most kBatchesPerThread * threads batches are in flight; each holds
// about kReadSize bytes of input and its rows, so memory stays flat
// whatever the size of the input.
#include "stream.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>

namespace tessaloc_tool {

namespace {

constexpr std::size_t kReadSize = std::size_t{1} << 17;  // bytes per read
constexpr std::size_t kMaxLine = std::size_t{1} << 20;   // longest line read
constexpr unsigned kBatchesPerThread = 4;

// Each batch on cache lines of its own: the worker filling it updates its
// strings on every row, and neighbouring batches belong to other workers.
struct alignas(64) Batch {
  const std::string* name = nullptr;
  std::uint64_t first_line = 1;         // line number of the first line
  TextBuffer text;                      // whole lines, each ending in '\n'
  std::vector<std::uint64_t> overlong;  // indices of too-long lines
  std::int64_t header = -1;             // index of a header line, or -1
  std::uint64_t bytes = 0;              // input bytes this batch consumed
  TextBuffer out;                       // rows
  std::string err;                      // error messages
  std::uint64_t rows = 0, failed = 0;

  void clear() {
    text.clear();
    overlong.clear();
    header = -1;
    bytes = 0;
    out.clear();
    err.clear();
    rows = failed = 0;
  }
};

// Number of '\n' in text, eight bytes at a time: with x = w ^ 0x0a0a...,
// a byte of x is 0 exactly where w holds '\n', and the high bit of each
// byte of ((x & 0x7f7f...) + 0x7f7f...) | x is set exactly where x is not
// 0. The byte lanes of acc count up to 255 before they are added up.
std::uint64_t count_newlines(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kLow = 0x7f * kOnes, kNewlines = '\n' * kOnes;
  constexpr std::uint64_t kEvenBytes = 0x00ff00ff00ff00ff;
  std::uint64_t count = 0;
  const char* p = text.data();
  std::size_t left = text.size();
  while (left >= 8) {
    std::uint64_t acc = 0;
    for (int words = 0; words < 255 && left >= 8; ++words, p += 8, left -= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      const std::uint64_t x = w ^ kNewlines;
      acc += (~(((x & kLow) + kLow) | x) >> 7) & kOnes;
    }
    // Pairs of lanes into 16-bit lanes (at most 510 each), then their sum.
    acc = (acc & kEvenBytes) + ((acc >> 8) & kEvenBytes);
    count += (acc * 0x0001000100010001) >> 48;
  }
  for (; left > 0; --left, ++p) count += *p == '\n';
  return count;
}

class Reader {
 public:
  explicit Reader(std::vector<Input>& inputs) : inputs_(inputs) {}

  // Fills b with the next whole lines of one input. False when every input
  // is read or reading failed (see error()).
  bool fill(Batch& b);
  // Empty, or which input could not be read and why.
  const std::string& error() const { return error_; }

  // Sum of the input sizes, 0 when one of them is not a regular file.
  std::uint64_t total_bytes() const;

 private:
  // Appends up to kReadSize bytes; 0 at the end of the input or on error.
  std::size_t read_some(std::FILE* file, TextBuffer& text);
  void skip_rest_of_line(std::FILE* file, Batch& b, bool& end);
  void find_header(Batch& b);

  std::vector<Input>& inputs_;
  std::size_t current_ = 0;
  TextBuffer carry_;  // the start of a line whose end is not read yet
  std::uint64_t line_ = 1;
  bool seen_content_ = false;
  std::string error_;
};

std::uint64_t Reader::total_bytes() const {
  std::uint64_t total = 0;
  for (const Input& in : inputs_) {
    if (!in.file) {
      total += in.text.size();
      continue;
    }
    struct stat info {};
    if (fstat(fileno(in.file), &info) != 0 || !S_ISREG(info.st_mode)) {
      return 0;
    }
    total += static_cast<std::uint64_t>(info.st_size);
  }
  return total;
}

std::size_t Reader::read_some(std::FILE* file, TextBuffer& text) {
  const std::size_t n = std::fread(text.reserve(kReadSize), 1, kReadSize, file);
  text.commit_size(n);
  if (n == 0 && std::ferror(file) && error_.empty()) {
    error_ = inputs_[current_].name + ": cannot read: " + std::strerror(errno);
  }
  return n;
}

// The line in b.text has no end within kMaxLine bytes: drop it up to its
// end and leave one empty line in its place, marked as too long.
void Reader::skip_rest_of_line(std::FILE* file, Batch& b, bool& end) {
  b.text.clear();
  for (;;) {
    carry_.clear();
    const std::size_t n = read_some(file, carry_);
    b.bytes += n;
    if (n == 0) {
      end = true;
      break;
    }
    const std::size_t newline = carry_.view().find('\n');
    if (newline != std::string_view::npos) {
      carry_.drop_front(newline + 1);
      break;
    }
  }
  b.text.push_back('\n');
  b.overlong.push_back(0);
}

// The first line of an input that holds anything is a header when it holds
// words only.
void Reader::find_header(Batch& b) {
  const std::string_view text = b.text.view();
  std::size_t pos = 0;
  for (std::int64_t index = 0; pos < text.size(); ++index) {
    const std::size_t newline = text.find('\n', pos);
    const std::string_view content =
        line_content(text.substr(pos, newline - pos));
    const bool overlong =
        !b.overlong.empty() &&
        b.overlong.front() == static_cast<std::uint64_t>(index);
    if (overlong || !content.empty()) {
      seen_content_ = true;
      if (!overlong && is_header(content)) b.header = index;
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
    bool end = false;
    if (!in.file) {
      b.text.clear();
      b.text.append(in.text);
      end = true;
    } else {
      for (;;) {
        const std::size_t last = b.text.view().rfind('\n');
        if (last != std::string_view::npos) {
          carry_.append(b.text.view().substr(last + 1));
          b.text.shrink_to(last + 1);
          break;
        }
        if (b.text.size() > kMaxLine) {
          skip_rest_of_line(in.file, b, end);
          break;
        }
        const std::size_t n = read_some(in.file, b.text);
        b.bytes += n;
        if (n == 0) {
          end = true;
          break;
        }
      }
      if (!error_.empty()) return false;
    }
    if (!b.text.empty() && b.text.view().back() != '\n') b.text.push_back('\n');
    b.text.pad();  // read_plain_point reads words of eight bytes
    // Points of the command line have no header: each one gives a row.
    if (!seen_content_ && in.file) find_header(b);
    line_ += count_newlines(b.text.view());
    if (end) {
      ++current_;
      line_ = 1;
      seen_content_ = false;
      carry_.clear();
    }
    if (!b.text.empty()) return true;
  }
  return false;
}

// Converts the lines of one batch into its rows and messages.
void convert_batch(Batch& b, const RowConverter& converter) {
  std::string reason;
  std::size_t next_overlong = 0;
  const char* const text = b.text.data();
  const std::size_t size = b.text.size();
  const char* line = text;
  for (std::uint64_t index = 0; line != text + size; ++index) {
    const bool overlong =
        next_overlong < b.overlong.size() && b.overlong[next_overlong] == index;
    const bool header = static_cast<std::int64_t>(index) == b.header;
    // Most lines take the plain path, which reads them in one pass; the
    // others are taken apart field by field.
    RowConverter::Point point;
    const char* newline =
        overlong || header ? nullptr : converter.read_plain_point(line, point);
    bool ok = true;
    if (newline) {
      ok = converter.convert_point(point, b.out, reason);
    } else {
      newline = static_cast<const char*>(std::memchr(
          line, '\n', static_cast<std::size_t>(text + size - line)));
      if (overlong) {
        ++next_overlong;
        reason = "line longer than " + std::to_string(kMaxLine) + " bytes";
        converter.append_failure(reason, b.out);
        ok = false;
      } else {
        const std::string_view content = line_content(
            std::string_view(line, static_cast<std::size_t>(newline - line)));
        if (content.empty() || header) {
          line = newline + 1;
          continue;
        }
        ok = converter.convert(content, b.out, reason);
      }
    }
    line = newline + 1;
    ++b.rows;
    if (!ok) {
      ++b.failed;
      b.err += "tessaloc: ";
      b.err += *b.name;
      b.err += ':';
      b.err += std::to_string(b.first_line + index);
      b.err += ": ";
      b.err += reason;
      b.err += '\n';
    }
  }
}

// The progress line on standard error: shown once a run has taken a
// second, refreshed at most four times a second.
class Progress {
 public:
  Progress(bool enabled, std::uint64_t total_bytes)
      : enabled_(enabled), total_bytes_(total_bytes) {}

  void update(std::uint64_t rows, std::uint64_t bytes) {
    if (!enabled_) return;
    const auto now = Clock::now();
    const double elapsed = Seconds(now - start_).count();
    if (elapsed < 1.0 || Seconds(now - last_).count() < 0.25) return;
    last_ = now;
    char left[48] = "";
    if (total_bytes_ > 0 && bytes > 0 && bytes <= total_bytes_) {
      const double remaining = elapsed *
                               static_cast<double>(total_bytes_ - bytes) /
                               static_cast<double>(bytes);
      std::snprintf(left, sizeof left, ", %.0f s left", remaining);
    }
    std::fprintf(stderr, "\rtessaloc: %llu points, %.0f points/s%s\033[K",
                 static_cast<unsigned long long>(rows),
                 static_cast<double>(rows) / elapsed, left);
    shown_ = true;
  }

  // Erases the line before other messages and at the end.
  void clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    shown_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  using Seconds = std::chrono::duration<double>;
  bool enabled_;
  std::uint64_t total_bytes_;
  Clock::time_point start_ = Clock::now(), last_ = start_;
  bool shown_ = false;
};

}  // namespace

RunTotals convert_inputs(std::vector<Input>& inputs,
                         const RowConverter& converter, std::FILE* out,
                         unsigned threads, bool show_progress) {
  RunTotals totals;
  Reader reader(inputs);
  Progress progress(show_progress, reader.total_bytes());
  std::uint64_t bytes_done = 0;
  const std::string& header = converter.header();
  bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size();

  auto write = [&](Batch& b) {
    totals.rows += b.rows;
    totals.failed += b.failed;
    const bool written =
        std::fwrite(b.out.data(), 1, b.out.size(), out) == b.out.size();
    if (!b.err.empty()) {
      progress.clear();
      std::fwrite(b.err.data(), 1, b.err.size(), stderr);
    }
    bytes_done += b.bytes;
    progress.update(totals.rows, bytes_done);
    return written;
  };

  if (ok && threads <= 1) {
    Batch b;
    while (ok && reader.fill(b)) {
      convert_batch(b, converter);
      ok = write(b);
    }
  } else if (ok) {
    enum State { kFree, kReady, kDone };
    const std::size_t slots = std::size_t{kBatchesPerThread} * threads;
    std::vector<Batch> batches(slots);
    std::vector<State> state(slots, kFree);
    std::deque<std::size_t> todo;
    std::mutex mutex;
    // One waiter each: workers wait for work, the writer for the batch it
    // writes next, the reader for a free slot.
    std::condition_variable work_ready, batch_done, slot_free;
    bool reading_done = false, stop = false;
    std::uint64_t produced = 0;

    auto work = [&] {
      for (;;) {
        std::size_t i = 0;
        {
          std::unique_lock<std::mutex> lock(mutex);
          work_ready.wait(
              lock, [&] { return !todo.empty() || reading_done || stop; });
          if (todo.empty() || stop) return;
          i = todo.front();
          todo.pop_front();
        }
        convert_batch(batches[i], converter);
        {
          std::lock_guard<std::mutex> lock(mutex);
          state[i] = kDone;
        }
        batch_done.notify_one();
      }
    };
    auto write_in_order = [&] {
      for (std::uint64_t next = 0;; ++next) {
        const std::size_t i = next % slots;
        {
          std::unique_lock<std::mutex> lock(mutex);
          batch_done.wait(lock, [&] {
            return state[i] == kDone || (reading_done && next == produced);
          });
          if (state[i] != kDone) return;
        }
        const bool written = write(batches[i]);
        {
          std::lock_guard<std::mutex> lock(mutex);
          state[i] = kFree;
          if (!written) stop = true;
        }
        slot_free.notify_one();
        if (!written) {
          work_ready.notify_all();
          return;
        }
      }
    };

    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    std::thread writer(write_in_order);
    for (;;) {
      const std::size_t i = produced % slots;
      {
        std::unique_lock<std::mutex> lock(mutex);
        slot_free.wait(lock, [&] { return state[i] == kFree || stop; });
        if (stop) break;
      }
      if (!reader.fill(batches[i])) break;
      {
        std::lock_guard<std::mutex> lock(mutex);
        state[i] = kReady;
        todo.push_back(i);
        ++produced;
      }
      work_ready.notify_one();
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      reading_done = true;
    }
    work_ready.notify_all();
    batch_done.notify_one();
    for (std::thread& t : pool) t.join();
    writer.join();
    ok = !stop;
  }
  progress.clear();
  if (std::fflush(out) != 0 || !ok) {
    totals.io_error =
        std::string("cannot write the output: ") + std::strerror(errno);
  }
  if (!reader.error().empty()) totals.io_error = reader.error();
  return totals;
}

}  // namespace tessaloc_tool
