// EPSG transformations by code in the tessaloc command: the compiled-in
// table against data/epsg-transformations.csv, --transformation against the
// explicit --from/--to/--helmert form, --reverse against PROJ's inverse
// (tests/data/reverse-cases.csv) and tessaloc_shift_reverse's round-trip
// error, the area of use, --list-transformations and the usage errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tessaloc.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datums.hpp"
#include "epsg_table.hpp"
#include "transformations.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using EpsgTransformation = tessaloc_epsg_transformation;

const std::string kTool = TESSALOC_TOOL;
const std::string kTable = TESSALOC_EPSG_TABLE;

// ---- running the command ----

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Outcome run(const std::vector<std::string>& args,
            const std::string& input = "") {
  const fs::path dir =
      fs::temp_directory_path() / ("tessaloc-epsg-" + std::to_string(getpid()));
  fs::create_directories(dir);
  { std::ofstream(dir / "in", std::ios::binary) << input; }
  std::vector<std::string> all{kTool};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, (dir / "in").c_str(), O_RDONLY,
                                   0);
  posix_spawn_file_actions_addopen(&actions, 1, (dir / "out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (dir / "err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  Outcome r;
  if (posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(),
                  environ) == 0) {
    int raw = 0;
    waitpid(pid, &raw, 0);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }
  posix_spawn_file_actions_destroy(&actions);
  r.out = slurp(dir / "out");
  r.err = slurp(dir / "err");
  fs::remove_all(dir);
  return r;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// ---- the data file, read independently of the library's build ----

const tessaloc_test::CsvTable& table_file() {
  static const tessaloc_test::CsvTable table = tessaloc_test::read_csv(kTable);
  return table;
}

bool same_bits(double x, double y) {
  return std::memcmp(&x, &y, sizeof x) == 0;
}

std::string number(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

// ---- the table ----

// Each supported code, with the values its row holds as text, gives the same
// ellipsoids and parameters, bit for bit, as the explicit form read by the
// command's own readers of --from, --to and --helmert, and so the same six
// results at the centre of its area of use. One process for the table; the
// process-level test below runs both forms for a sample. (The library's
// table against every field of the file: test_rule_book_tables.)
TEST(EpsgTable, EveryCodeIsExactlyItsExplicitForm) {
  const tessaloc_test::CsvTable& file = table_file();
  ASSERT_EQ(tessaloc_epsg_count(), file.rows.size());
  int checked = 0;
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    auto row = [&](const char* column) -> const std::string& {
      return file.at(i, column);
    };
    if (row("status") != "supported") continue;
    const std::string code = "EPSG:" + row("code");
    std::string error;
    const auto chosen =
        tessaloc_tool::choose_transformation(code, false, error);
    ASSERT_TRUE(chosen) << code << ": " << error;
    const auto from =
        tessaloc_tool::parse_ellipsoid(row("src_a") + "," + row("src_rf"));
    const auto to =
        tessaloc_tool::parse_ellipsoid(row("dst_a") + "," + row("dst_rf"));
    const auto seven = tessaloc_tool::parse_shift(
        row("tx") + "," + row("ty") + "," + row("tz") + "," + row("rx") + "," +
        row("ry") + "," + row("rz") + "," + row("scale"));
    ASSERT_TRUE(from && to && seven) << code;
    const tessaloc_shift& s = chosen->shift;
    const tessaloc_shift g = tessaloc_tool::with_ellipsoids(*seven, *from, *to);
    const double epsg[] = {s.src_a, s.src_rf, s.dst_a, s.dst_rf, s.tx,   s.ty,
                           s.tz,    s.rx,     s.ry,    s.rz,     s.scale};
    const double given[] = {g.src_a, g.src_rf, g.dst_a, g.dst_rf, g.tx,   g.ty,
                            g.tz,    g.rx,     g.ry,    g.rz,     g.scale};
    for (std::size_t k = 0; k < std::size(epsg); ++k) {
      ASSERT_TRUE(same_bits(epsg[k], given[k])) << code << " value " << k;
    }
    double lon = 0, lat = 0;
    tessaloc_test::area_centre(chosen->row->area, lon, lat);
#define ARGS(s)                                                             \
  lon, lat, 0.0, 0.0, 0, 100.0, s.src_a, s.src_rf, s.dst_a, s.dst_rf, s.tx, \
      s.ty, s.tz, s.rx, s.ry, s.rz, s.scale
    const double a[] = {londd(ARGS(s)),   latdd(ARGS(s)),
                        eheight(ARGS(s)), east(ARGS(s)),
                        north(ARGS(s)),   static_cast<double>(zone(ARGS(s)))};
    const double b[] = {londd(ARGS(g)),   latdd(ARGS(g)),
                        eheight(ARGS(g)), east(ARGS(g)),
                        north(ARGS(g)),   static_cast<double>(zone(ARGS(g)))};
#undef ARGS
    for (std::size_t k = 0; k < std::size(a); ++k) {
      ASSERT_TRUE(same_bits(a[k], b[k])) << code << " result " << k;
    }
    ++checked;
  }
  // About 1,100 EPSG shifts of the three methods (EPSG v10.076 has 1096).
  EXPECT_GT(checked, 1000);
}

// The sample: each method, each unit of rotation (arc-seconds,
// microradians, milliarc-seconds, centesimal seconds, radians), scale in
// parts per billion, ellipsoids in feet and by a and b, boxes across the
// antimeridian and EPSG:1964's large rotations; forward and with --reverse
// on both forms.
TEST(EpsgCommand, SampleCodesPrintExactlyWhatTheExplicitFormPrints) {
  const int codes[] = {1055, 1278, 1565, 15974, 1296, 15878, 15979,
                       1112, 8048, 1753, 15714, 1964, 1147,  1067};
  for (int code : codes) {
    for (bool reverse : {false, true}) {
      const EpsgTransformation* row = tessaloc_epsg_find(code);
      ASSERT_NE(row, nullptr) << code;
      double lon = 0, lat = 0;
      tessaloc_test::area_centre(row->area, lon, lat);
      const std::string point = number(lon) + "," + number(lat) + ",25.5";
      std::vector<std::string> by_code = {
          "--transformation", "EPSG:" + std::to_string(code),
          "--input",          "geo",
          "--point",          point};
      // The row's values written out independently.
      const tessaloc_shift& f = row->shift;
      std::vector<std::string> explicit_form = {
          "--from",
          number(f.src_a) + "," + number(f.src_rf),
          "--to",
          number(f.dst_a) + "," + number(f.dst_rf),
          "--helmert",
          number(f.tx) + "," + number(f.ty) + "," + number(f.tz) + "," +
              number(f.rx) + "," + number(f.ry) + "," + number(f.rz) + "," +
              number(f.scale),
          "--input",
          "geo",
          "--point",
          point};
      if (reverse) {
        by_code.push_back("--reverse");
        explicit_form.push_back("--reverse");
      }
      const Outcome a = run(by_code);
      const Outcome b = run(explicit_form);
      EXPECT_EQ(a.status, 0) << code << a.err;
      EXPECT_EQ(a.err, "") << code;
      EXPECT_EQ(b.status, 0) << code << b.err;
      EXPECT_EQ(a.out, b.out) << code << (reverse ? " reversed" : "");
      EXPECT_EQ(lines(a.out).size(), 2u) << code;
    }
  }
}

// ---- the reverse ----

// A number as the command writes it: decimals fixed, digits as
// std::to_chars gives them.
std::string fixed(double value, int decimals) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value,
                                 std::chars_format::fixed, decimals);
  return std::string(text, end.ptr);
}

// The largest difference between PROJ's inverse and the library's exact
// inverse (tests/data/reverse-cases.csv, measured 1.6 um in the geographic
// results: the closed-form geocentric-to-geographic step's own error, within
// its stated 1e-10 degree and 0.01 mm), and in the grid results, where the
// Transverse Mercator series' truncation (docs/accuracy.md: 1.02 mm in
// northing) comes in. Negated parameters miss by 0.5 mm to 7 mm in the
// geographic results at the rotated codes of the table.
constexpr double kGeographicTolerance = 2e-6;  // m
constexpr double kGridTolerance = 1.05e-3;     // m
// Half a unit of the command's last decimal: 1e-9 degree, 0.1 mm.
constexpr double kDegreeRounding = 5e-10, kMetreRounding = 5e-5;

// --reverse, with a code and with the same values given explicitly, on every
// case of the shared table: each row is the library's exact inverse
// (tessaloc_convert_point with TESSALOC_INVERSE) as the command writes it,
// and PROJ's inverse of the Helmert step within the rounding of the row;
// the library's own doubles are PROJ's within the tolerances above. Grid
// input is read on the transformation's target ellipsoid and written on its
// source ellipsoid.
TEST(EpsgReverse, RowsAreProjsInverseAndTheLibrarysExactInverse) {
  const tessaloc_test::CsvTable cases =
      tessaloc_test::read_csv(TESSALOC_REVERSE_CASES);
  ASSERT_GE(cases.rows.size(), 10u);
  const double deg = 3.14159265358979323846 / 180;
  for (std::size_t i = 0; i < cases.rows.size(); ++i) {
    auto f = [&](const char* column) -> const std::string& {
      return cases.at(i, column);
    };
    auto d = [&](const char* column) { return std::stod(f(column)); };
    SCOPED_TRACE(f("case") + " EPSG:" + f("transformation"));
    const EpsgTransformation* row =
        tessaloc_epsg_find(std::stoi(f("transformation")));
    ASSERT_NE(row, nullptr);
    const tessaloc_shift& s = row->shift;
    const bool grid = f("input") == "grid";
    const double lon = d("longitude"), lat = d("latitude");
    const double e = d("easting"), n = d("northing"), h = d("height");
    const int zone = std::stoi(f("zone"));
    tessaloc_point_result r{};
    ASSERT_EQ(tessaloc_convert_point(&s, lon, lat, e, n, zone, h,
                                     TESSALOC_CHECK_DOMAIN | TESSALOC_INVERSE,
                                     &row->area, &r),
              0);
    ASSERT_EQ(r.status, TESSALOC_STATUS_CONVERTED);
    // The library against PROJ, at full precision.
    const double proj_lon = d("proj_longitude"), proj_lat = d("proj_latitude");
    const double proj_h = d("proj_height");
    const double east_m = std::remainder(r.longitude - proj_lon, 360.0) * deg *
                          s.src_a * std::cos(proj_lat * deg);
    const double north_m = (r.latitude - proj_lat) * deg * s.src_a;
    EXPECT_LE(std::hypot(east_m, north_m, r.height - proj_h),
              kGeographicTolerance);
    EXPECT_EQ(r.zone, std::stoi(f("proj_zone")));
    EXPECT_NEAR(r.easting, d("proj_easting"), kGridTolerance);
    EXPECT_NEAR(r.northing, d("proj_northing"), kGridTolerance);

    // The command, by code and by the same values given explicitly.
    const std::string point =
        grid ? f("easting") + "," + f("northing") + "," + f("zone") + "," +
                   f("height")
             : f("longitude") + "," + f("latitude") + "," + f("height");
    const std::vector<std::string> by_code = {
        "--transformation", "EPSG:" + f("transformation"), "--reverse"};
    const std::vector<std::string> by_values = {
        "--from",
        number(s.src_a) + "," + number(s.src_rf),
        "--to",
        number(s.dst_a) + "," + number(s.dst_rf),
        "--helmert",
        number(s.tx) + "," + number(s.ty) + "," + number(s.tz) + "," +
            number(s.rx) + "," + number(s.ry) + "," + number(s.rz) + "," +
            number(s.scale),
        "--reverse"};
    const std::string geo_row = fixed(r.longitude, 9) + "," +
                                fixed(r.latitude, 9) + "," +
                                fixed(r.height, 4) + ",";
    const std::string grid_row =
        fixed(r.easting, 4) + "," + fixed(r.northing, 4) + "," +
        std::to_string(r.zone) + "," + fixed(r.height, 4) + ",";
    for (const auto* form : {&by_code, &by_values}) {
      for (const char* output : {"geo", "grid"}) {
        std::vector<std::string> args = *form;
        args.insert(args.end(), {"--input", grid ? "grid" : "geo", "--output",
                                 output, "--point", point});
        const Outcome out = run(args);
        ASSERT_EQ(out.status, 0) << out.err;
        const std::vector<std::string> rows = lines(out.out);
        ASSERT_EQ(rows.size(), 2u) << out.out;
        const bool geo = std::string(output) == "geo";
        EXPECT_EQ(rows[1], geo ? geo_row : grid_row)
            << (form == &by_code ? "by code" : "by values");
        const std::vector<std::string> v = tessaloc_test::csv_fields(rows[1]);
        ASSERT_EQ(v.size(), geo ? 4u : 5u);
        if (geo) {
          EXPECT_NEAR(std::remainder(std::stod(v[0]) - proj_lon, 360.0), 0.0,
                      kDegreeRounding + 1e-11);
          EXPECT_NEAR(std::stod(v[1]), proj_lat, kDegreeRounding + 1e-11);
          EXPECT_NEAR(std::stod(v[2]), proj_h,
                      kMetreRounding + kGeographicTolerance);
        } else {
          EXPECT_NEAR(std::stod(v[0]), d("proj_easting"),
                      kMetreRounding + kGridTolerance);
          EXPECT_NEAR(std::stod(v[1]), d("proj_northing"),
                      kMetreRounding + kGridTolerance);
          EXPECT_EQ(v[2], f("proj_zone"));
        }
      }
    }
  }
}

// tessaloc_shift_reverse, the library's other reverse (ellipsoids swapped,
// parameters negated: EPSG's guidance for 9603, 9606 and 9607), undoes the
// forward shift up to terms of the second order: with rotations theta
// (radians, summed), scale change d and translation T, about
// |T| (theta + |d|) + (theta^2 + d^2) |X|. The test measures the round trip
// at 25 points spread over each area of use and checks each against twice
// that estimate; geocentric translations alone come back to within the
// closed-form inverse's 0.01 mm. (--reverse is the exact inverse, above.)
TEST(EpsgReverse, NegatedParametersRoundTripWithinEpsgsApproximation) {
  struct Worst {
    double error = 0;
    int code = 0;
  };
  Worst translations, rotations;
  std::vector<double> rotated_codes;  // largest round trip of each code
  for (const EpsgTransformation* supported :
       tessaloc_test::supported_epsg_rows()) {
    const EpsgTransformation& row = *supported;
    const tessaloc_shift& s = row.shift;
    const tessaloc_shift r = tessaloc_shift_reverse(s);
    const double kArcSecond = 3.14159265358979323846 / 648000.0;
    const double theta =
        (std::fabs(s.rx) + std::fabs(s.ry) + std::fabs(s.rz)) * kArcSecond;
    const double d = std::fabs(s.scale) * 1e-6;
    const double translation = std::hypot(s.tx, s.ty, s.tz);
    const double estimate = translation * (theta + d) +
                            (theta * theta + d * d) * (s.src_a + 1000.0);
    const tessaloc_area& a = row.area;
    const double width =
        a.east < a.west ? a.east + 360 - a.west : a.east - a.west;
    double largest = 0;
    for (int i = 0; i < 5; ++i) {
      for (int j = 0; j < 5; ++j) {
        double lon = a.west + width * i / 4.0;
        if (lon > 180) lon -= 360;
        // Latitudes within 89.9 degrees: the error in metres, not in a
        // longitude at the pole.
        double lat =
            std::clamp(a.south + (a.north - a.south) * j / 4.0, -89.9, 89.9);
        if (lon == 0) lon = 1e-7;
        if (lat == 0) lat = 1e-7;
        const double h = 100.0;
#define ARGS(x, y, z, p)                                                  \
  x, y, 0.0, 0.0, 0, z, p.src_a, p.src_rf, p.dst_a, p.dst_rf, p.tx, p.ty, \
      p.tz, p.rx, p.ry, p.rz, p.scale
        const double lon1 = londd(ARGS(lon, lat, h, s));
        const double lat1 = latdd(ARGS(lon, lat, h, s));
        const double h1 = eheight(ARGS(lon, lat, h, s));
        const double lon2 = londd(ARGS(lon1, lat1, h1, r));
        const double lat2 = latdd(ARGS(lon1, lat1, h1, r));
        const double h2 = eheight(ARGS(lon1, lat1, h1, r));
#undef ARGS
        const double deg = 3.14159265358979323846 / 180;
        const double error = std::hypot(std::remainder(lon2 - lon, 360.0) *
                                            deg * s.src_a * std::cos(lat * deg),
                                        (lat2 - lat) * deg * s.src_a, h2 - h);
        largest = std::max(largest, error);
        if (theta == 0 && d == 0) {
          EXPECT_LE(error, 1e-5)
              << "EPSG:" << row.code << " at " << lon << ", " << lat;
        } else {
          EXPECT_LE(error, 2 * estimate + 1e-5)
              << "EPSG:" << row.code << " at " << lon << ", " << lat;
        }
      }
    }
    Worst& w = theta == 0 && d == 0 ? translations : rotations;
    if (largest > w.error) w = {largest, row.code};
    if (theta != 0 || d != 0) rotated_codes.push_back(largest);
  }
  std::sort(rotated_codes.begin(), rotated_codes.end());
  ASSERT_FALSE(rotated_codes.empty());
  std::printf(
      "round trip forward then tessaloc_shift_reverse, 25 points over each "
      "area of use, "
      "100 m high:\n  translations only: largest %.2g m (EPSG:%d)\n"
      "  with rotations or scale (%zu codes): median of each code's largest "
      "%.2g m, 90th percentile %.2g m, largest %.2g m (EPSG:%d)\n",
      translations.error, translations.code, rotated_codes.size(),
      rotated_codes[rotated_codes.size() / 2],
      rotated_codes[rotated_codes.size() * 9 / 10], rotations.error,
      rotations.code);
}

// ---- the area of use ----

TEST(EpsgArea, BoxesIncludingThoseAcrossTheAntimeridian) {
  const tessaloc_area australia{109.23, -47.2, 163.2, -8.88};
  const tessaloc_area new_zealand{160.6, -55.95, -171.2, -25.88};
  const tessaloc_area world{-180, -90, 180, 90};
  const struct {
    const tessaloc_area& area;
    double lon, lat;
    bool inside;
  } cases[] = {
      {australia, 150, -30, true},
      {australia, 109.23, -47.2, true},
      {australia, 109.22, -30, false},
      {australia, 150, -8.87, false},
      {australia, 150 - 360, -30, true},  // any turn of the longitude
      {new_zealand, 175, -41, true},
      {new_zealand, -175, -41, true},
      {new_zealand, 185, -41, true},
      {new_zealand, -171.2, -41, true},
      {new_zealand, -171, -41, false},
      {new_zealand, 160, -41, false},
      {new_zealand, 180, -41, true},
      {new_zealand, -180, -41, true},
      {world, -180, 0, true},
      {world, 180, 90, true},
      {world, 270, -90, true},
      {world, NAN, 0, false},
      {world, 0, NAN, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tessaloc_area_contains(&c.area, c.lon, c.lat) == 1, c.inside)
        << c.lon << ", " << c.lat << " in " << c.area.west << " to "
        << c.area.east;
  }
}

// Points outside the area are converted and counted in one message; with
// --strict-area they are error rows. Both input forms, grid output too (the
// check then needs the longitude and latitude the rows do not show), and a
// box across the antimeridian (EPSG:1565, New Zealand).
TEST(EpsgCommand, PointsOutsideTheAreaAreCountedOnceOrFailWithStrictArea) {
  const std::string geo = "150,-30\n10,10\n200,-20\n140,-35,12\n";
  const Outcome counted =
      run({"--transformation", "EPSG:15979", "--input", "geo"}, geo);
  EXPECT_EQ(counted.status, 0) << counted.err;
  EXPECT_EQ(lines(counted.out).size(), 5u);
  EXPECT_EQ(counted.out.find("outside"), std::string::npos);
  ASSERT_EQ(lines(counted.err).size(), 1u) << counted.err;
  EXPECT_EQ(counted.err.rfind("tessaloc: 2 of 4 points lay outside the area "
                              "of use of EPSG:15979 (Australia - offshore",
                              0),
            0u)
      << counted.err;

  const Outcome strict = run({"--transformation", "EPSG:15979", "--strict-area",
                              "--input", "geo", "--output", "geo"},
                             geo);
  EXPECT_EQ(strict.status, 1);
  const std::vector<std::string> rows = lines(strict.out);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], "longitude,latitude,height,error");
  EXPECT_EQ(rows[1].find(",,"), std::string::npos) << rows[1];  // converted
  EXPECT_EQ(rows[2], ",,,outside the area of use of EPSG:15979");
  EXPECT_EQ(rows[3], ",,,outside the area of use of EPSG:15979");
  EXPECT_EQ(rows[4].find(",,"), std::string::npos) << rows[4];
  EXPECT_NE(strict.err.find("2 of 4 points lay outside"), std::string::npos);
  EXPECT_NE(strict.err.find("2 of 4 points failed"), std::string::npos);

  // Grid in and out: zone 60 and zone 1 around the antimeridian lie in New
  // Zealand's box; zone 31 does not.
  const Outcome grid = run({"--transformation", "EPSG:1565", "--strict-area",
                            "--input", "grid", "--output", "grid"},
                           "500000,5500000,60\n400000,5500000,1\n"
                           "500000,5500000,31\n");
  EXPECT_EQ(grid.status, 1) << grid.err;
  const std::vector<std::string> grid_rows = lines(grid.out);
  ASSERT_EQ(grid_rows.size(), 4u);
  EXPECT_EQ(grid_rows[1].find(",,"), std::string::npos) << grid_rows[1];
  EXPECT_EQ(grid_rows[2].find(",,"), std::string::npos) << grid_rows[2];
  EXPECT_EQ(grid_rows[3], ",,,,outside the area of use of EPSG:1565");
  EXPECT_NE(grid.err.find("1 of 3 points lay outside"), std::string::npos);

  const Outcome inside =
      run({"--transformation", "EPSG:15979", "--input", "geo"}, "150,-30\n");
  EXPECT_EQ(inside.status, 0);
  EXPECT_EQ(inside.err, "");
}

// ---- listing ----

TEST(EpsgCommand, ListingFiltersByEveryWordInNameOrArea) {
  const Outcome all = run({"--list-transformations"});
  EXPECT_EQ(all.status, 0) << all.err;
  const std::vector<std::string> all_rows = lines(all.out);
  ASSERT_FALSE(all_rows.empty());
  EXPECT_EQ(all_rows[0], "code,name,method,accuracy,area");
  // Every supported row of the data file, its name and area quoted where
  // they hold a comma or a quote, its accuracy as EPSG writes it.
  const tessaloc_test::CsvTable& file = table_file();
  auto quoted = [](const std::string& text) {
    if (text.find_first_of(",\"") == std::string::npos) return text;
    std::string q = "\"";
    for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  };
  std::string listing = "code,name,method,accuracy,area\n";
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    if (file.at(i, "status") != "supported") continue;
    listing += file.at(i, "code") + "," + quoted(file.at(i, "name")) + "," +
               file.at(i, "method") + "," + file.at(i, "accuracy") + "," +
               quoted(file.at(i, "area_name")) + "\n";
  }
  EXPECT_EQ(all.out, listing);
  // A quoted area with commas, and EPSG's own accuracy.
  EXPECT_NE(std::find(all_rows.begin(), all_rows.end(),
                      "1067,Minna to WGS 84 (11),9603,8.0,\"Nigeria - offshore "
                      "blocks OPL 210, 213, 217 and 218\""),
            all_rows.end());

  // Each word in the name or in the area, case ignored: computed from the
  // data file.
  const std::vector<std::string> words = {"agd66", "GDA94", "australia"};
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(c));
    return s;
  };
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    if (file.at(i, "status") != "supported") continue;
    bool every = true;
    for (const std::string& w : words) {
      every =
          every &&
          (lower(file.at(i, "name")).find(lower(w)) != std::string::npos ||
           lower(file.at(i, "area_name")).find(lower(w)) != std::string::npos);
    }
    if (every) expected.push_back(file.at(i, "code"));
  }
  ASSERT_GT(expected.size(), 3u);
  const Outcome some =
      run({"--list-transformations", "agd66", "GDA94", "australia"});
  EXPECT_EQ(some.status, 0);
  std::vector<std::string> listed;
  for (const std::string& line : lines(some.out)) {
    listed.push_back(line.substr(0, line.find(',')));
  }
  ASSERT_FALSE(listed.empty());
  listed.erase(listed.begin());  // header
  EXPECT_EQ(listed, expected);

  const Outcome none = run({"--list-transformations", "no such datum"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "code,name,method,accuracy,area\n");

  const Outcome mixed =
      run({"--list-transformations", "agd66", "--input", "geo"});
  EXPECT_EQ(mixed.status, 2);
  EXPECT_EQ(mixed.out, "");
}

// ---- usage errors ----

TEST(EpsgCommand, BadCodesAndBothFormsAreUsageErrorsThatSayWhy) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--transformation", "EPSG:99999"}, "EPSG:99999 is unknown"},
      {{"--transformation", "EPSG:16055"}, "is unknown"},  // a conversion
      {{"--transformation", "EPSG:1308"},
       "EPSG:1308 (NAD83 to WGS 84 (4)) is deprecated"},
      {{"--transformation", "EPSG:1066"}, "is unsupported (method 9636"},
      {{"--transformation", "EPSG:1803"}, "is unsupported (method 9615 NTv2"},
      {{"--transformation", "EPSG:8363"}, "is unsupported (a concatenated"},
      {{"--transformation", "EPSG:abc"}, "needs an EPSG code"},
      {{"--transformation", "EPSG:"}, "needs an EPSG code"},
      {{"--transformation", "EPSG:-1278"}, "needs an EPSG code"},
      {{"--transformation", "EPSG:15979", "--from", "GRS80"}, "not both"},
      {{"--to", "GRS80", "--transformation", "EPSG:15979"}, "not both"},
      {{"--transformation", "EPSG:15979", "--helmert", "0,0,0,0,0,0,0"},
       "not both"},
      {{"--transformation", "EPSG:15979", "--params",
        TESSALOC_EXAMPLES "/agd66-to-gda94.params"},
       "not both"},
      {{"--from", "GRS80", "--to", "GRS80", "--helmert", "0,0,0,0,0,0,0",
        "--strict-area"},
       "--strict-area needs --transformation"},
      {{"--transformation", "EPSG:15979", "--reverse=yes"},
       "--reverse takes no value"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--input", "geo", "--point", "150,-30"});
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos)
        << c.message << " not in: " << r.err;
  }
  // The code in any case, or plain.
  const Outcome lower = run({"--transformation", "epsg:15979", "--input", "geo",
                             "--point", "150,-30"});
  const Outcome plain = run(
      {"--transformation", "15979", "--input", "geo", "--point", "150,-30"});
  EXPECT_EQ(lower.status, 0);
  EXPECT_EQ(lower.out, plain.out);
}

// --reverse with explicit parameters from a file: the exact inverse, as for
// the code of the same values.
TEST(EpsgCommand, ReverseOfExplicitParametersIsTheCodesExactInverse) {
  const Outcome reversed =
      run({"--params", TESSALOC_EXAMPLES "/agd66-to-gda94.params", "--reverse",
           "--input", "geo", "--point", "145.1,-37.8,10"});
  const Outcome by_code = run({"--transformation", "EPSG:15979", "--reverse",
                               "--input", "geo", "--point", "145.1,-37.8,10"});
  EXPECT_EQ(reversed.status, 0) << reversed.err;
  EXPECT_EQ(reversed.out, by_code.out);
}

}  // namespace
