// words.hpp - the rule by which a listing picks the rows of a table
// (tessaloc_epsg_matches, tessaloc_crs_matches): each word found in one of
// the row's text fields.
#ifndef TESSALOC_PIPELINE_WORDS_HPP
#define TESSALOC_PIPELINE_WORDS_HPP

#include <cstddef>

namespace tessaloc {
namespace words {

// Whether every one of count words is a substring of at least one of
// field_count fields (NUL-terminated; a NULL field reads as ""), ASCII
// letters compared without case and every other byte as it is. lengths[i]
// is the size in bytes of words[i], or lengths is NULL for NUL-terminated
// words. True for count 0; false for NULL words with count > 0 or a NULL
// word.
bool holds_all(const char* const* fields, std::size_t field_count,
               const char* const* words, const std::size_t* lengths,
               std::size_t count);

}  // namespace words
}  // namespace tessaloc

#endif  // TESSALOC_PIPELINE_WORDS_HPP
