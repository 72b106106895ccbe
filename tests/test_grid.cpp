// The 6-degree Transverse Mercator grid: zones, projection and inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "test_support.hpp"

namespace {

using namespace tessaloc_test;
using tessaloc::central_meridian_of_zone;
using tessaloc::geographic_to_grid;
using tessaloc::grid_to_geographic;
using tessaloc::zone_of_longitude;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double dms(double d, double m, double s) {
  return std::copysign(std::fabs(d) + m / 60.0 + s / 3600.0, d);
}

// Zones come from the longitude times the double nearest 1/6, rounded, then
// floored: multiples of 6 go east, and some doubles just west of a negative
// multiple round onto it (a division by 6 would give 29 for -6 - ulp).
TEST(ZoneOfLongitude, Table) {
  struct Row {
    const char* what;
    double longitude;
    int32_t zone;
  };
  const Row rows[] = {
      {"144", 144.0, 55},
      {"144 - ulp", std::nextafter(144.0, 0.0), 54},
      {"147", 147.0, 55},
      {"150", 150.0, 56},
      {"0", 0.0, 31},
      {"-6", -6.0, 30},
      {"-6 - ulp rounds onto -6", std::nextafter(-6.0, -kInf), 30},
      {"90", 90.0, 46},
      {"180", 180.0, 61},
      {"264", 264.0, 75},
      {"270", 270.0, 76},
      {"360", 360.0, 91},
      {"-180", -180.0, 1},
      {"-90", -90.0, 16},
      {"NaN has no zone", kNaN, INT32_MIN},
      {"+inf", kInf, INT32_MIN},
      {"-inf", -kInf, INT32_MIN},
      {"1e300", 1e300, INT32_MIN},
      {"largest zone", (INT32_MAX - 31) * 6.0, INT32_MAX},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const tessaloc::Zone zone = zone_of_longitude(row.longitude);
    EXPECT_EQ(zone.number, row.zone);
    EXPECT_EQ(zone.central_meridian, central_meridian_of_zone(row.zone));
  }
  EXPECT_EQ(central_meridian_of_zone(55), 147.0);
  EXPECT_EQ(central_meridian_of_zone(31), 3.0);
  EXPECT_EQ(central_meridian_of_zone(1), -177.0);
  EXPECT_EQ(central_meridian_of_zone(-3), -201.0);
  EXPECT_EQ(central_meridian_of_zone(61), 183.0);
}

// Published worked examples of the Transverse Mercator projection on GRS80
// (Geocentric Datum of Australia technical manual, MGA), confirmed with
// GeographicLib's exact projection to the printed millimetre.
struct Station {
  const char* name;
  double longitude, latitude;
  int32_t zone;
  double easting, northing;
};
const Station kStations[] = {
    {"Flinders Peak", dms(144, 25, 29.5244), dms(-37, 57, 3.7203), 55,
     273741.297, 5796489.777},
    {"Buninyong", dms(143, 55, 35.3839), dms(-37, 39, 10.1561), 54, 758173.797,
     5828674.340},
};

TEST(GeographicToGrid, PublishedStations) {
  for (const Station& s : kStations) {
    SCOPED_TRACE(s.name);
    const auto g = geographic_to_grid(s.longitude, s.latitude, GRS80);
    EXPECT_EQ(g.zone, s.zone);
    EXPECT_NEAR(g.easting, s.easting, 0.001);
    EXPECT_NEAR(g.northing, s.northing, 0.001);
  }
}

TEST(GridToGeographic, PublishedStations) {
  for (const Station& s : kStations) {
    SCOPED_TRACE(s.name);
    const auto p = grid_to_geographic(s.easting, s.northing, s.zone, GRS80);
    EXPECT_NEAR(p.longitude, s.longitude, 1e-8);  // 1e-8 deg is about 1 mm
    EXPECT_NEAR(p.latitude, s.latitude, 1e-8);
  }
}

// Exact results that the grid fixes.
TEST(GeographicToGrid, CentralMeridianAndEquatorAreExact) {
  for (double lat : {-89.0, -60.5, -35.0, -1e-6, 1e-6, 12.0, 45.0, 80.0}) {
    EXPECT_EQ(geographic_to_grid(147.0, lat, GRS80).easting, 500000.0) << lat;
  }
  for (double lon : {90.5, 144.0, 146.0, 149.99, 269.0, -3.0}) {
    EXPECT_EQ(geographic_to_grid(lon, 0.0, GRS80).northing, 10000000.0) << lon;
  }
  // The false northing is applied in both hemispheres.
  EXPECT_LT(geographic_to_grid(147.0, -10.0, GRS80).northing, 10000000.0);
  EXPECT_GT(geographic_to_grid(147.0, 10.0, GRS80).northing, 10000000.0);
}

// The poles project onto the central meridian at the meridian distance of
// the pole, the quadrant a A0 pi/2 of the meridian series, at any longitude.
TEST(GeographicToGrid, PolesLieOnTheCentralMeridian) {
  const double f = 1.0 / GRS80.inverse_flattening;
  const double e2 = 2 * f - f * f;
  const double A0 = 1 - e2 / 4 - 3 * e2 * e2 / 64 - 5 * e2 * e2 * e2 / 256;
  const double quadrant = GRS80.a * A0 * M_PI / 2;
  for (double lon : {91.0, 147.0, 200.0}) {
    const auto north_pole = geographic_to_grid(lon, 90.0, GRS80);
    const auto south_pole = geographic_to_grid(lon, -90.0, GRS80);
    EXPECT_NEAR(north_pole.easting, 500000.0, 1e-10);
    EXPECT_NEAR(south_pole.easting, 500000.0, 1e-10);
    EXPECT_NEAR(north_pole.northing, 10000000.0 + 0.9996 * quadrant, 1e-6);
    EXPECT_NEAR(south_pole.northing, 10000000.0 - 0.9996 * quadrant, 1e-6);
  }
}

// The projection is symmetric about the central meridian, also across a zone
// boundary: 144 lies in zone 55 three degrees west of its meridian, the
// double just below 144 in zone 54 three degrees east of its own.
TEST(GeographicToGrid, SymmetricAboutTheCentralMeridian) {
  for (double lat : {-70.0, -35.0, -5.0, 40.0}) {
    const auto west = geographic_to_grid(144.0, lat, GRS80);
    const auto east_side =
        geographic_to_grid(std::nextafter(144.0, 0.0), lat, GRS80);
    EXPECT_EQ(west.zone, 55);
    EXPECT_EQ(east_side.zone, 54);
    EXPECT_LT(west.easting, 500000.0);
    EXPECT_NEAR(500000.0 - west.easting, east_side.easting - 500000.0, 1e-6);
    EXPECT_NEAR(west.northing, east_side.northing, 1e-6);

    const auto plus = geographic_to_grid(147.0 + 1.75, lat, GRS80);
    const auto minus = geographic_to_grid(147.0 - 1.75, lat, GRS80);
    EXPECT_NEAR(plus.easting - 500000.0, 500000.0 - minus.easting, 1e-6);
    EXPECT_NEAR(plus.northing, minus.northing, 1e-6);
  }
}

// Easting 500000 makes every correction zero: the longitude is the central
// meridian carried into radians and back, which is exact for most zones and
// one unit in the last place off for these.
TEST(GridToGeographic, CentralMeridianCarriedThroughRadians) {
  const std::set<int32_t> off_by_one_ulp = {4,  14, 15, 20, 24, 28,
                                            33, 37, 41, 46, 47, 57};
  for (int32_t z = 1; z <= 60; ++z) {
    const double cm = central_meridian_of_zone(z);
    const double lon =
        grid_to_geographic(500000.0, 6000000.0, z, ANS).longitude;
    if (off_by_one_ulp.count(z) != 0) {
      EXPECT_NE(lon, cm) << z;
      EXPECT_TRUE(lon == std::nextafter(cm, kInf) ||
                  lon == std::nextafter(cm, -kInf))
          << z;
    } else {
      EXPECT_EQ(lon, cm) << z;
    }
  }
  for (int32_t z : {-3, -1, 61}) {
    EXPECT_NEAR(grid_to_geographic(500000.0, 6000000.0, z, ANS).longitude,
                central_meridian_of_zone(z), 1e-12);
  }
}

// Northing 10000000 is the equator: latitude exactly +0 for any easting.
TEST(GridToGeographic, FalseNorthingIsTheEquator) {
  for (double e : {200000.0, 499999.0, 500000.0, 750000.0}) {
    for (int32_t z : {1, 31, 55, 60}) {
      const double lat = grid_to_geographic(e, 10000000.0, z, GRS80).latitude;
      EXPECT_EQ(lat, 0.0);
      EXPECT_FALSE(std::signbit(lat));
    }
  }
  EXPECT_GT(grid_to_geographic(500000.0, 10500000.0, 55, GRS80).latitude, 0.0);
  // A northing below about 2 km lies beyond the south pole.
  const auto beyond = grid_to_geographic(500000.0, 1000.0, 55, GRS80);
  EXPECT_LT(beyond.latitude, -90.0);
  EXPECT_EQ(beyond.longitude, 147.0);
}

// Geographic to grid and back on the same ellipsoid, in the zone chosen.
TEST(GridRoundTrip, GeographicToGridAndBack) {
  for (const Ellipsoid& ellipsoid : EARTH_LIKE) {
    for (double lat = -89.0; lat <= 89.0; lat += 4.45) {
      for (double lon = 90.1; lon < 270.0; lon += 7.37) {
        const auto g = geographic_to_grid(lon, lat, ellipsoid);
        const auto p =
            grid_to_geographic(g.easting, g.northing, g.zone, ellipsoid);
        EXPECT_NEAR(p.latitude, lat, 1e-8) << lon << " " << lat;
        EXPECT_NEAR(p.longitude, lon, 1e-8) << lon << " " << lat;
      }
    }
  }
}

// Through the whole pipeline with no datum change: a grid position inside
// its zone comes back in its own zone at its own easting and northing to
// within the series' 1.1 mm; meridians outside 90..270 east too (since the
// longitude is true on the whole globe), except that 180..270 east keep
// their zone numbers above 60 and 270..276 are reported from -90.
TEST(GridRoundTrip, PipelineReturnsTheGridPosition) {
  struct Row {
    int32_t zone, expected_zone;
  };
  std::vector<Row> rows = {{31, 31}, {1, 61}, {20, 20}, {45, 45}, {76, 16}};
  for (int32_t z = 46; z <= 75; ++z) rows.push_back({z, z});
  // Northings from 80 S to 80 N, with eastings up to about 2 degrees from
  // the central meridian (less near the poles, where 70 km is 3.6 degrees).
  struct Place {
    double northing, offset;
  };
  const Place places[] = {{1200000.0, 20000.0},  {3000000.0, 70000.0},
                          {6000000.0, 70000.0},  {9500000.0, 70000.0},
                          {10500000.0, 70000.0}, {15000000.0, 70000.0},
                          {17770000.0, 70000.0}, {18800000.0, 20000.0}};
  for (const Ellipsoid& ellipsoid : {CLARKE1866, GRS80, INTERNATIONAL}) {
    for (const Row& row : rows) {
      for (const Place& place : places) {
        const double n = place.northing;
        for (double e :
             {500000.0 - place.offset, 500001.0, 500000.0 + place.offset}) {
          Call call = grid(e, n, row.zone);
          call.source = call.target = ellipsoid;
          SCOPED_TRACE(testing::Message()
                       << "zone " << row.zone << " E " << e << " N " << n
                       << " 1/f " << ellipsoid.inverse_flattening);
          EXPECT_EQ(call(zone), row.expected_zone);
          EXPECT_NEAR(call(east), e, 0.0011);
          EXPECT_NEAR(call(north), n, 0.0011);
        }
      }
    }
  }
}

// A point of zone 54 that lies 330 km east of its central meridian at about
// 35 degrees south has a longitude east of 144: it comes back in zone 55,
// measured from that zone's meridian.
TEST(GridRoundTrip, CrossingAZoneBoundary) {
  const Call call = grid(830000.0, 6125000.0, 54);
  EXPECT_GT(call(londd), 144.0);
  EXPECT_EQ(call(zone), 55);
  EXPECT_LT(call(east), 500000.0);
  // The same place, projected directly in zone 55: the same grid position
  // but for the last bits (the pipeline hands the projection the datum
  // shift's sines and radius of curvature, a few units in the last place
  // from those of the rounded degrees).
  const auto direct = geographic_to_grid(call(londd), call(latdd), GRS80);
  EXPECT_NEAR(call(east), direct.easting, 1e-8);
  EXPECT_NEAR(call(north), direct.northing, 1e-8);
}

}  // namespace
