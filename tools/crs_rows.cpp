// crs_rows.cpp - a CRS run's operation, columns and reasons, and the
// listing of the CRS table, over the library's tessaloc_crs_* calls.
#include "crs_rows.hpp"

#include <optional>

#include "transformations.hpp"

namespace tessaloc_tool {

namespace {

constexpr std::size_t kMessageSize = 2048;  // the library's messages fit

// The two axes of a CRS in the order its coordinates are read or written:
// EPSG's order, or easting/longitude first with --always-xy.
struct Axes {
  const char* first;
  const char* second;
};

// The names follow the kind and only their order follows the flag. A projected CRS with
// north_first set gives northing, easting, but easting, northing with always_xy. A CRS that is not
// north_first gives east first either way.
Axes axes_of(const tessaloc_crs_info& crs, bool always_xy) {
  const bool projected = crs.kind == TESSALOC_CRS_PROJECTED;
  const char* east = projected ? "easting" : "longitude";
  const char* north = projected ? "northing" : "latitude";
  if (crs.north_first && !always_xy) return {north, east};
  return {east, north};
}

// Each null return has set error, so a caller can pass the null on as it is. On success error is
// left untouched.
const tessaloc_crs_info* find_crs(std::string_view text, const char* option,
                                  std::string& error) {
  const std::optional<int> code = parse_epsg_code(text);
  if (!code) {
    error = std::string(option) + " needs an EPSG code, e.g. EPSG:28355";
    return nullptr;
  }
  const tessaloc_crs_info* crs = tessaloc_crs_find(*code);
  if (!crs) {
    error = "EPSG:" + std::to_string(*code) +
            " is not a CRS of the table (EPSG dataset " +
            tessaloc_crs_version() + "; --list-crs lists them)";
  }
  return crs;
}

}  // namespace

// The source is looked up before the target, so when both are wrong the message names the source.
// The operation is made only after every code has been read, so the early returns have nothing to
// release.
std::unique_ptr<CrsRows> CrsRows::create(std::string_view source,
                                         std::string_view target,
                                         std::string_view fixed, bool always_xy,
                                         bool strict_area, bool checked,
                                         std::string& error) {
  const tessaloc_crs_info* from = find_crs(source, "--source-crs", error);
  if (!from) return nullptr;
  const tessaloc_crs_info* to = find_crs(target, "--target-crs", error);
  if (!to) return nullptr;
  std::optional<int> transformation;
  if (!fixed.empty()) {
    transformation = parse_epsg_code(fixed);
    if (!transformation) {
      error = "--transformation needs an EPSG code, e.g. EPSG:1460";
      return nullptr;
    }
  }
  // Starts empty so that a refusal without a message can be told from one with it, and then gets
  // the general text below.
  char message[kMessageSize] = "";
  tessaloc_crs_operation* operation =
      transformation
          ? tessaloc_crs_operation_create_fixed(
                from->code, to->code, *transformation, message, sizeof message)
          : tessaloc_crs_operation_create(from->code, to->code, message,
                                          sizeof message);
  if (!operation) {
    error = message[0] != '\0'
                ? message
                : "the library refused EPSG:" + std::to_string(from->code) +
                      " to EPSG:" + std::to_string(to->code);
    return nullptr;
  }
  // The constructor is private, which rules out std::make_unique. Once operation_ is set, the
  // destructor releases the operation.
  std::unique_ptr<CrsRows> rows(new CrsRows);
  rows->operation_ = operation;
  // checked is the one option passed on inverted: its flag is set when it is false.
  rows->flags_ = (always_xy ? TESSALOC_CRS_ALWAYS_XY : 0u) |
                 (strict_area ? TESSALOC_CRS_STRICT_AREA : 0u) |
                 (checked ? 0u : TESSALOC_CRS_UNCHECKED);
  rows->target_geographic_ = to->kind != TESSALOC_CRS_PROJECTED;
  const Axes in = axes_of(*from, always_xy);
  const Axes out = axes_of(*to, always_xy);
  rows->columns_ = std::string(out.first) + ',' + out.second +
                   ",height,transformation,status";
  // The reasons are built once here because the accessors hand out c_str() pointers into these
  // strings. They must not change while a row may still refer to them.
  rows->not_a_number_[0] = std::string(in.first) + " is not a finite number";
  rows->not_a_number_[1] = std::string(in.second) + " is not a finite number";
  rows->not_a_number_[2] = "height is not a finite number";
  rows->wrong_field_count_ = std::string("expected ") + in.first + ' ' +
                             in.second + " and optional height";
  return rows;
}

CrsRows::~CrsRows() { tessaloc_crs_operation_destroy(operation_); }

// Converting threads may call this at the same time on one object, so it writes only to the
// caller's results and the atomic count.
void CrsRows::convert(const PointArrays& points, ResultArrays& results) const {
  const std::size_t n = points.size();
  // Must come before the data() calls, since resizing can move the arrays. It also precedes the
  // return for an empty batch, so that no results of an earlier batch remain.
  results.resize(n);
  if (n == 0) return;
  tessaloc_crs_convert(
      operation_, n, points.x.data(), points.y.data(), points.height.data(),
      results.easting.data(), results.northing.data(), results.height.data(),
      results.transformation.data(), results.status.data(), flags_);
  // Counted locally and added once a batch, which keeps threads from contending for the atomic on
  // each point. Relaxed order is enough, as no other data is published through the count.
  std::uint64_t outside = 0;
  for (const std::uint8_t status : results.status) {
    outside += status == TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA;
  }
  if (outside != 0) outside_.fetch_add(outside, std::memory_order_relaxed);
}

// The count is complete only when the converting threads have finished, so call this after them.
void CrsRows::report(std::FILE* err, std::uint64_t rows) const {
  const std::uint64_t n = outside_.load(std::memory_order_relaxed);
  if (n == 0) return;
  std::fprintf(err,
               "tessaloc: %llu of %llu points lay outside the area of use of "
               "every candidate transformation and were converted with the "
               "fallback one (status column; --strict-area makes them error "
               "rows)\n",
               static_cast<unsigned long long>(n),
               static_cast<unsigned long long>(rows));
}

std::string list_crs(const std::vector<std::string>& words) {
  const std::vector<const char*> word = word_pointers(words);
  std::string out = "code,name,kind,zone,datum,area\n";
  // One buffer serves all the lines and keeps its size once it has grown.
  std::vector<char> line(512);
  const std::size_t count = tessaloc_crs_count();
  for (std::size_t i = 0; i < count; ++i) {
    const tessaloc_crs_info& crs = *tessaloc_crs_at(i);
    if (!tessaloc_crs_matches(&crs, word.data(), nullptr, word.size()))
      continue;
    std::size_t length = tessaloc_crs_csv_line(&crs, line.data(), line.size());
    // The length leaves out the terminating null, so a length equal to the size is already too
    // long: 512 in a buffer of 512 needs 513. The second call then writes the whole line.
    if (length >= line.size()) {
      line.resize(length + 1);
      length = tessaloc_crs_csv_line(&crs, line.data(), line.size());
    }
    out.append(line.data(), length);
    out += '\n';
  }
  return out;
}

}  // namespace tessaloc_tool
