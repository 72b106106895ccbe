// proj_pipeline.hpp - PROJ pipeline definitions equivalent to libTessaloc's
// conversions, shared by the peer tests and the benchmarks.
//
// A conversion of libTessaloc is, in PROJ's terms: inverse utm +south on the
// source ellipsoid (grid input only), cart on the source ellipsoid, helmert,
// inverse cart on the target ellipsoid, and utm +south on the target
// ellipsoid (grid output only). PROJ's utm numbers zones 1 to 60; ours may
// lie outside that range and are given as the zone of 1 to 60 with the same
// central meridian.
#ifndef TESSALOC_TESTS_PROJ_PIPELINE_HPP
#define TESSALOC_TESTS_PROJ_PIPELINE_HPP

#include <cstdint>
#include <cstdio>
#include <string>

namespace proj_pipeline {

// A reference ellipsoid: semi-major axis in metres, inverse flattening.
struct Ellipsoid {
  double a, rf;
};

// Seven parameters in libTessaloc's convention (coordinate-frame rotations):
// metres, arc-seconds, parts per million.
struct Helmert {
  double tx, ty, tz, rx, ry, rz, scale;
};

// A double that reads back as the same double.
inline std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// The helmert step that reproduces our rotation matrix
// R = R1(rx) R2(ry) R3(rz) (coordinate frame, exact sines and cosines):
// PROJ's position-vector matrix with +exact is the transpose of
// R3(-rz) R2(-ry) R1(-rx), so its angles are ours negated.
inline std::string helmert_step(const Helmert& h) {
  return "+proj=helmert +x=" + number(h.tx) + " +y=" + number(h.ty) +
         " +z=" + number(h.tz) + " +rx=" + number(-h.rx) +
         " +ry=" + number(-h.ry) + " +rz=" + number(-h.rz) +
         " +s=" + number(h.scale) + " +convention=position_vector +exact";
}

// PROJ's cart of an ellipsoid, e.g. "+proj=cart +a=6378137 +rf=298.25".
inline std::string cart_step(const Ellipsoid& e) {
  return "+proj=cart +a=" + number(e.a) + " +rf=" + number(e.rf);
}

// PROJ's utm +south of an ellipsoid for one of our zones.
inline std::string utm_step(std::int32_t zone, const Ellipsoid& e) {
  const std::int32_t proj_zone = ((zone - 1) % 60 + 60) % 60 + 1;
  return "+proj=utm +zone=" + std::to_string(proj_zone) +
         " +south +a=" + number(e.a) + " +rf=" + number(e.rf);
}

// The whole conversion from source to target: grid input in source_zone
// (0: geographic input, radians), grid output in target_zone (0: geographic
// output, radians); heights in metres either way.
inline std::string conversion(const Ellipsoid& source, const Ellipsoid& target,
                              const Helmert& h, std::int32_t source_zone,
                              std::int32_t target_zone) {
  std::string text = "+proj=pipeline";
  if (source_zone != 0) text += " +step +inv " + utm_step(source_zone, source);
  text += " +step " + cart_step(source) + " +step " + helmert_step(h) +
          " +step +inv " + cart_step(target);
  if (target_zone != 0) text += " +step " + utm_step(target_zone, target);
  return text;
}

}  // namespace proj_pipeline

#endif  // TESSALOC_TESTS_PROJ_PIPELINE_HPP
