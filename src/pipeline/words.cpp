// words.cpp - the listings' word rule (words.hpp).
#include "pipeline/words.hpp"

#include <cstring>

namespace tessaloc {
namespace words {

namespace {

// Changes only A to Z, whatever the locale, so the bytes of UTF-8 letters outside ASCII must match
// exactly.
char lower_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether text holds word[0, length) at some position, ASCII case ignored.
bool holds(const char* text, const char* word, std::size_t length) {
  if (length == 0) return true;
  const std::size_t size = std::strlen(text);
  if (length > size) return false;
  // Keeps text[at + k] inside the text: a size of 5 and a length of 3 try positions 0, 1 and 2.
  // The word is read by length alone and needs no terminator.
  for (std::size_t at = 0; at + length <= size; ++at) {
    std::size_t k = 0;
    while (k < length && lower_ascii(text[at + k]) == lower_ascii(word[k])) {
      ++k;
    }
    if (k == length) return true;
  }
  return false;
}

}  // namespace

bool holds_all(const char* const* fields, std::size_t field_count,
               const char* const* words, const std::size_t* lengths,
               std::size_t count) {
  // Comes before the NULL test, so that NULL words with count 0 pick every row.
  if (count == 0) return true;
  if (words == nullptr) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const char* word = words[i];
    if (word == nullptr) return false;
    const std::size_t length =
        lengths != nullptr ? lengths[i] : std::strlen(word);
    bool found = false;
    // Each word starts again at the first field and stops at the first one that holds it.
    for (std::size_t f = 0; f < field_count && !found; ++f) {
      found = holds(fields[f] != nullptr ? fields[f] : "", word, length);
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace words
}  // namespace tessaloc
