// The CRS interface of libTessalocArray (tessaloc_crs.h): the table against
// proj.db's figures, the refusals, statuses and options, one conversion
// against PROJ's value and the exact inverse. The choice of transformation
// over many points is tests/peers/test_crs.py's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "array/dispatch.hpp"
#include "crs/convert.hpp"
#include "tessaloc_array.h"
#include "tessaloc_crs.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct Converted {
  double x, y, z;
  std::int32_t code;
  std::uint8_t status;
};

Converted convert(const tessaloc_crs_operation* op, double x, double y,
                  double z = 0.0, unsigned flags = 0) {
  Converted c{};
  tessaloc_crs_convert(op, 1, &x, &y, &z, &c.x, &c.y, &c.z, &c.code, &c.status,
                       flags);
  return c;
}

struct Operation {
  tessaloc_crs_operation* op;
  std::string error;
  Operation(std::int32_t source, std::int32_t target, std::int32_t fixed = 0) {
    char text[2048] = "";
    op = fixed
             ? tessaloc_crs_operation_create_fixed(source, target, fixed, text,
                                                   sizeof text)
             : tessaloc_crs_operation_create(source, target, text, sizeof text);
    error = text;
  }
  ~Operation() { tessaloc_crs_operation_destroy(op); }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;
};

// proj.db v10.076 (EPSG Dataset): counts of the selection, and rows of it.
TEST(CrsTable, HoldsTheSelectionOfTheDataset) {
  std::size_t projected = 0, geographic2d = 0, geographic3d = 0;
  std::set<std::int32_t> bases;
  for (std::size_t i = 0; i < tessaloc_crs_count(); ++i) {
    const tessaloc_crs_info* c = tessaloc_crs_at(i);
    ASSERT_NE(c, nullptr);
    if (i > 0) {
      EXPECT_LT(tessaloc_crs_at(i - 1)->code, c->code);
    }
    if (c->kind == TESSALOC_CRS_PROJECTED) {
      ++projected;
      bases.insert(c->base);
    }
    geographic2d += c->kind == TESSALOC_CRS_GEOGRAPHIC_2D;
    geographic3d += c->kind == TESSALOC_CRS_GEOGRAPHIC_3D;
  }
  EXPECT_EQ(projected, 1149u);
  EXPECT_EQ(bases.size(), 199u);
  EXPECT_EQ(geographic2d, 389u);
  EXPECT_EQ(geographic3d, 135u);
  EXPECT_EQ(tessaloc_crs_at(tessaloc_crs_count()), nullptr);
  EXPECT_STREQ(tessaloc_crs_version(), "v10.076");

  struct Row {
    std::int32_t code, base, zone;
    double false_northing;
    int north_first;
  };
  const Row rows[] = {
      {28355, 4283, 55, 10000000.0, 0},  // GDA94 / MGA zone 55
      {20255, 4202, 55, 10000000.0, 0},  // AGD66 / AMG zone 55
      {32632, 4326, 32, 0.0, 0},         // WGS 84 / UTM zone 32N
      {4037, 4326, 35, 0.0, 1},          // WGS 84 / TMzn35N: northing first
      {4283, 4283, 0, 0.0, 1},           // GDA94: latitude first
  };
  for (const Row& r : rows) {
    const tessaloc_crs_info* c = tessaloc_crs_find(r.code);
    ASSERT_NE(c, nullptr) << r.code;
    EXPECT_EQ(c->base, r.base) << r.code;
    EXPECT_EQ(c->zone, r.zone) << r.code;
    EXPECT_EQ(c->false_northing, r.false_northing) << r.code;
    EXPECT_EQ(c->north_first, r.north_first) << r.code;
  }
  EXPECT_EQ(tessaloc_crs_find(3857), nullptr);  // Pseudo-Mercator: not TM
  EXPECT_EQ(tessaloc_crs_find(0), nullptr);
}

TEST(CrsTable, ListsEachCrsAsOneCsvLine) {
  char line[512];
  const tessaloc_crs_info* amg = tessaloc_crs_find(20255);
  const std::size_t n = tessaloc_crs_csv_line(amg, line, sizeof line);
  EXPECT_STREQ(line,
               "20255,AGD66 / AMG zone 55,projected,55,Australian Geodetic "
               "Datum 1966,Australasia - Australia and PNG - 144°E to 150°E");
  EXPECT_EQ(n, std::strlen(line));
  // Truncated as snprintf truncates; the length is the whole line's.
  char small[8];
  EXPECT_EQ(tessaloc_crs_csv_line(amg, small, sizeof small), n);
  EXPECT_STREQ(small, "20255,A");
  // A comma in a field is quoted.
  tessaloc_crs_csv_line(tessaloc_crs_find(4283), line, sizeof line);
  EXPECT_EQ(std::string(line).substr(0, 31), "4283,GDA94,geographic 2D,,Geoce");
  tessaloc_crs_csv_line(tessaloc_crs_find(2977), line, sizeof line);
  EXPECT_EQ(std::string(line),
            "2977,Tahaa 54 / UTM zone 5S,projected,5,Tahaa 54,\"French "
            "Polynesia - Society Islands - Bora Bora, Huahine, Raiatea, "
            "Tahaa\"");
}

TEST(CrsOperation, RefusesWithReasons) {
  {
    const Operation o(123, 28355);
    EXPECT_EQ(o.op, nullptr);
    EXPECT_NE(o.error.find("EPSG:123 is not a CRS of the table"),
              std::string::npos)
        << o.error;
  }
  {
    // GDA94 and Hartebeesthoek94: no transformation of the table joins
    // them; the message names both and what each side has.
    const Operation o(4283, 4148);
    EXPECT_EQ(o.op, nullptr);
    for (const char* part : {"EPSG:4283 GDA94", "EPSG:4148 Hartebeesthoek94",
                             "EPSG:1150", "EPSG:1505 (to WGS 84)"}) {
      EXPECT_NE(o.error.find(part), std::string::npos)
          << part << ": " << o.error;
    }
  }
  {
    const Operation o(20255, 28355, 1150);  // GDA94 to WGS 84 joins others
    EXPECT_EQ(o.op, nullptr);
    EXPECT_NE(o.error.find("EPSG:1150 is not a transformation of the table"),
              std::string::npos)
        << o.error;
  }
}

// PROJ 9.1.1 (pyproj 3.4.1, Transformer.from_crs("EPSG:20255",
// "EPSG:28355")): Flinders Peak moves with EPSG:1460, AGD66 to GDA94 (4),
// to E 273740.7342734232, N 5796490.365893253. Tolerance 1.05 mm plus the
// exact against linearised rotation, r theta^2 = 0.03 mm for rotations
// below 0.44".
TEST(CrsConvert, FlindersPeakAsProj) {
  const Operation o(20255, 28355);
  ASSERT_NE(o.op, nullptr) << o.error;
  EXPECT_EQ(tessaloc_crs_operation_candidate_count(o.op), 5u);
  const Converted c = convert(o.op, 273628.679, 5796305.617);
  EXPECT_EQ(c.status, TESSALOC_STATUS_CONVERTED);
  EXPECT_EQ(c.code, 1460);
  EXPECT_NEAR(c.x, 273740.7342734232, 1.08e-3);
  EXPECT_NEAR(c.y, 5796490.365893253, 1.08e-3);
  EXPECT_EQ(c.z, 0.0);  // a 2D CRS's height passes through
}

TEST(CrsConvert, StatusesAndOptions) {
  const Operation geographic(4202, 4283);  // AGD66 to GDA94, latitude first
  ASSERT_NE(geographic.op, nullptr);
  // Outside every candidate's area (the Gulf of Guinea): the largest
  // candidate, or refused under strict area.
  Converted c = convert(geographic.op, 1.0, 1.0);
  EXPECT_EQ(c.status, TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA);
  EXPECT_EQ(c.code, 15979);  // AGD66 to GDA94 (12), the largest area
  c = convert(geographic.op, 1.0, 1.0, 0.0, TESSALOC_CRS_STRICT_AREA);
  EXPECT_EQ(c.status, TESSALOC_STATUS_OUTSIDE_AREA);
  EXPECT_EQ(c.code, 0);
  EXPECT_TRUE(std::isnan(c.x) && std::isnan(c.y));
  // No position.
  c = convert(geographic.op, NaN, 147.0);
  EXPECT_EQ(c.status, TESSALOC_STATUS_NO_POSITION);
  EXPECT_EQ(c.code, 0);
  // Missing arrays: nothing converted, nothing written.
  double x = -37.6, y = 144.4, out = 7.0;
  EXPECT_EQ(tessaloc_crs_convert(geographic.op, 1, &x, nullptr, nullptr, &out,
                                 &out, nullptr, nullptr, nullptr, 0),
            0u);
  EXPECT_EQ(tessaloc_crs_convert(nullptr, 1, &x, &y, nullptr, &out, &out,
                                 nullptr, nullptr, nullptr, 0),
            0u);
  EXPECT_EQ(out, 7.0);
  // Longitude first under always_xy: the same point as latitude first.
  const Converted a = convert(geographic.op, -37.6, 144.4);
  const Converted b =
      convert(geographic.op, 144.4, -37.6, 0.0, TESSALOC_CRS_ALWAYS_XY);
  EXPECT_EQ(a.code, b.code);
  EXPECT_EQ(a.x, b.y);
  EXPECT_EQ(a.y, b.x);

  // A projected CRS's point more than 3.5 degrees from its zone's central
  // meridian (147 degrees): outside its zone, or converted unchecked; an
  // easting far outside the grid fails before the series.
  const Operation grid(20255, 28355);
  c = convert(grid.op, 130000.0, 5800000.0);  // about 4.3 degrees west
  EXPECT_EQ(c.status, TESSALOC_STATUS_OUTSIDE_CRS_ZONE);
  c = convert(grid.op, 130000.0, 5800000.0, 0.0, TESSALOC_CRS_UNCHECKED);
  EXPECT_EQ(c.status, TESSALOC_STATUS_CONVERTED);
  c = convert(grid.op, 8344503.0, 5800000.0);
  EXPECT_EQ(c.status, TESSALOC_STATUS_EASTING_OUTSIDE);
  // A target point outside its CRS's zone: MGA zone 54 of a point in 55.
  const Operation other_zone(20255, 28354);
  c = convert(other_zone.op, 500000.0, 5800000.0);
  EXPECT_EQ(c.status, TESSALOC_STATUS_OUTSIDE_CRS_ZONE);
  // Its own zone, not the natural one, unchecked: easting beyond 800 km.
  c = convert(other_zone.op, 500000.0, 5800000.0, 0.0, TESSALOC_CRS_UNCHECKED);
  EXPECT_EQ(c.status, TESSALOC_STATUS_CONVERTED);
  EXPECT_GT(c.x, 900000.0);
}

TEST(CrsConvert, OneGeographicCrsMovesNoPoint) {
  // WGS 84 to its 3D twin: no shift, the coordinates come back exactly.
  const Operation twin(4326, 4979);
  ASSERT_NE(twin.op, nullptr);
  EXPECT_EQ(tessaloc_crs_operation_candidate(twin.op, 0, nullptr), 0);
  const Converted c =
      convert(twin.op, -33.123456789012345, 151.98765432109876, 12.5);
  EXPECT_EQ(c.code, 0);
  EXPECT_EQ(c.status, TESSALOC_STATUS_CONVERTED);
  EXPECT_EQ(c.x, -33.123456789012345);
  EXPECT_EQ(c.y, 151.98765432109876);
  EXPECT_EQ(c.z, 12.5);
  // UTM 33N to 33S on one datum: the false northing alone changes.
  const Operation hemispheres(32633, 32733);
  const Converted d = convert(hemispheres.op, 430000.0, 500000.0);
  EXPECT_EQ(d.code, 0);
  EXPECT_NEAR(d.x, 430000.0, 1e-6);
  EXPECT_NEAR(d.y, 10500000.0, 1e-6);
}

TEST(CrsConvert, FixedTransformationMovesEveryPoint) {
  const Operation fixed(20255, 28355, 15979);
  ASSERT_NE(fixed.op, nullptr) << fixed.error;
  const Converted c = convert(fixed.op, 273628.679, 5796305.617);
  EXPECT_EQ(c.code, 15979);
  EXPECT_EQ(c.status, TESSALOC_STATUS_CONVERTED);
  // The README's EPSG:15979 result differs from PROJ's choice by ~0.8 m.
  EXPECT_GT(std::hypot(c.x - 273740.7342734232, c.y - 5796490.365893253), 0.5);
}

// The reversed shift is the exact inverse of the forward one: a point
// carried forwards and back returns within 1e-10 degree and 0.01 mm, the
// stated error of the closed-form geocentric-to-geographic step (3e-11
// degree measured), where the negated parameters miss by millimetres.
TEST(CrsConvert, ReversedShiftUndoesTheForwardOne) {
  const int codes[] = {1460, 8843, 15979, 1150};
  for (const int code : codes) {
    const tessaloc_epsg_transformation* t = tessaloc_epsg_find(code);
    ASSERT_NE(t, nullptr) << code;
    const double lon = (t->area.west + t->area.east) / 2.0;
    const double lat = (t->area.south + t->area.north) / 2.0;
    tessaloc_point_result forward{};
    ASSERT_EQ(tessaloc_convert_point(&t->shift, lon, lat, 0, 0, 0, 100.0, 0,
                                     nullptr, &forward),
              0);
    double back_lon = 0, back_lat = 0, back_h = 0;
    ASSERT_EQ(
        tessaloc_reverse_shift(code, forward.longitude, forward.latitude,
                               forward.height, &back_lon, &back_lat, &back_h),
        1);
    EXPECT_NEAR(back_lon, lon, 1e-10) << code;
    EXPECT_NEAR(back_lat, lat, 1e-10) << code;
    EXPECT_NEAR(back_h, 100.0, 1e-5) << code;
  }
  double x, y, z;
  EXPECT_EQ(tessaloc_reverse_shift(1, 0, 0, 0, &x, &y, &z), 0);
}

// The batched path (each vector kernel of this build and processor: one pass
// with the candidates' shifts chosen lane by lane, or stage by stage grouped
// by chosen candidate) gives the one-point path's bits on
// every output, for random points over and beyond the source CRS's area (so
// that every candidate, the fallback outside the areas, the zone and easting
// checks and non-finite inputs all occur), under each option.
TEST(CrsConvert, BatchesGiveTheOnePointBits) {
  struct Pair {
    std::int32_t source, target, fixed;
  };
  const Pair pairs[] = {
      {20255, 28355, 0},     // six AGD66 to GDA94 candidates
      {28355, 20255, 0},     // reversed
      {4202, 4283, 0},       // geographic, seven candidates
      {4230, 4326, 0},       // ED50, 35 candidates
      {4230, 4979, 0},       // 2D to 3D
      {4289, 4230, 0},       // a concatenated operation
      {23031, 32631, 0},     // UTM to UTM across datums
      {32633, 32733, 0},     // one datum, north to south
      {28355, 28355, 0},     // one CRS
      {4939, 4979, 0},       // zero parameters
      {4939, 7843, 0},       // 3D to 3D
      {20255, 28355, 1460},  // fixed
      {28355, 20255, 1460},  // fixed, reversed
      {4307, 4326, 0},       // ten candidates, not all of one pair of
                             // ellipsoids: stage by stage
  };
  const unsigned option_sets[] = {0, TESSALOC_CRS_ALWAYS_XY,
                                  TESSALOC_CRS_STRICT_AREA,
                                  TESSALOC_CRS_UNCHECKED};
  constexpr std::size_t N = 3001;  // not a multiple of any batch or chunk
  std::mt19937_64 random(25);
  int variants_run = 0;
  for (std::size_t v = 0; v < tessaloc::array::variant_count(); ++v) {
    const tessaloc::array::Variant& variant = tessaloc::array::variant(v);
    if (variant.crs == nullptr || !variant.supported()) continue;
    ++variants_run;
    for (const Pair& p : pairs) {
      Operation op(p.source, p.target, p.fixed);
      ASSERT_NE(op.op, nullptr) << op.error;
      const tessaloc_crs_info* s = tessaloc_crs_find(p.source);
      // Longitude and latitude over the area and a degree beyond, taken to
      // the source CRS's coordinates (easting or longitude first).
      Operation to_source(s->base, p.source);
      double west = s->west - 1.0, east = s->east + 1.0;
      if (west > east - 2.0) east += 360.0;
      std::uniform_real_distribution<double> lon(west, east);
      std::uniform_real_distribution<double> lat(std::max(-89.0, s->south - 1),
                                                 std::min(89.0, s->north + 1));
      std::uniform_real_distribution<double> height(-100.0, 3000.0);
      // Every other point inside one candidate's own area, in turn.
      std::vector<tessaloc_area> areas;
      for (std::size_t c = 0; c < tessaloc_crs_operation_candidate_count(op.op);
           ++c) {
        const tessaloc_epsg_transformation* t = tessaloc_epsg_find(
            tessaloc_crs_operation_candidate(op.op, c, nullptr));
        if (t != nullptr) areas.push_back(t->area);
      }
      std::uniform_real_distribution<double> unit(0.0, 1.0);
      std::vector<double> x(N), y(N), z(N);
      for (std::size_t i = 0; i < N; ++i) {
        double l = lon(random);
        double f = lat(random);
        if (i % 2 == 1 && !areas.empty()) {
          const tessaloc_area& a = areas[(i / 2) % areas.size()];
          const double e = a.west <= a.east ? a.east : a.east + 360.0;
          l = a.west + (e - a.west) * unit(random);
          f = a.south + (a.north - a.south) * unit(random);
        }
        if (l > 180.0) l -= 360.0;
        tessaloc_crs_convert(to_source.op, 1, &l, &f, nullptr, &x[i], &y[i],
                             nullptr, nullptr, nullptr,
                             TESSALOC_CRS_ALWAYS_XY | TESSALOC_CRS_UNCHECKED);
        z[i] = height(random);
        if (i % 97 == 0) x[i] = NaN;
        if (i % 89 == 0) y[i] = std::numeric_limits<double>::infinity();
        if (i % 83 == 0) x[i] = 1.5e6;  // easting outside a projected zone
      }
      for (const unsigned flags : option_sets) {
        std::vector<double> ax(N), ay(N), az(N), bx(N), by(N), bz(N);
        std::vector<std::int32_t> ac(N), bc(N);
        std::vector<std::uint8_t> as(N), bs(N);
        const std::size_t a = tessaloc_crs::convert_one_by_one(
            *op.op, N, x.data(), y.data(), z.data(), ax.data(), ay.data(),
            az.data(), ac.data(), as.data(), flags);
        const std::size_t b = tessaloc_crs::convert_in_batches(
            *op.op, *variant.crs, N, x.data(), y.data(), z.data(), bx.data(),
            by.data(), bz.data(), bc.data(), bs.data(), flags);
        EXPECT_EQ(a, b);
        std::set<std::int32_t> used;
        for (std::size_t i = 0; i < N; ++i) {
          used.insert(ac[i]);
          const bool same = std::memcmp(&ax[i], &bx[i], sizeof(double)) == 0 &&
                            std::memcmp(&ay[i], &by[i], sizeof(double)) == 0 &&
                            std::memcmp(&az[i], &bz[i], sizeof(double)) == 0 &&
                            ac[i] == bc[i] && as[i] == bs[i];
          ASSERT_TRUE(same)
              << variant.name << " " << p.source << " -> " << p.target
              << " flags " << flags << " point " << x[i] << ", " << y[i]
              << ": one by one " << ax[i] << ", " << ay[i] << ", " << az[i]
              << " EPSG:" << ac[i] << " status " << int(as[i]) << "; batches "
              << bx[i] << ", " << by[i] << ", " << bz[i] << " EPSG:" << bc[i]
              << " status " << int(bs[i]);
        }
        // Without heights, and with only the two coordinates out.
        std::fill(bx.begin(), bx.end(), 0.0);
        std::fill(by.begin(), by.end(), 0.0);
        const std::size_t c = tessaloc_crs::convert_one_by_one(
            *op.op, N, x.data(), y.data(), nullptr, ax.data(), ay.data(),
            nullptr, nullptr, nullptr, flags);
        const std::size_t d = tessaloc_crs::convert_in_batches(
            *op.op, *variant.crs, N, x.data(), y.data(), nullptr, bx.data(),
            by.data(), nullptr, nullptr, nullptr, flags);
        EXPECT_EQ(c, d);
        for (std::size_t i = 0; i < N; ++i) {
          ASSERT_TRUE(std::memcmp(&ax[i], &bx[i], sizeof(double)) == 0 &&
                      std::memcmp(&ay[i], &by[i], sizeof(double)) == 0)
              << variant.name << " " << p.source << " -> " << p.target
              << " flags " << flags << " without heights, point " << i;
        }
        if (flags == 0 && p.source == 20255 && p.fixed == 0) {
          // The five candidates of zone 55 moved points, all but AGD66 to
          // GDA94 (1) (onshore, 5 m), which the offshore area's 3 m
          // (EPSG:15979) keeps from every point of the zone, as in PROJ.
          EXPECT_EQ(tessaloc_crs_operation_candidate_count(op.op), 5u);
          for (std::size_t c = 0;
               c < tessaloc_crs_operation_candidate_count(op.op); ++c) {
            const std::int32_t code =
                tessaloc_crs_operation_candidate(op.op, c, nullptr);
            EXPECT_TRUE(used.count(code) || code == 1278)
                << "EPSG:" << code << " chosen for no point";
          }
        }
      }
    }
  }
  if (variants_run == 0) {
    GTEST_SKIP() << "no vector kernel runs on this processor";
  }
}

}  // namespace
