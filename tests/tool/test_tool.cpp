// The tessaloc command, run as a user runs it: rows, messages, exit status
// and the output file, on good, bad and interrupted input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tool_runner.hpp"

namespace {

using namespace tool_test;

// Published GDA94 position of Flinders Peak (MGA zone 55) from its AGD66
// AMG position; the transformation reproduces it to about 1 mm.
constexpr double kFlindersEasting = 273741.297;
constexpr double kFlindersNorthing = 5796489.777;
constexpr double kPublishedMillimetre = 0.005;

// Each line of tests/tool/data/mixed-grid.csv that holds a point, in order:
// its line number, the reason it fails (empty: converts, to the published
// position where published is set) and the reason under --unchecked.
struct MixedRow {
  int line;
  const char* reason;
  const char* unchecked;
  bool published;
};
const char kNotGiven[] = "no usable source position";
const char kShortRow[] = "expected easting northing zone and optional height";
const MixedRow kMixedRows[] = {
    {3, "", "", true},  // commas
    {4, "", "", true},  // tabs
    {5, "", "", true},  // spaces, no height
    {7, "", "", true},  // empty height
    {8, kNotGiven, kNotGiven, false},
    {9, kNotGiven, kNotGiven, false},
    {10, "northing is not a number", "northing is not a number", false},
    {11, "zone is not a whole number", "zone is not a whole number", false},
    {12, kShortRow, kShortRow, false},
    {13, kShortRow, kShortRow, false},
    // An infinity fails its bound, as a NaN is not given, in the library.
    {14, "easting outside 0..1000000 m", "conversion gave no finite result",
     false},
    {15, "", "", true},  // CRLF line end
    // A header only comes first.
    {16, "easting is not a number", "easting is not a number", false},
    {17, "easting outside 0..1000000 m", "conversion gave no finite result",
     false},
    // Decimal commas: four fields, the zone 5796305.
    {18, "zone outside 1..76", "", false},
    // Regression: 45 788 000 m wrapped round to a latitude near -38.
    {19, "northing outside 0..20000000 m", "", false},
    {20, "zone outside 1..76", "", false},
    {21, "easting outside 0..1000000 m", "", false},
    {22, "northing outside 0..20000000 m", "", false},
    // Regression: "+-55" read as zone -55, converted under --unchecked.
    {23, "zone is not a whole number", "zone is not a whole number", false},
    // A decimal that reads as 0 is not 0: the reader says so.
    {24, "easting underflows to 0 (the library reads 0 as not given)",
     "easting underflows to 0 (the library reads 0 as not given)", false},
    {25, kNotGiven, kNotGiven, false},  // a NaN coordinate is not given
};

TEST(Tool, MixedFileGivesOneRowPerPointAndNamesEachFailure) {
  const std::string file = kData + "/mixed-grid.csv";
  for (const bool unchecked : {false, true}) {
    for (const char* threads : {"1", "3"}) {
      std::vector<std::string> args = {"--params",  kAgd66,     "--input",
                                       "grid",      "--output", "grid",
                                       "--threads", threads,    file};
      if (unchecked) args.push_back("--unchecked");
      const Outcome r = run(args);
      EXPECT_EQ(r.status, 1) << "some rows failed";
      const std::vector<std::string> rows = split(r.out, '\n');
      ASSERT_EQ(rows.size(), 1 + std::size(kMixedRows)) << r.out;
      EXPECT_EQ(rows[0], "easting,northing,zone,height,error");
      std::string expected_err;
      int failed = 0;
      for (std::size_t i = 0; i < std::size(kMixedRows); ++i) {
        const MixedRow& m = kMixedRows[i];
        const char* reason = unchecked ? m.unchecked : m.reason;
        const std::vector<std::string> f = split(rows[i + 1], ',');
        ASSERT_EQ(f.size(), 5u) << rows[i + 1];
        EXPECT_EQ(f[4], reason) << "line " << m.line;
        if (*reason) {
          for (int k = 0; k < 4; ++k) EXPECT_EQ(f[k], "") << "line " << m.line;
          expected_err += "tessaloc: " + file + ":" + std::to_string(m.line) +
                          ": " + reason + "\n";
          ++failed;
        } else if (m.published) {
          EXPECT_NEAR(std::stod(f[0]), kFlindersEasting, kPublishedMillimetre);
          EXPECT_NEAR(std::stod(f[1]), kFlindersNorthing, kPublishedMillimetre);
          EXPECT_EQ(f[2], "55");
        }
      }
      EXPECT_EQ(r.err, expected_err + "tessaloc: " + std::to_string(failed) +
                           " of " + std::to_string(std::size(kMixedRows)) +
                           " points failed\n");
    }
  }
}

// The geographic bounds, one point a row: latitude -90..90, longitude
// -180..360; --unchecked passes each point as it is.
TEST(Tool, GeographicPointsOutsideTheirBoundsGiveErrorRows) {
  const struct {
    const char* point;
    const char* reason;  // empty: converts
  } cases[] = {
      {"144.4,-37.9", ""},
      {"144.4,-91", "latitude outside -90..90"},
      {"144.4,90.000001", "latitude outside -90..90"},
      {"144.4,90", ""},
      {"360,-37.9", ""},
      {"360.5,-37.9", "longitude outside -180..360"},
      {"-180,-37.9", ""},
      {"-180.5,-37.9", "longitude outside -180..360"},
  };
  for (const auto& c : cases) {
    for (const bool unchecked : {false, true}) {
      std::vector<std::string> args = {"--params", kAgd66, "--input", "geo",
                                       "--output", "geo",  "--point", c.point};
      if (unchecked) args.push_back("--unchecked");
      const Outcome r = run(args);
      const std::string reason = unchecked ? "" : c.reason;
      EXPECT_EQ(r.status, reason.empty() ? 0 : 1) << c.point << r.err;
      const std::vector<std::string> rows = split(r.out, '\n');
      ASSERT_EQ(rows.size(), 2u) << c.point;
      EXPECT_EQ(split(rows[1], ',').back(), reason) << c.point;
    }
  }
}

// Regression guard: plain lines are read in one pass, all others field by
// field; one point however written must give one row, byte for byte.
TEST(Tool, EverySpellingOfAPointGivesTheSameRow) {
  const struct {
    const char* input;
    std::vector<std::string> spellings;
  } cases[] = {
      {"grid",
       {"273628.679,5796305.617,55,11.949",
        "273628.679\t5796305.617\t55\t11.949",
        "273628.679 5796305.617 55 11.949",
        "273628.679   5796305.617  55 11.949",
        "  273628.679 5796305.617 55 11.949  ",
        "273628.679,5796305.617,55,11.949\r",
        "273628.679 , 5796305.617 , 55 , 11.949",
        "273628.679\t 5796305.617\t55\t11.949",
        "+273628.679,5796305.617,+55,11.949",
        "2.73628679e5,5796305.617,055,11.949",
        "0000000273628.679,5796305.617000000,55,11.94900000000000",
        "273628.679,5796305.617,55,11.949 # Flinders Peak"}},
      {"geo",
       {"144.424867889,-37.951033417,11.949",
        "144.424867889 -37.951033417 11.949",
        "144.4248678890000,-37.95103341700000,11.949",
        "1.44424867889E2,-37.951033417,11.949\r"}},
  };
  for (const auto& c : cases) {
    std::string input;
    for (const std::string& s : c.spellings) input += s + "\n";
    const Outcome r = run({"--params", kAgd66, "--input", c.input, "--output",
                           "all", "--threads", "1"},
                          input);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = split(r.out, '\n');
    ASSERT_EQ(rows.size(), 1 + c.spellings.size()) << r.out;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i], rows[1]) << c.spellings[i - 1];
    }
  }
}

// Independent values for every output form and input path.
struct OracleCase {
  const char* what;
  std::vector<std::string> args;
  const char* input;
  std::vector<double> expected;  // the leading numeric fields of the row
  double tolerance;
};

TEST(Tool, ResultsMatchPublishedAndPeerValues) {
  const OracleCase cases[] = {
      // Flinders Peak: published 37 57 03.7203 S, 144 25 29.5244 E; the
      // library splits -37.95103 from the degree below: -38 2 56.2797.
      {"published DMS of Flinders Peak",
       {"--params", kAgd66, "--input", "grid", "--output", "dms"},
       "273628.679 5796305.617 55 11.949\n",
       {144, 25, 29.5244, -38, 2, 56.2797},
       0.00015},
      // The published GDA94 geographic and MGA positions of Flinders Peak
      // belong together: no shift, geographic in, grid out.
      {"published geographic to grid on one datum",
       {"--from", "GRS80", "--to", "GRS80", "--helmert", "0,0,0,0,0,0,0",
        "--input", "geo", "--output", "grid"},
       "144.4248678889,-37.9510334167\n",
       {kFlindersEasting, kFlindersNorthing, 55},
       kPublishedMillimetre},
      // PROJ 9.1.1 cct, EPSG:1314 pipeline (position-vector convention).
      {"OSGB36 to WGS84, position-vector parameters",
       {"--params", kExamples + "/osgb36-to-wgs84.params", "--input", "geo",
        "--output", "geo"},
       "# London\n-0.1275,51.5072,0\n",
       {-0.129106327, 51.507710348, 46.1248},  // height as printed
       2e-9},
      {"ellipsoids by a,1/f and by alias",
       {"--from", "6377563.396,299.3249646", "--to", "wgs_1984", "--helmert",
        "446.448,-125.157,542.06,-0.15,-0.247,-0.842,-20.489", "--input", "geo",
        "--output", "geo"},
       "-3.1883\t55.9533\t100\n",
       {-3.189724590, 55.953242070, 152.2346},
       2e-9},
  };
  for (const OracleCase& c : cases) {
    const Outcome r = run(c.args, c.input);
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    const std::vector<std::string> rows = split(r.out, '\n');
    ASSERT_EQ(rows.size(), 2u) << c.what;
    const std::vector<std::string> f = split(rows[1], ',');
    ASSERT_GE(f.size(), c.expected.size()) << c.what;
    for (std::size_t k = 0; k < c.expected.size(); ++k) {
      EXPECT_NEAR(std::stod(f[k]), c.expected[k], c.tolerance)
          << c.what << ", field " << k;
    }
    EXPECT_EQ(f.back(), "") << c.what;
  }
}

// The README's first command as it stands: every point of the example file
// converts, the first one (Flinders Peak) to its published position.
TEST(Tool, ExampleFileConvertsCompletely) {
  const Outcome r = run({"--transformation", "EPSG:15979", "--input", "grid",
                         kExamples + "/agd66-amg-points.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> rows = split(r.out, '\n');
  ASSERT_EQ(rows.size(), 9u);
  const std::vector<std::string> f = split(rows[1], ',');
  ASSERT_EQ(f.size(), 13u);
  EXPECT_NEAR(std::stod(f[0]), kFlindersEasting, kPublishedMillimetre);
  EXPECT_NEAR(std::stod(f[1]), kFlindersNorthing, kPublishedMillimetre);
  EXPECT_EQ(f[2], "55");
}

TEST(Tool, UsageErrorsExitTwoAndConvertNothing) {
  const std::string point = "273628.679,5796305.617,55";
  const std::vector<std::string> base = {"--params", kAgd66, "--input", "grid"};
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> all = base;
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  };
  const Case cases[] = {
      {with({"--frobnicate"}), "unknown option --frobnicate"},
      {with({"--output", "utm"}), "--output must be geo, grid, dms or all"},
      {with({"--from", "Everest"}), "unknown ellipsoid 'Everest'"},
      {with({"--from", "6378137,0.5"}), "unknown ellipsoid"},
      {with({"--helmert", "1,2,3,4,5,6,7"}), "--params, not both"},
      {with({"--threads", "0"}), "--threads needs a whole number"},
      {with({"--point", point, kData + "/mixed-grid.csv"}), "not both"},
      {with({"no-such-file.csv"}), "no-such-file.csv: No such file"},
      // After "--" every argument is a file.
      {with({"--", "--point"}), "--point: No such file"},
      {{"--from", "ANS", "--to", "GRS80", "--input", "grid"},
       "the seven parameters are needed"},
      {{"--from", "ANS", "--to", "GRS80", "--helmert", "1,2,3,4,5,6"},
       "--helmert needs seven numbers"},
      {{"--params", kAgd66, "--point", point}, "--input geo or --input grid"},
      {{"--params", kData + "/bad-missing-ppm.params"}, ": 'ppm' missing"},
      {{"--params", kData + "/bad-key.params"}, ":7: unknown key 'scale'"},
      {{"--params"}, "--params needs a value"},
      // Bounded input: never read without end, refused at once.
      {{"--params", "/dev/zero"}, "/dev/zero: not a parameter file"},
      {{"--params", kData}, "not a parameter file (a directory)"},
      // The EPSG table, 490 KiB (not the command itself, which under an
      // emulator is a small script).
      {{"--params", kExamples + "/../data/epsg-transformations.csv"},
       "parameter file larger than 65536 bytes"},
      // No point silently dropped.
      {with({"--point", ""}), "--point '' holds no point"},
      {with({"--point", "# x"}), "--point '# x' holds no point"},
      {with({"--point", point + "\r" + point}), "one point, on one line"},
  };
  for (const Case& c : cases) {
    const Outcome r = run(c.args, point + "\n");
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos)
        << "expected '" << c.message << "' in: " << r.err;
  }
}

TEST(Tool, HelpShowsEveryOptionAndVersionPrints) {
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* text : {"--from",
                           "--to",
                           "--helmert",
                           "--params",
                           "--input geo",
                           "--unchecked",
                           "zone 1..76",
                           "easting 0..1000000 m",
                           "northing 0..20000000 m",
                           "longitude -180..360",
                           "latitude -90..90",
                           "--input grid",
                           "--output geo",
                           "--output grid",
                           "--output dms",
                           "--output all",
                           "--point",
                           "-o FILE",
                           "--threads",
                           "--comments",
                           "--version",
                           "arc-seconds",
                           "parts per million",
                           "metres",
                           "Krassovsky1940",
                           "Example"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  const Outcome version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tessaloc " TESSALOC_VERSION "\n");
}

TEST(Tool, HeaderOnlyFirstAndLongLinesRejectedWithoutLosingTheRest) {
  const std::string good = "273628.679,5796305.617,55\n";
  const std::string input = "\n# comment\nE N zone\n" + good +
                            std::string(3 << 20, '7') + "\n" + good;
  const Outcome r = run({"--params", kAgd66, "--input", "grid", "--output",
                         "grid", "--threads", "2"},
                        input);
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> rows = split(r.out, '\n');
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].back(), ',');
  EXPECT_EQ(rows[2], ",,,,line longer than 1048576 bytes");
  EXPECT_EQ(rows[3], rows[1]);
  EXPECT_NE(r.err.find("tessaloc: stdin:5: line longer"), std::string::npos)
      << r.err;
  // Regression: a --point of words was taken for a header and dropped.
  const Outcome words = run({"--params", kAgd66, "--input", "grid", "--output",
                             "grid", "--point", "east north zone"});
  EXPECT_EQ(words.status, 1);
  EXPECT_EQ(words.out,
            "easting,northing,zone,height,error\n"
            ",,,,easting is not a number\n");
}

// The limit is exact whatever the reads: a line of 1 MiB is read (and fails
// as a number), one byte more is too long, also where its end arrives within
// the read that passes the limit (a file is read 128 KiB at a time).
TEST(Tool, LinesJustOverTheLimitAreAlwaysTooLong) {
  Scratch dir("long-lines");
  const fs::path input = dir / "in.csv";
  const std::string good = "273628.679,5796305.617,55\n";
  for (const std::size_t length :
       {std::size_t{1} << 20, (std::size_t{1} << 20) + 1,
        (std::size_t{1} << 20) + 35, (std::size_t{1} << 20) + 70000}) {
    write_file(input, good + std::string(length, '7') + "\n" + good);
    const Outcome r = run({"--params", kAgd66, "--input", "grid", "--output",
                           "grid", input.string()});
    const std::vector<std::string> rows = split(r.out, '\n');
    ASSERT_EQ(rows.size(), 4u) << length;
    const bool too_long = rows[2] == ",,,,line longer than 1048576 bytes";
    EXPECT_EQ(too_long, length > (std::size_t{1} << 20)) << length << rows[2];
    EXPECT_EQ(rows[3], rows[1]) << length;
  }
}

// Every line end a spreadsheet writes ends a line (LF, CR LF, a lone CR),
// and only a first line that could be a header (each field a word, no more
// fields than a row has) is skipped: every other line gives a row. Each case
// lists the rows it gives: the line and the error ("" for a converted
// point, which gives the row of the same point on a plain line).
TEST(Tool, EveryLineEndEndsALineAndOnlyAHeaderIsSkipped) {
  const char kExpectedGrid[] =
      "expected easting northing zone and optional height";
  const char kExpectedGeo[] = "expected longitude latitude and optional height";
  const struct {
    const char* file;
    const char* input;
    std::vector<std::pair<int, std::string>> rows;
  } cases[] = {
      // Header, a point, a bad point, a point, each ended by a CR alone.
      {"line-ends-cr-only.csv",
       "grid",
       {{2, ""}, {3, "northing is not a number"}, {4, ""}}},
      // Four words then numbers: more fields than a row has.
      {"line-ends-wide-first-line.csv", "grid", {{1, kExpectedGrid}, {2, ""}}},
      {"line-ends-wide-geo-header.csv", "geo", {{1, kExpectedGeo}, {2, ""}}},
      // CR LF, CR, LF, a CR after a LF (an empty line), CR LF, and no end.
      {"line-ends-mixed.csv",
       "grid",
       {{2, ""}, {3, ""}, {5, "northing is not a number"}, {6, ""}}},
  };
  for (const auto& c : cases) {
    const std::string file = kData + "/" + c.file;
    const std::string point = std::string(c.input) == "grid"
                                  ? "273628.679,5796305.617,55,11.949"
                                  : "144.4,-37.9";
    const Outcome plain = run({"--params", kAgd66, "--input", c.input,
                               "--output", "all", "--point", point});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string converted_row = split(plain.out, '\n').at(1);
    for (const char* threads : {"1", "2"}) {
      const Outcome r = run({"--params", kAgd66, "--input", c.input, "--output",
                             "all", "--threads", threads, file});
      const std::vector<std::string> rows = split(r.out, '\n');
      ASSERT_EQ(rows.size(), 1 + c.rows.size()) << c.file << "\n" << r.out;
      std::string expected_err;
      int failed = 0;
      for (std::size_t i = 0; i < c.rows.size(); ++i) {
        const auto& [line, reason] = c.rows[i];
        if (reason.empty()) {
          EXPECT_EQ(rows[i + 1], converted_row) << c.file << ":" << line;
          continue;
        }
        EXPECT_EQ(split(rows[i + 1], ',').back(), reason)
            << c.file << ":" << line;
        expected_err += "tessaloc: " + file + ":" + std::to_string(line) +
                        ": " + reason + "\n";
        ++failed;
      }
      if (failed > 0) {
        expected_err += "tessaloc: " + std::to_string(failed) + " of " +
                        std::to_string(c.rows.size()) + " points failed\n";
      }
      EXPECT_EQ(r.err, expected_err) << c.file;
      EXPECT_EQ(r.status, failed > 0 ? 1 : 0) << c.file;
    }
  }
}

// A CR LF split between two reads is one line end: the line after it keeps
// its number. (Through a pipe the command reads what each write gave.)
TEST(Tool, LineEndSplitBetweenReadsIsOneLineEnd) {
  Scratch dir("split-crlf");
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t pid = start({"--params", kAgd66, "--input", "grid", "--output",
                           "grid", "--threads", "1"},
                          [&] {
                            dup2(pipe_fds[0], 0);
                            close(pipe_fds[0]);
                            close(pipe_fds[1]);
                            redirect(1, dir / "out", O_WRONLY | O_CREAT);
                            redirect(2, dir / "err", O_WRONLY | O_CREAT);
                          });
  close(pipe_fds[0]);
  for (const std::string part :
       {"273628.679,5796305.617,55\r", "\n273628.679,x,55\r", "\r\n"}) {
    ASSERT_EQ(write(pipe_fds[1], part.data(), part.size()),
              static_cast<ssize_t>(part.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  close(pipe_fds[1]);
  EXPECT_EQ(finish(pid), 1);
  const std::vector<std::string> rows = split(slurp(dir / "out"), '\n');
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2], ",,,,northing is not a number");
  EXPECT_EQ(slurp(dir / "err"),
            "tessaloc: stdin:2: northing is not a number\n"
            "tessaloc: 1 of 2 points failed\n");
}

// --comments ends every row with its line's comment, as CSV writes it; the
// other fields are those of the run without it.
TEST(Tool, CommentsOptionEndsEachRowWithItsLinesComment) {
  const struct {
    const char* line;
    const char* field;  // the comment field as written
  } cases[] = {
      {"273628.679,5796305.617,55,11.949   # Flinders Peak", "Flinders Peak"},
      {"273628.679,5796305.617,55", ""},  // the plain path: no comment
      {"273628.679\t5796305.617\t55\t#\tMelbourne\t", "Melbourne"},
      {"273628.679 5796305.617 55 # a, \"quoted\" name\r",
       "\"a, \"\"quoted\"\" name\""},
      {"273628.679,north,55 # a failed row", "a failed row"},
      {"273628.679,5796305.617,55 ## two # marks", "# two # marks"},
  };
  std::string input = "easting,northing,zone # header\n# a comment line\n";
  for (const auto& c : cases) input += std::string(c.line) + "\n";
  const std::vector<std::string> args = {"--params", kAgd66,     "--input",
                                         "grid",     "--output", "all"};
  const Outcome plain = run(args, input);
  const std::vector<std::string> plain_rows = split(plain.out, '\n');
  ASSERT_EQ(plain_rows.size(), 1 + std::size(cases));
  for (const char* threads : {"1", "3"}) {
    std::vector<std::string> with = args;
    with.insert(with.end(), {"--comments", "--threads", threads});
    const Outcome r = run(with, input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, plain.err);
    const std::vector<std::string> rows = split(r.out, '\n');
    ASSERT_EQ(rows.size(), plain_rows.size()) << r.out;
    EXPECT_EQ(rows[0], plain_rows[0] + ",comment");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(rows[i + 1], plain_rows[i + 1] + "," + cases[i].field)
          << cases[i].line;
    }
  }
}

// A first line taken as a header is said so when it holds a number.
TEST(Tool, HeaderThatReadsAsANumberIsReported) {
  const Outcome r =
      run({"--params", kAgd66, "--input", "geo", "--output", "geo"},
          "nan,nan\n144.4,-37.9\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
  EXPECT_EQ(r.err,
            "tessaloc: stdin:1: first line skipped as a header, though 'nan' "
            "reads as a number\n");
  const Outcome words = run({"--params", kAgd66, "--input", "geo"},
                            "longitude latitude\n144.4,-37.9\n");
  EXPECT_EQ(words.err, "");
  // A header and nothing else: the header row (no rows to write, no
  // zero-length write from a null buffer under UBSan).
  const Outcome header_only = run(
      {"--params", kAgd66, "--input", "geo", "--output", "geo"}, "lon lat\n");
  EXPECT_EQ(header_only.status, 0);
  EXPECT_EQ(header_only.out, "longitude,latitude,height,error\n");
  EXPECT_EQ(header_only.err, "");
}

TEST(Tool, ManyThreadsKeepTheOrderOfRowsAndMessages) {
  std::string input;
  for (int i = 0; i < 60000; ++i) {
    // Every 1000th line is bad; eastings differ so that order shows.
    input += i % 1000 == 999 ? "bad\n"
                             : std::to_string(200000 + i) + " 5796305.617 55\n";
  }
  const std::vector<std::string> args = {"--params", kAgd66,     "--input",
                                         "grid",     "--output", "all"};
  std::vector<std::string> one = args, many = args;
  one.insert(one.end(), {"--threads", "1"});
  many.insert(many.end(), {"--threads", "7"});
  const Outcome a = run(one, input), b = run(many, input);
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(b.status, 1);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
  EXPECT_EQ(std::count(a.out.begin(), a.out.end(), '\n'), 60001);
  EXPECT_NE(a.err.find("stdin:60000: expected easting"), std::string::npos);
}

// A run stopped by any fatal signal leaves no temporary file behind.
TEST(Tool, InterruptedRunLeavesNoOutputFile) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGPIPE}) {
    Scratch dir("interrupt");
    const fs::path out = dir / "out.csv";
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t pid = start({"--params", kAgd66, "--input", "grid", "-o",
                             out.string(), "--threads", "2"},
                            [&] {
                              dup2(pipe_fds[0], 0);
                              close(pipe_fds[0]);
                              close(pipe_fds[1]);
                              redirect(1, dir / "stdout", O_WRONLY | O_CREAT);
                              redirect(2, dir / "stderr", O_WRONLY | O_CREAT);
                              signal(SIGPIPE, SIG_DFL);
                            });
    close(pipe_fds[0]);
    const std::string lines = "273628.679,5796305.617,55\n";
    for (int i = 0; i < 1000; ++i) {
      ASSERT_EQ(write(pipe_fds[1], lines.data(), lines.size()),
                static_cast<ssize_t>(lines.size()));
    }
    // Wait for the temporary file, then stop the run with standard input
    // still open.
    auto has_temporary = [&] {
      for (const auto& e : fs::directory_iterator(dir.dir)) {
        if (e.path().filename().string().rfind(".out.csv.tmp-", 0) == 0) {
          return true;
        }
      }
      return false;
    };
    for (int i = 0; i < 500 && !has_temporary(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(has_temporary());
    // Then let its threads start: the run is under way, its reader waiting
    // for more input. (The moment between creating the file and handing its
    // name to the handlers has the fatal signals blocked.)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, signal_number);
    EXPECT_EQ(finish(pid), 128 + signal_number);
    close(pipe_fds[1]);
    EXPECT_EQ(listing(dir.dir), (std::vector<std::string>{"stderr", "stdout"}))
        << strsignal(signal_number);
  }
}

}  // namespace
