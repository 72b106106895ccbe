// crs_rows.hpp - conversions between coordinate reference systems named by
// EPSG code (--source-crs, --target-crs, --always-xy), through the library's
// CRS operations (tessaloc_crs.h): the columns of a run, the reasons of its
// fields, one tessaloc_crs_convert per batch, and --list-crs.
#ifndef TESSALOC_TOOL_CRS_ROWS_HPP
#define TESSALOC_TOOL_CRS_ROWS_HPP

#include <tessaloc_crs.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rows.hpp"

namespace tessaloc_tool {

// The operation of a CRS run and how its rows read and write. Immutable
// once built but for the count of points converted outside every area;
// shared by all converting threads.
class CrsRows {
 public:
  // The operation from source to target ("EPSG:20255", "20255"), with the
  // transformation fixed when fixed is not empty. Null, with a usage
  // message in error (the library's, where it refuses the pair), when a
  // code cannot be read, is not in the table or no transformation joins
  // the two.
  static std::unique_ptr<CrsRows> create(std::string_view source,
                                         std::string_view target,
                                         std::string_view fixed, bool always_xy,
                                         bool strict_area, bool checked,
                                         std::string& error);
  ~CrsRows();
  CrsRows(const CrsRows&) = delete;
  CrsRows& operator=(const CrsRows&) = delete;

  // The result columns, without the error field: the target's two axes in
  // the order written, height, transformation, status.
  const std::string& columns() const { return columns_; }
  // Why field i (0, 1: the source's axes in the order read, 2: height) is
  // not a number; why a line has too few or too many fields.
  const char* not_a_number(int field) const {
    return not_a_number_[field].c_str();
  }
  const char* wrong_field_count() const { return wrong_field_count_.c_str(); }
  // Whether the target's coordinates are angles (degrees) or metres.
  bool target_geographic() const { return target_geographic_; }

  // Converts a batch: x, y, height of points into results.easting,
  // results.northing (the target's first and second axis as written),
  // results.height, results.transformation and results.status.
  void convert(const PointArrays& points, ResultArrays& results) const;

  // Writes the run's one message on the points converted outside every
  // candidate's area of use, if there were any.
  void report(std::FILE* err, std::uint64_t rows) const;

 private:
  CrsRows() = default;
  tessaloc_crs_operation* operation_ = nullptr;
  unsigned flags_ = 0;
  bool target_geographic_ = false;
  std::string columns_, not_a_number_[3], wrong_field_count_;
  mutable std::atomic<std::uint64_t> outside_{0};
};

// The listing of --list-crs: CSV code,name,kind,zone,datum,area
// (tessaloc_crs_csv_line) of every CRS of the table whose name, datum or
// area holds each of the words (ASCII case ignored), all when there are
// none.
std::string list_crs(const std::vector<std::string>& words);

}  // namespace tessaloc_tool

#endif  // TESSALOC_TOOL_CRS_ROWS_HPP
