// test_rule_book_tables.cpp - the EPSG transformation and ellipsoid tables
// compiled into libTessalocArray give, for every code and every name, what
// data/epsg-transformations.csv and data/ellipsoids.csv hold, read here
// independently of the build: the same bits in every parameter, area and
// accuracy (the CSV's decimals read as the nearest double).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "epsg_table.hpp"
#include "tessaloc_array.h"
#include "tessaloc_crs.h"

namespace {

using tessaloc_test::CsvTable;

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The nearest double to a decimal of the table.
double number(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  EXPECT_TRUE(!text.empty() && *end == '\0') << "'" << text << "'";
  return value;
}

int status_of(const std::string& s) {
  if (s == "supported") return TESSALOC_EPSG_SUPPORTED;
  if (s == "deprecated") return TESSALOC_EPSG_DEPRECATED;
  EXPECT_EQ(s, "unsupported");
  return TESSALOC_EPSG_UNSUPPORTED;
}

TEST(RuleBookTables, EveryEpsgRowAsTheDataFileHoldsIt) {
  const CsvTable csv = tessaloc_test::read_csv(TESSALOC_EPSG_TABLE);
  ASSERT_EQ(tessaloc_epsg_count(), csv.rows.size());
  int bad = 0;
  for (std::size_t i = 0; i < csv.rows.size() && bad < 10; ++i) {
    auto f = [&](const char* column) -> const std::string& {
      return csv.at(i, column);
    };
    const int code = std::atoi(f("code").c_str());
    const tessaloc_epsg_transformation* t = tessaloc_epsg_find(code);
    ASSERT_NE(t, nullptr) << code;
    ASSERT_EQ(t, tessaloc_epsg_at(i));
    EXPECT_EQ(f("epsg_version"), tessaloc_epsg_version());
    std::string why;
    const auto expect = [&](bool ok, const char* what) {
      if (!ok) why += std::string(" ") + what;
    };
    const int status = status_of(f("status"));
    expect(t->status == status, "status");
    expect(t->reason == f("reason"), "reason");
    expect(t->name == f("name"), "name");
    expect(
        t->method == (f("method").empty() ? 0 : std::atoi(f("method").c_str())),
        "method");
    if (status == TESSALOC_EPSG_SUPPORTED) {
      const tessaloc_shift& s = t->shift;
      expect(same_bits(s.src_a, number(f("src_a"))) &&
                 same_bits(s.src_rf, number(f("src_rf"))) &&
                 same_bits(s.dst_a, number(f("dst_a"))) &&
                 same_bits(s.dst_rf, number(f("dst_rf"))),
             "ellipsoids");
      expect(same_bits(s.tx, number(f("tx"))) &&
                 same_bits(s.ty, number(f("ty"))) &&
                 same_bits(s.tz, number(f("tz"))) &&
                 same_bits(s.rx, number(f("rx"))) &&
                 same_bits(s.ry, number(f("ry"))) &&
                 same_bits(s.rz, number(f("rz"))) &&
                 same_bits(s.scale, number(f("scale"))),
             "parameters");
      expect(t->source_crs == std::atoi(f("source_crs").c_str()) &&
                 t->target_crs == std::atoi(f("target_crs").c_str()) &&
                 t->source_crs_name == f("source_crs_name") &&
                 t->target_crs_name == f("target_crs_name"),
             "CRS");
      expect(t->accuracy_text == f("accuracy"), "accuracy text");
      expect(f("accuracy").empty()
                 ? std::isnan(t->accuracy)
                 : same_bits(t->accuracy, number(f("accuracy"))),
             "accuracy");
      expect(t->area_name == f("area_name"), "area name");
      expect(same_bits(t->area.west, number(f("west"))) &&
                 same_bits(t->area.south, number(f("south"))) &&
                 same_bits(t->area.east, number(f("east"))) &&
                 same_bits(t->area.north, number(f("north"))),
             "area");
      // The ellipsoids' names and codes: each that the library's
      // ellipsoid table knows by name or code has the row's axis, and its
      // inverse flattening to 1e-12 (for an ellipsoid defined by a and b,
      // as Clarke 1866, the named table holds the value EPSG publishes,
      // rounded to 12 decimals, and the rows a / (a - b) rounded once:
      // 294.978698213898 and 294.97869821390583).
      expect(*t->source_ellipsoid != '\0' && *t->target_ellipsoid != '\0' &&
                 t->source_ellipsoid_code > 0 && t->target_ellipsoid_code > 0,
             "ellipsoid names");
      const auto same_ellipsoid = [](const tessaloc_ellipsoid* k, double a,
                                     double rf) {
        return same_bits(k->a, a) && std::fabs(k->rf - rf) <= 1e-12 * rf;
      };
      for (const auto& [name, code, a, rf] :
           {std::tuple{t->source_ellipsoid, t->source_ellipsoid_code, s.src_a,
                       s.src_rf},
            std::tuple{t->target_ellipsoid, t->target_ellipsoid_code, s.dst_a,
                       s.dst_rf}}) {
        const tessaloc_ellipsoid* named = tessaloc_ellipsoid_find(name);
        if (named != nullptr) {
          expect(named->epsg == code && same_ellipsoid(named, a, rf),
                 "named ellipsoid");
        }
        for (std::size_t k = 0; k < tessaloc_ellipsoid_count(); ++k) {
          const tessaloc_ellipsoid* known = tessaloc_ellipsoid_at(k);
          if (known->epsg == code) {
            expect(same_ellipsoid(known, a, rf), "ellipsoid of the code");
          }
        }
      }
      // The reverse: ellipsoids swapped, every parameter 0 - x.
      const tessaloc_shift back = tessaloc_shift_reverse(s);
      expect(same_bits(back.src_a, s.dst_a) &&
                 same_bits(back.src_rf, s.dst_rf) &&
                 same_bits(back.dst_a, s.src_a) &&
                 same_bits(back.dst_rf, s.src_rf) &&
                 same_bits(back.tx, 0.0 - s.tx) &&
                 same_bits(back.ty, 0.0 - s.ty) &&
                 same_bits(back.tz, 0.0 - s.tz) &&
                 same_bits(back.rx, 0.0 - s.rx) &&
                 same_bits(back.ry, 0.0 - s.ry) &&
                 same_bits(back.rz, 0.0 - s.rz) &&
                 same_bits(back.scale, 0.0 - s.scale),
             "reverse");
    }
    if (!why.empty()) {
      ++bad;
      ADD_FAILURE() << "EPSG:" << code << ":" << why;
    }
  }
}

TEST(RuleBookTables, EveryEllipsoidAsTheDataFileHoldsIt) {
  const CsvTable csv = tessaloc_test::read_csv(TESSALOC_ELLIPSOID_TABLE);
  ASSERT_EQ(tessaloc_ellipsoid_count(), csv.rows.size());
  for (std::size_t i = 0; i < csv.rows.size(); ++i) {
    const tessaloc_ellipsoid* t = tessaloc_ellipsoid_at(i);
    ASSERT_NE(t, nullptr);
    const std::string name = csv.at(i, "name"), alias = csv.at(i, "alias");
    EXPECT_EQ(t->name, name);
    EXPECT_EQ(t->alias, alias);
    EXPECT_EQ(t->epsg, std::atoi(csv.at(i, "epsg").c_str())) << name;
    EXPECT_TRUE(same_bits(t->a, number(csv.at(i, "a"))) &&
                same_bits(t->rf, number(csv.at(i, "rf"))))
        << name;
    EXPECT_EQ(t->source, csv.at(i, "source")) << name;
    // Found by name and alias, with case, spaces, '-' and '_' ignored.
    for (const std::string& spelling :
         {name, alias, "  " + alias + "-", "_" + name + " "}) {
      EXPECT_EQ(tessaloc_ellipsoid_find(spelling.c_str()), t) << spelling;
    }
    EXPECT_EQ(tessaloc_ellipsoid_find(("x" + name).c_str()), nullptr);
  }
  EXPECT_EQ(tessaloc_ellipsoid_at(csv.rows.size()), nullptr);
}

// The listings' word rule (tessaloc_epsg_matches, tessaloc_crs_matches) on
// rows of the test's own, whose fields hold what each case needs.
TEST(RuleBookTables, ListingWordsMatchAsTheCommandReadsThem) {
  tessaloc_epsg_transformation row{};
  row.name = "AGD66 to GDA94 (12)";
  row.area_name = "Australia - R\xc3\xa9seau north of 29.25\xc2\xb0N";  // é, °
  row.reason = "never read";
  tessaloc_crs_info crs{};
  crs.name = "GDA2020 / MGA zone 55";
  crs.datum_name = "Geocentric Datum of Australia 2020";
  crs.area_name =
      "Australia - 144\xc2\xb0"
      "E to 150\xc2\xb0"
      "E";
  const struct {
    std::vector<const char*> words;
    int epsg, crs;  // whether each row holds every word
  } cases[] = {
      {{}, 1, 1},                                     // no word: every row
      {{"agd66"}, 1, 0},                              // ASCII case ignored
      {{"AGD66", "gda94", "AUSTRALIA"}, 1, 0},        // each in a field
      {{"to gda94 (1"}, 1, 0},                        // any substring
      {{"australia", "(12)"}, 1, 0},                  // in different fields
      {{"(12) australia"}, 0, 0},                     // never across fields
      {{"agd66", "nowhere"}, 0, 0},                   // every word needed
      {{"datum of australia", "mga ZONE 55"}, 0, 1},  // datum and name
      {{"gda2020 / mga zone 55 and more"}, 0, 0},     // longer than the field
      {{"R\xc3\xa9SEAU"}, 1, 0},  // "RéSEAU": é as it is, letters folded
      {{"R\xc3\x89SEAU"}, 0, 0},  // "RÉSEAU": É is not é
      {{"29.25\xc2\xb0n"}, 1, 0},
      {{"\xc2\xb0"
        "e to 150"},
       0,
       1},           // °
      {{""}, 1, 1},  // the empty word is in every field
      {{"agd66", ""}, 1, 0},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const char* w : c.words) label += std::string("[") + w + "]";
    EXPECT_EQ(
        tessaloc_epsg_matches(&row, c.words.data(), nullptr, c.words.size()),
        c.epsg)
        << label;
    EXPECT_EQ(
        tessaloc_crs_matches(&crs, c.words.data(), nullptr, c.words.size()),
        c.crs)
        << label;
    // The same words with their sizes given.
    std::vector<std::size_t> sizes;
    for (const char* w : c.words) sizes.push_back(std::strlen(w));
    EXPECT_EQ(tessaloc_epsg_matches(&row, c.words.data(), sizes.data(),
                                    c.words.size()),
              c.epsg)
        << label;
  }
  // With sizes, a word ends where its size says, and a NUL within it is a
  // byte that no field holds.
  const char* const agd[] = {"agd66 and more", "ag\0d66"};
  const std::size_t first[] = {5}, both[] = {5, 6}, empty[] = {0};
  EXPECT_EQ(tessaloc_epsg_matches(&row, agd, first, 1), 1);
  EXPECT_EQ(tessaloc_epsg_matches(&row, agd, both, 2), 0);
  EXPECT_EQ(tessaloc_epsg_matches(&row, agd + 1, empty, 1), 1);
  // NULL: no row and no words match; no words to find match every row.
  const char* const none[] = {nullptr};
  EXPECT_EQ(tessaloc_epsg_matches(nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(tessaloc_crs_matches(nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(tessaloc_epsg_matches(&row, nullptr, nullptr, 0), 1);
  EXPECT_EQ(tessaloc_epsg_matches(&row, nullptr, nullptr, 1), 0);
  EXPECT_EQ(tessaloc_crs_matches(&crs, none, nullptr, 1), 0);
  // A row of the table itself.
  const char* const offshore[] = {"offshore", "(12)"};
  EXPECT_EQ(
      tessaloc_epsg_matches(tessaloc_epsg_find(15979), offshore, nullptr, 2),
      1);
}

}  // namespace
