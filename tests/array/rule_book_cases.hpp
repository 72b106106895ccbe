// rule_book_cases.hpp - the table of points in and out of the domain
// (tests/data/domain-cases.csv), which the hosts' tests read too: each row a
// point, the transformation whose shift converts it, an optional area of
// use, the flags, and the status and reason every host must give.
#ifndef TESSALOC_TESTS_RULE_BOOK_CASES_HPP
#define TESSALOC_TESTS_RULE_BOOK_CASES_HPP

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tessaloc_array.h"

namespace rule_book_test {

struct Case {
  std::string name;
  std::int32_t transformation;
  double longitude, latitude, easting, northing;
  std::int32_t zone;
  double height;
  bool has_area;
  tessaloc_area area;
  unsigned flags;
  int status;
  std::string reason;
};

// The code of a status name as the table writes it (CONVERTED,
// ZONE_OUTSIDE, ...: tessaloc_status_name's names).
inline int status_of_name(const std::string& name) {
  for (int code = 0; code < 256; ++code) {
    const char* known = tessaloc_status_name(code);
    if (known != nullptr && name == known) return code;
  }
  throw std::runtime_error("unknown status name " + name);
}

// A number as the table writes it: decimal, "nan", "inf", "-inf".
inline double number(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0') {
    throw std::runtime_error("not a number: '" + text + "'");
  }
  return value;
}

// The table's rows (no field holds a comma or a quote).
inline std::vector<Case> read_cases(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string line;
  std::getline(in, line);
  if (line !=
      "case,transformation,longitude,latitude,easting,northing,zone,height,"
      "west,south,east,north,checked,strict,status,reason") {
    throw std::runtime_error(path + ": not the table's header");
  }
  std::vector<Case> cases;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) {
      f.push_back(field);
    }
    if (f.size() != 16) throw std::runtime_error(path + ": " + line);
    Case c;
    c.name = f[0];
    c.transformation = static_cast<std::int32_t>(std::stol(f[1]));
    c.longitude = number(f[2]);
    c.latitude = number(f[3]);
    c.easting = number(f[4]);
    c.northing = number(f[5]);
    c.zone = static_cast<std::int32_t>(std::stol(f[6]));
    c.height = number(f[7]);
    c.has_area = !f[8].empty();
    c.area = c.has_area ? tessaloc_area{number(f[8]), number(f[9]),
                                        number(f[10]), number(f[11])}
                        : tessaloc_area{0, 0, 0, 0};
    c.flags = (f[12] == "1" ? TESSALOC_CHECK_DOMAIN : 0u) |
              (f[13] == "1" ? TESSALOC_STRICT_AREA : 0u);
    c.status = status_of_name(f[14]);
    c.reason = f[15];
    cases.push_back(c);
  }
  return cases;
}

}  // namespace rule_book_test

#endif  // TESSALOC_TESTS_RULE_BOOK_CASES_HPP
