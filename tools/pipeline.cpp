// pipeline.cpp - batches of whole lines flow from one reader through any
// number of converting threads to one writer that keeps their order.
//
// Memory is a fixed budget: at most 2 * threads + 2 batches are in flight,
// threads never exceed the processors, and each batch holds a bounded
// number of lines of at most kMaxLine bytes (longer lines are skipped as
// they are read, never held), their rows of at most
// RowConverter::max_row_length() bytes and one message per row. Slow
// readers of the output block the reader of the input, never grow a queue.
#include "pipeline.hpp"

#include <tessaloc_array.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "batch.hpp"

namespace tessaloc_tool {

namespace {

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

  const unsigned workers = std::min(threads, tessaloc_cores());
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
