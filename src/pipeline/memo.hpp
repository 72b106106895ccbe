// memo.hpp - what a thread keeps of its last conversion, for the nine
// functions and for the array engine's single points alike.
//
// Forming the pipeline's constants (pipeline.hpp) takes three sines and
// cosines and about ten divisions, which a host converting point by point
// would pay for every point; a host asking for several results of one point
// (east, north and zone with the same seventeen arguments) would pay for
// the whole conversion each time. So each thread keeps, in one
// LastConversion:
//   - the constants of the last shift it converted with, with that shift's
//     eleven numbers and the floating-point control settings of the time;
//     they serve a call whose numbers and settings have the same bits;
//   - the nine functions' last point and its results under those
//     constants; they serve a call whose six point arguments have the same
//     bits too;
//   - the array library's last checked point (tessaloc_convert_point): its
//     six numbers, flags and area of use, and its results and status; they
//     serve a call whose key (CheckedKey) has the same bits. A host reading
//     several fields of one point's result (SQL evaluates a function
//     returning a row once per field it selects) then pays one pass.
// Forming constants for another shift drops both points.
// Results are the same either way: the pipeline is a pure function of the
// arguments and the control settings, which are part of every comparison.
// Nothing is shared between threads.
//
// On Windows the LastConversion lives in fiber-local storage of the
// library's own, not in a C++ thread_local: MinGW's thread_local takes a TLS
// index from the process at its first use and never gives it back, so a
// host that loads and unloads the DLL about a thousand times (Windows has
// 1088 indexes) would then stop in abort(). The index is freed when the DLL
// is unloaded, and each thread's LastConversion when the thread ends or the
// DLL is unloaded (memo.cpp). Elsewhere it is a thread_local.
#ifndef TESSALOC_PIPELINE_MEMO_HPP
#define TESSALOC_PIPELINE_MEMO_HPP

#include <cstdint>
#include <new>

#include "pipeline/bits_and_controls.hpp"
#include "pipeline/conversion.hpp"
#include "pipeline/pipeline.hpp"
#include "tessaloc_array.h"

namespace tessaloc {

// All results of one point judged by the rule book (tessaloc_array.h):
// degrees, metres, the zone, and the status (a tessaloc_status); for a
// failed point NaN and TESSALOC_FAILED_ZONE.
struct CheckedPoint {
  double longitude, latitude, height, easting, northing;
  std::int32_t zone;
  std::uint8_t status;
};

// What a checked point's results depend on besides the shift: the six
// numbers of the point, the request flags and the area of use (all zero
// bits when none), as bits, so that NaN payloads and the sign of zero are
// keys like any other value.
struct CheckedKey {
  static constexpr int WORDS = 11;
  std::uint64_t bits[WORDS];
};

TESSALOC_INLINE CheckedKey checked_key(double longitude, double latitude,
                                       double easting, double northing,
                                       std::int32_t zone, double height,
                                       unsigned flags,
                                       const tessaloc_area* area) {
  return {{bits_of(longitude), bits_of(latitude), bits_of(easting),
           bits_of(northing), bits_of(height),
           static_cast<std::uint32_t>(zone) |
               (static_cast<std::uint64_t>(flags) << 32),
           area != nullptr ? 1u : 0u, area != nullptr ? bits_of(area->west) : 0,
           area != nullptr ? bits_of(area->south) : 0,
           area != nullptr ? bits_of(area->east) : 0,
           area != nullptr ? bits_of(area->north) : 0}};
}

// Zero-initialised and trivially constructible, so that the thread-local
// variable needs no constructor or destructor: have_pipeline and have_point
// start false.
struct LastConversion {
  // The shift of the constants (arguments.source, .target, .shift) and, when
  // have_point, the last point (the six others); compared bit for bit, NaN
  // payloads and the sign of zero included.
  ConversionArguments arguments;
  std::uint64_t control;  // control_settings() when the constants were formed
  bool inverse;           // the constants run the shift inverse
  bool have_pipeline;
  bool have_point;
  bool converted;     // the point had a source position
  bool have_grid;     // grid made for the point
  bool have_checked;  // checked_key and checked hold a point
  GeographicPosition geographic;
  GridPosition grid;
  CheckedKey checked_key;
  CheckedPoint checked;
  alignas(
      ConversionPipeline) unsigned char pipeline[sizeof(ConversionPipeline)];

  const ConversionPipeline& constants() const {
    return *std::launder(reinterpret_cast<const ConversionPipeline*>(pipeline));
  }
};

// The calling thread's LastConversion, or nullptr when none can be had
// (Windows: no memory or no fiber-local index).
#if defined(_WIN32)
LastConversion* last_conversion();
#else
inline thread_local LastConversion last_conversion_of_thread;
TESSALOC_INLINE LastConversion* last_conversion() {
  return &last_conversion_of_thread;
}
#endif

// The thread's LastConversion, or spare (of the caller's storage, emptied
// here) when the thread can keep none.
TESSALOC_INLINE LastConversion& kept_or(LastConversion* kept,
                                        LastConversion& spare) {
  if (kept != nullptr) return *kept;
  spare = LastConversion{};
  return spare;
}

// Nonzero when the constants kept in last are not those of these
// ellipsoids and parameters, in this direction, under these control
// settings.
TESSALOC_INLINE std::uint64_t shift_differs(const LastConversion& last,
                                            const Ellipsoid& source,
                                            const Ellipsoid& target,
                                            const SevenParameterShift& shift,
                                            std::uint64_t control,
                                            bool inverse = false) {
  const ConversionArguments& k = last.arguments;
  return (bits_of(source.a) ^ bits_of(k.source.a)) |
         (bits_of(source.inverse_flattening) ^
          bits_of(k.source.inverse_flattening)) |
         (bits_of(target.a) ^ bits_of(k.target.a)) |
         (bits_of(target.inverse_flattening) ^
          bits_of(k.target.inverse_flattening)) |
         (bits_of(shift.tx) ^ bits_of(k.shift.tx)) |
         (bits_of(shift.ty) ^ bits_of(k.shift.ty)) |
         (bits_of(shift.tz) ^ bits_of(k.shift.tz)) |
         (bits_of(shift.rx) ^ bits_of(k.shift.rx)) |
         (bits_of(shift.ry) ^ bits_of(k.shift.ry)) |
         (bits_of(shift.rz) ^ bits_of(k.shift.rz)) |
         (bits_of(shift.scale) ^ bits_of(k.shift.scale)) |
         (control ^ last.control) | (inverse != last.inverse) |
         !last.have_pipeline;
}

// Nonzero when the point kept in last is not this one.
TESSALOC_INLINE std::uint64_t point_differs(const LastConversion& last,
                                            const ConversionArguments& a) {
  const ConversionArguments& k = last.arguments;
  return (bits_of(a.longitude) ^ bits_of(k.longitude)) |
         (bits_of(a.latitude) ^ bits_of(k.latitude)) |
         (bits_of(a.easting) ^ bits_of(k.easting)) |
         (bits_of(a.northing) ^ bits_of(k.northing)) |
         (bits_of(a.height) ^ bits_of(k.height)) |
         static_cast<std::uint32_t>(a.zone ^ k.zone) | !last.have_point;
}

// Nonzero when the checked point kept in last is not the one of this key.
TESSALOC_INLINE std::uint64_t checked_differs(const LastConversion& last,
                                              const CheckedKey& key) {
  std::uint64_t differs = !last.have_checked;
  for (int k = 0; k < CheckedKey::WORDS; ++k) {
    differs |= key.bits[k] ^ last.checked_key.bits[k];
  }
  return differs;
}

// Forms the constants for these ellipsoids and parameters into last, kept
// with them and the control settings; drops the kept points.
void form_constants(LastConversion& last, const Ellipsoid& source,
                    const Ellipsoid& target, const SevenParameterShift& shift,
                    std::uint64_t control, bool inverse = false);

// The constants for these ellipsoids and parameters under the calling
// thread's control settings: last's when they are the same bits, else newly
// formed into last (inverse: ConversionPipeline's). Valid until last is
// next changed.
inline const ConversionPipeline& constants_for(LastConversion& last,
                                               const Ellipsoid& source,
                                               const Ellipsoid& target,
                                               const SevenParameterShift& shift,
                                               bool inverse = false) {
  const std::uint64_t control = control_settings();
  if (shift_differs(last, source, target, shift, control, inverse) != 0) {
    form_constants(last, source, target, shift, control, inverse);
  }
  return last.constants();
}

}  // namespace tessaloc

#endif  // TESSALOC_PIPELINE_MEMO_HPP
