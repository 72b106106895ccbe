// The command's error rows give the library's reasons: every point of the
// shared table tests/data/domain-cases.csv that the command can be given
// (one input form, with 0, NaN and infinities as the table writes them, and
// no area of use or that of the row's EPSG code) goes through the command, and
// its error field must be the reason of the status tessaloc_convert_point gives
// for the same point, shift, checks and area
// ("outside the area of use" with " of EPSG:CODE" added). The table's own
// status column is checked against the library as well.
#include <gtest/gtest.h>
#include <tessaloc_array.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "epsg_table.hpp"
#include "tool_runner.hpp"

namespace {

using namespace tool_test;

double number(const std::string& text) {
  return std::strtod(text.c_str(), nullptr);
}

std::string exact(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

// One point of the table as the command is given it.
struct Case {
  std::string name;
  std::string line;             // the input line
  int expected_status;          // tessaloc_convert_point's
  std::string expected_reason;  // "" for a converted point
};

TEST(ToolDomain, ErrorRowsGiveTheLibrarysReasonForEveryTableCase) {
  const tessaloc_test::CsvTable table =
      tessaloc_test::read_csv(TESSALOC_DOMAIN_CASES);
  ASSERT_GT(table.rows.size(), 50u);
  // Runs of the command, each with its options and its cases in order:
  // input form, --unchecked, area of use (with --strict-area or not).
  using RunKey =
      std::tuple<bool, bool, int, int>;  // grid, checked, area, strict
  std::map<RunKey, std::vector<Case>> runs;
  std::map<std::string, int> left_out;  // why a case cannot be given
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    auto f = [&](const char* column) -> const std::string& {
      return table.at(i, column);
    };
    const int code = std::atoi(f("transformation").c_str());
    const tessaloc_epsg_transformation* row = tessaloc_epsg_find(code);
    ASSERT_NE(row, nullptr) << f("case");
    const double lon = number(f("longitude")), lat = number(f("latitude"));
    const double e = number(f("easting")), n = number(f("northing"));
    const int zone = std::atoi(f("zone").c_str());
    const double h = number(f("height"));
    const bool checked = f("checked") == "1", strict = f("strict") == "1";
    const bool has_area = !f("west").empty();
    const tessaloc_area area{number(f("west")), number(f("south")),
                             number(f("east")), number(f("north"))};
    // The library's verdict on the point as the table gives it.
    tessaloc_point_result library{};
    const unsigned flags = (checked ? TESSALOC_CHECK_DOMAIN : 0u) |
                           (strict ? TESSALOC_STRICT_AREA : 0u);
    ASSERT_EQ(
        tessaloc_convert_point(&row->shift, lon, lat, e, n, zone, h, flags,
                               has_area ? &area : nullptr, &library),
        0);
    EXPECT_STREQ(tessaloc_status_name(library.status), f("status").c_str())
        << f("case");
    EXPECT_EQ(tessaloc_status_text(library.status), f("reason")) << f("case");

    // The input form: the one the library picks, the geographic pair where
    // both are numbers other than 0, else the grid triple; for a row with
    // neither, the form whose fields the row fills. The fields go to the
    // command as the table writes them: 0, NaN and infinities included.
    auto given = [](double x) { return !std::isnan(x) && x != 0; };
    const bool any_grid = e != 0 || n != 0 || zone != 0;
    const bool geo =
        (given(lon) && given(lat)) || (!any_grid && (lon != 0 || lat != 0));
    const bool grid = !geo;
    int area_run = 0;  // 0: no area, 1: the EPSG code's
    if (has_area) {
      if (std::memcmp(&area, &row->area, sizeof area) != 0) {
        ++left_out["an area of use that is not an EPSG code's"];
        continue;
      }
      area_run = 1;
    } else if (strict) {
      ++left_out["--strict-area without an area"];
      continue;
    }
    Case c;
    c.name = f("case");
    c.line = geo ? f("longitude") + "," + f("latitude") + "," + f("height")
                 : f("easting") + "," + f("northing") + "," + f("zone") + "," +
                       f("height");
    c.expected_status = library.status;
    if (library.status >= TESSALOC_STATUS_FIRST_FAILURE) {
      c.expected_reason = tessaloc_status_text(library.status);
      if (library.status == TESSALOC_STATUS_OUTSIDE_AREA) {
        c.expected_reason += " of EPSG:" + std::to_string(code);
      }
    }
    runs[{grid, checked, area_run * 100000 + code, strict}].push_back(c);
  }

  std::size_t tested = 0;
  for (const auto& [key, cases] : runs) {
    const auto [grid, checked, area_code, strict] = key;
    const int code = area_code % 100000;
    const tessaloc_shift& s = tessaloc_epsg_find(code)->shift;
    std::vector<std::string> args;
    if (area_code >= 100000) {
      args = {"--transformation", "EPSG:" + std::to_string(code)};
      if (strict) args.push_back("--strict-area");
    } else {
      args = {"--from",
              exact(s.src_a) + "," + exact(s.src_rf),
              "--to",
              exact(s.dst_a) + "," + exact(s.dst_rf),
              "--helmert",
              exact(s.tx) + "," + exact(s.ty) + "," + exact(s.tz) + "," +
                  exact(s.rx) + "," + exact(s.ry) + "," + exact(s.rz) + "," +
                  exact(s.scale)};
    }
    args.insert(args.end(),
                {"--input", grid ? "grid" : "geo", "--output", "all"});
    if (!checked) args.push_back("--unchecked");
    std::string input;
    bool outside = false;
    for (const Case& c : cases) {
      input += c.line + "\n";
      outside = outside ||
                c.expected_status == TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA ||
                c.expected_status == TESSALOC_STATUS_OUTSIDE_AREA;
    }
    const Outcome r = run(args, input);
    const std::vector<std::string> rows = split(r.out, '\n');
    ASSERT_EQ(rows.size(), cases.size() + 1) << r.out << r.err;
    bool failed = false;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const std::vector<std::string> f = split(rows[i + 1], ',');
      ASSERT_EQ(f.size(), 13u) << rows[i + 1];
      EXPECT_EQ(f.back(), cases[i].expected_reason)
          << cases[i].name << ": " << cases[i].line;
      // A converted point has its results; a failed one none.
      EXPECT_EQ(f[0].empty(), !cases[i].expected_reason.empty())
          << cases[i].name;
      failed = failed || !cases[i].expected_reason.empty();
    }
    EXPECT_EQ(r.status, failed ? 1 : 0) << r.err;
    EXPECT_EQ(r.err.find("lay outside the area of use") != std::string::npos,
              outside)
        << r.err;
    tested += cases.size();
  }
  std::printf("%zu of %zu cases through the command; left out:\n", tested,
              table.rows.size());
  for (const auto& [why, count] : left_out) {
    std::printf("  %d: %s\n", count, why.c_str());
  }
  // Most of the table reaches the command: each bound, both forms, NaN,
  // infinities, 0 and the area.
  EXPECT_GE(tested, 70u);
}

}  // namespace
