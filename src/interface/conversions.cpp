// conversions.cpp - the six exported conversion functions.
//
// All six return one result of the same pass (convert_position). A host
// that wants several results of one point calls several functions with the
// same seventeen arguments, so each thread keeps the last pass it made: a
// call whose arguments equal, bit for bit, those of the thread's previous
// call returns the kept result, any other call makes a new pass and keeps
// its results. The pass's last step, the grid, is made when a call first
// asks for a grid result (a host asking for londd, latdd and eheight never
// pays for it). The results are the same either way (the pass is a pure
// function of the arguments and the floating-point control settings, which
// are part of the comparison); nothing is shared between threads.
#include <cstdint>
#include <cstring>
#include <new>

#include "bits_and_controls.hpp"
#include "conversion.hpp"
#include "convert_position.hpp"
#include "tessaloc.h"

namespace tessaloc {
namespace {

// Zero where the two calls' ellipsoids and parameters have the same bits.
TESSALOC_INLINE std::uint64_t shape_difference(const ConversionArguments& a,
                                               const ConversionArguments& b) {
  return (bits_of(a.source.a) ^ bits_of(b.source.a)) |
         (bits_of(a.source.inverse_flattening) ^
          bits_of(b.source.inverse_flattening)) |
         (bits_of(a.target.a) ^ bits_of(b.target.a)) |
         (bits_of(a.target.inverse_flattening) ^
          bits_of(b.target.inverse_flattening)) |
         (bits_of(a.shift.tx) ^ bits_of(b.shift.tx)) |
         (bits_of(a.shift.ty) ^ bits_of(b.shift.ty)) |
         (bits_of(a.shift.tz) ^ bits_of(b.shift.tz)) |
         (bits_of(a.shift.rx) ^ bits_of(b.shift.rx)) |
         (bits_of(a.shift.ry) ^ bits_of(b.shift.ry)) |
         (bits_of(a.shift.rz) ^ bits_of(b.shift.rz)) |
         (bits_of(a.shift.scale) ^ bits_of(b.shift.scale));
}

// Zero where the two calls' positions and heights have the same bits.
TESSALOC_INLINE std::uint64_t point_difference(const ConversionArguments& a,
                                               const ConversionArguments& b) {
  return (bits_of(a.longitude) ^ bits_of(b.longitude)) |
         (bits_of(a.latitude) ^ bits_of(b.latitude)) |
         (bits_of(a.easting) ^ bits_of(b.easting)) |
         (bits_of(a.northing) ^ bits_of(b.northing)) |
         (bits_of(a.height) ^ bits_of(b.height)) |
         static_cast<std::uint32_t>(a.zone ^ b.zone);
}

// The last pass of a thread: its arguments (compared bit for bit: NaN
// payloads and the sign of zero count) and control settings, its results,
// and the pipeline's constants for its ellipsoids, parameters and control
// settings. Zero-initialised and trivially constructible, so that the
// thread-local variable needs no constructor or destructor; valid starts
// false.
struct LastPass {
  ConversionArguments arguments;
  std::uint64_t control;
  bool valid;
  bool converted;
  bool have_grid;  // position.grid made for these arguments
  ConvertedPosition position;
  alignas(
      ConversionPipeline) unsigned char pipeline[sizeof(ConversionPipeline)];
};

thread_local LastPass last_pass;

const ConversionPipeline& pipeline_of(const LastPass& last) {
  return *std::launder(
      reinterpret_cast<const ConversionPipeline*>(last.pipeline));
}

// A new pass for these arguments, kept as the thread's last; the pipeline's
// constants formed again when new_shape says that the ellipsoids,
// parameters or control settings differ from the last pass's (or there is
// none). Out of line: the functions' common path is the comparison.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void
make_pass(LastPass& last, const ConversionArguments& args,
          std::uint64_t control, bool new_shape) {
  if (new_shape) {
    new (last.pipeline)
        ConversionPipeline(args.source, args.target, args.shift);
  }
  const std::optional<GeographicPosition> geographic =
      convert_to_geographic(pipeline_of(last), args);
  last.arguments = args;
  last.control = control;
  last.valid = true;
  last.converted = geographic.has_value();
  last.have_grid = false;
  if (geographic) last.position.geographic = *geographic;
}

// The grid results of the last pass, a converted one.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void
make_grid(LastPass& last) {
  last.position.grid = grid_of(pipeline_of(last), last.position.geographic);
  last.have_grid = true;
}

// The results of the pass for these arguments: the thread's last pass when
// the arguments and control settings are the same, else a new one. Inlined
// into each function, so that the comparison reads the arguments where the
// call left them (measured: a repeated call takes 0.87 of the time of an
// out-of-line one).
TESSALOC_INLINE LastPass& pass_for(const ConversionArguments& args) {
  LastPass& last = last_pass;
  const std::uint64_t control = control_settings();
  const bool new_shape = (shape_difference(args, last.arguments) |
                          (control ^ last.control)) != 0 ||
                         !last.valid;
  if (new_shape || point_difference(args, last.arguments) != 0) {
    make_pass(last, args, control, new_shape);
  }
  return last;
}

}  // namespace
}  // namespace tessaloc

// The call's arguments gathered in their declared order.
#define TESSALOC_CONVERSION_ARGUMENTS                                      \
  tessaloc::ConversionArguments {                                          \
    longitude, latitude, easting, northing, zone, height, {src_a, src_rf}, \
        {dst_a, dst_rf}, {                                                 \
      tx, ty, tz, rx, ry, rz, scale                                        \
    }                                                                      \
  }

// A geographic result of the pass, or the no-result value without a
// source position.
#define TESSALOC_GEOGRAPHIC_RESULT(member)               \
  const tessaloc::LastPass& pass =                       \
      tessaloc::pass_for(TESSALOC_CONVERSION_ARGUMENTS); \
  return pass.converted ? pass.position.geographic.member : tessaloc::NO_RESULT

// A grid result of the pass, the grid made first if need be.
#define TESSALOC_GRID_RESULT(member, no_result)          \
  tessaloc::LastPass& pass =                             \
      tessaloc::pass_for(TESSALOC_CONVERSION_ARGUMENTS); \
  if (!pass.converted) return (no_result);               \
  if (!pass.have_grid) tessaloc::make_grid(pass);        \
  return pass.position.grid.member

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
