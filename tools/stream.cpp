// stream.cpp - batches of whole lines flow from one reader through any
// number of converting threads to one writer that keeps their order.
//
// Memory is a fixed budget: at most 2 * threads + 2 batches are in flight,
// threads never exceed the processors, and each batch holds at most
// kMaxBatchLines lines of at most kMaxLine bytes (longer lines are skipped
// as they are read, never held), their rows of at most
// RowConverter::max_row_length() bytes and one message per row. Slow
// readers of the output block the reader of the input, never grow a queue.
#include "stream.hpp"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace tessaloc_tool {

namespace {

constexpr std::size_t kReadSize = std::size_t{1} << 17;  // most bytes a read
constexpr std::size_t kMinReadSize = std::size_t{1} << 12;
// Lines per batch: enough that the hand-over between threads costs nothing
// per point, few enough that a batch of failed rows and their messages
// stays small.
constexpr std::size_t kMaxBatchLines = 1024;
// Bytes of messages a batch may hold: files with long names get fewer lines
// a batch.
constexpr std::size_t kMessageBudget = std::size_t{1} << 18;
constexpr std::size_t kMessageOverhead = 128;  // "tessaloc: ", line, reason

const char kOverlongReason[] = "line longer than 1048576 bytes";
static_assert(kMaxLine == 1048576, "kOverlongReason");

std::size_t batch_lines(const std::string& name) {
  const std::size_t lines = kMessageBudget / (name.size() + kMessageOverhead);
  return std::clamp<std::size_t>(lines, 64, kMaxBatchLines);
}

// One row of a batch: its line and, for a row that fails, why.
struct Row {
  std::uint32_t line;
  const char* reason;  // nullptr: the next point's results
};

// Each batch on cache lines of its own: the worker filling it updates its
// buffers on every row, and neighbouring batches belong to other workers.
struct alignas(64) Batch {
  const std::string* name = nullptr;
  std::uint64_t first_line = 1;         // line number of the first line
  TextBuffer text;                      // whole lines, each ending in '\n'
  std::vector<std::uint32_t> overlong;  // indices of too-long lines
  std::int64_t header = -1;             // index of a header line, or -1
  std::uint64_t bytes = 0;              // input bytes this batch consumed
  std::vector<Row> rows;
  PointArrays points;
  ResultArrays results;
  TextBuffer out;   // rows
  std::string err;  // messages
  std::uint64_t row_count = 0, failed = 0;

  void clear() {
    text.clear();
    overlong.clear();
    header = -1;
    bytes = 0;
    rows.clear();
    points.clear();
    out.clear();
    err.clear();
    row_count = failed = 0;
  }
};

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
  // Appends up to size bytes of the current input, each lone CR turned into
  // the LF it stands for; returns the bytes read, 0 at its end or on error.
  std::size_t read_some(TextBuffer& text, std::size_t size = kReadSize);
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
    const std::size_t n = read_some(carry_);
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
      const char* const data = b.text.data();
      while (lines < max_lines && scanned < b.text.size()) {
        const void* newline =
            std::memchr(data + scanned, '\n', b.text.size() - scanned);
        if (!newline) {
          scanned = b.text.size();
          break;
        }
        scanned =
            static_cast<std::size_t>(static_cast<const char*>(newline) - data) +
            1;
        line_start = scanned;
        ++lines;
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

// Converts the lines of one batch into its rows and messages: the lines
// are read into points, the points converted together, the rows written in
// the order of the lines.
void convert_batch(Batch& b, const RowConverter& converter) {
  const char* const text = b.text.data();
  const char* const end = text + b.text.size();
  std::size_t next_overlong = 0;
  const char* line = text;
  for (std::uint32_t index = 0; line != end; ++index) {
    const bool overlong =
        next_overlong < b.overlong.size() && b.overlong[next_overlong] == index;
    const bool header = static_cast<std::int64_t>(index) == b.header;
    // Most lines take the plain path, which reads them in one pass; the
    // others are taken apart field by field.
    RowConverter::Point point;
    const char* newline =
        overlong || header ? nullptr : converter.read_plain_point(line, point);
    const char* reason = nullptr;
    if (!newline) {
      newline = static_cast<const char*>(
          std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
      const std::string_view content = line_content(
          std::string_view(line, static_cast<std::size_t>(newline - line)));
      line = newline + 1;
      if (overlong) {
        ++next_overlong;
        b.rows.push_back({index, kOverlongReason});
        continue;
      }
      if (content.empty() || header) continue;
      reason = converter.read(content, point);
    } else {
      line = newline + 1;
    }
    if (!reason) reason = converter.check(point);
    if (!reason) converter.add(point, b.points);
    b.rows.push_back({index, reason});
  }
  converter.convert(b.points, b.results);
  const ResultArrays& r = b.results;
  std::size_t k = 0;
  for (const Row& row : b.rows) {
    const char* reason = row.reason;
    if (!reason) {
      const Results results{r.longitude[k],     r.latitude[k], r.height[k],
                            r.easting[k],       r.northing[k], r.zone[k],
                            r.converted[k] != 0};
      ++k;
      reason = converter.check(results);
      if (!reason) {
        converter.append_row(results, b.out);
        continue;
      }
    }
    converter.append_failure(reason, b.out);
    ++b.failed;
    b.err += "tessaloc: ";
    b.err += *b.name;
    b.err += ':';
    b.err += std::to_string(b.first_line + row.line);
    b.err += ": ";
    b.err += reason;
    b.err += '\n';
  }
  b.row_count = b.rows.size();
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

unsigned available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

RunTotals convert_inputs(std::vector<Input>& inputs,
                         const RowConverter& converter, std::FILE* out,
                         unsigned threads, bool show_progress) {
  RunTotals totals;
  Reader reader(inputs, converter.input());
  Progress progress(show_progress, reader.total_bytes());
  std::uint64_t bytes_done = 0;
  int write_error = 0;  // errno of the first failed write
  auto put = [&](const char* data, std::size_t size) {
    if (size == 0 || std::fwrite(data, 1, size, out) == size) return true;
    write_error = errno != 0 ? errno : EIO;
    return false;
  };
  const std::string& header = converter.header();
  bool ok = put(header.data(), header.size());

  // Runs on the writing thread only.
  auto write = [&](Batch& b) {
    totals.rows += b.row_count;
    totals.failed += b.failed;
    if (!b.err.empty()) {
      progress.clear();
      std::fwrite(b.err.data(), 1, b.err.size(), stderr);
    }
    const bool written = put(b.out.data(), b.out.size());
    bytes_done += b.bytes;
    progress.update(totals.rows, bytes_done);
    return written;
  };
  auto run_on_this_thread = [&] {
    Batch b;
    while (ok && reader.fill(b)) {
      convert_batch(b, converter);
      ok = write(b);
    }
  };

  const unsigned workers = std::min(threads, available_processors());
  if (ok && workers <= 1) {
    run_on_this_thread();
  } else if (ok) {
    enum State { kFree, kReady, kDone };
    // Two batches a converting thread, and two more: while one converter is
    // descheduled, the reader and the other converters go on. (One batch a
    // thread, each thread reading, converting and writing its own in turn,
    // took 1.1 to 1.3 x this time on 2 to 15 threads: docs/command.md.)
    const std::size_t slots = 2 * std::size_t{workers} + 2;
    std::vector<Batch> batches(slots);
    std::vector<State> state(slots, kFree);
    std::deque<std::size_t> todo;
    std::mutex mutex;
    // One waiter each: workers wait for work, the writer for the batch it
    // writes next, the reader for a free slot.
    std::condition_variable work_ready, batch_done, slot_free;
    bool reading_done = false, stop = false;
    std::uint64_t produced = 0;
    // The first exception of any thread (out of memory, say): every thread
    // stops, and it is thrown again once all are joined, so that no thread
    // is left running or destroyed unjoined.
    std::exception_ptr failure;
    auto fail = [&](std::exception_ptr e) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure) failure = std::move(e);
        stop = true;
      }
      work_ready.notify_all();
      batch_done.notify_all();
      slot_free.notify_all();
    };

    auto work = [&]() noexcept {
      try {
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
      } catch (...) {
        fail(std::current_exception());
      }
    };
    auto write_in_order = [&]() noexcept {
      try {
        for (std::uint64_t next = 0;; ++next) {
          const std::size_t i = next % slots;
          {
            std::unique_lock<std::mutex> lock(mutex);
            batch_done.wait(lock, [&] {
              return state[i] == kDone || stop ||
                     (reading_done && next == produced);
            });
            if (state[i] != kDone || stop) return;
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
      } catch (...) {
        fail(std::current_exception());
      }
    };
    auto stop_all = [&](std::vector<std::thread>& pool) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
      }
      work_ready.notify_all();
      for (std::thread& t : pool) t.join();
      pool.clear();
    };

    // As many threads as can be started: the process may be out of threads
    // or memory for their stacks.
    // (std::system_error, or std::bad_alloc for a thread's own state).
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (unsigned t = 0; t < workers; ++t) {
      try {
        pool.emplace_back(work);
      } catch (const std::exception&) {
        break;
      }
    }
    std::thread writer;
    if (!pool.empty()) {
      try {
        writer = std::thread(write_in_order);
      } catch (const std::exception&) {
        stop_all(pool);
      }
    }
    if (pool.empty()) {
      run_on_this_thread();
    } else {
      try {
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
      } catch (...) {
        fail(std::current_exception());
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        reading_done = true;
      }
      work_ready.notify_all();
      batch_done.notify_one();
      for (std::thread& t : pool) t.join();
      writer.join();
      if (failure) std::rethrow_exception(failure);
      ok = !stop;
    }
  }
  progress.clear();
  if (ok && std::fflush(out) != 0) {
    write_error = errno != 0 ? errno : EIO;
    ok = false;
  }
  if (!ok) {
    totals.io_error =
        std::string("cannot write the output: ") + std::strerror(write_error);
  }
  if (!reader.error().empty()) totals.io_error = reader.error();
  return totals;
}

}  // namespace tessaloc_tool
