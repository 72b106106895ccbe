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
//
// On Windows the kept pass lives in fiber-local storage of the library's
// own, not in a C++ thread_local: MinGW's thread_local takes a TLS index
// from the process at its first use and never gives it back, so a host
// that loads and unloads the DLL about a thousand times (Windows has 1088
// indexes) would then stop in abort(). The index is freed when the DLL is
// unloaded, and each thread's pass when the thread ends or the DLL is
// unloaded.
#include <cstdint>
#include <cstring>
#include <new>

#if defined(_WIN32)
#include <windows.h>

#include <atomic>
#include <cstdlib>
#endif

#include "bits_and_controls.hpp"
#include "conversion.hpp"
#include "convert_position.hpp"
#include "tessaloc.h"

namespace tessaloc {
namespace {

// The call's arguments gathered in their declared order.
#define TESSALOC_CONVERSION_ARGUMENTS                                      \
  ConversionArguments {                                                    \
    longitude, latitude, easting, northing, zone, height, {src_a, src_rf}, \
        {dst_a, dst_rf}, {                                                 \
      tx, ty, tz, rx, ry, rz, scale                                        \
    }                                                                      \
  }

// The seventeen arguments' names, in their order.
#define TESSALOC_ARGUMENT_NAMES                                               \
  longitude, latitude, easting, northing, zone, height, src_a, src_rf, dst_a, \
      dst_rf, tx, ty, tz, rx, ry, rz, scale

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

#if defined(_WIN32)
// The fiber-local storage index of the kept passes, FLS_OUT_OF_INDEXES
// until the first call that keeps one.
std::atomic<DWORD> pass_index{FLS_OUT_OF_INDEXES};

// Frees a thread's pass: at the thread's end, and for every thread when
// the index is freed.
void NTAPI free_pass(void* pass) { std::free(pass); }

// The calling thread's kept pass, or nullptr when no memory or no index is
// to be had (the call then makes its pass without keeping it).
LastPass* thread_pass() {
  DWORD index = pass_index.load(std::memory_order_acquire);
  if (index == FLS_OUT_OF_INDEXES) {
    const DWORD mine = FlsAlloc(free_pass);
    if (mine == FLS_OUT_OF_INDEXES) return nullptr;
    if (pass_index.compare_exchange_strong(index, mine,
                                           std::memory_order_acq_rel)) {
      index = mine;
    } else {
      FlsFree(mine);  // another thread was first; index is its index
    }
  }
  void* pass = FlsGetValue(index);
  if (pass == nullptr) {
    pass = std::calloc(1, sizeof(LastPass));  // all zero: nothing kept
    if (pass == nullptr) return nullptr;
    if (!FlsSetValue(index, pass)) {
      std::free(pass);
      return nullptr;
    }
  }
  return static_cast<LastPass*>(pass);
}
#else
thread_local LastPass last_pass;

LastPass* thread_pass() { return &last_pass; }
#endif

const ConversionPipeline& pipeline_of(const LastPass& last) {
  return *std::launder(
      reinterpret_cast<const ConversionPipeline*>(last.pipeline));
}

// A new pass for these arguments, kept as the thread's last; the pipeline's
// constants formed again when new_shape says that the ellipsoids,
// parameters or control settings differ from the last pass's (or there is
// none); the grid made too when with_grid says that the call asks for a
// grid result. Out of line: the functions' common path is the comparison.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void
make_pass(LastPass& last, std::uint64_t control, bool new_shape,
          bool with_grid, TESSALOC_CONVERSION_PARAMETERS) {
  const ConversionArguments args = TESSALOC_CONVERSION_ARGUMENTS;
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
  if (geographic) {
    last.position.geographic = *geographic;
    if (with_grid) {
      last.position.grid = grid_of(pipeline_of(last), *geographic);
      last.have_grid = true;
    }
  }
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
// the arguments and control settings are the same, else a new one (made in
// spare, whose valid must be false, when the thread can keep none).
// Inlined into each function and reading the arguments where the call left
// them, so that a repeated call makes no copy of them (measured: a repeated
// call takes 0.87 of the time of an out-of-line comparison).
TESSALOC_INLINE LastPass& pass_for(LastPass& spare, bool with_grid,
                                   TESSALOC_CONVERSION_PARAMETERS) {
  LastPass* kept = thread_pass();
  LastPass& last = kept != nullptr ? *kept : spare;
  const ConversionArguments& k = last.arguments;
  const std::uint64_t control = control_settings();
  const std::uint64_t shape =
      (bits_of(src_a) ^ bits_of(k.source.a)) |
      (bits_of(src_rf) ^ bits_of(k.source.inverse_flattening)) |
      (bits_of(dst_a) ^ bits_of(k.target.a)) |
      (bits_of(dst_rf) ^ bits_of(k.target.inverse_flattening)) |
      (bits_of(tx) ^ bits_of(k.shift.tx)) |
      (bits_of(ty) ^ bits_of(k.shift.ty)) |
      (bits_of(tz) ^ bits_of(k.shift.tz)) |
      (bits_of(rx) ^ bits_of(k.shift.rx)) |
      (bits_of(ry) ^ bits_of(k.shift.ry)) |
      (bits_of(rz) ^ bits_of(k.shift.rz)) |
      (bits_of(scale) ^ bits_of(k.shift.scale)) | (control ^ last.control);
  const std::uint64_t point = (bits_of(longitude) ^ bits_of(k.longitude)) |
                              (bits_of(latitude) ^ bits_of(k.latitude)) |
                              (bits_of(easting) ^ bits_of(k.easting)) |
                              (bits_of(northing) ^ bits_of(k.northing)) |
                              (bits_of(height) ^ bits_of(k.height)) |
                              static_cast<std::uint32_t>(zone ^ k.zone);
  if ((shape | point) != 0 || !last.valid) {
    make_pass(last, control, shape != 0 || !last.valid, with_grid,
              TESSALOC_ARGUMENT_NAMES);
  }
  return last;
}

}  // namespace
}  // namespace tessaloc

// A geographic result of the pass, or the no-result value without a
// source position.
#define TESSALOC_GEOGRAPHIC_RESULT(member)                       \
  tessaloc::LastPass spare;                                      \
  spare.valid = false;                                           \
  const tessaloc::LastPass& pass =                               \
      tessaloc::pass_for(spare, false, TESSALOC_ARGUMENT_NAMES); \
  return pass.converted ? pass.position.geographic.member : tessaloc::NO_RESULT

// A grid result of the pass, the grid made first if need be.
#define TESSALOC_GRID_RESULT(member, no_result)                 \
  tessaloc::LastPass spare;                                     \
  spare.valid = false;                                          \
  tessaloc::LastPass& pass =                                    \
      tessaloc::pass_for(spare, true, TESSALOC_ARGUMENT_NAMES); \
  if (!pass.converted) return (no_result);                      \
  if (!pass.have_grid) tessaloc::make_grid(pass);               \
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

#if defined(_WIN32)
// The DLL's entry, called by the C runtime's own. On FreeLibrary
// (reserved == nullptr) the index goes back to the process, and freeing it
// frees the kept pass of every thread; at process exit nothing is freed.
// Linked into a program with the static library, it is never called.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    const DWORD index = tessaloc::pass_index.exchange(FLS_OUT_OF_INDEXES);
    if (index != FLS_OUT_OF_INDEXES) FlsFree(index);
  }
  return TRUE;
}
#endif
