// peers.hpp - libTessaloc measured against two independent libraries.
//
// GeographicLib's TransverseMercatorExact (Lee's exact Transverse Mercator,
// accurate to a few nanometres) judges the grid conversions; PROJ pipelines
// (cart -> helmert -> inverse cart, with utm on either side for grid input
// and output) judge the datum shift and the whole conversion. Each sweep
// calls the nine exported functions exactly as a host does and returns the
// largest difference it met, with where it met it, so that the tests can
// bound it and the report tool can print it.
#ifndef TESSALOC_TESTS_PEERS_HPP
#define TESSALOC_TESTS_PEERS_HPP

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace peers {

// One degree in radians.
constexpr double DEGREE = 3.14159265358979323846 / 180.0;

// A reference ellipsoid: semi-major axis in metres, inverse flattening.
struct NamedEllipsoid {
  const char* name;
  double a;
  double rf;
};

// Real ellipsoids with 1/f from 293 to 300 and a from 6377000 to 6378400 m.
extern const std::vector<NamedEllipsoid> REAL_ELLIPSOIDS;

// A seven-parameter set in our convention (coordinate-frame rotations):
// metres, arc-seconds, parts per million, between two ellipsoids.
struct ParameterSet {
  const char* name;
  NamedEllipsoid source;
  NamedEllipsoid target;
  double tx, ty, tz, rx, ry, rz, scale;
};

// Real sets (hundreds of metres, a few arc-seconds, a few ppm) and one with
// rotations of thousands of arc-seconds.
extern const std::vector<ParameterSet> PARAMETER_SETS;

// The largest error of a sweep and the place it occurred. A NaN error counts
// as infinite, so a NaN result can never hide.
class Worst {
 public:
  template <typename Describe>
  void offer(double error, Describe describe) {
    if (std::isnan(error)) error = INFINITY;
    if (error > value_ || where_.empty()) {
      value_ = error;
      where_ = describe();
    }
  }
  double value() const { return value_; }
  const std::string& where() const { return where_; }

 private:
  double value_ = 0.0;
  std::string where_;
};

// The helmert step of a set (proj_pipeline::helmert_step).
std::string helmert_step(const ParameterSet& set);

// A PROJ transformation applied to (x, y, z): geodetic input and output in
// radians, the rest in metres.
class Proj {
 public:
  explicit Proj(const std::string& definition);
  ~Proj();
  Proj(const Proj&) = delete;
  Proj& operator=(const Proj&) = delete;
  void apply(double& x, double& y, double& z) const;

 private:
  void* pj_;
};

// Grid conversions with identical ellipsoids and zero parameters.
struct GridSweep {
  double max_latitude;  // degrees: -max to +max
  double latitude_step;
  double max_offset;  // degrees from the central meridian, both sides
  double offset_step;
  std::vector<NamedEllipsoid> ellipsoids;
};
struct GridErrors {
  Worst easting;     // |E - E_exact|, metres (geographic input)
  Worst northing;    // |N - N_exact|, metres (geographic input)
  Worst geographic;  // ground distance of londd/latdd from the exact
                     // position, metres (grid input)
};
GridErrors sweep_grid(const GridSweep& sweep);

// Datum shift, geographic in and out, against PROJ cart/helmert/cart.
struct ShiftErrors {
  Worst latitude;   // degrees
  Worst longitude;  // degrees, modulo 360
  Worst height;     // metres
};
ShiftErrors sweep_shift(const std::vector<ParameterSet>& sets);

// The whole pipeline, grid in and grid out, against PROJ inverse utm, cart,
// helmert, inverse cart and utm in the zone our conversion chose.
struct PipelineErrors {
  Worst easting;   // metres
  Worst northing;  // metres
};
PipelineErrors sweep_pipeline(const std::vector<ParameterSet>& sets,
                              double max_latitude, double max_offset);

// "PROJ 9.1.1, GeographicLib 2.1.2".
std::string peer_versions();

}  // namespace peers

#endif  // TESSALOC_TESTS_PEERS_HPP
