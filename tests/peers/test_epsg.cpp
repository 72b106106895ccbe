// The EPSG transformation table against PROJ: every supported code's row,
// carried out by the nine functions, against PROJ's own instantiation of
// that EPSG operation (proj_create on the operation's code, not a search
// between two CRSs that may choose another path). A wrong unit conversion,
// a rotation of the wrong sign or a wrong ellipsoid moves a point by
// metres; the differences allowed here are those of the rotation matrix.
//
// PROJ applies EPSG's linearised rotation matrix (I + the skew matrix of
// the angles), the library the exact product R1(rx) R2(ry) R3(rz). The two
// differ by terms of the second order in the angles, at most
// theta^2 |X| with theta = |rx| + |ry| + |rz| in radians and |X| the
// geocentric distance, e.g. 1.2 m for EPSG:1964 (ry -76.8"; 0.19 m
// measured), 0.6 mm for rotations summing to 2". The difference measured is
// the 3D distance: longitude and latitude from PROJ's operation as it is,
// the height from the same pipeline without the steps that keep the input
// height (PROJ defines the operation between 2D CRSs, the library gives the
// transformed height). Each code is allowed that bound plus 0.1 mm for the
// two
// libraries' geodetic-from-geocentric conversions (the closed form of the
// library is within 0.01 mm of an exact one). A row whose seven parameters
// are all zero between two ellipsoids (GRS 1980 to WGS 84, say) is a no-op
// to PROJ, while the library keeps the geocentric position and so moves the
// latitude by up to |e1^2 - e2^2| a (0.2 mm from GRS 1980 to WGS 84); that
// much more is allowed there. The measured differences are printed.
#include <gtest/gtest.h>
#include <proj.h>
#include <tessaloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "epsg_table.hpp"

namespace {

using EpsgTransformation = tessaloc_epsg_transformation;
using tessaloc_test::kGeocentricTranslations;
using tessaloc_test::kPositionVector;

constexpr double kPi = 3.14159265358979323846;
constexpr double kArcSecond = kPi / 648000.0;  // radians
constexpr double kEarthRadius = 6371000.0;     // metres, for differences
constexpr double kFloor = 1e-4;                // metres, see above

// One of the double-valued conversion functions on a row's ellipsoids and
// shift, for a geographic source position in degrees at height 0.
using Conversion = double(TESSALOC_CALL*)(TESSALOC_CONVERSION_PARAMETERS);
double convert(Conversion function, const EpsgTransformation& row, double lon,
               double lat) {
  const tessaloc_shift& s = row.shift;
  return function(lon, lat, 0.0, 0.0, 0, 0.0, s.src_a, s.src_rf, s.dst_a,
                  s.dst_rf, s.tx, s.ty, s.tz, s.rx, s.ry, s.rz, s.scale);
}

// Horizontal distance in metres between two nearby positions (degrees).
double distance(double lon1, double lat1, double lon2, double lat2) {
  double dlon = std::remainder(lon2 - lon1, 360.0);
  const double east = dlon * kPi / 180 * std::cos(lat1 * kPi / 180);
  const double north = (lat2 - lat1) * kPi / 180;
  return kEarthRadius * std::hypot(east, north);
}

// PROJ's instantiation of the EPSG coordinate operation of that code ("EPSG:"
// alone names a CRS to proj_create).
PJ* create_operation(PJ_CONTEXT* ctx, int code) {
  const std::string urn =
      "urn:ogc:def:coordinateOperation:EPSG::" + std::to_string(code);
  return proj_create(ctx, urn.c_str());
}

// The extra difference PROJ's no-op makes for a row of zero parameters.
double null_shift_allowance(const EpsgTransformation& row) {
  const tessaloc_shift& s = row.shift;
  if (s.tx != 0 || s.ty != 0 || s.tz != 0 || s.rx != 0 || s.ry != 0 ||
      s.rz != 0 || s.scale != 0) {
    return 0;
  }
  auto e2 = [](double rf) {
    const double f = 1 / rf;
    return f * (2 - f);
  };
  return std::fabs(e2(s.src_rf) - e2(s.dst_rf)) * s.src_a;
}

// PROJ's pipeline of an operation between geographic 2D CRSs with the
// push and pop of the height removed, so that the height it gives is the
// transformed one (input and output latitude first, degrees).
PJ* height_keeping_pipeline(PJ_CONTEXT* ctx, const PJ* op) {
  const char* text = proj_as_proj_string(ctx, op, PJ_PROJ_5, nullptr);
  if (text == nullptr) return nullptr;
  std::string pipeline = text;
  for (const char* step : {" +step +proj=push +v_3", " +step +proj=pop +v_3"}) {
    const std::size_t at = pipeline.find(step);
    if (at != std::string::npos) pipeline.erase(at, std::strlen(step));
  }
  return proj_create(ctx, pipeline.c_str());
}

// PROJ writes some ellipsoids by its own name (+ellps=bess_nam), whose
// semi-major axis it rounds (6377483.865 m against EPSG's 6377483.86528 m
// for Bessel Namibia (GLM)); the height then differs by as much. Returns
// the sum of those roundings over the source and target ellipsoids.
double named_ellipsoid_allowance(PJ_CONTEXT* ctx, const PJ* op,
                                 const EpsgTransformation& row) {
  const char* text = proj_as_proj_string(ctx, op, PJ_PROJ_5, nullptr);
  if (text == nullptr) return 0;
  const std::string pipeline = text;
  double allowance = 0;
  std::size_t at = 0;
  for (const double a : {row.shift.src_a, row.shift.dst_a}) {
    at = pipeline.find("+ellps=", at);
    if (at == std::string::npos) break;
    at += 7;
    const std::string name = pipeline.substr(at, pipeline.find(' ', at) - at);
    for (const PJ_ELLPS* e = proj_list_ellps(); e->id != nullptr; ++e) {
      if (name == e->id && std::strncmp(e->major, "a=", 2) == 0) {
        allowance += std::fabs(std::strtod(e->major + 2, nullptr) - a);
      }
    }
  }
  return allowance;
}

struct Measured {
  int code;
  double difference;  // metres
  double theta;       // |rx| + |ry| + |rz|, arc-seconds
};

// "median a m, 90th percentile b m, largest c m (EPSG:n)" of some codes.
std::string summary(std::vector<Measured> m) {
  if (m.empty()) return "none";
  std::sort(m.begin(), m.end(), [](const Measured& x, const Measured& y) {
    return x.difference < y.difference;
  });
  char text[200];
  std::snprintf(text, sizeof text,
                "%zu codes, median %.2g m, 90th percentile %.2g m, largest "
                "%.2g m (EPSG:%d)",
                m.size(), m[m.size() / 2].difference,
                m[m.size() * 9 / 10].difference, m.back().difference,
                m.back().code);
  return text;
}

TEST(EpsgAgainstProj, EverySupportedCodeAgreesWithProjsOwnOperation) {
  PJ_CONTEXT* ctx = proj_context_create();
  std::vector<Measured> measured, horizontal;
  int methods[3] = {0, 0, 0};
  for (const EpsgTransformation* supported :
       tessaloc_test::supported_epsg_rows()) {
    const EpsgTransformation& row = *supported;
    const std::string name = "EPSG:" + std::to_string(row.code);
    PJ* op = create_operation(ctx, row.code);
    ASSERT_NE(op, nullptr) << name;
    ASSERT_EQ(proj_get_type(op), PJ_TYPE_TRANSFORMATION) << name;
    // Longitude first, degrees.
    PJ* lonlat = proj_normalize_for_visualization(ctx, op);
    ASSERT_NE(lonlat, nullptr) << name;
    double lon = 0, lat = 0;
    tessaloc_test::area_centre(row.area, lon, lat);
    const PJ_COORD out =
        proj_trans(lonlat, PJ_FWD, proj_coord(lon, lat, 0.0, HUGE_VAL));
    // The height: PROJ's pipeline of the same operation without the steps
    // that keep the input height of a 2D CRS.
    PJ* with_height = height_keeping_pipeline(ctx, op);
    ASSERT_NE(with_height, nullptr) << name;
    const PJ_COORD out3 =
        proj_trans(with_height, PJ_FWD, proj_coord(lat, lon, 0.0, HUGE_VAL));
    proj_destroy(with_height);
    proj_destroy(lonlat);
    const tessaloc_shift& s = row.shift;
    const double our_lon = convert(londd, row, lon, lat);
    const double our_lat = convert(latdd, row, lon, lat);
    const double our_height = convert(eheight, row, lon, lat);
    const double across = distance(out.lp.lam, out.lp.phi, our_lon, our_lat);
    const double d = std::hypot(across, out3.xyz.z - our_height);
    EXPECT_EQ(out3.xyz.x, out.lp.phi) << name;  // the same operation
    const double theta =
        (std::fabs(s.rx) + std::fabs(s.ry) + std::fabs(s.rz)) * kArcSecond;
    const double bound = theta * theta * (s.src_a + 1000.0) + kFloor +
                         null_shift_allowance(row) +
                         named_ellipsoid_allowance(ctx, op, row);
    EXPECT_LE(d, bound) << name << " " << row.name << " at " << lon << ", "
                        << lat << ": PROJ " << out.lp.lam << ", " << out.lp.phi
                        << ", library " << our_lon << ", " << our_lat;
    proj_destroy(op);
    measured.push_back({row.code, d, theta / kArcSecond});
    horizontal.push_back({row.code, across, theta / kArcSecond});
    methods[row.method == kGeocentricTranslations ? 0
            : row.method == kPositionVector       ? 1
                                                  : 2]++;
  }
  proj_context_destroy(ctx);
  ASSERT_GT(methods[0], 0);
  ASSERT_GT(methods[1], 0);
  ASSERT_GT(methods[2], 0);
  std::printf(
      "PROJ %s against the library at the centre of each area of use, %d "
      "geocentric translations, %d position vector, %d coordinate frame\n",
      proj_info().version, methods[0], methods[1], methods[2]);
  for (const auto& [what, sample] :
       {std::pair{"3D distance", &measured},
        std::pair{"horizontal distance", &horizontal}}) {
    std::vector<Measured> rotated, small, large;
    for (const Measured& m : *sample) {
      if (m.theta == 0) continue;
      rotated.push_back(m);
      (m.theta <= 10 ? small : large).push_back(m);
    }
    std::printf(
        "%s:\n  all: %s\n  with rotations: %s\n  rotations up to 10\": "
        "%s\n  rotations above 10\": %s\n",
        what, summary(*sample).c_str(), summary(rotated).c_str(),
        summary(small).c_str(), summary(large).c_str());
  }
}

// Translations alone: both libraries apply the same vector, so only the
// geodetic conversions differ.
TEST(EpsgAgainstProj, GeocentricTranslationsAgreeToATenthOfAMillimetre) {
  PJ_CONTEXT* ctx = proj_context_create();
  double largest = 0;
  for (const EpsgTransformation* supported :
       tessaloc_test::supported_epsg_rows()) {
    const EpsgTransformation& row = *supported;
    if (row.method != kGeocentricTranslations) continue;
    PJ* op = create_operation(ctx, row.code);
    ASSERT_NE(op, nullptr) << "EPSG:" << row.code;
    PJ* lonlat = proj_normalize_for_visualization(ctx, op);
    ASSERT_NE(lonlat, nullptr) << "EPSG:" << row.code;
    for (double fx : {0.0, 0.5, 1.0}) {
      for (double fy : {0.0, 0.5, 1.0}) {
        const tessaloc_area& a = row.area;
        const double width =
            a.east < a.west ? a.east + 360 - a.west : a.east - a.west;
        double lon = a.west + fx * width;
        double lat = a.south + fy * (a.north - a.south);
        if (lon == 0) lon = 1e-7;  // not "not given"
        if (lat == 0) lat = 1e-7;
        const PJ_COORD out =
            proj_trans(lonlat, PJ_FWD, proj_coord(lon, lat, 0.0, HUGE_VAL));
        const double d =
            distance(out.lp.lam, out.lp.phi, convert(londd, row, lon, lat),
                     convert(latdd, row, lon, lat));
        EXPECT_LE(d, kFloor + null_shift_allowance(row))
            << "EPSG:" << row.code << " at " << lon << ", " << lat;
        largest = std::max(largest, d);
      }
    }
    proj_destroy(lonlat);
    proj_destroy(op);
  }
  proj_context_destroy(ctx);
  std::printf(
      "geocentric translations, corners, edges and centre of each area: "
      "largest difference from PROJ %.3g m\n",
      largest);
}

}  // namespace
