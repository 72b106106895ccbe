// engine.hpp - how a call's points are split into pieces of work and shared
// among threads.
#ifndef TESSALOC_ARRAY_ENGINE_HPP
#define TESSALOC_ARRAY_ENGINE_HPP

#include <cstddef>

#include "array/kernel.hpp"

namespace tessaloc {
namespace array {

// Points in one piece of work: the kernel is handed [k CHUNK, (k + 1) CHUNK)
// or, for the last piece, up to the end of the arrays, whatever the number of
// threads, so that results cannot depend on it. A multiple of every vector
// width; 4096 points are 32 KiB of each double array, small enough to share
// out evenly and large enough that claiming a piece costs nothing per point.
constexpr std::size_t CHUNK = 4096;

// The fewest points for which another thread is started: starting and
// joining a thread costs some tens of microseconds, what the kernel takes
// for a few thousand points.
constexpr std::size_t POINTS_PER_THREAD = 4 * CHUNK;

// Pieces of work in count points: ceil(count / CHUNK), for any count.
constexpr std::size_t chunk_count(std::size_t count) {
  return count / CHUNK + (count % CHUNK != 0 ? 1 : 0);
}

// The range [begin, end) of piece k of count points (k < chunk_count).
struct Range {
  std::size_t begin, end;
};
constexpr Range chunk_range(std::size_t count, std::size_t k) {
  const std::size_t begin = k * CHUNK;
  return {begin, count - begin > CHUNK ? begin + CHUNK : count};
}

// Processors this process may run on (its affinity mask), at least 1.
unsigned available_cores();

// The threads a call uses, the calling thread included: requested threads
// (0: one per core), never more than cores, nor more than one per
// POINTS_PER_THREAD points, and at least 1.
unsigned threads_to_use(unsigned requested, std::size_t count, unsigned cores);

// Runs kernel on points [0, count) piece by piece, on the calling thread and
// up to threads - 1 threads started for the call and joined before it
// returns. A thread that cannot be started leaves its share to the others.
// Returns the number of threads that worked, the calling thread included.
unsigned run(Kernel kernel, const tessaloc_shift& shift, const Arrays& arrays,
             std::size_t count, unsigned threads);

}  // namespace array
}  // namespace tessaloc

#endif  // TESSALOC_ARRAY_ENGINE_HPP
