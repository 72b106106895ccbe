// text_buffer.hpp - a growable buffer of bytes for input lines and output
// rows.
#ifndef TESSALOC_TOOL_TEXT_BUFFER_HPP
#define TESSALOC_TOOL_TEXT_BUFFER_HPP

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace tessaloc_tool {

// Unlike std::string, new room is left uninitialised: input is read and
// rows are formatted straight into it, with no fill and no append per
// field.
class TextBuffer {
 public:
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_.get(), size_}; }

  void clear() { size_ = 0; }
  // Keeps the first n bytes (n <= size()).
  void shrink_to(std::size_t n) { size_ = n; }
  // Removes the first n bytes (n <= size()).
  void drop_front(std::size_t n) {
    if (n < size_) std::memmove(data_.get(), data_.get() + n, size_ - n);
    size_ -= n;
  }

  // Makes room for n more bytes and returns where they go; commit() then
  // says how many were written.
  char* reserve(std::size_t n) {
    if (capacity_ - size_ < n) grow(n);
    return data_.get() + size_;
  }
  // The bytes up to end (within the room reserve() gave) now hold text.
  void commit(const char* end) {
    size_ = static_cast<std::size_t>(end - data_.get());
  }
  void commit_size(std::size_t n) { size_ += n; }

  void append(std::string_view s) {
    char* p = reserve(s.size());
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    size_ += s.size();
  }
  void push_back(char c) {
    *reserve(1) = c;
    ++size_;
  }

  void swap(TextBuffer& other) noexcept {
    data_.swap(other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  void grow(std::size_t n) {
    std::size_t capacity = capacity_ < 4096 ? 4096 : 2 * capacity_;
    if (capacity - size_ < n) capacity = size_ + n;
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

}  // namespace tessaloc_tool

#endif  // TESSALOC_TOOL_TEXT_BUFFER_HPP
