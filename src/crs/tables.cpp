// tables.cpp - the CRS, supersession, offshore and concatenated operation
// tables, read once from the CSV files compiled into the library
// (embed_tables.cmake), with the supported rows of the library's EPSG
// transformation table (tessaloc_epsg_at).
#include "crs/tables.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>

#include "tessaloc_array.h"

namespace tessaloc_crs {

// Turns CSV bytes linked into the program and the library's EPSG rows into one Tables object, and
// answers look-ups by code on it. The first call of tables() runs load(), which splits each CSV
// with read_csv, picks fields by header name through Columns and converts them with number and
// integer. Only then are the vectors sorted and the C view filled, since the binary searches need
// the order and the view points into the sorted records. Later calls return the same constant
// object.
extern const unsigned char kCrsCsv[];
extern const std::size_t kCrsCsvSize;
extern const unsigned char kOffshoreCsv[];
extern const std::size_t kOffshoreCsvSize;
extern const unsigned char kSupersessionCsv[];
extern const std::size_t kSupersessionCsvSize;
extern const unsigned char kConcatenatedCsv[];
extern const std::size_t kConcatenatedCsvSize;

namespace {

// RFC 4180 rows of a table: header first.
std::vector<std::vector<std::string>> read_csv(const unsigned char* bytes,
                                               std::size_t size) {
  // A one-character state machine: quoted tells whether commas and line ends are data or
  // separators. Fields stay text, and a blank line yields a row with one empty field.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(bytes[i]);
    if (quoted) {
      if (c == '"') {
        // Inside quotes a doubled quote stands for one quote character, so "a""b" reads as a"b;
        // the extra step of i skips the second one. A lone quote ends the quoted part.
        if (i + 1 < size && bytes[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
    } else if (c == '\n') {
      row.push_back(field);
      field.clear();
      rows.push_back(std::move(row));
      // A moved-from vector has no guaranteed content, so it is emptied before the next row.
      row.clear();
    } else if (c != '\r') {
      // Carriage returns outside quotes are dropped, so CRLF and LF files give the same fields.
      field += c;
    }
  }
  // Keeps a last line that has no newline; after a final newline both are empty and no extra row
  // appears.
  if (!field.empty() || !row.empty()) {
    row.push_back(field);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Columns by header name.
struct Columns {
  std::vector<std::string> names;
  std::size_t operator()(const char* name) const {
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) std::abort();  // a table of another layout
    return static_cast<std::size_t>(it - names.begin());
  }
};

// Only an empty field gives the caller's missing value; text that is not a number reads as 0.
double number(const std::string& text, double missing) {
  return text.empty() ? missing : std::strtod(text.c_str(), nullptr);
}
// An empty field gives 0, which is how dominated_by comes to mean none.
std::int32_t integer(const std::string& text) {
  return static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

Tables load() {
  Tables t;
  {
    auto rows = read_csv(kCrsCsv, kCrsCsvSize);
    const Columns c{rows.front()};
    t.crs.reserve(rows.size());
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const auto& r = rows[i];
      Crs x{};
      x.code = integer(r[c("code")]);
      const std::string& kind = r[c("kind")];
      // Any kind other than the two named here becomes geographic 3D.
      x.kind = kind == "projected"      ? TESSALOC_CRS_PROJECTED
               : kind == "geographic2d" ? TESSALOC_CRS_GEOGRAPHIC_2D
                                        : TESSALOC_CRS_GEOGRAPHIC_3D;
      x.name = r[c("name")];
      x.base = integer(r[c("base")]);
      x.zone = r[c("zone")].empty() ? 0 : integer(r[c("zone")]);
      x.false_northing = number(r[c("false_northing")], 0.0);
      const std::string& order = r[c("axis_order")];
      x.north_first = order == "ne" || order == "latlon";
      x.datum = integer(r[c("datum")]);
      x.datum_name = r[c("datum_name")];
      x.a = number(r[c("a")], 0.0);
      x.rf = number(r[c("rf")], 0.0);
      // An empty bound falls back to the world's edge on that side, so a row without a box covers
      // the whole globe.
      x.area = Area{number(r[c("west")], -180.0), number(r[c("south")], -90.0),
                    number(r[c("east")], 180.0), number(r[c("north")], 90.0)};
      x.area_name = r[c("area_name")];
      t.crs.push_back(std::move(x));
    }
    for (std::size_t i = 1; i < rows.size(); ++i) {
      // Takes the first non-empty version among the CRS rows; later ones are ignored.
      if (t.version.empty()) t.version = rows[i][c("epsg_version")];
    }
  }
  // The supported rows of the library's EPSG transformation table.
  for (std::size_t i = 0; i < tessaloc_epsg_count(); ++i) {
    const tessaloc_epsg_transformation* r = tessaloc_epsg_at(i);
    if (r->status != TESSALOC_EPSG_SUPPORTED) continue;
    Transformation x{};
    x.code = r->code;
    x.name = r->name;
    x.source_crs = r->source_crs;
    x.target_crs = r->target_crs;
    x.source = {r->shift.src_a, r->shift.src_rf};
    x.target = {r->shift.dst_a, r->shift.dst_rf};
    x.shift = {r->shift.tx, r->shift.ty, r->shift.tz,   r->shift.rx,
               r->shift.ry, r->shift.rz, r->shift.scale};
    // NaN becomes -1, the same mark for unknown that the concatenated operations use for an empty
    // accuracy.
    x.accuracy = std::isnan(r->accuracy) ? -1.0 : r->accuracy;
    x.area = Area{r->area.west, r->area.south, r->area.east, r->area.north};
    x.area_name = r->area_name;
    t.transformations.push_back(std::move(x));
  }
  {
    auto rows = read_csv(kSupersessionCsv, kSupersessionCsvSize);
    const Columns c{rows.front()};
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const auto& r = rows[i];
      t.supersessions.push_back(
          {integer(r[c("superseded")]), integer(r[c("replacement")])});
    }
  }
  {
    auto rows = read_csv(kOffshoreCsv, kOffshoreCsvSize);
    const Columns c{rows.front()};
    for (std::size_t i = 1; i < rows.size(); ++i) {
      t.offshore.push_back(integer(rows[i][c("code")]));
    }
    // is_offshore searches by bisection and needs this order.
    std::sort(t.offshore.begin(), t.offshore.end());
  }
  {
    auto rows = read_csv(kConcatenatedCsv, kConcatenatedCsvSize);
    const Columns c{rows.front()};
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const auto& r = rows[i];
      Concatenated x{};
      x.code = integer(r[c("code")]);
      x.name = r[c("name")];
      x.source_crs = integer(r[c("source_crs")]);
      x.target_crs = integer(r[c("target_crs")]);
      const std::string& steps = r[c("steps")];
      std::size_t at = 0;
      // Splits at semicolons. For "12;-34" the passes take 12 at 0 and -34 at 3, then at becomes
      // 7, past the size of 6, and the loop ends. The minus sign survives as the mark of a
      // reversed step.
      while (at <= steps.size()) {
        std::size_t end = steps.find(';', at);
        if (end == std::string::npos) end = steps.size();
        x.steps.push_back(integer(steps.substr(at, end - at)));
        at = end + 1;
      }
      x.accuracy = number(r[c("accuracy")], -1.0);
      x.dominated_by = integer(r[c("dominated_by")]);
      x.area = Area{number(r[c("west")], -180.0), number(r[c("south")], -90.0),
                    number(r[c("east")], 180.0), number(r[c("north")], 90.0)};
      x.area_name = r[c("area_name")];
      t.concatenated.push_back(std::move(x));
    }
  }
  // Sorted by code for the look-ups (the CSVs are, but the look-ups must
  // not depend on it).
  std::sort(t.crs.begin(), t.crs.end(),
            [](const Crs& a, const Crs& b) { return a.code < b.code; });
  std::sort(t.transformations.begin(), t.transformations.end(),
            [](const Transformation& a, const Transformation& b) {
              return a.code < b.code;
            });
  // Must follow the sort of crs: the entries hold c_str() pointers into its strings, and moving or
  // reallocating those records afterwards would leave them dangling. Returning t is harmless,
  // because moving a vector hands over its buffer with the elements in place.
  t.info.reserve(t.crs.size());
  for (const Crs& x : t.crs) {
    t.info.push_back({x.code, x.kind, x.name.c_str(), x.base, x.zone,
                      x.false_northing, x.north_first ? 1 : 0, x.datum,
                      x.datum_name.c_str(), x.a, x.rf, x.area_name.c_str(),
                      x.area.west, x.area.south, x.area.east, x.area.north});
  }
  return t;
}

}  // namespace

const Tables& tables() {
  // Lives until the program exits, so pointers from the look-ups and in info stay valid across
  // calls.
  static const Tables t = load();
  return t;
}

// Bisects to the first code not below the one asked for, then checks for equality: with codes 10,
// 20, 30, asking for 25 lands on 30 and returns null.
const Crs* Tables::find_crs(std::int32_t code) const {
  const auto it =
      std::lower_bound(crs.begin(), crs.end(), code,
                       [](const Crs& a, std::int32_t c) { return a.code < c; });
  return it != crs.end() && it->code == code ? &*it : nullptr;
}

bool Tables::is_offshore(std::int32_t code) const {
  return std::binary_search(offshore.begin(), offshore.end(), code);
}

// Works like find_crs; null also results for a code whose row load() skipped as not supported.
const Transformation* Tables::find_transformation(std::int32_t code) const {
  const auto it = std::lower_bound(
      transformations.begin(), transformations.end(), code,
      [](const Transformation& a, std::int32_t c) { return a.code < c; });
  return it != transformations.end() && it->code == code ? &*it : nullptr;
}

}  // namespace tessaloc_crs
