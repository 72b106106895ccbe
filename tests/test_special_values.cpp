// Special values in every argument position.
//
// One argument of an ordinary call at a time is replaced by NaN, +0, -0,
// +inf, -inf, the smallest subnormal or the largest double (and the zone by
// 0, -1, 61, INT32_MIN and INT32_MAX), and every one of the six conversion
// functions must give what the input-resolution rules and the formulas give
// for it. Each expectation is a string of six codes, for londd, latdd,
// eheight, east, north and zone in this order:
//   '-'  the no-result value (9999.9999; zone 9999): no source position
//   'N'  NaN (zone: INT32_MIN, the zone of a NaN longitude)
//   'F'  a finite number that is not the no-result value (zone 16..76)
//   'I'  +infinity
//   'B'  bit for bit the result of the unchanged call: the argument is not
//        read
// The three angle-splitting functions are checked on the same values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "all_results.hpp"

namespace {

using namespace tessaloc_test;

constexpr double TINY = std::numeric_limits<double>::denorm_min();
constexpr double HUGE_ = std::numeric_limits<double>::max();

// The special doubles, in the order of the expectations below.
constexpr double VALUES[] = {NAN_, 0.0, -0.0, INF, -INF, TINY, HUGE_};
const char* const VALUE_NAMES[] = {"NaN",  "+0",        "-0",     "+inf",
                                   "-inf", "subnormal", "largest"};
constexpr std::int32_t ZONES[] = {0, -1, 61, INT32_MIN, INT32_MAX};

const Call GEOGRAPHIC_CALL = geographic_call();
const Call GRID_CALL = grid_call();

// The double argument at a position 1..17 (5, the zone, excluded).
double& argument(Call& c, int position) {
  double* const slots[] = {&c.longitude,  &c.latitude,
                           &c.easting,    &c.northing,
                           nullptr,       &c.height,
                           &c.source.a,   &c.source.inverse_flattening,
                           &c.target.a,   &c.target.inverse_flattening,
                           &c.shift.tx,   &c.shift.ty,
                           &c.shift.tz,   &c.shift.rx,
                           &c.shift.ry,   &c.shift.rz,
                           &c.shift.scale};
  return *slots[position - 1];
}

void expect_codes(const Conversion& got, const Conversion& base,
                  const std::string& codes, const std::string& where) {
  ASSERT_EQ(codes.size(), 6u) << where;
  const double values[] = {got.longitude, got.latitude, got.height, got.easting,
                           got.northing};
  const double bases[] = {base.longitude, base.latitude, base.height,
                          base.easting, base.northing};
  const char* const names[] = {"londd", "latdd", "eheight", "east", "north"};
  for (int i = 0; i < 5; ++i) {
    const double v = values[i];
    const std::string what = where + " " + names[i] + " = " + std::to_string(v);
    switch (codes[i]) {
      case '-':
        EXPECT_TRUE(same_bits(v, TESSALOC_NO_RESULT)) << what;
        break;
      case 'N':
        EXPECT_TRUE(std::isnan(v)) << what;
        break;
      case 'F':
        EXPECT_TRUE(std::isfinite(v) && v != TESSALOC_NO_RESULT) << what;
        break;
      case 'I':
        EXPECT_EQ(v, INF) << what;
        break;
      case 'B':
        EXPECT_TRUE(same_bits(v, bases[i])) << what;
        break;
      default:
        ADD_FAILURE() << "bad code in " << where;
    }
  }
  const std::string what = where + " zone = " + std::to_string(got.zone);
  switch (codes[5]) {
    case '-':
      EXPECT_EQ(got.zone, TESSALOC_NO_RESULT_ZONE) << what;
      break;
    case 'N':
      EXPECT_EQ(got.zone, INT32_MIN) << what;
      break;
    case 'F':
      EXPECT_TRUE(got.zone >= 16 && got.zone <= 76) << what;
      break;
    case 'B':
      EXPECT_EQ(got.zone, base.zone) << what;
      break;
    default:
      ADD_FAILURE() << "bad code in " << where;
  }
}

struct DoubleRow {
  const Call* base;
  int position;
  // Expectations for NaN, +0, -0, +inf, -inf, subnormal, largest.
  const char* codes[7];
};

// Why each row holds (symbols of the formulas: nu the prime-vertical
// radius, X'Y'Z' the shifted geocentric vector, p its distance from the
// polar axis, r from the centre, psi = nu / rho).
// clang-format off
const DoubleRow DOUBLE_ROWS[] = {
    // Longitude: NaN and zeros are not given, and the grid arguments are
    // absent; an infinity is given and its sine is NaN; the subnormal is
    // 0 rad, the largest double a huge finite angle.
    {&GEOGRAPHIC_CALL, 1,
     {"------", "------", "------", "NNNNNN", "NNNNNN", "FFFFFF", "FFFFFF"}},
    {&GEOGRAPHIC_CALL, 2,
     {"------", "------", "------", "NNNNNN", "NNNNNN", "FFFFFF", "FFFFFF"}},
    // With the latitude absent the longitude is never read (grid call).
    {&GRID_CALL, 1,
     {"BBBBBB", "BBBBBB", "BBBBBB", "BBBBBB", "BBBBBB", "BBBBBB", "BBBBBB"}},
    {&GRID_CALL, 2,
     {"BBBBBB", "BBBBBB", "BBBBBB", "BBBBBB", "BBBBBB", "BBBBBB", "BBBBBB"}},
    // With the geographic pair given the grid arguments are never read.
    {&GEOGRAPHIC_CALL, 3,
     {"BBBBBB", "BBBBBB", "BBBBBB", "BBBBBB", "BBBBBB", "BBBBBB", "BBBBBB"}},
    {&GEOGRAPHIC_CALL, 4,
     {"BBBBBB", "BBBBBB", "BBBBBB", "BBBBBB", "BBBBBB", "BBBBBB", "BBBBBB"}},
    // Easting and northing: NaN and zeros are not given; infinities and
    // the largest double overflow the series (easting: x = inf, terms of
    // both signs; northing: m = inf, sin(inf)); the subnormal easting lies
    // 500 km west of the meridian, the subnormal northing puts the foot
    // point just beyond the south pole: finite, as the series gives.
    {&GRID_CALL, 3,
     {"------", "------", "------", "NNNNNN", "NNNNNN", "FFFFFF", "NNNNNN"}},
    {&GRID_CALL, 4,
     {"------", "------", "------", "NNNNNN", "NNNNNN", "FFFFFF", "NNNNNN"}},
    // Height: NaN or infinite reaches X, Y and Z (inf * 0 or inf - inf in
    // X'); zeros are ordinary heights; the largest double leaves X' finite
    // but p = sqrt(X'^2 + Y'^2) = inf: latitude 0, height +inf.
    {&GEOGRAPHIC_CALL, 6,
     {"NNNNNN", "FFFFFF", "FFFFFF", "NNNNNN", "NNNNNN", "FFFFFF", "FFIFFF"}},
    // Source a: zero puts the point |h| from the centre (nu = 0); an
    // infinite or overflowing nu makes X, Y, Z infinite and X' NaN.
    {&GEOGRAPHIC_CALL, 7,
     {"NNNNNN", "FFFFFF", "FFFFFF", "NNNNNN", "NNNNNN", "FFFFFF", "NNNNNN"}},
    // Grid input on that ellipsoid: a = 0 or the subnormal makes the degree
    // length G = 0 and the rectifying latitude infinite; a = inf makes
    // psi = inf / inf; the largest a overflows G (latitude -0, a finite
    // point whose nu overflows X' at the target: height +inf).
    {&GRID_CALL, 7,
     {"NNNNNN", "NNNNNN", "NNNNNN", "NNNNNN", "NNNNNN", "NNNNNN", "FFIFFF"}},
    // Source 1/f: zero or subnormal makes f = inf and e^2 = inf - inf;
    // -0 makes e^2 = -inf and Z = inf * 0; infinities give a sphere; the
    // largest double a sphere to rounding.
    {&GEOGRAPHIC_CALL, 8,
     {"NNNNNN", "NNNNNN", "NNNNNN", "FFFFFF", "FFFFFF", "NNNNNN", "FFFFFF"}},
    {&GRID_CALL, 8,
     {"NNNNNN", "NNNNNN", "NNNNNN", "FFFFFF", "FFFFFF", "NNNNNN", "FFFFFF"}},
    // Target a: the longitude never depends on it. NaN and infinities
    // spoil latitude and height (inf / inf in the latitude); zero gives the
    // geocentric latitude and the distance from the centre, but on the
    // grid psi = 0 / 0; the largest a gives latitude +-90 and a finite
    // height, and nu overflows on the grid.
    {&GEOGRAPHIC_CALL, 9,
     {"FNNNNF", "FFFNNF", "FFFNNF", "FNNNNF", "FNNNNF", "FFFFFF", "FFFNNF"}},
    // Target 1/f: zero or subnormal makes e^2 NaN, -0 makes 1 - f = inf
    // against e^2 a = -inf; infinities and the largest double a sphere.
    {&GEOGRAPHIC_CALL, 10,
     {"FNNNNF", "FNNNNF", "FNNNNF", "FFFFFF", "FFFFFF", "FNNNNF", "FFFFFF"}},
    // tx, ty: an infinite or overflowing X' or Y' makes p infinite: a
    // finite longitude, latitude 0 (Z' / p = 0) and height +inf.
    {&GEOGRAPHIC_CALL, 11,
     {"NNNNNN", "FFFFFF", "FFFFFF", "FFIFFF", "FFIFFF", "FFFFFF", "FFIFFF"}},
    {&GEOGRAPHIC_CALL, 12,
     {"NNNNNN", "FFFFFF", "FFFFFF", "FFIFFF", "FFIFFF", "FFFFFF", "FFIFFF"}},
    // tz: NaN spoils latitude and height only; an infinite Z' gives
    // latitude +-90 and height +inf; the largest double keeps Z' finite,
    // and the latitude (about 90) and height stay finite.
    {&GEOGRAPHIC_CALL, 13,
     {"FNNNNF", "FFFFFF", "FFFFFF", "FFIFFF", "FFIFFF", "FFFFFF", "FFFFFF"}},
    // Rotations: the sine of NaN or of an infinity is NaN; the largest
    // double is a huge finite angle with a finite sine.
    {&GEOGRAPHIC_CALL, 14,
     {"NNNNNN", "FFFFFF", "FFFFFF", "NNNNNN", "NNNNNN", "FFFFFF", "FFFFFF"}},
    {&GEOGRAPHIC_CALL, 15,
     {"NNNNNN", "FFFFFF", "FFFFFF", "NNNNNN", "NNNNNN", "FFFFFF", "FFFFFF"}},
    {&GEOGRAPHIC_CALL, 16,
     {"NNNNNN", "FFFFFF", "FFFFFF", "NNNNNN", "NNNNNN", "FFFFFF", "FFFFFF"}},
    // Scale: an infinite or overflowing s makes X', Y', Z' infinite and
    // their quotients NaN.
    {&GEOGRAPHIC_CALL, 17,
     {"NNNNNN", "FFFFFF", "FFFFFF", "NNNNNN", "NNNNNN", "FFFFFF", "NNNNNN"}},
};
// clang-format on

TEST(SpecialValues, EveryDoubleArgumentPosition) {
  for (const DoubleRow& row : DOUBLE_ROWS) {
    const Conversion base = convert_all(*row.base);
    for (int v = 0; v < 7; ++v) {
      Call call = *row.base;
      argument(call, row.position) = VALUES[v];
      expect_codes(convert_all(call), base, row.codes[v],
                   std::string(row.base == &GRID_CALL ? "grid" : "geographic") +
                       " call, argument " + std::to_string(row.position) +
                       " = " + VALUE_NAMES[v] + ":");
    }
  }
}

struct ZoneRow {
  const Call* base;
  // Expectations for zone 0, -1, 61, INT32_MIN, INT32_MAX.
  const char* codes[5];
};

// Zone 0 is not given; every other zone is converted with its formal
// central meridian (z - 30.5) * 6, finite for every int32_t. With the
// geographic pair given the zone is never read.
const ZoneRow ZONE_ROWS[] = {
    {&GRID_CALL, {"------", "FFFFFF", "FFFFFF", "FFFFFF", "FFFFFF"}},
    {&GEOGRAPHIC_CALL, {"BBBBBB", "BBBBBB", "BBBBBB", "BBBBBB", "BBBBBB"}},
};

TEST(SpecialValues, ZoneArgument) {
  for (const ZoneRow& row : ZONE_ROWS) {
    const Conversion base = convert_all(*row.base);
    for (int z = 0; z < 5; ++z) {
      Call call = *row.base;
      call.zone = ZONES[z];
      expect_codes(convert_all(call), base, row.codes[z],
                   std::string(row.base == &GRID_CALL ? "grid" : "geographic") +
                       " call, zone = " + std::to_string(ZONES[z]) + ":");
    }
  }
}

struct SplitRow {
  double x;
  std::int32_t degrees, minutes;
  double seconds;  // NaN: expect NaN
};

// The angle-splitting functions on the same special values: the floor of
// NaN and of the infinities, and of the largest double (beyond int32_t),
// have no int32_t value (INT32_MIN); the minutes of a finite angle always
// exist. -0 splits as 0; the smallest subnormal keeps its size in the
// seconds (3600 times it, exactly); the negative subnormal lies within
// 2^-54 below 0, whose fraction rounds to 1: 60 minutes.
const SplitRow SPLIT_ROWS[] = {
    {NAN_, INT32_MIN, INT32_MIN, NAN_},
    {0.0, 0, 0, 0.0},
    {-0.0, 0, 0, 0.0},
    {INF, INT32_MIN, INT32_MIN, NAN_},
    {-INF, INT32_MIN, INT32_MIN, NAN_},
    {TINY, 0, 0, 3600.0 * TINY},
    {-TINY, -1, 60, 0.0},
    {HUGE_, INT32_MIN, 0, 0.0},
    {-HUGE_, INT32_MIN, 0, 0.0},
};

TEST(SpecialValues, AngleSplit) {
  for (const SplitRow& row : SPLIT_ROWS) {
    const Split got = split_all(row.x);
    EXPECT_EQ(got.degrees, row.degrees) << row.x;
    EXPECT_EQ(got.minutes, row.minutes) << row.x;
    if (std::isnan(row.seconds)) {
      EXPECT_TRUE(std::isnan(got.seconds)) << row.x;
    } else {
      EXPECT_EQ(got.seconds, row.seconds) << row.x;
    }
  }
}

}  // namespace
