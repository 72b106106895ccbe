// conversions.cpp - the six exported conversion functions.
//
// All six return one result of the same pass (convert_position). A host
// that wants several results of one point calls several functions with the
// same seventeen arguments, so each thread keeps the last pass it made: a
// call whose arguments equal, bit for bit, those of the thread's previous
// call returns the kept result, any other call makes a new pass and keeps
// all six results. The results are the same either way (the pass is a pure
// function of the arguments and the floating-point control settings, which
// are part of the comparison); nothing is shared between threads.
#include <cstdint>
#include <cstring>
#include <new>

#include "conversion.hpp"
#include "convert_position.hpp"
#include "tessaloc.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#else
#include <cfenv>
#endif

namespace tessaloc {
namespace {

// The seventeen arguments' bits (NaN payloads and the sign of zero count)
// and the control settings the arithmetic runs under.
constexpr int KEY_WORDS = 18;

// The last pass of a thread, and the constants of the pipeline for the
// ellipsoids, parameters and control settings of the last new pass (key
// words 5 to 15 and 17).
// Zero-initialised and trivially constructible, so that the thread-local
// variable needs no constructor or destructor.
struct LastPass {
  std::uint64_t key[KEY_WORDS];
  bool valid;
  bool converted;
  ConvertedPosition position;
  bool have_pipeline;
  std::uint64_t pipeline_key[12];
  alignas(
      ConversionPipeline) unsigned char pipeline[sizeof(ConversionPipeline)];
};

thread_local LastPass last_pass;

std::uint64_t bits_of(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Rounding and the other control bits of the arithmetic (MXCSR without its
// sticky exception flags, on x86; the rounding mode elsewhere).
std::uint64_t control_settings() {
#if defined(__SSE2__) || defined(_M_X64)
  return _mm_getcsr() & ~0x3Fu;
#else
  return static_cast<std::uint64_t>(std::fegetround());
#endif
}

// The key of a call: its arguments' bits and the control settings.
void key_of(const ConversionArguments& args, std::uint64_t (&key)[KEY_WORDS]) {
  const double doubles[16] = {args.longitude,
                              args.latitude,
                              args.easting,
                              args.northing,
                              args.height,
                              args.source.a,
                              args.source.inverse_flattening,
                              args.target.a,
                              args.target.inverse_flattening,
                              args.shift.tx,
                              args.shift.ty,
                              args.shift.tz,
                              args.shift.rx,
                              args.shift.ry,
                              args.shift.rz,
                              args.shift.scale};
  std::memcpy(key, doubles, sizeof doubles);
  key[16] = static_cast<std::uint32_t>(args.zone);
  key[17] = control_settings();
}

// A new pass for these arguments, kept as the thread's last.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void
make_pass(LastPass& last, const ConversionArguments& args) {
  std::uint64_t key[KEY_WORDS];
  key_of(args, key);
  std::uint64_t pipeline_key[12];
  std::memcpy(pipeline_key, key + 5, 11 * sizeof key[0]);
  pipeline_key[11] = key[17];
  if (!last.have_pipeline ||
      std::memcmp(last.pipeline_key, pipeline_key, sizeof pipeline_key) != 0) {
    new (last.pipeline)
        ConversionPipeline(args.source, args.target, args.shift);
    std::memcpy(last.pipeline_key, pipeline_key, sizeof pipeline_key);
    last.have_pipeline = true;
  }
  const std::optional<ConvertedPosition> position = convert_position(
      *std::launder(reinterpret_cast<const ConversionPipeline*>(last.pipeline)),
      args);
  std::memcpy(last.key, key, sizeof key);
  last.valid = true;
  last.converted = position.has_value();
  if (position) last.position = *position;
}

// The results of the pass for these arguments: the thread's last pass when
// the arguments are the same, else a new one. Inlined into each function,
// so that the comparison reads the arguments where the call left them
// (measured: a repeated call takes 0.87 of the time of an out-of-line one).
TESSALOC_INLINE const LastPass& pass_for(const ConversionArguments& args) {
  LastPass& last = last_pass;
  const std::uint64_t* k = last.key;
  const std::uint64_t difference =
      (bits_of(args.longitude) ^ k[0]) | (bits_of(args.latitude) ^ k[1]) |
      (bits_of(args.easting) ^ k[2]) | (bits_of(args.northing) ^ k[3]) |
      (bits_of(args.height) ^ k[4]) | (bits_of(args.source.a) ^ k[5]) |
      (bits_of(args.source.inverse_flattening) ^ k[6]) |
      (bits_of(args.target.a) ^ k[7]) |
      (bits_of(args.target.inverse_flattening) ^ k[8]) |
      (bits_of(args.shift.tx) ^ k[9]) | (bits_of(args.shift.ty) ^ k[10]) |
      (bits_of(args.shift.tz) ^ k[11]) | (bits_of(args.shift.rx) ^ k[12]) |
      (bits_of(args.shift.ry) ^ k[13]) | (bits_of(args.shift.rz) ^ k[14]) |
      (bits_of(args.shift.scale) ^ k[15]) |
      (static_cast<std::uint32_t>(args.zone) ^ k[16]) |
      (control_settings() ^ k[17]);
  if (difference != 0 || !last.valid) make_pass(last, args);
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

// One result of the pass, or the no-result value without a source position.
#define TESSALOC_RESULT(member, no_result)               \
  const tessaloc::LastPass& pass =                       \
      tessaloc::pass_for(TESSALOC_CONVERSION_ARGUMENTS); \
  return pass.converted ? pass.position.member : (no_result)

extern "C" {

TESSALOC_API double TESSALOC_CALL londd(TESSALOC_CONVERSION_PARAMETERS) {
  TESSALOC_RESULT(geographic.longitude, tessaloc::NO_RESULT);
}

TESSALOC_API double TESSALOC_CALL latdd(TESSALOC_CONVERSION_PARAMETERS) {
  TESSALOC_RESULT(geographic.latitude, tessaloc::NO_RESULT);
}

TESSALOC_API double TESSALOC_CALL eheight(TESSALOC_CONVERSION_PARAMETERS) {
  TESSALOC_RESULT(geographic.height, tessaloc::NO_RESULT);
}

TESSALOC_API double TESSALOC_CALL east(TESSALOC_CONVERSION_PARAMETERS) {
  TESSALOC_RESULT(grid.easting, tessaloc::NO_RESULT);
}

TESSALOC_API double TESSALOC_CALL north(TESSALOC_CONVERSION_PARAMETERS) {
  TESSALOC_RESULT(grid.northing, tessaloc::NO_RESULT);
}

TESSALOC_API int32_t TESSALOC_CALL zone(TESSALOC_CONVERSION_PARAMETERS) {
  TESSALOC_RESULT(grid.zone, tessaloc::NO_RESULT_ZONE);
}

}  // extern "C"
