// conversions.cpp - the six exported conversion functions.
//
// All six return one result of the same pass of the pipeline. A host that
// wants several results of one point calls several functions with the same
// seventeen arguments, so each thread keeps its last conversion
// (pipeline/memo.hpp): a call whose arguments equal, bit for bit, those of
// the thread's previous call returns the kept result, any other call makes
// a new pass and keeps its results. The pass's last step, the grid, is
// made when a call first asks for a grid result (a host asking for londd,
// latdd and eheight never pays for it).
#include <cstdint>

#include "pipeline/bits_and_controls.hpp"
#include "pipeline/conversion.hpp"
#include "pipeline/memo.hpp"
#include "tessaloc.h"

namespace tessaloc {
namespace {

// A new pass for these arguments, kept as the thread's last; the
// constants formed again when new_shape says that the ellipsoids,
// parameters or control settings differ from the kept ones; the grid made
// too when with_grid says that the call asks for a grid result. Out of
// line: the functions' common path is the comparison.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void
make_pass(LastConversion& last, std::uint64_t control, bool new_shape,
          bool with_grid, const ConversionArguments& args) {
  if (new_shape) {
    form_constants(last, args.source, args.target, args.shift, control);
  }
  const std::optional<GeographicPosition> geographic =
      convert_to_geographic(last.constants(), source_points(args));
  last.arguments = args;
  last.have_point = true;
  last.converted = geographic.has_value();
  last.have_grid = false;
  if (geographic) {
    last.geographic = *geographic;
    if (with_grid) {
      last.grid = grid_of(last.constants(), *geographic);
      last.have_grid = true;
    }
  }
}

// The grid results of the kept point, a converted one.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void
make_grid(LastConversion& last) {
  last.grid = grid_of(last.constants(), last.geographic);
  last.have_grid = true;
}

// The results of the pass for these arguments: the thread's last pass when
// the arguments and control settings are the same, else a new one (made in
// spare when the thread can keep none). Inlined into each function, so that the
// comparison reads the arguments where the call left them.
TESSALOC_INLINE LastConversion& pass_for(LastConversion& spare, bool with_grid,
                                         const ConversionArguments& args) {
  LastConversion& last = kept_or(last_conversion(), spare);
  const std::uint64_t control = control_settings();
  const std::uint64_t shape =
      shift_differs(last, args.source, args.target, args.shift, control);
  if ((shape | point_differs(last, args)) != 0) {
    make_pass(last, control, shape != 0, with_grid, args);
  }
  return last;
}

}  // namespace
}  // namespace tessaloc

// A geographic result of the pass, or the no-result value without a
// source position.
#define TESSALOC_GEOGRAPHIC_RESULT(member)                             \
  tessaloc::LastConversion spare;                                      \
  const tessaloc::LastConversion& pass =                               \
      tessaloc::pass_for(spare, false, TESSALOC_CONVERSION_ARGUMENTS); \
  return pass.converted ? pass.geographic.member : tessaloc::NO_RESULT

// A grid result of the pass, the grid made first if need be.
#define TESSALOC_GRID_RESULT(member, no_result)                       \
  tessaloc::LastConversion spare;                                     \
  tessaloc::LastConversion& pass =                                    \
      tessaloc::pass_for(spare, true, TESSALOC_CONVERSION_ARGUMENTS); \
  if (!pass.converted) return (no_result);                            \
  if (!pass.have_grid) tessaloc::make_grid(pass);                     \
  return pass.grid.member

extern "C" {

TESSALOC_API double TESSALOC_CALL londd(TESSALOC_CONVERSION_PARAMETERS) {
  TESSALOC_GEOGRAPHIC_RESULT(longitude);
}

TESSALOC_API double TESSALOC_CALL latdd(TESSALOC_CONVERSION_PARAMETERS) {
  TESSALOC_GEOGRAPHIC_RESULT(latitude);
}

TESSALOC_API double TESSALOC_CALL eheight(TESSALOC_CONVERSION_PARAMETERS) {
  TESSALOC_GEOGRAPHIC_RESULT(height);
}

TESSALOC_API double TESSALOC_CALL east(TESSALOC_CONVERSION_PARAMETERS) {
  TESSALOC_GRID_RESULT(easting, tessaloc::NO_RESULT);
}

TESSALOC_API double TESSALOC_CALL north(TESSALOC_CONVERSION_PARAMETERS) {
  TESSALOC_GRID_RESULT(northing, tessaloc::NO_RESULT);
}

TESSALOC_API int32_t TESSALOC_CALL zone(TESSALOC_CONVERSION_PARAMETERS) {
  TESSALOC_GRID_RESULT(zone, tessaloc::NO_RESULT_ZONE);
}

}  // extern "C"
