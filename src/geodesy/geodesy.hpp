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

#include "geodesy/geographic_to_grid.hpp"
#include "geodesy/grid_to_geographic.hpp"
#include "geodesy/lanes.hpp"
#include "geodesy/shift_datum.hpp"
#include "geodesy/trigonometry.hpp"
#include "geodesy/types.hpp"
#include "geodesy/zone_of_longitude.hpp"

#endif  // TESSALOC_GEODESY_HPP
