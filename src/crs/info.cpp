// info.cpp - the CRS table through the C interface: look-up and listing.
#include <cstdio>
#include <string>

#include "crs/tables.hpp"
#include "pipeline/words.hpp"
#include "tessaloc_crs.h"

namespace {

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    out += c;
    // A quote inside the field is written twice, so a"b comes out as "a""b".
    if (c == '"') out += '"';
  }
  return out + "\"";
}

}  // namespace

extern "C" {

std::size_t tessaloc_crs_count(void) {
  return tessaloc_crs::tables().info.size();
}

const tessaloc_crs_info* tessaloc_crs_at(std::size_t index) {
  const auto& info = tessaloc_crs::tables().info;
  return index < info.size() ? &info[index] : nullptr;
}

const tessaloc_crs_info* tessaloc_crs_find(std::int32_t code) {
  const auto& t = tessaloc_crs::tables();
  const tessaloc_crs::Crs* c = t.find_crs(code);
  // The position of the entry in crs is used as the index into info, so the two vectors must keep
  // the same order and length.
  return c ? &t.info[static_cast<std::size_t>(c - t.crs.data())] : nullptr;
}

const char* tessaloc_crs_version(void) {
  return tessaloc_crs::tables().version.c_str();
}

int tessaloc_crs_matches(const tessaloc_crs_info* crs, const char* const* words,
                         const std::size_t* lengths, std::size_t count) {
  if (crs == nullptr) return 0;
  const char* const fields[] = {crs->name, crs->datum_name, crs->area_name};
  // The 3 is the number of entries in fields and must change with it.
  return tessaloc::words::holds_all(fields, 3, words, lengths, count) ? 1 : 0;
}

std::size_t tessaloc_crs_csv_line(const tessaloc_crs_info* crs, char* buffer,
                                  std::size_t size) {
  if (crs == nullptr) return 0;
  const char* kind = crs->kind == TESSALOC_CRS_PROJECTED ? "projected"
                     : crs->kind == TESSALOC_CRS_GEOGRAPHIC_2D
                         ? "geographic 2D"
                         : "geographic 3D";
  // A zone of 0 leaves its column empty, but the comma stays, so the later columns keep their
  // places. The line carries no line break of its own.
  const std::string line =
      std::to_string(crs->code) + "," + field(crs->name) + "," + kind + "," +
      (crs->zone ? std::to_string(crs->zone) : std::string()) + "," +
      field(crs->datum_name) + "," + field(crs->area_name);
  // snprintf cuts a line that does not fit and still ends it with a null character.
  if (buffer != nullptr && size > 0)
    std::snprintf(buffer, size, "%s", line.c_str());
  // The full length, without the terminator, even when the buffer was null or too small: a result
  // of size or more means the text was cut, and length + 1 bytes hold it whole.
  return line.size();
}

}  // extern "C"
