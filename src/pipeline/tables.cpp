// tables.cpp - look-ups in the EPSG transformation and ellipsoid tables
// (tessaloc_array.h).
#include "pipeline/tables.hpp"

#include <cstddef>
#include <cstdint>

#include "pipeline/words.hpp"

namespace {

using tessaloc::tables::ELLIPSOID_COUNT;
using tessaloc::tables::ELLIPSOIDS;
using tessaloc::tables::EPSG;
using tessaloc::tables::EPSG_COUNT;

// The next character of a name that matching reads: ASCII letters in lower
// case, spaces, '-' and '_' skipped. Returns 0 at the end.
char next_folded(const char*& p) {
  for (;; ++p) {
    const char c = *p;
    if (c == ' ' || c == '-' || c == '_') continue;
    // Leaves p on the terminator, so a further call returns 0 again instead of reading past the
    // end.
    if (c == '\0') return '\0';
    ++p;
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
}

// "Clarke 1866" matches "clarke_1866".
bool same_name(const char* a, const char* b) {
  for (;;) {
    // Each side skips its own separators, so these need not line up: "WGS-84" and "wgs84" both
    // read as w, g, s, 8, 4. Both pointers must be non-null.
    const char x = next_folded(a);
    const char y = next_folded(b);
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

}  // namespace

extern "C" TESSALOC_ARRAY_API size_t tessaloc_epsg_count(void) {
  return EPSG_COUNT;
}

extern "C" TESSALOC_ARRAY_API const tessaloc_epsg_transformation*
tessaloc_epsg_at(size_t index) {
  return index < EPSG_COUNT ? &EPSG[index] : nullptr;
}

extern "C" TESSALOC_ARRAY_API const tessaloc_epsg_transformation*
tessaloc_epsg_find(int32_t code) {
  // Binary search for the first row whose code is not below the one sought; it relies on EPSG
  // being sorted by code. Rows before low have smaller codes, rows from high on have equal or
  // larger ones. With codes 10, 20, 30 and 20 sought, (low, high) goes (0, 3), (0, 1), (1, 1), and
  // row 1 is compared.
  std::size_t low = 0, high = EPSG_COUNT;
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (EPSG[mid].code < code) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  // low equals EPSG_COUNT when every code is smaller, so the bound is tested before the row is
  // read.
  return low < EPSG_COUNT && EPSG[low].code == code ? &EPSG[low] : nullptr;
}

extern "C" TESSALOC_ARRAY_API int tessaloc_epsg_matches(
    const tessaloc_epsg_transformation* row, const char* const* words,
    const size_t* lengths, size_t count) {
  if (row == nullptr) return 0;
  // Different words may be found in different fields, but one word cannot run from the name into
  // the area name.
  const char* const fields[] = {row->name, row->area_name};
  return tessaloc::words::holds_all(fields, 2, words, lengths, count) ? 1 : 0;
}

extern "C" TESSALOC_ARRAY_API const char* tessaloc_epsg_version(void) {
  return tessaloc::tables::EPSG_VERSION;
}

extern "C" TESSALOC_ARRAY_API size_t tessaloc_ellipsoid_count(void) {
  return ELLIPSOID_COUNT;
}

extern "C" TESSALOC_ARRAY_API const tessaloc_ellipsoid* tessaloc_ellipsoid_at(
    size_t index) {
  return index < ELLIPSOID_COUNT ? &ELLIPSOIDS[index] : nullptr;
}

extern "C" TESSALOC_ARRAY_API const tessaloc_ellipsoid* tessaloc_ellipsoid_find(
    const char* name) {
  if (name == nullptr) return nullptr;
  for (std::size_t i = 0; i < ELLIPSOID_COUNT; ++i) {
    // The first row in table order that matches by name or alias wins.
    if (same_name(name, ELLIPSOIDS[i].name) ||
        same_name(name, ELLIPSOIDS[i].alias)) {
      return &ELLIPSOIDS[i];
    }
  }
  return nullptr;
}
