// Which source position a conversion call carries, and the no-result values.
//
// The identity (same ellipsoid, no shift) makes the expected results plain:
// a geographic source comes back as itself, a grid source as its inverse
// projection.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/convert_position.hpp"
#include "test_support.hpp"

namespace {

using namespace tessaloc_test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNoResult = 9999.9999;

// A usable grid position in zone 55 and its inverse projection on GRS80.
constexpr double kEasting = 320000.0, kNorthing = 6000000.0;
constexpr int32_t kZone = 55;

enum class Source { Geographic, Grid, None };

struct ResolveRow {
  const char* what;
  double longitude, latitude, easting, northing;
  int32_t zone;
  Source expected;
};

const ResolveRow kResolveRows[] = {
    {"geographic pair", 147.0, -35.0, 0, 0, 0, Source::Geographic},
    {"pair wins over grid", 147.0, -35.0, kEasting, kNorthing, kZone,
     Source::Geographic},
    {"infinite longitude counts as given", kInf, -35.0, 0, 0, 0,
     Source::Geographic},
    {"longitude +0 falls to grid", 0.0, -35.0, kEasting, kNorthing, kZone,
     Source::Grid},
    {"longitude -0 falls to grid", -0.0, -35.0, kEasting, kNorthing, kZone,
     Source::Grid},
    {"latitude +0 falls to grid", 147.0, 0.0, kEasting, kNorthing, kZone,
     Source::Grid},
    {"longitude NaN falls to grid", kNaN, -35.0, kEasting, kNorthing, kZone,
     Source::Grid},
    {"negative zone is a zone", 0, 0, kEasting, kNorthing, -3, Source::Grid},
    {"nothing given", 0, 0, 0, 0, 0, Source::None},
    {"equator cannot be given geographically", 147.0, 0.0, 0, 0, 0,
     Source::None},
    {"easting 0", 0, 0, 0.0, kNorthing, kZone, Source::None},
    {"northing -0", 0, 0, kEasting, -0.0, kZone, Source::None},
    {"northing NaN", 0, 0, kEasting, kNaN, kZone, Source::None},
    {"zone 0", 0, 0, kEasting, kNorthing, 0, Source::None},
};

TEST(ResolveSourcePosition, Table) {
  for (const ResolveRow& row : kResolveRows) {
    SCOPED_TRACE(row.what);
    tessaloc::ConversionArguments args{row.longitude, row.latitude, row.easting,
                                       row.northing,  row.zone,     100.0,
                                       GRS80,         GRS80,        NO_SHIFT};
    const auto source = tessaloc::resolve_source_position(args);
    switch (row.expected) {
      case Source::Geographic:
        ASSERT_TRUE(source);
        EXPECT_EQ(source->longitude, row.longitude);
        EXPECT_EQ(source->latitude, row.latitude);
        break;
      case Source::Grid: {
        ASSERT_TRUE(source);
        const auto expected = tessaloc::grid_to_geographic(
            row.easting, row.northing, row.zone, GRS80);
        EXPECT_EQ(source->longitude, expected.longitude);
        EXPECT_EQ(source->latitude, expected.latitude);
        break;
      }
      case Source::None:
        EXPECT_FALSE(source);
        break;
    }
    if (source) {
      EXPECT_EQ(source->height, 100.0);
    }
  }
}

// Without a source position every double function returns 9999.9999 and
// zone() the integer 9999.
TEST(NoResult, EveryFunctionReturnsItsNoResultValue) {
  const Call none = grid(0.0, kNorthing, kZone);
  EXPECT_EQ(none(londd), kNoResult);
  EXPECT_EQ(none(latdd), kNoResult);
  EXPECT_EQ(none(eheight), kNoResult);
  EXPECT_EQ(none(east), kNoResult);
  EXPECT_EQ(none(north), kNoResult);
  EXPECT_EQ(none(zone), 9999);
}

// The grid arguments have no effect once the geographic pair is given.
TEST(ResolveSourcePosition, GridArgumentsIgnoredWithAPair) {
  Call pair = geographic(147.25, -35.5, 50.0);
  Call both = pair;
  both.easting = 123.0;
  both.northing = 456.0;
  both.zone = 7;
  EXPECT_EQ(pair(londd), both(londd));
  EXPECT_EQ(pair(latdd), both(latdd));
  EXPECT_EQ(pair(eheight), both(eheight));
  EXPECT_EQ(pair(east), both(east));
  EXPECT_EQ(pair(north), both(north));
  EXPECT_EQ(pair(zone), both(zone));
}

// Infinite coordinates and NaN heights are passed on, not turned into the
// no-result value.
TEST(ResolveSourcePosition, NonFiniteValuesRunThroughTheFormulas) {
  const Call infinite = geographic(kInf, -35.0);
  EXPECT_TRUE(std::isnan(infinite(londd)));
  EXPECT_TRUE(std::isnan(infinite(latdd)));
  EXPECT_TRUE(std::isnan(infinite(eheight)));
  EXPECT_EQ(infinite(zone), INT32_MIN);  // no int32_t value for a NaN zone

  for (const Call& call : {geographic(147.0, -35.0, kNaN),
                           grid(kEasting, kNorthing, kZone, kNaN)}) {
    EXPECT_TRUE(std::isnan(call(londd)));
    EXPECT_TRUE(std::isnan(call(latdd)));
    EXPECT_TRUE(std::isnan(call(eheight)));
  }
}

// A grid source keeps the height argument as its ellipsoidal height.
TEST(ResolveSourcePosition, GridSourceUsesTheHeightArgument) {
  EXPECT_NEAR(grid(kEasting, kNorthing, kZone, 1234.5)(eheight), 1234.5, 1e-6);
  EXPECT_NEAR(grid(kEasting, kNorthing, kZone, -0.0)(eheight), 0.0, 1e-6);
}

}  // namespace
