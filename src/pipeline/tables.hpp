// tables.hpp - the EPSG transformations and ellipsoids compiled into
// libTessalocArray, generated at build time from data/*.csv
// (cmake/RuleBookTables.cmake).
#ifndef TESSALOC_PIPELINE_TABLES_HPP
#define TESSALOC_PIPELINE_TABLES_HPP

#include <cstddef>

#include "tessaloc_array.h"

namespace tessaloc {
namespace tables {

extern const tessaloc_ellipsoid ELLIPSOIDS[];
extern const std::size_t ELLIPSOID_COUNT;

// Sorted by code.
extern const tessaloc_epsg_transformation EPSG[];
extern const std::size_t EPSG_COUNT;
extern const char EPSG_VERSION[];

}  // namespace tables
}  // namespace tessaloc

#endif  // TESSALOC_PIPELINE_TABLES_HPP
