// fuzz_conversion.cpp - fuzz target for the six conversion functions.
//
// The input is copied with memcpy into the seventeen arguments in their
// order and with their sizes (four doubles, the 32-bit zone, twelve doubles:
// 132 bytes, the layout of the arguments on the 32-bit Windows stack), so
// every bit pattern of every argument is reachable: NaNs with payloads,
// infinities, subnormals, signed zeros, huge values and every zone. Missing
// bytes of a short input read as zero.
//
// Every call of all six functions is checked against properties that hold
// for any input, not only for survival:
//   - the no-result value exactly when the input carries neither a usable
//     geographic pair nor a usable grid triple;
//   - londd in [-90, 270], latdd in [-90, 90] or NaN; zone in 16..76, or
//     INT32_MIN for a NaN longitude, and always the zone of londd;
//   - a second call with the same arguments gives the same bits;
//   - the arguments of the form not chosen have no effect;
//   - londd does not depend on tz or the target ellipsoid;
//   - NaNs and infinities reach the results as the formulas carry them.
#include <cmath>
#include <cstdint>

#include "support/convert_position.hpp"
#include "fuzz_support.hpp"
#include "tessaloc.h"

namespace {

using tessaloc::ConversionArguments;
using tessaloc::NO_RESULT;
using tessaloc::NO_RESULT_ZONE;
using tessaloc_fuzz::same_bits;

// The seventeen arguments of a call, in order. (The parameter is not named
// a: the semi-major axes are members named a.)
#define TESSALOC_FUZZ_ARGS(c)                                                  \
  (c).longitude, (c).latitude, (c).easting, (c).northing, (c).zone,            \
      (c).height, (c).source.a, (c).source.inverse_flattening, (c).target.a,   \
      (c).target.inverse_flattening, (c).shift.tx, (c).shift.ty, (c).shift.tz, \
      (c).shift.rx, (c).shift.ry, (c).shift.rz, (c).shift.scale

struct Results {
  double longitude, latitude, height, easting, northing;
  std::int32_t zone;
};

Results run(const ConversionArguments& a) {
  return {londd(TESSALOC_FUZZ_ARGS(a)),   latdd(TESSALOC_FUZZ_ARGS(a)),
          eheight(TESSALOC_FUZZ_ARGS(a)), east(TESSALOC_FUZZ_ARGS(a)),
          north(TESSALOC_FUZZ_ARGS(a)),   zone(TESSALOC_FUZZ_ARGS(a))};
}

bool identical(const Results& x, const Results& y) {
  return same_bits(x.longitude, y.longitude) &&
         same_bits(x.latitude, y.latitude) && same_bits(x.height, y.height) &&
         same_bits(x.easting, y.easting) && same_bits(x.northing, y.northing) &&
         x.zone == y.zone;
}

// A double argument carries a value when it is a number other than zero.
bool given(double value) { return !std::isnan(value) && value != 0.0; }

bool all_nan(const Results& r) {
  return std::isnan(r.longitude) && std::isnan(r.latitude) &&
         std::isnan(r.height) && std::isnan(r.easting) &&
         std::isnan(r.northing) && r.zone == INT32_MIN;
}

// A genuine height, easting or northing may happen to be 9999.9999; then
// the pipeline itself must have computed it.
void check_genuine(const ConversionArguments& a, const Results& r) {
  if (!same_bits(r.height, NO_RESULT) && !same_bits(r.easting, NO_RESULT) &&
      !same_bits(r.northing, NO_RESULT)) {
    return;
  }
  const auto position = tessaloc::convert_position(a);
  FUZZ_CHECK(position.has_value());
  const tessaloc::GridPosition& grid = position->grid;
  FUZZ_CHECK(!same_bits(r.height, NO_RESULT) ||
             same_bits(position->geographic.height, NO_RESULT));
  FUZZ_CHECK(!same_bits(r.easting, NO_RESULT) ||
             same_bits(grid.easting, NO_RESULT));
  FUZZ_CHECK(!same_bits(r.northing, NO_RESULT) ||
             same_bits(grid.northing, NO_RESULT));
}

void check(const ConversionArguments& a) {
  const Results r = run(a);
  FUZZ_CHECK(identical(r, run(a)));

  const bool geographic = given(a.longitude) && given(a.latitude);
  const bool grid = given(a.easting) && given(a.northing) && a.zone != 0;
  if (!geographic && !grid) {
    FUZZ_CHECK(same_bits(r.longitude, NO_RESULT));
    FUZZ_CHECK(same_bits(r.latitude, NO_RESULT));
    FUZZ_CHECK(same_bits(r.height, NO_RESULT));
    FUZZ_CHECK(same_bits(r.easting, NO_RESULT));
    FUZZ_CHECK(same_bits(r.northing, NO_RESULT));
    FUZZ_CHECK(r.zone == NO_RESULT_ZONE);
    return;
  }

  FUZZ_CHECK(std::isnan(r.longitude) ||
             (r.longitude >= -90.0 && r.longitude <= 270.0));
  FUZZ_CHECK(std::isnan(r.latitude) ||
             (r.latitude >= -90.0 && r.latitude <= 90.0));
  FUZZ_CHECK((r.zone >= 16 && r.zone <= 76) || r.zone == INT32_MIN);
  // The zone is the one the returned longitude falls in.
  FUZZ_CHECK(r.zone == (std::isnan(r.longitude)
                            ? INT32_MIN
                            : static_cast<std::int32_t>(std::floor(
                                  r.longitude * tessaloc::ONE_SIXTH)) +
                                  31));
  check_genuine(a, r);

  // Only the chosen form of the source position is read.
  ConversionArguments other = a;
  if (geographic) {
    other.easting = 0.0;
    other.northing = 0.0;
    other.zone = 0;
  } else {
    other.longitude = 0.0;
    other.latitude = 0.0;
  }
  FUZZ_CHECK(identical(r, run(other)));

  // The longitude depends on neither tz nor the target ellipsoid.
  other = a;
  other.shift.tz = 0.0;
  other.target = {0.0, 0.0};
  FUZZ_CHECK(same_bits(r.longitude, londd(TESSALOC_FUZZ_ARGS(other))));

  // NaN in an argument that enters X', Y' and Z', and an infinite source
  // coordinate or height, leave every result NaN.
  const tessaloc::SevenParameterShift& s = a.shift;
  if (std::isnan(a.height) || std::isnan(a.source.a) ||
      std::isnan(a.source.inverse_flattening) || std::isnan(s.tx) ||
      std::isnan(s.ty) || std::isnan(s.rx) || std::isnan(s.ry) ||
      std::isnan(s.rz) || std::isnan(s.scale) || std::isinf(a.height) ||
      (geographic && (std::isinf(a.longitude) || std::isinf(a.latitude)))) {
    FUZZ_CHECK(all_nan(r));
  }
  // NaN in tz or the target ellipsoid leaves height, easting and northing
  // NaN, and the latitude too except on the polar axis, where it is the pole
  // on the side of Z' whatever the ellipsoid. (A point so near the axis that
  // X'^2 + Y'^2 underflows to 0, less than about 1e-154 m from it, counts as
  // on the axis; its longitude is still computed.)
  if (std::isnan(s.tz) || std::isnan(a.target.a) ||
      std::isnan(a.target.inverse_flattening)) {
    FUZZ_CHECK(std::isnan(r.height) && std::isnan(r.easting) &&
               std::isnan(r.northing));
    FUZZ_CHECK(std::isnan(r.latitude) || std::fabs(r.latitude) == 90.0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  tessaloc_fuzz::InputReader in(data, size);
  ConversionArguments a{};
  a.longitude = in.take<double>();
  a.latitude = in.take<double>();
  a.easting = in.take<double>();
  a.northing = in.take<double>();
  a.zone = in.take<std::int32_t>();
  a.height = in.take<double>();
  a.source.a = in.take<double>();
  a.source.inverse_flattening = in.take<double>();
  a.target.a = in.take<double>();
  a.target.inverse_flattening = in.take<double>();
  a.shift.tx = in.take<double>();
  a.shift.ty = in.take<double>();
  a.shift.tz = in.take<double>();
  a.shift.rx = in.take<double>();
  a.shift.ry = in.take<double>();
  a.shift.rz = in.take<double>();
  a.shift.scale = in.take<double>();
  check(a);
  return 0;
}
