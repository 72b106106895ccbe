// test_rule_book.cpp - the statuses, domain and area-of-use checks of
// tessaloc_convert and tessaloc_convert_point, against the table of cases
// every host reads (tests/data/domain-cases.csv), and the tables and small
// functions of the rule book.
#include <gtest/gtest.h>
#if defined(__linux__)
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "array/array_support.hpp"
#include "array/rule_book_cases.hpp"
#include "tessaloc.h"
#include "tessaloc_array.h"

namespace {

using array_test::INF;
using array_test::NAN_;
using array_test::Points;
using array_test::same;
using rule_book_test::Case;

// The CSV is read once, on the first call, and kept in the static vector. Each call hands back a
// copy, so a caller that keeps references to cases must keep the returned vector alive; in a
// range-for the loop itself does that.
std::vector<Case> cases() {
  static const std::vector<Case> all =
      rule_book_test::read_cases(TESSALOC_TEST_DATA "/domain-cases.csv");
  return all;
}

const tessaloc_shift& shift_of(std::int32_t code) {
  // The returned reference points into the library's own table entry, so a caller that wants to
  // alter a shift must copy it first.
  const tessaloc_epsg_transformation* t = tessaloc_epsg_find(code);
  // Throws instead of asserting, because the function has to return a reference and GoogleTest's
  // ASSERT macros can only be used where a plain return is valid. GoogleTest reports the exception
  // as a failure of the running test.
  if (t == nullptr) throw std::runtime_error("no EPSG:" + std::to_string(code));
  return t->shift;
}

// The results of a request's outputs for point i, and its status.
struct Got {
  double longitude, latitude, height, easting, northing;
  std::int32_t zone;
  int status;
};

// What the rule book promises for a point of status s: the nine
// functions' results when converted, NaN and TESSALOC_FAILED_ZONE else.
std::string differs(const tessaloc_shift& s, double lon, double lat, double e,
                    double n, std::int32_t z, double h, const Got& got) {
// The argument list shared by the single-value functions: six values for the point, then the
// eleven of the shift, in their parameter order. Writing it once keeps the calls below from
// drifting apart.
#define ARGS                                                              \
  lon, lat, e, n, z, h, s.src_a, s.src_rf, s.dst_a, s.dst_rf, s.tx, s.ty, \
      s.tz, s.rx, s.ry, s.rz, s.scale
  // The expectation follows from the status that was returned, so this helper cannot tell that the
  // status itself is wrong. Callers compare the status separately.
  const bool converted = got.status < TESSALOC_STATUS_FIRST_FAILURE;
  const double x[5] = {londd(ARGS), latdd(ARGS), eheight(ARGS), east(ARGS),
                       north(ARGS)};
  const std::int32_t want_zone = converted ? zone(ARGS) : TESSALOC_FAILED_ZONE;
#undef ARGS
  // The order must match that of x above, since the loop pairs the two arrays by index and the
  // failure message gives only that index.
  const double g[5] = {got.longitude, got.latitude, got.height, got.easting,
                       got.northing};
  std::string why;
  for (int k = 0; k < 5; ++k) {
    // For a converted point the bits must match, so 0.0 and -0.0 count as different, but a NaN
    // matches a NaN whatever its payload. For a failed point the output must be NaN, and the nine
    // functions' values are not consulted.
    const bool ok = converted ? std::memcmp(&g[k], &x[k], sizeof g[k]) == 0 ||
                                    (std::isnan(g[k]) && std::isnan(x[k]))
                              : std::isnan(g[k]);
    if (!ok) {
      why += " output " + std::to_string(k) + " " + std::to_string(g[k]) +
             " want " + (converted ? std::to_string(x[k]) : "NaN");
    }
  }
  if (got.zone != want_zone) why += " zone " + std::to_string(got.zone);
  return why;
}

Got point(const tessaloc_shift& s, const Case& c, unsigned flags,
          const tessaloc_area* area) {
  // Left unset on purpose of the check: the call must fill every field that is copied into Got.
  // EXPECT is used because an ASSERT cannot stand in a function that returns a value.
  tessaloc_point_result r;
  EXPECT_EQ(
      tessaloc_convert_point(&s, c.longitude, c.latitude, c.easting, c.northing,
                             c.zone, c.height, flags, area, &r),
      0);
  return {r.longitude, r.latitude, r.height, r.easting,
          r.northing,  r.zone,     r.status};
}

TEST(RuleBook, EveryCaseGetsItsStatusAndReason) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const tessaloc_shift& s = shift_of(c.transformation);
    // A null area means that the point is not tested against one. Each case here runs under its
    // own transformation, flags and area, unlike the array test below, which uses one shift for
    // all.
    const Got got = point(s, c, c.flags, c.has_area ? &c.area : nullptr);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(std::string(tessaloc_status_text(got.status)), c.reason);
    // An empty string means full agreement; otherwise the text lists each output that differs, so
    // one failure shows them all.
    EXPECT_EQ(differs(s, c.longitude, c.latitude, c.easting, c.northing, c.zone,
                      c.height, got),
              "");
  }
}

// The rules of one call: flags and an optional area.
struct CallRules {
  unsigned flags;
  bool has_area;
  tessaloc_area area;
  // Used by std::find to drop repeated rules. The area's bytes are compared even when has_area is
  // false, so the area has to be filled in all cases; at worst, leftover values in it make two
  // equal rules run twice.
  bool operator==(const CallRules& o) const {
    return flags == o.flags && has_area == o.has_area &&
           std::memcmp(&area, &o.area, sizeof area) == 0;
  }
};

// Every case's point under every case's rules, in arrays long enough for
// every vector width and for several threads, in a shuffled order: the
// array call gives each point what the one-point call gives it, whatever the
// thread count, with and without a status array.
TEST(RuleBook, TheArrayCallAgreesWithTheOnePointCallOnEveryPath) {
  const std::vector<Case> all = cases();
  // These two are put in first so that the unchecked run and the run with the domain check alone
  // take place whatever rules the CSV holds.
  std::vector<CallRules> rules = {{0, false, {}},
                                  {TESSALOC_CHECK_DOMAIN, false, {}}};
  for (const Case& c : all) {
    const CallRules r{c.flags, c.has_area, c.area};
    if (std::find(rules.begin(), rules.end(), r) == rules.end()) {
      rules.push_back(r);
    }
  }
  // A request carries one shift for all its points, so the cases' own transformations, and the
  // statuses the CSV expects with them, are not used here. The expected results are worked out
  // anew with this shift.
  const tessaloc_shift& s = shift_of(15979);
  std::vector<std::size_t> order;
  // Whole rounds of the table are added until there are at least 20000 points, so every case
  // occurs equally often. With 60 cases, for example, 334 rounds give 20040 points. The table must
  // hold at least one case for the loop to end.
  while (order.size() < 20000) {
    for (std::size_t k = 0; k < all.size(); ++k) order.push_back(k);
  }
  // The fixed seed makes the generator's numbers the same in every run, so a failure can be
  // repeated with the same build.
  std::mt19937_64 rng(21);
  std::shuffle(order.begin(), order.end(), rng);
  Points p;
  // Point i of the arrays is case order[i]. The checks below go back through order to find a
  // point's expected result and name, so order must not change after this loop.
  for (std::size_t k : order) {
    const Case& c = all[k];
    p.add(c.longitude, c.latitude, c.easting, c.northing, c.zone, c.height);
  }
  const std::size_t n = p.size();
  for (const CallRules& r : rules) {
    // Indexed by case, not by point: the repeated points of a case share one expected result, so
    // the one-point call runs once per case and rule set instead of once per point.
    std::vector<Got> want(all.size());
    for (std::size_t k = 0; k < all.size(); ++k) {
      want[k] = point(s, all[k], r.flags, r.has_area ? &r.area : nullptr);
    }
    for (unsigned threads : {1u, 0u, 3u}) {
      for (bool with_status : {true, false}) {
        SCOPED_TRACE("flags " + std::to_string(r.flags) + " area " +
                     std::to_string(r.has_area) + " threads " +
                     std::to_string(threads) + " status " +
                     std::to_string(with_status));
        std::vector<double> lon(n), lat(n), h(n), e(n), no(n);
        std::vector<std::int32_t> z(n);
        // 0xEE marks bytes that nothing has written. Without a status array in the request they
        // must all still hold it afterwards; with one, each must have been replaced by the point's
        // status.
        std::vector<std::uint8_t> status(n, 0xEE);
        // Zeroing the request and setting size by hand is one way to prepare it; the short calls
        // below use TESSALOC_REQUEST_INIT, so both ways are exercised. Without the right size the
        // call returns TESSALOC_ERROR_SIZE.
        tessaloc_request q{};
        q.size = sizeof q;
        q.shift = &s;
        q.count = n;
        q.longitude = p.longitude.data();
        q.latitude = p.latitude.data();
        q.easting = p.easting.data();
        q.northing = p.northing.data();
        q.zone = p.zone.data();
        q.height = p.height.data();
        q.out_longitude = lon.data();
        q.out_latitude = lat.data();
        q.out_height = h.data();
        q.out_easting = e.data();
        q.out_northing = no.data();
        q.out_zone = z.data();
        q.status = with_status ? status.data() : nullptr;
        q.flags = r.flags;
        q.area = r.has_area ? &r.area : nullptr;
        q.threads = threads;
        // Ends the test at once, since the outputs of a refused request would only produce
        // thousands of misleading differences.
        ASSERT_EQ(tessaloc_convert(&q), 0);
        std::size_t bad = 0;
        // Stops after five wrong points, so that a general fault does not print a message for each
        // of some 20000 points.
        for (std::size_t i = 0; i < n && bad < 5; ++i) {
          const Got& w = want[order[i]];
          const bool ok =
              same(lon[i], w.longitude) && same(lat[i], w.latitude) &&
              same(h[i], w.height) && same(e[i], w.easting) &&
              same(no[i], w.northing) && z[i] == w.zone &&
              (with_status ? status[i] == w.status : status[i] == 0xEE);
          if (!ok) {
            ++bad;
            // The cast is needed for a readable message: a std::uint8_t would be streamed as a
            // character.
            ADD_FAILURE() << all[order[i]].name << ": status " << int(status[i])
                          << " want " << w.status;
          }
        }
      }
    }
    // Calls shorter than a batch and a little longer, each from its own
    // place in the arrays: the padded batch of a short call or a range's end.
    for (std::size_t count = 1; count <= 33; ++count) {
      SCOPED_TRACE("flags " + std::to_string(r.flags) + " area " +
                   std::to_string(r.has_area) + " count " +
                   std::to_string(count));
      // The remainder is below n - count, so the slice from..from + count - 1 always ends within
      // the arrays. With n = 20040 and count = 33, 33 * 613 = 20229, and 20229 % 20007 = 222, so
      // points 222 to 254 are used.
      const std::size_t from = (count * 613) % (n - count);
      // The outputs have exactly count elements, with no room for a padded batch to spill its
      // spare results, while the inputs go on past the slice with other cases' points.
      std::vector<double> lon(count), lat(count), h(count), e(count), no(count);
      std::vector<std::int32_t> z(count);
      std::vector<std::uint8_t> status(count, 0xEE);
      tessaloc_request q;
      TESSALOC_REQUEST_INIT(q);
      q.shift = &s;
      q.count = count;
      q.longitude = p.longitude.data() + from;
      q.latitude = p.latitude.data() + from;
      q.easting = p.easting.data() + from;
      q.northing = p.northing.data() + from;
      q.zone = p.zone.data() + from;
      q.height = p.height.data() + from;
      q.out_longitude = lon.data();
      q.out_latitude = lat.data();
      q.out_height = h.data();
      q.out_easting = e.data();
      q.out_northing = no.data();
      q.out_zone = z.data();
      q.status = status.data();
      q.flags = r.flags;
      q.area = r.has_area ? &r.area : nullptr;
      q.threads = 1;
      ASSERT_EQ(tessaloc_convert(&q), 0);
      for (std::size_t i = 0; i < count; ++i) {
        // The slice starts at from, so the case behind output i is order[from + i], not order[i].
        const Got& w = want[order[from + i]];
        EXPECT_TRUE(same(lon[i], w.longitude) && same(lat[i], w.latitude) &&
                    same(h[i], w.height) && same(e[i], w.easting) &&
                    same(no[i], w.northing) && z[i] == w.zone &&
                    status[i] == w.status)
            << all[order[from + i]].name;
      }
    }
  }
}

// Random points of both forms under random shifts: a converted point's
// outputs are the nine functions' bit for bit, a failed point's NaN and
// TESSALOC_FAILED_ZONE, and a point without a source position is
// NO_POSITION, checked or not.
TEST(RuleBook, ConvertedPointsAreBitIdenticalToTheExports) {
  std::mt19937_64 rng(2026);
  for (int call = 0; call < 20; ++call) {
    const Points p = array_test::random_points(rng, 5000);
    const std::size_t n = p.size();
    // The flags alternate with a period of two and the thread counts 0, 1 and 2 with a period of
    // three, so the twenty calls go through all six combinations at least three times.
    const unsigned flags = call % 2 ? TESSALOC_CHECK_DOMAIN : 0u;
    std::vector<double> lon(n), lat(n), h(n), e(n), no(n);
    std::vector<std::int32_t> z(n);
    std::vector<std::uint8_t> status(n);
    // Filled by position, so the values must follow the declared order of the fields; a field
    // inserted in tessaloc_request would shift all those after it. The null pointer near the end
    // is the area, and the last value is the thread count.
    const tessaloc_request q{sizeof q,
                             &p.shift,
                             n,
                             p.longitude.data(),
                             p.latitude.data(),
                             p.easting.data(),
                             p.northing.data(),
                             p.zone.data(),
                             p.height.data(),
                             lon.data(),
                             lat.data(),
                             h.data(),
                             e.data(),
                             no.data(),
                             z.data(),
                             status.data(),
                             flags,
                             nullptr,
                             static_cast<unsigned>(call % 3)};
    ASSERT_EQ(tessaloc_convert(&q), 0);
    std::size_t bad = 0, converted = 0;
    for (std::size_t i = 0; i < n && bad < 5; ++i) {
      const Got got{lon[i], lat[i], h[i], e[i], no[i], z[i], status[i]};
      std::string why =
          differs(p.shift, p.longitude[i], p.latitude[i], p.easting[i],
                  p.northing[i], p.zone[i], p.height[i], got);
      const bool has =
          array_test::has_source_position(p, i, array_test::ALL_INPUTS);
      // Checks both directions: a point with no source position must get NO_POSITION, and a point
      // that has one must not, though it may fail for another reason.
      if (has != (status[i] != TESSALOC_STATUS_NO_POSITION)) {
        why += " status " + std::to_string(status[i]);
      }
      converted += status[i] == TESSALOC_STATUS_CONVERTED;
      if (!why.empty()) {
        ++bad;
        ADD_FAILURE() << array_test::describe(p, i) << ":" << why;
      }
    }
    // Guards against a test that passes on failures alone, where NaN would be all that is
    // compared. For 5000 points more than 1250 must have converted.
    EXPECT_GT(converted, n / 4);
  }
}

TEST(RuleBook, RequestsThatCannotRunWriteNothing) {
  // A copy, not a reference, because the table's entry must stay as it is while each fault below
  // spoils a shift of its own.
  const tessaloc_shift good = shift_of(15979);
  // The 1.5 in out, like the 0xEE in status, is a marker: a refused request has to leave both
  // untouched.
  double lon = 144.5, lat = -37.5, out = 1.5;
  std::uint8_t status = 0xEE;
  tessaloc_request q{};
  q.size = sizeof q;
  q.shift = &good;
  q.count = 1;
  q.longitude = &lon;
  q.latitude = &lat;
  q.out_longitude = &out;
  q.status = &status;
  EXPECT_EQ(tessaloc_convert(nullptr), TESSALOC_ERROR_NULL);
  struct Fault {
    const char* what;
    // Receives the request and the shift of a single round. A plain function pointer is enough
    // because the lambdas capture nothing.
    void (*spoil)(tessaloc_request&, tessaloc_shift&);
    int error;
  } faults[] = {
      {"size 0", [](tessaloc_request& r, tessaloc_shift&) { r.size = 0; },
       TESSALOC_ERROR_SIZE},
      {"size one short",
       [](tessaloc_request& r, tessaloc_shift&) { r.size = sizeof r - 1; },
       TESSALOC_ERROR_SIZE},
      {"no shift",
       [](tessaloc_request& r, tessaloc_shift&) { r.shift = nullptr; },
       TESSALOC_ERROR_NULL},
      {"rf 0", [](tessaloc_request&, tessaloc_shift& s) { s.src_rf = 0; },
       TESSALOC_ERROR_SHIFT},
      {"a -6378160",
       [](tessaloc_request&, tessaloc_shift& s) { s.dst_a = -6378160; },
       TESSALOC_ERROR_SHIFT},
      {"tx NaN", [](tessaloc_request&, tessaloc_shift& s) { s.tx = NAN_; },
       TESSALOC_ERROR_SHIFT},
      {"unknown flag",
       [](tessaloc_request& r, tessaloc_shift&) { r.flags = 8; },
       TESSALOC_ERROR_FLAGS},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    // Fresh copies in every round keep one fault from carrying over into the next. The shift
    // pointer is set before spoil runs, since the "no shift" row has to be able to clear it again.
    tessaloc_request r = q;
    tessaloc_shift s = good;
    r.shift = &s;
    f.spoil(r, s);
    EXPECT_EQ(tessaloc_convert(&r), f.error);
    EXPECT_EQ(out, 1.5);
    EXPECT_EQ(status, 0xEE);
    tessaloc_point_result pr{};
    // The one-point call takes no size, and here it is always given &s, so the size and "no shift"
    // rows have no counterpart in it and are left out. The remaining faults must give the same
    // error code from both functions.
    if (r.shift != nullptr && r.size == sizeof r) {
      EXPECT_EQ(tessaloc_convert_point(&s, lon, lat, 0, 0, 0, 0, r.flags,
                                       nullptr, &pr),
                f.error);
    }
  }
  // The last null is the missing result, which is the error; the one before it is the area, which
  // may be null.
  EXPECT_EQ(
      tessaloc_convert_point(&good, lon, lat, 0, 0, 0, 0, 0, nullptr, nullptr),
      TESSALOC_ERROR_NULL);
}

// One call of tessaloc_convert_point: the shift, the point, flags and area.
struct PointCall {
  // Everything is held by value, the area included, so a row can copy a call and alter one
  // argument without touching the other call.
  tessaloc_shift shift;
  double longitude, latitude, easting, northing;
  std::int32_t zone;
  double height;
  unsigned flags;
  bool has_area;
  tessaloc_area area;
};

Got kept_point(const PointCall& c) {
  tessaloc_point_result r;
  EXPECT_EQ(tessaloc_convert_point(&c.shift, c.longitude, c.latitude, c.easting,
                                   c.northing, c.zone, c.height, c.flags,
                                   c.has_area ? &c.area : nullptr, &r),
            0);
  return {r.longitude, r.latitude, r.height, r.easting,
          r.northing,  r.zone,     r.status};
}

// The same point through tessaloc_convert, which keeps no point.
Got array_point(const PointCall& c) {
  // The request's outputs point straight at the fields of g, as arrays of one element. Status goes
  // through a byte of its own because the request takes std::uint8_t while Got holds an int.
  Got g{};
  tessaloc_request q;
  TESSALOC_REQUEST_INIT(q);
  q.shift = &c.shift;
  q.count = 1;
  q.longitude = &c.longitude;
  q.latitude = &c.latitude;
  q.easting = &c.easting;
  q.northing = &c.northing;
  q.zone = &c.zone;
  q.height = &c.height;
  q.out_longitude = &g.longitude;
  q.out_latitude = &g.latitude;
  q.out_height = &g.height;
  q.out_easting = &g.easting;
  q.out_northing = &g.northing;
  q.out_zone = &g.zone;
  std::uint8_t status = 0xEE;
  q.status = &status;
  q.flags = c.flags;
  q.area = c.has_area ? &c.area : nullptr;
  q.threads = 1;
  EXPECT_EQ(tessaloc_convert(&q), 0);
  g.status = status;
  return g;
}

bool same_bits(const Got& x, const Got& y) {
  // Stricter than differs: NaN results must agree in their bits too, so a result from the kept
  // point and one from the array call have to be wholly identical. The zone and status are
  // compared as numbers.
  const double a[5] = {x.longitude, x.latitude, x.height, x.easting,
                       x.northing};
  const double b[5] = {y.longitude, y.latitude, y.height, y.easting,
                       y.northing};
  return std::memcmp(a, b, sizeof a) == 0 && x.zone == y.zone &&
         x.status == y.status;
}

// The thread keeps tessaloc_convert_point's last point: two calls that
// differ in one argument alone, called in turn and again, each get their own
// results, never the other's. Rows whose two calls have different results
// show that argument is part of the key; the others (bits that compare equal
// as numbers) that a different key still gives the right results.
double with_payload(std::uint64_t bits) {
  double x;
  // Copying the bytes sets the exact bit pattern, which an ordinary conversion from the integer
  // would not do.
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

TEST(RuleBook, OnePointCallKeepsItsLastPointByEveryArgument) {
  const tessaloc_area victoria{140.96, -39.2, 150.0, -33.98};  // EPSG:1282
  // Only the west edge differs from victoria. The grid point lies slightly west of 145 degrees, so
  // it is inside the first area and outside this one.
  const tessaloc_area east_of_it{145.0, -39.2, 150.0, -33.98};
  // Grid input (the geographic pair not given): Flinders Peak's AGD66 grid.
  const PointCall grid{
      shift_of(15979), 0, 0, 320704.55, 5812911.26, 55, 30.0, 0, false, {}};
  // Geographic input; the grid triple is given too and loses.
  PointCall geographic = grid;
  geographic.longitude = 144.42;
  geographic.latitude = -37.95;
  PointCall far_east = grid;  // converts, but outside the domain
  // Above the 1000000 m that the easting status allows: with no flags the point converts, with
  // TESSALOC_CHECK_DOMAIN it is refused. That makes the "domain flag" row give two different
  // results.
  far_east.easting = 1200000.0;
  PointCall in_area = grid;
  in_area.has_area = true;
  in_area.area = victoria;
  PointCall outside_area = grid;
  outside_area.has_area = true;
  outside_area.area = east_of_it;
  PointCall nan_latitude = grid;
  // A NaN latitude counts as not given, so the grid is used. The last row changes only the NaN's
  // payload, from 1 to 2, and the result must stay the same.
  nan_latitude.latitude = with_payload(0x7FF8000000000001u);
  struct Row {
    const char* what;
    // Refers to one of the calls above, which must therefore outlive the table. The loop copies it
    // before changing anything.
    const PointCall& base;
    void (*change)(PointCall&);
    bool results_differ;
  } rows[] = {
      {"longitude", geographic, [](PointCall& c) { c.longitude += 1e-9; },
       true},
      {"latitude", geographic, [](PointCall& c) { c.latitude -= 1e-9; }, true},
      {"longitude NaN: the grid wins", geographic,
       [](PointCall& c) { c.longitude = NAN_; }, true},
      {"latitude -0: the grid wins", geographic,
       [](PointCall& c) { c.latitude = -0.0; }, true},
      {"easting", grid, [](PointCall& c) { c.easting += 1e-6; }, true},
      {"northing", grid, [](PointCall& c) { c.northing -= 1e-6; }, true},
      {"zone", grid, [](PointCall& c) { c.zone = 54; }, true},
      {"height", grid, [](PointCall& c) { c.height = 31.0; }, true},
      {"domain flag", far_east,
       [](PointCall& c) { c.flags = TESSALOC_CHECK_DOMAIN; }, true},
      {"strict area flag", outside_area,
       [](PointCall& c) { c.flags = TESSALOC_STRICT_AREA; }, true},
      {"area given", grid,
       [](PointCall& c) {
         // The lambda has no captures and so cannot use east_of_it; its four edges are written out
         // again.
         c.has_area = true;
         c.area = {145.0, -39.2, 150.0, -33.98};
       },
       true},
      {"area's west edge", in_area, [](PointCall& c) { c.area.west = 145.0; },
       true},
      {"shift tx", grid, [](PointCall& c) { c.shift.tx += 0.001; }, true},
      {"source ellipsoid", grid, [](PointCall& c) { c.shift.src_rf += 1e-6; },
       true},
      {"longitude +0 to -0 (both not given)", grid,
       [](PointCall& c) { c.longitude = -0.0; }, false},
      {"NaN payloads (both not given)", nan_latitude,
       [](PointCall& c) { c.latitude = with_payload(0x7FF8000000000002u); },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    PointCall a = row.base, b = row.base;
    row.change(b);
    // The expected results come from the array call, so a fault in how the last point is kept
    // cannot affect both sides of the comparison.
    const Got want_a = array_point(a), want_b = array_point(b);
    // Confirms that the row tests what it claims: if the two results were equal where a difference
    // is expected, mixing up the calls would go unnoticed.
    EXPECT_EQ(!same_bits(want_a, want_b), row.results_differ);
    // The order a, b, b, a, a, b covers each change from one call to the other and a direct repeat
    // of each, so both a replaced and a reused point are checked.
    for (const PointCall* c : {&a, &b, &b, &a, &a, &b}) {
      EXPECT_TRUE(same_bits(kept_point(*c), c == &a ? want_a : want_b));
    }
  }
}

TEST(RuleBook, ShiftCheckNamesTheFirstFault) {
  const tessaloc_shift good = shift_of(15979);
  struct Row {
    const char* what;
    // A pointer to a member, so that each row names the one field it replaces in a copy of the
    // good shift.
    double tessaloc_shift::*field;
    double value;
    int status;
  } rows[] = {
      {"rf 1 (the least)", &tessaloc_shift::src_rf, 1.0, 0},
      {"source rf 0.999", &tessaloc_shift::src_rf, 0.999,
       TESSALOC_STATUS_SOURCE_ELLIPSOID},
      {"source a 0", &tessaloc_shift::src_a, 0.0,
       TESSALOC_STATUS_SOURCE_ELLIPSOID},
      {"source a inf", &tessaloc_shift::src_a, INF,
       TESSALOC_STATUS_SOURCE_ELLIPSOID},
      {"source rf NaN", &tessaloc_shift::src_rf, NAN_,
       TESSALOC_STATUS_SOURCE_ELLIPSOID},
      {"target a -1", &tessaloc_shift::dst_a, -1.0,
       TESSALOC_STATUS_TARGET_ELLIPSOID},
      {"target rf inf", &tessaloc_shift::dst_rf, INF,
       TESSALOC_STATUS_TARGET_ELLIPSOID},
      {"ty -inf", &tessaloc_shift::ty, -INF,
       TESSALOC_STATUS_PARAMETER_NOT_FINITE},
      {"scale NaN", &tessaloc_shift::scale, NAN_,
       TESSALOC_STATUS_PARAMETER_NOT_FINITE},
      {"rz 1e300", &tessaloc_shift::rz, 1e300, 0},
  };
  EXPECT_EQ(tessaloc_shift_check(&good), 0);
  EXPECT_EQ(tessaloc_shift_check(nullptr), TESSALOC_ERROR_NULL);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    tessaloc_shift s = good;
    s.*r.field = r.value;
    EXPECT_EQ(tessaloc_shift_check(&s), r.status);
  }
  tessaloc_shift both = good;
  // With two faults at once the ellipsoid is reported, not the parameter, so the order of the
  // checks is part of what callers can rely on.
  both.src_a = 0;
  both.scale = NAN_;
  EXPECT_EQ(tessaloc_shift_check(&both), TESSALOC_STATUS_SOURCE_ELLIPSOID);
}

TEST(RuleBook, EveryStatusHasItsText) {
  const std::pair<int, const char*> texts[] = {
      {TESSALOC_STATUS_CONVERTED, "converted"},
      {TESSALOC_STATUS_NO_POSITION, "no usable source position"},
      {TESSALOC_STATUS_ZONE_OUTSIDE, "zone outside 1..76"},
      {TESSALOC_STATUS_EASTING_OUTSIDE, "easting outside 0..1000000 m"},
      {TESSALOC_STATUS_NORTHING_OUTSIDE, "northing outside 0..20000000 m"},
      {TESSALOC_STATUS_LONGITUDE_OUTSIDE, "longitude outside -180..360"},
      {TESSALOC_STATUS_LATITUDE_OUTSIDE, "latitude outside -90..90"},
      {TESSALOC_STATUS_OUTSIDE_AREA, "outside the area of use"},
      {TESSALOC_STATUS_NOT_FINITE, "conversion gave no finite result"},
      {TESSALOC_STATUS_CONVERTED_LATITUDE_OUTSIDE,
       "converted latitude outside -90..90"},
      {TESSALOC_STATUS_OUTSIDE_CRS_ZONE,
       "more than 3.5 degrees from the central meridian of the CRS's zone"},
  };
  for (const auto& t : texts) {
    EXPECT_STREQ(tessaloc_status_text(t.first), t.second);
  }
  // The range runs past both ends of a byte. The text is never null, so it can be put into a
  // std::string without a test, as is done below.
  for (int code = -300; code <= 300; ++code) {
    ASSERT_NE(tessaloc_status_text(code), nullptr);
  }
  EXPECT_STREQ(tessaloc_status_text(2), "unknown status");
  EXPECT_STREQ(tessaloc_status_text(-1), "unknown status");
  EXPECT_STREQ(tessaloc_status_text(255), "unknown status");
  EXPECT_NE(std::string(tessaloc_status_text(TESSALOC_STATUS_SOURCE_ELLIPSOID)),
            "unknown status");
  // Names for every known code, distinct, none for the others.
  const std::pair<int, const char*> names[] = {
      {TESSALOC_STATUS_CONVERTED, "CONVERTED"},
      {TESSALOC_STATUS_ZONE_OUTSIDE, "ZONE_OUTSIDE"},
      {TESSALOC_STATUS_CONVERTED_LATITUDE_OUTSIDE,
       "CONVERTED_LATITUDE_OUTSIDE"},
      {TESSALOC_STATUS_PARAMETER_NOT_FINITE, "PARAMETER_NOT_FINITE"}};
  for (const auto& n : names) {
    EXPECT_STREQ(tessaloc_status_name(n.first), n.second);
  }
  std::vector<std::string> seen;
  for (int code = -300; code <= 300; ++code) {
    const char* name = tessaloc_status_name(code);
    const bool known =
        std::string(tessaloc_status_text(code)) != "unknown status";
    // Ties the two functions together: a code has a name exactly when its text is not "unknown
    // status". Unlike the text, the name is null for an unknown code.
    EXPECT_EQ(name != nullptr, known) << code;
    if (name != nullptr) {
      EXPECT_EQ(std::find(seen.begin(), seen.end(), name), seen.end()) << name;
      seen.emplace_back(name);
    }
  }
  // The number of known codes between -300 and 300. Adding a status in that range changes it, and
  // this line has to follow.
  EXPECT_EQ(seen.size(), 15u);
}

TEST(RuleBook, ReverseSwapsTheEllipsoidsAndNegatesEveryParameter) {
  // Holds both zeros, because each parameter is reversed as 0 - x: 0.0 stays 0.0 and -0.0 becomes
  // 0.0. A plain -x would turn ty into -0.0, which the comparison of bits below rejects.
  const tessaloc_shift s{1, 2, 3, 4, 5.5, 0.0, -7, 8, -0.0, 10, 11};
  const tessaloc_shift r = tessaloc_shift_reverse(s);
  const double want[11] = {3, 4, 1, 2, -5.5, 0.0, 7, -8, 0.0, -10, -11};
  const double got[11] = {r.src_a, r.src_rf, r.dst_a, r.dst_rf, r.tx,   r.ty,
                          r.tz,    r.rx,     r.ry,    r.rz,     r.scale};
  for (int k = 0; k < 11; ++k) {
    EXPECT_EQ(std::memcmp(&got[k], &want[k], sizeof got[k]), 0) << k;
  }
}

TEST(RuleBook, EllipsoidsByNameAliasAndSpelling) {
  ASSERT_EQ(tessaloc_ellipsoid_count(), 8u);
  EXPECT_EQ(tessaloc_ellipsoid_at(8), nullptr);
  const std::pair<const char*, const char*> names[] = {
      {"GRS80", "GRS80"},
      {"grs 1980", "GRS80"},
      {"clarke_1866", "Clarke1866"},
      {"CLARKE-1866", "Clarke1866"},
      {"Hayford", "International1924"},
      {" w g s 8 4 ", "WGS84"},
      {"Australian National Spheroid", "ANS"}};
  for (const auto& n : names) {
    const tessaloc_ellipsoid* e = tessaloc_ellipsoid_find(n.first);
    ASSERT_NE(e, nullptr) << n.first;
    EXPECT_STREQ(e->name, n.second);
  }
  // The whole name has to match once case and separators are ignored: "WGS 84 ellipsoid" begins
  // with a known name but is not found, nor is a pair of axis and flattening read as one.
  for (const char* none : {"", "GRS81", "WGS 84 ellipsoid", "6378137,298.25"}) {
    EXPECT_EQ(tessaloc_ellipsoid_find(none), nullptr) << none;
  }
  EXPECT_EQ(tessaloc_ellipsoid_find(nullptr), nullptr);
  const tessaloc_ellipsoid* grs80 = tessaloc_ellipsoid_find("GRS80");
  EXPECT_EQ(grs80->a, 6378137.0);  // Moritz 1980
  EXPECT_EQ(grs80->rf, 298.257222101);
  EXPECT_EQ(grs80->epsg, 7019);
}

TEST(RuleBook, EpsgLookups) {
  const std::size_t n = tessaloc_epsg_count();
  ASSERT_GT(n, 1000u);
  EXPECT_EQ(tessaloc_epsg_at(n), nullptr);
  for (std::size_t i = 1; i < n; ++i) {
    // Strictly ascending codes also mean that no code occurs twice.
    ASSERT_LT(tessaloc_epsg_at(i - 1)->code, tessaloc_epsg_at(i)->code);
  }
  for (std::size_t i = 0; i < n; i += 37) {
    // Compares pointers, so the lookup has to return the table's own entry and not an equal copy.
    // Every 37th row is sampled.
    EXPECT_EQ(tessaloc_epsg_find(tessaloc_epsg_at(i)->code),
              tessaloc_epsg_at(i));
  }
  EXPECT_EQ(tessaloc_epsg_find(0), nullptr);
  EXPECT_EQ(tessaloc_epsg_find(-15979), nullptr);
  EXPECT_EQ(tessaloc_epsg_find(15980 + 1000000), nullptr);
  // EPSG:15979, AGD66 to GDA94 (12), as the EPSG dataset gives it.
  const tessaloc_epsg_transformation* t = tessaloc_epsg_find(15979);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "AGD66 to GDA94 (12)");
  EXPECT_EQ(t->status, TESSALOC_EPSG_SUPPORTED);
  EXPECT_EQ(t->method, 9607);
  EXPECT_EQ(t->source_crs, 4202);
  EXPECT_EQ(t->target_crs, 4283);
  EXPECT_STREQ(t->source_ellipsoid, "Australian National Spheroid");
  EXPECT_STREQ(t->target_ellipsoid, "GRS 1980");
  EXPECT_EQ(t->source_ellipsoid_code, 7003);
  EXPECT_EQ(t->target_ellipsoid_code, 7019);
  EXPECT_EQ(t->shift.tx, -117.808);
  EXPECT_EQ(t->shift.scale, -0.29);
  EXPECT_EQ(t->accuracy, 3.0);
  EXPECT_STREQ(t->area_name, "Australia - offshore");
  EXPECT_EQ(t->area.west, 109.23);
  EXPECT_EQ(t->area.north, -8.88);
  // rfind with position 0 looks only at the start, so a result of 0 means that the text begins
  // with "v".
  EXPECT_EQ(std::string(tessaloc_epsg_version()).rfind("v", 0), 0u);
  // An unsupported row: its reason, no parameters.
  const tessaloc_epsg_transformation* u = tessaloc_epsg_find(1066);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->status, TESSALOC_EPSG_UNSUPPORTED);
  EXPECT_NE(std::string(u->reason), "");
  EXPECT_TRUE(std::isnan(u->accuracy));
}

TEST(RuleBook, AreaContainsTakesLongitudesModulo360) {
  // West is greater than east, so the area crosses the 180th meridian, from 170 to 190 degrees.
  // Thus 540, which is 180 after a full turn, is inside and 190.5 is outside.
  const tessaloc_area across{170, -50, -170, -30};
  // Its edges belong to it, as the row at 109.23, -8.88 shows. Both 469.5 - 360 and -250.5 + 360
  // give exactly 109.5, so rounding does not decide those rows.
  const tessaloc_area plain{109.23, -47.2, 163.2, -8.88};
  const struct {
    const tessaloc_area* area;
    double lon, lat;
    int in;
  } rows[] = {{&across, 175, -40, 1},     {&across, -175, -40, 1},
              {&across, 180, -40, 1},     {&across, -180, -40, 1},
              {&across, 540, -40, 1},     {&across, 190, -40, 1},
              {&across, 190.5, -40, 0},   {&across, 169.9, -40, 0},
              {&across, 175, -29, 0},     {&across, NAN_, -40, 0},
              {&across, 175, NAN_, 0},    {&across, INF, -40, 0},
              {&plain, 109.23, -8.88, 1}, {&plain, 469.5, -47.2, 1},
              {&plain, -250.5, -20, 1},   {&plain, 109.22, -20, 0},
              {&plain, 1e300, -20, 0}};
  for (const auto& r : rows) {
    EXPECT_EQ(tessaloc_area_contains(r.area, r.lon, r.lat), r.in)
        << r.lon << " " << r.lat;
  }
  EXPECT_EQ(tessaloc_area_contains(nullptr, 150, -30), 0);
}

TEST(RuleBook, BothLibrariesGiveOneBuildIdentifier) {
  EXPECT_GE(tessaloc_cores(), 1u);
#if defined(__linux__)
  // RTLD_NOLOAD gives a handle only if the library is already in the process, so the test looks at
  // the libraries it was linked with and never loads another copy. Each handle still counts as a
  // reference, which dlclose gives back.
  void* tessaloc = dlopen("libTessaloc.so.1", RTLD_NOW | RTLD_NOLOAD);
  void* array = dlopen("libTessalocArray.so.1", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(tessaloc, nullptr);
  ASSERT_NE(array, nullptr);
  using Id = const char* (*)();
  // Looked up through each library's handle, because both export the same name and an ordinary
  // call would reach only one of them.
  const Id a = reinterpret_cast<Id>(dlsym(tessaloc, "tessaloc_build_id"));
  const Id b = reinterpret_cast<Id>(dlsym(array, "tessaloc_build_id"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // dlsym also searches a library's dependencies, so two different addresses are needed to show
  // that each has its own function and that the comparison of texts is not one function against
  // itself.
  EXPECT_NE(reinterpret_cast<void*>(a), reinterpret_cast<void*>(b));
  EXPECT_STREQ(a(), b());
  EXPECT_EQ(std::string(a()).rfind("1.0.0.1-", 0), 0u);
  // The prefix takes 8 characters, so at least 9 more must follow it.
  EXPECT_GT(std::strlen(a()), 16u);
  dlclose(tessaloc);
  dlclose(array);
#endif
}

}  // namespace
