// Coordinate reference systems by EPSG code in the tessaloc command
// (--source-crs, --target-crs, --always-xy, --list-crs): each row against
// pyproj 3.4.1 / PROJ 9.1.1 and against the library's tessaloc_crs_convert
// bit for bit, the transformation and status columns, the usage errors, the
// listing against the CRS table, line ends and the ordered threads.
#include <gtest/gtest.h>
#include <tessaloc_crs.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tool_runner.hpp"

namespace {

using namespace tool_test;

std::vector<std::string> lines(const std::string& text) {
  return split(text, '\n');
}

// A number as the command writes it: decimals fixed, digits as
// std::to_chars gives them.
std::string fixed(double value, int decimals) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value,
                                 std::chars_format::fixed, decimals);
  return std::string(text, end.ptr);
}

// The row the library's tessaloc_crs_convert gives for one point, as the
// command writes it (degrees 9 decimals, metres 4).
std::string library_row(int source, int target, unsigned flags, double x,
                        double y, double z) {
  char error[2048] = "";
  tessaloc_crs_operation* op =
      tessaloc_crs_operation_create(source, target, error, sizeof error);
  if (!op) return std::string("refused: ") + error;
  double ox = 0, oy = 0, oz = 0;
  int32_t code = -1;
  uint8_t status = 255;
  tessaloc_crs_convert(op, 1, &x, &y, &z, &ox, &oy, &oz, &code, &status, flags);
  tessaloc_crs_operation_destroy(op);
  if (status >= TESSALOC_STATUS_FIRST_FAILURE) {
    return std::string(",,,,,") + tessaloc_status_text(status);
  }
  const int decimals =
      tessaloc_crs_find(target)->kind == TESSALOC_CRS_PROJECTED ? 4 : 9;
  return fixed(ox, decimals) + ',' + fixed(oy, decimals) + ',' + fixed(oz, 4) +
         ',' + std::to_string(code) + ',' +
         (status == TESSALOC_STATUS_CONVERTED ? ""
                                              : tessaloc_status_text(status)) +
         ',';
}

// Each row a fact: the command's header and row for one point, its
// transformation (PROJ's choice, get_last_used_operation), and the position
// pyproj 3.4.1 / PROJ 9.1.1 gives (Transformer.from_crs(source, target,
// always_xy)), within 1.05 mm (degrees: 1e-8, about 1 mm) where PROJ used
// that transformation. The row must also be the library's, bit for bit.
struct Case {
  int source, target;
  bool always_xy;
  double x, y, z;
  const char* header;
  int transformation;
  double proj_x, proj_y;  // NAN: no position from PROJ to compare
};

TEST(ToolCrs, RowsAgreeWithProjAndAreTheLibrarysBits) {
  const Case cases[] = {
      // Flinders Peak, AGD66 / AMG zone 55 to GDA94 / MGA zone 55: PROJ's
      // "AGD66 to GDA94 (4)" (Victoria and NSW, 1 m), not EPSG:15979.
      {20255, 28355, false, 273628.679, 5796305.617, 11.949,
       "easting,northing,height,transformation,status,error", 1460,
       273740.7340779356, 5796490.3656002115},
      // And back: the exact inverse of EPSG:1460.
      {28355, 20255, false, 273740.7341, 5796490.3655, 11.949,
       "easting,northing,height,transformation,status,error", 1460,
       273628.6791991534, 5796305.6172217429},
      // WGS 84 / UTM 33N to WGS 84: no shift; latitude first as EPSG
      // orders it, longitude first with --always-xy.
      {32633, 4326, false, 400000, 5000000, 0,
       "latitude,longitude,height,transformation,status,error", 0,
       45.1463928762, 13.7279670397},
      {32633, 4326, true, 400000, 5000000, 0,
       "longitude,latitude,height,transformation,status,error", 0,
       13.7279670397, 45.1463928762},
      // A coordinate of 0 is a coordinate: the prime meridian in UTM 31N.
      {4326, 32631, false, 45, 0, 0,
       "easting,northing,height,transformation,status,error", 0,
       263553.9738987927, 4987329.5046989135},
      // Outside every candidate's area (AMG 55 grid at 81 degrees south):
      // PROJ falls back to a shift-free ballpark; the library takes the
      // candidate with the largest area, EPSG:15979, and says so.
      {20255, 28355, false, 500000, 1000000, 0,
       "easting,northing,height,transformation,status,error", 15979, NAN, NAN},
  };
  for (const Case& c : cases) {
    const std::string point =
        fixed(c.x, 4) + ',' + fixed(c.y, 4) + ',' + fixed(c.z, 4);
    std::vector<std::string> args = {
        "--source-crs", "EPSG:" + std::to_string(c.source),
        "--target-crs", std::to_string(c.target),
        "--point",      point};
    if (c.always_xy) args.push_back("--always-xy");
    SCOPED_TRACE(point + " EPSG:" + std::to_string(c.source) + " to " +
                 std::to_string(c.target));
    const Outcome r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = lines(r.out);
    ASSERT_EQ(rows.size(), 2u) << r.out;
    EXPECT_EQ(rows[0], c.header);
    EXPECT_EQ(rows[1], library_row(c.source, c.target,
                                   c.always_xy ? TESSALOC_CRS_ALWAYS_XY : 0u,
                                   c.x, c.y, c.z));
    const std::vector<std::string> f = split(rows[1], ',');
    ASSERT_EQ(f.size(), 6u) << rows[1];
    EXPECT_EQ(std::stoi(f[3]), c.transformation);
    EXPECT_EQ(std::stod(f[2]), c.z);
    if (std::isnan(c.proj_x)) {
      EXPECT_EQ(f[4],
                tessaloc_status_text(TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA));
      EXPECT_NE(r.err.find("1 of 1 points lay outside the area of use"),
                std::string::npos)
          << r.err;
      continue;
    }
    EXPECT_EQ(f[4], "");
    const bool degrees = std::string(c.header).rfind("l", 0) == 0;
    const double tolerance = degrees ? 1e-8 : 1.05e-3;
    EXPECT_NEAR(std::stod(f[0]), c.proj_x, tolerance);
    EXPECT_NEAR(std::stod(f[1]), c.proj_y, tolerance);
  }
}

TEST(ToolCrs, FailedPointsAreErrorRowsNeverDropped) {
  const std::vector<std::string> crs = {"--source-crs", "20255", "--target-crs",
                                        "28355"};
  struct Failure {
    std::vector<std::string> extra;
    const char* line;
    const char* reason;
  };
  const Failure failures[] = {
      // Outside every area, refused with --strict-area.
      {{"--strict-area"},
       "500000,1000000",
       tessaloc_status_text(TESSALOC_STATUS_OUTSIDE_AREA)},
      // The library's checks of a grid point, and the command's reader.
      {{}, "1200000,5796305", "easting outside 0..1000000 m"},
      {{},
       "10,5796305",
       tessaloc_status_text(TESSALOC_STATUS_OUTSIDE_CRS_ZONE)},
      {{}, "inf,5796305", "easting is not a finite number"},
      {{}, "273628.679,x", "northing is not a finite number"},
      {{}, "1e400,5796305", "easting is not a finite number"},
      {{},
       "273628.679,5796305.617,1,2",
       "expected easting northing and "
       "optional height"},
      {{}, "273628.679", "expected easting northing and optional height"},
  };
  for (const Failure& f : failures) {
    std::vector<std::string> args = crs;
    args.insert(args.end(), f.extra.begin(), f.extra.end());
    const Outcome r =
        run(args, std::string("273628.679,5796305.617\n") + f.line + "\n");
    SCOPED_TRACE(f.line);
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> rows = lines(r.out);
    ASSERT_EQ(rows.size(), 3u) << r.out;
    EXPECT_EQ(split(rows[1], ',')[3], "1460");
    EXPECT_EQ(rows[2], std::string(",,,,,") + f.reason);
    EXPECT_NE(r.err.find(std::string("stdin:2: ") + f.reason),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("1 of 2 points failed"), std::string::npos) << r.err;
  }
  // --unchecked: the zone check is the library's to skip.
  const std::vector<std::string> unchecked = {
      "--source-crs", "20255", "--target-crs", "28355", "--unchecked"};
  const Outcome r = run(unchecked, "10,5796305\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(ToolCrs, FixedTransformationAndUsageErrors) {
  // --transformation fixes the one every point uses: the README's
  // EPSG:15979 for Flinders Peak, as --transformation gives it today.
  const Outcome fixed_run =
      run({"--source-crs", "20255", "--target-crs", "28355", "--transformation",
           "EPSG:15979", "--point", "273628.679,5796305.617,11.949"});
  EXPECT_EQ(fixed_run.status, 0) << fixed_run.err;
  EXPECT_EQ(lines(fixed_run.out).at(1),
            "273741.2967,5796489.7762,11.9490,15979,,");
  // The same position as --transformation gives today (whose height is
  // the shifted ellipsoidal one; a 2D target CRS keeps the height given,
  // as PROJ does).
  const Outcome today =
      run({"--transformation", "EPSG:15979", "--input", "grid", "--output",
           "grid", "--point", "273628.679,5796305.617,55,11.949"});
  EXPECT_EQ(lines(today.out).at(1).substr(0, 24), "273741.2967,5796489.7762");

  struct Usage {
    std::vector<std::string> args;
    const char* message;
  };
  const Usage usages[] = {
      {{"--source-crs", "EPSG:99999", "--target-crs", "28355"},
       "EPSG:99999 is not a CRS of the table"},
      {{"--source-crs", "20255", "--target-crs", "EPSG:15979"},
       "EPSG:15979 is not a CRS of the table"},
      {{"--source-crs", "AMG55", "--target-crs", "28355"},
       "--source-crs needs an EPSG code"},
      // No transformation of the table joins the two: the library's
      // message, naming both base CRSs.
      {{"--source-crs", "4283", "--target-crs", "4148"},
       "no transformation of the table joins EPSG:4283 GDA94"},
      {{"--source-crs", "20255", "--target-crs", "28355", "--transformation",
        "EPSG:1150"},
       "EPSG:1150 is not a transformation of the table between"},
      {{"--source-crs", "20255"}, "--source-crs and --target-crs go together"},
      {{"--source-crs", "20255", "--target-crs", "28355", "--input", "grid"},
       "--input and --output do not go with --source-crs"},
      {{"--source-crs", "20255", "--target-crs", "28355", "--reverse"},
       "--reverse does not go with"},
      {{"--source-crs", "20255", "--target-crs", "28355", "--from", "ANS"},
       "not both"},
      {{"--always-xy", "--params", kAgd66, "--input", "grid"},
       "--always-xy needs --source-crs and --target-crs"},
      {{"--list-crs", "--threads"}, "--list-crs takes words only"},
  };
  for (const Usage& u : usages) {
    const Outcome r = run(u.args, "273628.679,5796305.617\n");
    EXPECT_EQ(r.status, 2) << u.message;
    EXPECT_EQ(r.out, "") << u.message;
    EXPECT_NE(r.err.find(u.message), std::string::npos)
        << "expected '" << u.message << "' in: " << r.err;
  }
}

TEST(ToolCrs, ListingIsTheLibrarysTableFilteredByWords) {
  const Outcome all = run({"--list-crs"});
  ASSERT_EQ(all.status, 0) << all.err;
  const std::vector<std::string> rows = lines(all.out);
  ASSERT_EQ(rows.size(), tessaloc_crs_count() + 1);
  EXPECT_EQ(rows[0], "code,name,kind,zone,datum,area");
  for (std::size_t i = 0; i < tessaloc_crs_count(); ++i) {
    char line[1024];
    tessaloc_crs_csv_line(tessaloc_crs_at(i), line, sizeof line);
    ASSERT_EQ(rows[i + 1], line);
  }
  // Every word, in any case, in the name, the datum or the area.
  struct Filter {
    std::vector<std::string> words;
    std::vector<std::string> codes;  // the first field of each row
  };
  const Filter filters[] = {
      {{"mga", "ZONE", "55"}, {"7855", "28355"}},
      {{"amg", "zone 55"}, {"20255", "20355"}},
      {{"no such crs"}, {}},
  };
  for (const Filter& f : filters) {
    std::vector<std::string> args = {"--list-crs"};
    args.insert(args.end(), f.words.begin(), f.words.end());
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> codes;
    for (const std::string& row : lines(r.out))
      codes.push_back(split(row, ',')[0]);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), "code");
    codes.erase(codes.begin());
    EXPECT_EQ(codes, f.codes) << r.out;
  }
  // A datum's name finds its CRSs: every GDA2020 one names it.
  const Outcome datum =
      run({"--list-crs", "Geocentric Datum of Australia 2020"});
  for (const std::string& row : lines(datum.out)) {
    if (row.rfind("code,", 0) == 0) continue;
    EXPECT_NE(row.find("Geocentric Datum of Australia 2020"), std::string::npos)
        << row;
  }
}

TEST(ToolCrs, LineEndsCommentsAndThreadsKeepTheRows) {
  const std::vector<std::string> crs = {"--source-crs", "20255", "--target-crs",
                                        "28355", "--comments"};
  // LF, CR LF and lone CR lines, a header, a comment: the same rows.
  const std::string lf =
      "easting,northing,height\n273628.679,5796305.617,11.949 # Flinders Peak\n"
      "# a comment line\n300000 5800000\n";
  std::string crlf, cr;
  for (char c : lf) {
    if (c == '\n') {
      crlf += "\r\n";
      cr += '\r';
    } else {
      crlf += c;
      cr += c;
    }
  }
  const Outcome by_lf = run(crs, lf);
  ASSERT_EQ(by_lf.status, 0) << by_lf.err;
  EXPECT_EQ(lines(by_lf.out).at(0),
            "easting,northing,height,transformation,status,error,comment");
  EXPECT_EQ(lines(by_lf.out).at(1),
            "273740.7341,5796490.3655,11.9490,1460,,,Flinders Peak");
  EXPECT_EQ(lines(by_lf.out).size(), 3u);
  EXPECT_EQ(run(crs, crlf).out, by_lf.out);
  EXPECT_EQ(run(crs, cr).out, by_lf.out);

  // Many batches over several threads come out in the order of the input,
  // as with one thread.
  std::string many;
  for (int i = 0; i < 20000; ++i) {
    many += std::to_string(200000 + 13 * i) + ',' +
            std::to_string(5700000 + 7 * i) + ",1\n";
  }
  const std::vector<std::string> base = {"--source-crs", "20255",
                                         "--target-crs", "28355"};
  std::vector<std::string> one = base, four = base;
  one.insert(one.end(), {"--threads", "1"});
  four.insert(four.end(), {"--threads", "4"});
  const Outcome single = run(one, many);
  const Outcome threaded = run(four, many);
  EXPECT_EQ(single.status, 0) << single.err;
  EXPECT_EQ(lines(single.out).size(), 20001u);
  EXPECT_EQ(threaded.out, single.out);
}

// 0 is a coordinate in a CRS run, so a decimal that rounds to 0 is that 0
// (as strtod and cct read it), never an error row: the same rows as 0 and
// -0 given as such (GDA94 geographic to GDA2020, so 0 is in the domain).
TEST(ToolCrs, DecimalsThatRoundToZeroAreZero) {
  const std::vector<std::string> grid = {"--source-crs", "20255",
                                         "--target-crs", "28355"};
  const Outcome tiny = run(grid, "273628.679,5796305.617,1e-400\n");
  const Outcome zero = run(grid, "273628.679,5796305.617,0\n");
  ASSERT_EQ(tiny.status, 0) << tiny.out << tiny.err;
  EXPECT_EQ(tiny.out, zero.out);
  const std::vector<std::string> geographic = {
      "--source-crs", "4283", "--target-crs", "7844", "--always-xy"};
  const Outcome small = run(geographic, "-1e-400,1e-999,5\n");
  const Outcome zeros = run(geographic, "-0,0,5\n");
  ASSERT_EQ(small.status, zeros.status) << small.out << small.err;
  EXPECT_EQ(small.out, zeros.out);
}

TEST(ToolCrs, HelpNamesTheOptions) {
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* text : {"--source-crs", "--target-crs", "--always-xy",
                           "--list-crs", "transformation (the EPSG code",
                           "EPSG:20255 --target-crs EPSG:28355"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
}

}  // namespace
