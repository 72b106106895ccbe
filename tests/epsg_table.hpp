// epsg_table.hpp - for the tests that walk libTessalocArray's EPSG and
// ellipsoid tables: the supported rows, the centre of an area of use, and a
// reader of the tables' CSV sources (data/*.csv) of the tests' own.
#ifndef TESSALOC_TESTS_EPSG_TABLE_HPP
#define TESSALOC_TESTS_EPSG_TABLE_HPP

#include <tessaloc_array.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessaloc_test {

// EPSG method codes of the three kinds of shift the library carries out.
constexpr int kGeocentricTranslations = 9603;
constexpr int kPositionVector = 9606;
constexpr int kCoordinateFrame = 9607;

// The supported rows, in the table's order (by code).
inline std::vector<const tessaloc_epsg_transformation*> supported_epsg_rows() {
  std::vector<const tessaloc_epsg_transformation*> rows;
  for (std::size_t i = 0; i < tessaloc_epsg_count(); ++i) {
    const tessaloc_epsg_transformation* row = tessaloc_epsg_at(i);
    if (row->status == TESSALOC_EPSG_SUPPORTED) rows.push_back(row);
  }
  return rows;
}

// The centre of an area of use in degrees (across the antimeridian for a
// box that crosses it, the longitude then brought into [-180, 180]). A
// coordinate of exactly 0 is moved 1e-7 degrees (1 cm) off it: the
// conversion functions read a longitude or latitude of 0 as not given.
inline void area_centre(const tessaloc_area& a, double& longitude,
                        double& latitude) {
  const double east_across = a.east < a.west ? a.east + 360 : a.east;
  longitude = (a.west + east_across) / 2;
  if (longitude > 180) longitude -= 360;
  latitude = (a.south + a.north) / 2;
  if (longitude == 0) longitude = 1e-7;
  if (latitude == 0) latitude = 1e-7;
}

// A CSV file, read independently of the library's build: RFC 4180 quoting,
// no quoted line breaks (the tables have none).
struct CsvTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;

  // The field of a row under a column of the header.
  const std::string& at(std::size_t row, const char* column) const {
    const auto c = std::find(header.begin(), header.end(), column);
    if (c == header.end()) throw std::out_of_range(column);
    return rows.at(row).at(static_cast<std::size_t>(c - header.begin()));
  }
};

inline std::vector<std::string> csv_fields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

inline CsvTable read_csv(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  CsvTable table;
  std::string line;
  if (std::getline(in, line)) table.header = csv_fields(line);
  while (std::getline(in, line)) table.rows.push_back(csv_fields(line));
  return table;
}

}  // namespace tessaloc_test

#endif  // TESSALOC_TESTS_EPSG_TABLE_HPP
