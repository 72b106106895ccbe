// fuzz_support.hpp - helpers shared by the fuzz targets: invariant checks
// that abort with a message, bitwise comparison of doubles, and reading
// fixed-width values from the fuzz input.
#ifndef TESSALOC_FUZZ_SUPPORT_HPP
#define TESSALOC_FUZZ_SUPPORT_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessaloc_fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant violated: %s\n", file, line, what);
  std::abort();
}

// Same 64 bits: tells -0 from +0 and compares NaN payloads.
inline bool same_bits(double a, double b) {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

// Reads consecutive fixed-width values from the fuzz input with memcpy, so
// that every bit pattern is reachable; bytes past the end of a short input
// read as zero.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size) {}

  template <typename T>
  T take() {
    unsigned char bytes[sizeof(T)] = {};
    const std::size_t left = offset_ < size_ ? size_ - offset_ : 0;
    const std::size_t n = left < sizeof(T) ? left : sizeof(T);
    if (n > 0) {
      std::memcpy(bytes, data_ + offset_, n);
    }
    offset_ += sizeof(T);
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

}  // namespace tessaloc_fuzz

#define FUZZ_CHECK(condition)                                \
  do {                                                       \
    if (!(condition)) {                                      \
      ::tessaloc_fuzz::fail(#condition, __FILE__, __LINE__); \
    }                                                        \
  } while (0)

#endif  // TESSALOC_FUZZ_SUPPORT_HPP
