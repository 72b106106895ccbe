// test_rule_book_tables.cpp - the EPSG transformation and ellipsoid tables
// compiled into libTessalocArray give, for every code and every name, what
// the command's own readers of data/epsg-transformations.csv and
// data/ellipsoids.csv give: the same bits in every parameter, area and
// accuracy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "datums.hpp"
#include "tessaloc_array.h"
#include "transformations.hpp"

namespace {

using tessaloc_tool::EpsgStatus;
using tessaloc_tool::EpsgTransformation;

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

int status_of(EpsgStatus s) {
  switch (s) {
    case EpsgStatus::kSupported:
      return TESSALOC_EPSG_SUPPORTED;
    case EpsgStatus::kDeprecated:
      return TESSALOC_EPSG_DEPRECATED;
    case EpsgStatus::kUnsupported:
      break;
  }
  return TESSALOC_EPSG_UNSUPPORTED;
}

TEST(RuleBookTables, EveryEpsgRowAsTheCommandReadsIt) {
  const std::vector<EpsgTransformation>& rows =
      tessaloc_tool::epsg_transformations();
  ASSERT_EQ(tessaloc_epsg_count(), rows.size());
  EXPECT_EQ(tessaloc_tool::epsg_version(), tessaloc_epsg_version());
  int bad = 0;
  for (std::size_t i = 0; i < rows.size() && bad < 10; ++i) {
    const EpsgTransformation& r = rows[i];
    const tessaloc_epsg_transformation* t = tessaloc_epsg_find(r.code);
    ASSERT_NE(t, nullptr) << r.code;
    ASSERT_EQ(t, tessaloc_epsg_at(i));
    std::string why;
    const auto expect = [&](bool ok, const char* what) {
      if (!ok) why += std::string(" ") + what;
    };
    expect(t->status == status_of(r.status), "status");
    expect(t->reason == r.reason, "reason");
    expect(t->name == r.name, "name");
    expect(t->method == r.method, "method");
    if (r.status == EpsgStatus::kSupported) {
      const tessaloc_shift& s = t->shift;
      expect(same_bits(s.src_a, r.from.a) && same_bits(s.src_rf, r.from.rf) &&
                 same_bits(s.dst_a, r.to.a) && same_bits(s.dst_rf, r.to.rf),
             "ellipsoids");
      expect(same_bits(s.tx, r.shift.tx) && same_bits(s.ty, r.shift.ty) &&
                 same_bits(s.tz, r.shift.tz) && same_bits(s.rx, r.shift.rx) &&
                 same_bits(s.ry, r.shift.ry) && same_bits(s.rz, r.shift.rz) &&
                 same_bits(s.scale, r.shift.ppm),
             "parameters");
      expect(t->source_crs == r.source_crs && t->target_crs == r.target_crs &&
                 t->source_crs_name == r.source_crs_name &&
                 t->target_crs_name == r.target_crs_name,
             "CRS");
      expect(t->accuracy_text == r.accuracy, "accuracy text");
      expect(r.accuracy.empty()
                 ? std::isnan(t->accuracy)
                 : same_bits(t->accuracy,
                             std::strtod(r.accuracy.c_str(), nullptr)),
             "accuracy");
      expect(t->area_name == r.area.name, "area name");
      expect(same_bits(t->area.west, r.area.west) &&
                 same_bits(t->area.south, r.area.south) &&
                 same_bits(t->area.east, r.area.east) &&
                 same_bits(t->area.north, r.area.north),
             "area");
      // The named ellipsoids are the row's.
      for (const auto& [name, e] : {std::pair{t->source_ellipsoid, r.from},
                                    std::pair{t->target_ellipsoid, r.to}}) {
        if (*name == '\0') continue;
        const tessaloc_ellipsoid* named = tessaloc_ellipsoid_find(name);
        expect(named != nullptr && same_bits(named->a, e.a) &&
                   same_bits(named->rf, e.rf),
               "ellipsoid name");
      }
      // The reverse as the command's --reverse makes it.
      const tessaloc_shift back = tessaloc_shift_reverse(s);
      const tessaloc_tool::Shift want = tessaloc_tool::reverse_shift(r.shift);
      expect(same_bits(back.src_a, r.to.a) &&
                 same_bits(back.dst_rf, r.from.rf) &&
                 same_bits(back.tx, want.tx) && same_bits(back.rz, want.rz) &&
                 same_bits(back.scale, want.ppm),
             "reverse");
    }
    if (!why.empty()) {
      ++bad;
      ADD_FAILURE() << "EPSG:" << r.code << ":" << why;
    }
  }
}

// The area check of the library against the command's, on random points
// and on every edge of every area.
TEST(RuleBookTables, AreaContainsAsTheCommandsCheck) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> lon(-600, 600), lat(-95, 95);
  int bad = 0;
  for (const EpsgTransformation& r : tessaloc_tool::epsg_transformations()) {
    if (r.status != EpsgStatus::kSupported) continue;
    const tessaloc_area a{r.area.west, r.area.south, r.area.east, r.area.north};
    const double edges[][2] = {
        {a.west, a.south},        {a.east, a.north},
        {a.west + 360, a.south},  {a.east - 360, a.north},
        {a.west - 1e-9, a.south}, {a.east, a.north + 1e-9},
        {180, a.south},           {-180, a.north}};
    for (const auto& e : edges) {
      if (r.area.contains(e[0], e[1]) !=
              (tessaloc_area_contains(&a, e[0], e[1]) == 1) &&
          ++bad < 10) {
        ADD_FAILURE() << "EPSG:" << r.code << " " << e[0] << " " << e[1];
      }
    }
    for (int k = 0; k < 50; ++k) {
      const double x = lon(rng), y = lat(rng);
      if (r.area.contains(x, y) != (tessaloc_area_contains(&a, x, y) == 1) &&
          ++bad < 10) {
        ADD_FAILURE() << "EPSG:" << r.code << " " << x << " " << y;
      }
    }
  }
  EXPECT_EQ(bad, 0);
}

TEST(RuleBookTables, EveryEllipsoidAsTheCommandReadsIt) {
  std::size_t n = 0;
  for (const tessaloc_tool::NamedEllipsoid* e = tessaloc_tool::kEllipsoids;
       e->name; ++e, ++n) {
    const tessaloc_ellipsoid* t = tessaloc_ellipsoid_at(n);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, e->name);
    EXPECT_STREQ(t->alias, e->alias);
    EXPECT_TRUE(same_bits(t->a, e->ellipsoid.a) &&
                same_bits(t->rf, e->ellipsoid.rf))
        << e->name;
    EXPECT_EQ(std::string(e->source), std::string(t->source) + " (EPSG:" +
                                          std::to_string(t->epsg) + ")");
    for (const std::string& spelling :
         {std::string(e->name), std::string(e->alias),
          "  " + std::string(e->alias) + "-", std::string("x") + e->name}) {
      const auto parsed = tessaloc_tool::parse_ellipsoid(spelling);
      const tessaloc_ellipsoid* found =
          tessaloc_ellipsoid_find(spelling.c_str());
      EXPECT_EQ(parsed.has_value(), found != nullptr) << spelling;
      if (parsed && found) {
        EXPECT_TRUE(same_bits(parsed->a, found->a) &&
                    same_bits(parsed->rf, found->rf))
            << spelling;
      }
    }
  }
  EXPECT_EQ(n, tessaloc_ellipsoid_count());
}

}  // namespace
