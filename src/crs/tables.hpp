// tables.hpp - the EPSG tables the CRS operations are built from.
#ifndef TESSALOC_CRS_TABLES_HPP
#define TESSALOC_CRS_TABLES_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "geodesy/types.hpp"
#include "tessaloc_crs.h"

namespace tessaloc_crs {

// An EPSG area of use's bounding box, degrees; west > east crosses the
// antimeridian.
struct Area {
  double west, south, east, north;
};

struct Crs {
  std::int32_t code;
  std::int32_t kind;  // TESSALOC_CRS_PROJECTED ...
  std::string name;
  std::int32_t base;
  std::int32_t zone;
  double false_northing;
  bool north_first;
  std::int32_t datum;
  std::string datum_name;
  double a, rf;
  Area area;
  std::string area_name;
};

// A supported seven-parameter transformation of the EPSG table.
struct Transformation {
  std::int32_t code;
  std::string name;
  std::int32_t source_crs, target_crs;
  tessaloc::Ellipsoid source, target;
  tessaloc::SevenParameterShift shift;
  double accuracy;  // metres; -1 unknown
  Area area;
  std::string area_name;
};

struct Supersession {
  std::int32_t superseded, replacement;
};

// A concatenated operation: steps are table codes, negative where the step
// is taken from its target to its source.
struct Concatenated {
  std::int32_t code;
  std::string name;
  std::int32_t source_crs, target_crs;
  std::vector<std::int32_t> steps;
  double accuracy;  // metres; -1 unknown
  // A transformation between the same CRSs with the same area and as good
  // an accuracy, for which PROJ leaves the chain out; 0 for none.
  std::int32_t dominated_by;
  Area area;
  std::string area_name;
};

struct Tables {
  std::vector<Crs> crs;                         // by code
  std::vector<tessaloc_crs_info> info;          // the same, for the C interface
  std::vector<Transformation> transformations;  // by code
  std::vector<Supersession> supersessions;
  std::vector<Concatenated> concatenated;
  std::vector<std::int32_t> offshore;  // codes whose area is offshore, sorted
  std::string version;

  // PROJ's offshore test: the area's description holds "offshore".
  bool is_offshore(std::int32_t code) const;

  const Crs* find_crs(std::int32_t code) const;
  const Transformation* find_transformation(std::int32_t code) const;
};

// The tables, read on first use (thread-safe).
const Tables& tables();

}  // namespace tessaloc_crs

#endif  // TESSALOC_CRS_TABLES_HPP
