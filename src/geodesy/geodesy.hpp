// geodesy.hpp - the numerical core: value types, constants and the
// operations of the pipeline, each a function template over its arithmetic
// type (one double, or a batch of doubles for the array engine).
//
//   types.hpp               constants, value types, angles, ellipsoids
//   lanes.hpp               what an arithmetic type provides
//   trigonometry.hpp        the core's own sine, cosine and arctangent
//   zone_of_longitude.hpp   the zone a longitude falls in
//   grid_to_geographic.hpp  inverse Transverse Mercator
//   shift_datum.hpp         seven-parameter datum transformation
//   geographic_to_grid.hpp  Transverse Mercator
#ifndef TESSALOC_GEODESY_HPP
#define TESSALOC_GEODESY_HPP

#include "geographic_to_grid.hpp"
#include "grid_to_geographic.hpp"
#include "lanes.hpp"
#include "shift_datum.hpp"
#include "trigonometry.hpp"
#include "types.hpp"
#include "zone_of_longitude.hpp"

#endif  // TESSALOC_GEODESY_HPP
