// engine.cpp - the array engine's entry point, and how a call's points are
// shared among threads.
//
// Threads are started by the call that uses them and joined before it
// returns: nothing outlives a call, so the library can be unloaded at any
// time, and a process that forks or a host that counts its threads sees
// none between calls. The points are cut into pieces of CHUNK points which
// the threads claim one after another from a shared counter, so that a
// thread slowed by the system leaves more pieces to the others.
#include "array/engine.hpp"

#include <algorithm>
#if !defined(TESSALOC_ARRAY_NO_THREADS)
#include <atomic>
#include <thread>
#include <vector>
#endif

#include "array/dispatch.hpp"
#include "array/point.hpp"
#include "pipeline/rules.hpp"
#include "tessaloc_build_id.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace tessaloc {
namespace array {

unsigned available_cores() {
#if defined(TESSALOC_ARRAY_NO_THREADS)
  // A build without threads (WebAssembly): the calling thread only.
  return 1;
#else
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
#endif
}

unsigned threads_to_use(unsigned requested, std::size_t count, unsigned cores) {
  const unsigned wanted = requested == 0 ? cores : std::min(requested, cores);
  const std::size_t useful =
      count / POINTS_PER_THREAD + (count % POINTS_PER_THREAD != 0 ? 1 : 0);
  const std::size_t n = std::min<std::size_t>(wanted, useful);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

#if !defined(TESSALOC_ARRAY_NO_THREADS)
namespace {

// The pieces of one call and the counter from which threads claim them.
class Work {
 public:
  Work(Kernel kernel, const tessaloc_shift& shift, const Arrays& arrays,
       std::size_t count)
      : kernel_(kernel),
        shift_(shift),
        arrays_(arrays),
        count_(count),
        chunks_(chunk_count(count)) {}

  // Converts pieces until none is left.
  void operator()() {
    for (;;) {
      const std::size_t k = next_.fetch_add(1, std::memory_order_relaxed);
      if (k >= chunks_) return;
      const Range r = chunk_range(count_, k);
      kernel_(shift_, arrays_, r.begin, r.end);
    }
  }

 private:
  const Kernel kernel_;
  const tessaloc_shift& shift_;
  const Arrays& arrays_;
  const std::size_t count_;
  const std::size_t chunks_;
  std::atomic<std::size_t> next_{0};
};

}  // namespace
#endif

unsigned run(Kernel kernel, const tessaloc_shift& shift, const Arrays& arrays,
             std::size_t count, unsigned threads) {
  if (threads <= 1) {
    const std::size_t chunks = chunk_count(count);
    for (std::size_t k = 0; k < chunks; ++k) {
      const Range r = chunk_range(count, k);
      kernel(shift, arrays, r.begin, r.end);
    }
    return 1;
  }
#if !defined(TESSALOC_ARRAY_NO_THREADS)
  Work work(kernel, shift, arrays, count);
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(std::ref(work));
  } catch (...) {
    // No memory or no thread to be had (std::bad_alloc, std::system_error):
    // the threads started so far and this one do all the work.
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  return static_cast<unsigned>(helpers.size()) + 1;
#else
  return run(kernel, shift, arrays, count, 1);
#endif
}

}  // namespace array
}  // namespace tessaloc

extern "C" TESSALOC_ARRAY_API int tessaloc_convert_array(
    const tessaloc_shift* shift, size_t count, const double* longitude,
    const double* latitude, const double* easting, const double* northing,
    const int32_t* zone, const double* height, double* out_longitude,
    double* out_latitude, double* out_height, double* out_easting,
    double* out_northing, int32_t* out_zone, unsigned char* converted,
    unsigned threads) {
  using namespace tessaloc::array;
  if (shift == nullptr) return -1;
  const Arrays arrays{longitude,  latitude,    easting,       northing,
                      zone,       height,      out_longitude, out_latitude,
                      out_height, out_easting, out_northing,  out_zone,
                      converted};
  if (count == 0 || !(out_longitude || out_latitude || out_height ||
                      out_easting || out_northing || out_zone || converted)) {
    return 0;
  }
  // The shift as a value of this call: the kernel may then keep its numbers
  // in registers while it writes the outputs.
  const tessaloc_shift own_shift = *shift;
  const unsigned used = threads == 1 || count <= POINTS_PER_THREAD
                            ? 1
                            : threads_to_use(threads, count, available_cores());
  run(selected_variant().kernel, own_shift, arrays, count, used);
  return 0;
}

namespace {

using tessaloc::Rules;

// The request's rules, or an error code.
int rules_of(unsigned flags, const tessaloc_area* area, Rules& rules) {
  if ((flags & ~(TESSALOC_CHECK_DOMAIN | TESSALOC_STRICT_AREA |
                 TESSALOC_INVERSE)) != 0) {
    return TESSALOC_ERROR_FLAGS;
  }
  rules.flags = flags;
  rules.has_area = area != nullptr;
  rules.area = area != nullptr ? *area : tessaloc_area{0, 0, 0, 0};
  return 0;
}

}  // namespace

extern "C" TESSALOC_ARRAY_API int tessaloc_convert(
    const tessaloc_request* request) {
  using namespace tessaloc::array;
  if (request == nullptr) return TESSALOC_ERROR_NULL;
  if (request->size < sizeof(tessaloc_request)) return TESSALOC_ERROR_SIZE;
  const tessaloc_request& r = *request;
  if (r.shift == nullptr) return TESSALOC_ERROR_NULL;
  if (tessaloc_shift_check(r.shift) != 0) return TESSALOC_ERROR_SHIFT;
  Rules rules{};
  if (const int error = rules_of(r.flags, r.area, rules)) return error;
  Arrays arrays{r.longitude,     r.latitude,
                r.easting,       r.northing,
                r.zone,          r.height,
                r.out_longitude, r.out_latitude,
                r.out_height,    r.out_easting,
                r.out_northing,  r.out_zone,
                nullptr,         r.status,
                &rules,          (r.flags & TESSALOC_INVERSE) != 0};
  if (r.count == 0 ||
      !(r.out_longitude || r.out_latitude || r.out_height || r.out_easting ||
        r.out_northing || r.out_zone || r.status)) {
    return 0;
  }
  const tessaloc_shift own_shift = *r.shift;
  const unsigned used =
      r.threads == 1 || r.count <= POINTS_PER_THREAD
          ? 1
          : threads_to_use(r.threads, r.count, available_cores());
  run(selected_variant().kernel, own_shift, arrays, r.count, used);
  return 0;
}

extern "C" TESSALOC_ARRAY_API int tessaloc_convert_point(
    const tessaloc_shift* shift, double longitude, double latitude,
    double easting, double northing, int32_t zone, double height,
    unsigned flags, const tessaloc_area* area, tessaloc_point_result* out) {
  using namespace tessaloc::array;
  if (shift == nullptr || out == nullptr) return TESSALOC_ERROR_NULL;
  if (tessaloc_shift_check(shift) != 0) return TESSALOC_ERROR_SHIFT;
  Rules rules{};
  if (const int error = rules_of(flags, area, rules)) return error;
  const tessaloc::CheckedPoint p = convert_kept_point(
      *shift,
      tessaloc::SourcePoints<double>{longitude, latitude, easting, northing,
                                     static_cast<double>(zone), height},
      zone, rules);
  *out = tessaloc_point_result{p.longitude, p.latitude, p.height, p.easting,
                               p.northing,  p.zone,     p.status};
  return 0;
}

extern "C" TESSALOC_ARRAY_API unsigned tessaloc_cores(void) {
  return tessaloc::array::available_cores();
}

extern "C" TESSALOC_ARRAY_API const char* tessaloc_build_id(void) {
  return TESSALOC_BUILD_ID;
}
