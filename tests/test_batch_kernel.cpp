// The array engine's kernels against the nine functions: every output of
// every kernel this processor can run equals, bit for bit, what the
// matching export returns for the point's seventeen arguments (a NaN may
// be any NaN), on random points of both input forms with special values in
// every input position, null inputs and outputs, ranges that start off a
// vector boundary and end inside a batch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "array/dispatch.hpp"
#include "array/kernel.hpp"
#include "tessaloc.h"

namespace {

using tessaloc::array::Arrays;
using tessaloc::array::Kernel;

// Every kernel variant of the build: the portable path and one batch kernel
// per instruction set (dispatch.hpp).
struct Variant {
  const char* name;
  Kernel kernel;
  bool runs_here;
};

std::vector<Variant> variants() {
  std::vector<Variant> v;
  for (std::size_t i = 0; i < tessaloc::array::variant_count(); ++i) {
    const tessaloc::array::Variant& k = tessaloc::array::variant(i);
    v.push_back({k.name, k.kernel, k.supported()});
  }
  return v;
}

bool same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

bool is_no_result(double value) {
  const double no_result = TESSALOC_NO_RESULT;
  return std::memcmp(&value, &no_result, sizeof no_result) == 0;
}

// The inputs of a set of points, as the caller's arrays.
struct Inputs {
  std::vector<double> longitude, latitude, easting, northing, height;
  std::vector<std::int32_t> zone;
  std::size_t size() const { return height.size(); }
};

// Points of both forms around the grid region, with about one argument in
// eight replaced by a special value.
Inputs make_inputs(std::size_t n, unsigned seed) {
  std::mt19937_64 random(seed);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                             0.0,
                             -0.0,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             1e5,  // beyond the sine table's reduction
                             -1e300,
                             90.0,
                             -90.0};
  const std::int32_t special_zones[] = {0, -1, 1, 61, 76, INT32_MIN, INT32_MAX};
  auto maybe_special = [&](double value) {
    if (random() % 8 != 0) return value;
    return specials[random() % (sizeof specials / sizeof specials[0])];
  };
  Inputs in;
  for (std::size_t i = 0; i < n; ++i) {
    const bool grid = random() % 2 == 0;
    const std::int32_t zone = 46 + static_cast<std::int32_t>(random() % 31);
    in.longitude.push_back(grid ? 0.0 : maybe_special(uniform(-180.0, 360.0)));
    in.latitude.push_back(grid ? 0.0 : maybe_special(uniform(-89.9, 89.9)));
    in.easting.push_back(maybe_special(uniform(160000.0, 840000.0)));
    in.northing.push_back(maybe_special(uniform(1000000.0, 19000000.0)));
    in.zone.push_back(random() % 16 == 0
                          ? special_zones[random() % (sizeof special_zones /
                                                      sizeof special_zones[0])]
                          : zone);
    in.height.push_back(maybe_special(uniform(-500.0, 9000.0)));
  }
  return in;
}

struct Outputs {
  std::vector<double> longitude, latitude, height, easting, northing;
  std::vector<std::int32_t> zone;
  std::vector<unsigned char> converted;
  explicit Outputs(std::size_t n)
      : longitude(n, -1.0),
        latitude(n, -1.0),
        height(n, -1.0),
        easting(n, -1.0),
        northing(n, -1.0),
        zone(n, -7),
        converted(n, 7) {}
};

// The shifts the points go through: a national transformation between
// different ellipsoids, none at all, and rotations of degrees.
const tessaloc_shift SHIFTS[] = {
    {6378160.0, 298.25, 6378137.0, 298.257222101, -117.808, -51.536, 137.784,
     -0.303, -0.446, -0.234, -0.29},
    {6378137.0, 298.257222101, 6378137.0, 298.257222101, 0, 0, 0, 0, 0, 0, 0},
    {6378388.0, 297.0, 6378245.0, 298.3, 500.0, -300.0, 20.0, 3600.0, -7200.0,
     36000.0, 40.0},
};

// Runs kernel on points [begin, end) and compares every output with the
// exports; which_inputs and which_outputs pick the arrays given (bit k set:
// array k given).
void check(const Variant& v, const tessaloc_shift& s, const Inputs& in,
           std::size_t begin, std::size_t end, unsigned which_inputs,
           unsigned which_outputs, const std::string& where) {
  Outputs out(in.size());
  auto input = [&](const std::vector<double>& a, int k) {
    return (which_inputs >> k) & 1 ? a.data() : nullptr;
  };
  auto output = [&](auto& a, int k) {
    return (which_outputs >> k) & 1 ? a.data() : nullptr;
  };
  const Arrays arrays{input(in.longitude, 0),
                      input(in.latitude, 1),
                      input(in.easting, 2),
                      input(in.northing, 3),
                      (which_inputs >> 4) & 1 ? in.zone.data() : nullptr,
                      input(in.height, 5),
                      output(out.longitude, 0),
                      output(out.latitude, 1),
                      output(out.height, 2),
                      output(out.easting, 3),
                      output(out.northing, 4),
                      output(out.zone, 5),
                      output(out.converted, 6)};
  v.kernel(s, arrays, begin, end);
  int failures = 0;
  for (std::size_t i = 0; i < in.size() && failures < 10; ++i) {
    auto at = [&](const std::vector<double>& a, int k) {
      return (which_inputs >> k) & 1 ? a[i] : 0.0;
    };
    const double lon = at(in.longitude, 0), lat = at(in.latitude, 1),
                 e = at(in.easting, 2), n = at(in.northing, 3),
                 h = at(in.height, 5);
    const std::int32_t z = (which_inputs >> 4) & 1 ? in.zone[i] : 0;
#define ARGS                                                              \
  lon, lat, e, n, z, h, s.src_a, s.src_rf, s.dst_a, s.dst_rf, s.tx, s.ty, \
      s.tz, s.rx, s.ry, s.rz, s.scale
    const bool inside = i >= begin && i < end;
    const double expected[] = {londd(ARGS), latdd(ARGS), eheight(ARGS),
                               east(ARGS), north(ARGS)};
    const std::vector<double>* got[] = {&out.longitude, &out.latitude,
                                        &out.height, &out.easting,
                                        &out.northing};
    for (int k = 0; k < 5; ++k) {
      const double want =
          ((which_outputs >> k) & 1) && inside ? expected[k] : -1.0;
      if (!same((*got[k])[i], want)) {
        ++failures;
        ADD_FAILURE() << v.name << " " << where << " point " << i << " output "
                      << k << ": " << (*got[k])[i] << " vs " << want;
      }
    }
    const std::int32_t want_zone =
        ((which_outputs >> 5) & 1) && inside ? zone(ARGS) : -7;
    const unsigned char want_converted =
        ((which_outputs >> 6) & 1) && inside
            ? (is_no_result(londd(ARGS)) ? 0 : 1)
            : 7;
#undef ARGS
    if (out.zone[i] != want_zone || out.converted[i] != want_converted) {
      ++failures;
      ADD_FAILURE() << v.name << " " << where << " point " << i << " zone "
                    << out.zone[i] << " vs " << want_zone << ", converted "
                    << int{out.converted[i]} << " vs " << int{want_converted};
    }
  }
}

TEST(BatchKernels, EqualTheExportsBitForBit) {
  const Inputs in = make_inputs(20011, 7);
  for (const Variant& v : variants()) {
    if (!v.runs_here) {
      std::printf("%s: not supported by this processor, skipped\n", v.name);
      continue;
    }
    for (const tessaloc_shift& s : SHIFTS) {
      check(v, s, in, 0, in.size(), 0x3f, 0x7f, "all arrays");
    }
  }
}

// Ranges that start and end off any vector width, and every combination of
// null inputs and of null outputs.
TEST(BatchKernels, NullArraysAndRanges) {
  const Inputs in = make_inputs(67, 11);
  for (const Variant& v : variants()) {
    if (!v.runs_here) continue;
    for (std::size_t begin : {0, 1, 3}) {
      for (std::size_t end : {std::size_t{67}, std::size_t{64}, begin + 5}) {
        check(v, SHIFTS[0], in, begin, end, 0x3f, 0x7f,
              "range " + std::to_string(begin) + ".." + std::to_string(end));
      }
    }
    for (unsigned inputs = 0; inputs < 64; ++inputs) {
      check(v, SHIFTS[0], in, 0, in.size(), inputs, 0x7f,
            "inputs " + std::to_string(inputs));
    }
    for (unsigned outputs = 0; outputs < 128; ++outputs) {
      check(v, SHIFTS[0], in, 0, in.size(), 0x3f, outputs,
            "outputs " + std::to_string(outputs));
    }
  }
}

}  // namespace
