// operation.cpp - CRS-to-CRS operations: the candidates between two CRSs
// and the choice among them for each point, as PROJ 9.1's
// proj_create_crs_to_crs and proj_trans make it.
//
// Candidates: no shift when both CRSs rest on one geographic CRS; otherwise
// every table transformation and every concatenated operation between the
// two base CRSs, forwards or reversed, less those superseded by another
// candidate and those whose area of use misses the area common to the two
// CRSs. They are ordered as PROJ orders them: the larger pseudo-area
// (longitude extent times the difference of the sines of the latitudes) of
// their area within the common area first, then the better accuracy.
//
// Each candidate's area of use is a box in the source CRS's coordinates: the
// area's edges, 21 points each, projected into the source grid, and the
// extremes taken (a geographic source takes the box in degrees). A box
// crossing the antimeridian is two boxes. For a point, the first box in the
// order that holds it is taken, and a later one replaces it when its
// accuracy is known and better, or equal and its box lies strictly inside
// the taken one, unless its area is offshore. A point no box holds takes the
// candidate of largest area, with a status that says so.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "array/crs_series.hpp"
#include "array/dispatch.hpp"
#include "crs/convert.hpp"
#include "crs/tables.hpp"
#include "crs/transverse_mercator.hpp"
#include "geodesy/geographic_to_grid.hpp"
#include "geodesy/grid_to_geographic.hpp"
#include "geodesy/inverse_shift_datum.hpp"
#include "geodesy/shift_datum.hpp"
#include "tessaloc_crs.h"

using tessaloc_crs::Area;
using tessaloc_crs::Crs;
using tessaloc_crs::tables;
using tessaloc_crs::Transformation;

namespace {

// Farthest a projected CRS's point may lie from its central meridian,
// degrees: where the series' stated 1 mm accuracy ends.
constexpr double ZONE_HALF_WIDTH_CHECKED = 3.5;
// Points on each edge of an area when its box is projected (PROJ's 21).
constexpr int BOX_EDGE_POINTS = 21;
// Points converted together stage by stage in the staged batched path (for
// the operations the one-pass kernel does not take; its buffers, about
// 30 kB, are on the stack), and the most candidates it groups them by (more
// run one by one; the table's pairs have at most 35).
constexpr std::size_t CHUNK = 256;
constexpr std::size_t MAX_BATCH_CANDIDATES = 64;

struct Step {
  bool reversed;
  // Seven zero parameters between ellipsoids of one semi-major axis (GDA94
  // to WGS 84 (1), GRS 1980 against WGS 84): PROJ applies no operation
  // there, and neither does the library, so that the point comes back
  // exactly. Zero parameters between ellipsoids of different sizes still
  // change the ellipsoid, as in PROJ.
  bool null;
  tessaloc::DatumShift forward;
  tessaloc::InverseDatumShift inverse;
};

struct Candidate {
  std::int32_t code;  // 0: no shift
  std::string name;
  bool reversed;
  double accuracy;  // metres, -1 unknown
  Area area;
  std::string area_name;
  double pseudo_area;       // of the area within the common area
  double full_pseudo_area;  // of the whole area
  bool offshore;
  std::vector<Step> steps;
  // The steps that move a point (not null), in order, for the batches and
  // the one-point path alike.
  std::vector<tessaloc::array::CrsStep> moving;
};

struct Box {
  double minx, miny, maxx, maxy;
  double accuracy;
  bool offshore;
  std::size_t candidate;
};

double pseudo_area(const Area& a) {
  double w = a.west, e = a.east;
  if (w > e) e += 360.0;
  constexpr double RADIANS = 3.141592653589793 / 180.0;
  return (e - w) * RADIANS *
         (std::sin(a.north * RADIANS) - std::sin(a.south * RADIANS));
}

// Longitude ranges of an area, at most two (one crossing the antimeridian
// is split).
int ranges(const Area& a, double west[2], double east[2]) {
  if (a.west <= a.east) {
    west[0] = a.west;
    east[0] = a.east;
    return 1;
  }
  west[0] = a.west;
  east[0] = 180.0;
  west[1] = -180.0;
  east[1] = a.east;
  return 2;
}

// The pseudo-area of the part of a within b (the pieces either side of the
// antimeridian summed), or -1 when they do not meet: a shared edge alone is
// no meeting, as in PROJ.
double pseudo_area_within(const Area& a, const Area& b) {
  const double south = std::max(a.south, b.south);
  const double north = std::min(a.north, b.north);
  if (!(south < north)) return -1.0;
  double aw[2], ae[2], bw[2], be[2];
  const int na = ranges(a, aw, ae), nb = ranges(b, bw, be);
  double total = -1.0;
  for (int i = 0; i < na; ++i) {
    for (int j = 0; j < nb; ++j) {
      const double w = std::max(aw[i], bw[j]);
      const double e = std::min(ae[i], be[j]);
      if (w < e)
        total = std::max(total, 0.0) + pseudo_area(Area{w, south, e, north});
    }
  }
  return total;
}

// Whether area a holds area b whole (edges included).
bool holds(const Area& a, const Area& b) {
  if (!(a.south <= b.south && a.north >= b.north)) return false;
  const double aw = a.west, ae = a.west <= a.east ? a.east : a.east + 360.0;
  const double bw = b.west, be = b.west <= b.east ? b.east : b.east + 360.0;
  for (const double shift : {-360.0, 0.0, 360.0}) {
    if (aw <= bw + shift && be + shift <= ae) return true;
  }
  return false;
}

Step make_step(const Transformation& t, bool reversed) {
  const tessaloc::SevenParameterShift& p = t.shift;
  const bool null = p.tx == 0 && p.ty == 0 && p.tz == 0 && p.rx == 0 &&
                    p.ry == 0 && p.rz == 0 && p.scale == 0 &&
                    t.source.a == t.target.a;
  return Step{reversed, null, tessaloc::DatumShift(t.source, t.target, t.shift),
              tessaloc::InverseDatumShift(t.source, t.target, t.shift)};
}

void write_error(char* error, std::size_t size, const std::string& text) {
  if (error != nullptr && size > 0) {
    std::snprintf(error, size, "%s", text.c_str());
  }
}

std::string crs_label(const Crs& c) {
  return "EPSG:" + std::to_string(c.code) + " " + c.name;
}

// The table's transformations touching a geographic CRS, for the error.
std::string transformations_of(std::int32_t base) {
  std::string out;
  int n = 0;
  for (const Transformation& t : tables().transformations) {
    if (t.source_crs != base && t.target_crs != base) continue;
    const std::int32_t other =
        t.source_crs == base ? t.target_crs : t.source_crs;
    if (n < 12) {
      const Crs* o = tables().find_crs(other);
      out += (n ? ", " : "") + std::string("EPSG:") + std::to_string(t.code) +
             " (to " + (o ? o->name : "EPSG:" + std::to_string(other)) + ")";
    }
    ++n;
  }
  if (n == 0) return "none";
  if (n > 12) out += " and " + std::to_string(n - 12) + " more";
  return out;
}

}  // namespace

struct tessaloc_crs_operation {
  const Crs* source;
  const Crs* target;
  const Crs* source_base;
  const Crs* target_base;
  std::vector<Candidate> candidates;
  std::vector<Box> boxes;
  // The candidate of a point outside every box: the largest, or PROJ's
  // first where it has no ballpark offset.
  std::size_t largest = 0;
  bool fixed = false;
  // Two projected CRSs of one grid (one geographic CRS, zone and false
  // northing): eastings and northings are copied, not taken through the
  // series and back (0.1 mm off).
  bool same_grid = false;

  // The source CRS's coordinates (EPSG order) of a longitude and latitude on
  // its ellipsoid.
  void to_source(double lon, double lat, double& x, double& y) const {
    if (source->kind == TESSALOC_CRS_PROJECTED) {
      double e, n;
      tessaloc_crs::transverse_mercator(
          source->a, source->rf,
          tessaloc::central_meridian_of_zone(source->zone),
          source->false_northing, lon, lat, e, n);
      x = source->north_first ? n : e;
      y = source->north_first ? e : n;
    } else {
      x = source->north_first ? lat : lon;
      y = source->north_first ? lon : lat;
    }
  }

  void add_boxes(std::size_t index) {
    const Candidate& c = candidates[index];
    double west[2], east[2];
    const int n = ranges(c.area, west, east);
    for (int r = 0; r < n; ++r) {
      Box b{std::numeric_limits<double>::max(),
            std::numeric_limits<double>::max(),
            -std::numeric_limits<double>::max(),
            -std::numeric_limits<double>::max(),
            c.accuracy,
            c.offshore,
            index};
      const bool world = west[r] == -180.0 && east[r] == 180.0 &&
                         c.area.south == -90.0 && c.area.north == 90.0;
      if (world) {
        b.minx = b.miny = -std::numeric_limits<double>::max();
        b.maxx = b.maxy = std::numeric_limits<double>::max();
        boxes.push_back(b);
        continue;
      }
      const double step_lon = (east[r] - west[r]) / (BOX_EDGE_POINTS - 1);
      const double step_lat =
          (c.area.north - c.area.south) / (BOX_EDGE_POINTS - 1);
      for (int j = 0; j < BOX_EDGE_POINTS; ++j) {
        const double lon = west[r] + j * step_lon;
        const double lat = c.area.south + j * step_lat;
        const double points[4][2] = {{lon, c.area.south},
                                     {lon, c.area.north},
                                     {west[r], lat},
                                     {east[r], lat}};
        for (const auto& p : points) {
          double x, y;
          to_source(p[0], p[1], x, y);
          if (!std::isfinite(x) || !std::isfinite(y)) continue;
          b.minx = std::min(b.minx, x);
          b.miny = std::min(b.miny, y);
          b.maxx = std::max(b.maxx, x);
          b.maxy = std::max(b.maxy, y);
        }
      }
      if (b.minx <= b.maxx) boxes.push_back(b);
    }
  }

  // replaces[i * (boxes + 1) + 1 + j]: whether box i, holding a point,
  // replaces box j taken before it (its candidate's accuracy known and
  // better, or equal and the box strictly inside j's, and its area not
  // offshore); replaces[i * (boxes + 1)]: whether it is taken when none is
  // yet (always). A static relation between boxes, so that the choice per
  // point is one pass without branches (bench/crs_benchmark.cpp, a million
  // points mixed over the candidates' areas, best of three runs: the call
  // took 0.86 of the time with zone 55's five candidates and 0.89 with the
  // six geographic ones, against a pass that branched on each box).
  std::vector<unsigned char> replaces;

  void prepare_choice() {
    const std::size_t n = boxes.size();
    replaces.assign(n * (n + 1), 0);
    for (std::size_t i = 0; i < n; ++i) {
      const Box& b = boxes[i];
      replaces[i * (n + 1)] = 1;
      for (std::size_t j = 0; j < n; ++j) {
        const Box& o = boxes[j];
        const bool inside = b.minx > o.minx && b.miny > o.miny &&
                            b.maxx < o.maxx && b.maxy < o.maxy;
        replaces[i * (n + 1) + 1 + j] =
            b.accuracy >= 0 &&
            (b.accuracy < o.accuracy || (b.accuracy == o.accuracy && inside)) &&
            !b.offshore;
      }
    }
  }

  // The tables of the one-pass vector kernel (tessaloc::array::CrsPlan):
  // the boxes in the reading's order (easting or longitude first), replaces
  // and the candidate of each box taken as doubles, the candidates' codes;
  // and, where the candidates' shifts can be chosen lane by lane, their
  // rotations, scales and translations (CrsShiftTable).
  std::vector<double> plan_boxes, plan_replaces, plan_candidate_of,
      plan_candidate_of_set, plan_codes;
  std::vector<double> shift_fields, shift_moves;
  tessaloc::array::CrsShiftTable shift_table{};
  // Whether the one-pass kernel serves: one candidate, or several none of
  // which moves a point, or several whose moving ones are each one shift,
  // all forwards or all reversed, between the same two ellipsoids (then
  // lane_shifts).
  bool one_pass = false;
  bool lane_shifts = false;

  void prepare_plan() {
    const std::size_t n = boxes.size();
    plan_boxes.clear();
    for (const Box& b : boxes) {
      if (source->north_first) {
        plan_boxes.insert(plan_boxes.end(), {b.miny, b.minx, b.maxy, b.maxx});
      } else {
        plan_boxes.insert(plan_boxes.end(), {b.minx, b.miny, b.maxx, b.maxy});
      }
    }
    plan_replaces.assign(replaces.begin(), replaces.end());
    plan_candidate_of.assign(n + 1, 0.0);
    plan_candidate_of[0] = static_cast<double>(fixed ? 0 : largest);
    for (std::size_t b = 0; b < n; ++b)
      plan_candidate_of[b + 1] = static_cast<double>(boxes[b].candidate);
    // The choice for each set of boxes holding a point, as choose() makes
    // it, for at most CrsPlan::MAX_SET_BOXES boxes (1 024 sets): one table
    // read for each point in place of one for each box
    // (bench/crs_benchmark.cpp, AMD Zen 5, best of seven in each of three
    // runs, 4202 to 4283 with six candidates: with AVX2 1.08-1.10 times the
    // array call against 1.25-1.28, 0.87 of the time; with AVX-512
    // 1.17-1.23 against 1.21-1.24).
    plan_candidate_of_set.clear();
    if (n <= tessaloc::array::CrsPlan::MAX_SET_BOXES) {
      for (std::size_t set = 0; set < (std::size_t{1} << n); ++set) {
        std::size_t taken = 0;
        for (std::size_t b = 0; b < n; ++b) {
          if ((set >> b & 1u) != 0 && replaces[b * (n + 1) + taken] != 0)
            taken = b + 1;
        }
        plan_candidate_of_set.push_back(plan_candidate_of[taken]);
      }
    }
    plan_codes.clear();
    for (const Candidate& c : candidates) plan_codes.push_back(c.code);
    bool any_moves = false;
    for (const Candidate& c : candidates) any_moves |= !c.moving.empty();
    // 8 readable values after each table (CrsPlan).
    const bool by_set = !plan_candidate_of_set.empty();
    for (std::vector<double>* v :
         {&plan_boxes, &plan_replaces, &plan_candidate_of,
          &plan_candidate_of_set, &plan_codes})
      v->resize(v->size() + 8, 0.0);
    if (!by_set) plan_candidate_of_set.clear();
    one_pass = candidates.size() == 1 || !any_moves;
    if (one_pass) return;
    // Lane by lane: each moving candidate one shift, one direction, one
    // pair of ellipsoids.
    const tessaloc::array::CrsStep* first = nullptr;
    for (const Candidate& c : candidates) {
      if (c.moving.size() > 1) return;
      if (c.moving.empty()) continue;
      const tessaloc::array::CrsStep& st = c.moving[0];
      if (first == nullptr) {
        first = &st;
        continue;
      }
      if ((st.inverse != nullptr) != (first->inverse != nullptr)) return;
      const tessaloc::DatumShift& a =
          st.inverse != nullptr ? st.inverse->back : *st.forward;
      const tessaloc::DatumShift& b =
          first->inverse != nullptr ? first->inverse->back : *first->forward;
      if (!(a.a1 == b.a1 && a.e2_1 == b.e2_1 &&
            a.one_minus_e2_1 == b.one_minus_e2_1 && a.a2 == b.a2 &&
            a.e2_2 == b.e2_2 && a.one_minus_f2 == b.one_minus_f2 &&
            a.e2a2 == b.e2a2))
        return;
    }
    const std::size_t k = candidates.size();
    shift_fields.assign(tessaloc::array::CrsShiftTable::FIELDS * k + 8, 0.0);
    shift_moves.assign(k + 8, 0.0);
    bool any_still = false;
    for (std::size_t c = 0; c < k; ++c) {
      // A candidate without a shift takes the identity (its lanes keep
      // their inputs).
      double f[tessaloc::array::CrsShiftTable::FIELDS] = {1, 0, 0, 0, 1, 0, 0,
                                                          0, 1, 1, 0, 0, 0};
      if (!candidates[c].moving.empty()) {
        const tessaloc::array::CrsStep& st = candidates[c].moving[0];
        const tessaloc::DatumShift& d =
            st.inverse != nullptr ? st.inverse->forward : *st.forward;
        const double g[] = {d.r11, d.r12, d.r13, d.r21, d.r22, d.r23, d.r31,
                            d.r32, d.r33, d.s,   d.tx,  d.ty,  d.tz};
        std::copy(g, g + tessaloc::array::CrsShiftTable::FIELDS, f);
        shift_moves[c] = 1.0;
      } else {
        any_still = true;
      }
      for (std::size_t i = 0; i < tessaloc::array::CrsShiftTable::FIELDS; ++i)
        shift_fields[i * k + c] = f[i];
    }
    shift_table = tessaloc::array::CrsShiftTable{
        first->inverse != nullptr ? nullptr : first->forward,
        first->inverse,
        shift_fields.data(),
        shift_moves.data(),
        k,
        any_still};
    one_pass = lane_shifts = true;
  }

  // The candidate PROJ takes for a point in the source CRS's coordinates,
  // or -1 when no box holds it: the first box in the order that holds it,
  // replaced by a later one that holds it as above.
  long choose(double x, double y) const {
    const std::size_t n = boxes.size();
    const unsigned char* r = replaces.data();
    std::size_t best = 0;  // 1 + the box taken, 0 for none
    for (std::size_t i = 0; i < n; ++i) {
      const Box& b = boxes[i];
      const bool in =
          (x >= b.minx) & (y >= b.miny) & (x <= b.maxx) & (y <= b.maxy);
      const bool take = in & (r[i * (n + 1) + best] != 0);
      best = take ? i + 1 : best;
    }
    return best == 0 ? -1 : static_cast<long>(boxes[best - 1].candidate);
  }
};

namespace {

// The candidate of an operation of the tables (a transformation or a
// concatenated operation) between the base CRSs s and t, without its
// steps: forwards when it goes from s to t, reversed (PROJ's "Inverse of")
// when it goes from t to s; empty when it joins neither way, or when only
// (not 0) names another code.
template <class Operation>
std::optional<Candidate> joining(const Operation& x, std::int32_t s,
                                 std::int32_t t, std::int32_t only) {
  bool reversed;
  if (x.source_crs == s && x.target_crs == t) {
    reversed = false;
  } else if (x.source_crs == t && x.target_crs == s) {
    reversed = true;
  } else {
    return std::nullopt;
  }
  if (only != 0 && x.code != only) return std::nullopt;
  return Candidate{x.code,
                   reversed ? "Inverse of " + x.name : x.name,
                   reversed,
                   x.accuracy,
                   x.area,
                   x.area_name,
                   0,
                   0,
                   tables().is_offshore(x.code),
                   {},
                   {}};
}

bool add_transformation_candidates(tessaloc_crs_operation& op,
                                   std::int32_t only) {
  const std::int32_t s = op.source_base->code, t = op.target_base->code;
  const auto& tb = tables();
  for (const Transformation& x : tb.transformations) {
    std::optional<Candidate> c = joining(x, s, t, only);
    if (!c) continue;
    c->steps.push_back(make_step(x, c->reversed));
    op.candidates.push_back(std::move(*c));
  }
  for (const auto& x : tb.concatenated) {
    // PROJ leaves out a chain that a transformation of the same area and as
    // good an accuracy replaces, unless it is asked for.
    if (x.dominated_by != 0 && only == 0) continue;
    std::optional<Candidate> joined = joining(x, s, t, only);
    if (!joined) continue;
    Candidate& c = *joined;
    double sum = 0.0;
    bool known = true;
    for (std::int32_t signed_code : x.steps) {
      const Transformation* step =
          tb.find_transformation(std::abs(signed_code));
      if (step == nullptr) return false;
      c.steps.push_back(make_step(*step, signed_code < 0));
      if (step->accuracy < 0) known = false;
      sum += step->accuracy;
    }
    if (c.reversed) {
      std::reverse(c.steps.begin(), c.steps.end());
      for (Step& st : c.steps) st.reversed = !st.reversed;
    }
    // Between geographic CRSs PROJ takes the operation's own accuracy; with
    // a projected CRS on either side it flattens the chain into the
    // pipeline, and its accuracy becomes the sum of the steps'.
    const bool projected = op.source->kind == TESSALOC_CRS_PROJECTED ||
                           op.target->kind == TESSALOC_CRS_PROJECTED;
    if (known && (projected || c.accuracy < 0)) c.accuracy = sum;
    op.candidates.push_back(std::move(c));
  }
  return true;
}

// The operations PROJ puts first among equals (its special cases).
bool preferred(const Candidate& c) {
  const std::size_t prefix = c.reversed ? std::strlen("Inverse of ") : 0;
  const std::string name = c.name.substr(std::min(prefix, c.name.size()));
  return name == "GDA94 to WGS 84 (1)" || name == "GDA2020 to WGS 84 (2)";
}

tessaloc_crs_operation* create(std::int32_t source, std::int32_t target,
                               std::int32_t only, char* error,
                               std::size_t error_size) {
  const auto& tb = tables();
  const Crs* s = tb.find_crs(source);
  const Crs* t = tb.find_crs(target);
  if (s == nullptr || t == nullptr) {
    write_error(error, error_size,
                "EPSG:" + std::to_string(s == nullptr ? source : target) +
                    " is not a CRS of the table (tessaloc --list-crs lists "
                    "them)");
    return nullptr;
  }
  std::unique_ptr<tessaloc_crs_operation> op(new (std::nothrow)
                                                 tessaloc_crs_operation());
  if (!op) return nullptr;
  op->source = s;
  op->target = t;
  op->source_base = tb.find_crs(s->base);
  op->target_base = tb.find_crs(t->base);
  op->fixed = only != 0;
  op->same_grid = s->kind == TESSALOC_CRS_PROJECTED &&
                  t->kind == TESSALOC_CRS_PROJECTED && s->base == t->base &&
                  s->zone == t->zone && s->false_northing == t->false_northing;
  if (op->source_base->code == op->target_base->code && only == 0) {
    op->candidates.push_back(Candidate{
        0, "", false, 0.0, s->area, s->area_name, 0, 0, false, {}, {}});
  } else {
    add_transformation_candidates(*op, only);
  }
  if (op->candidates.empty()) {
    if (only != 0) {
      write_error(error, error_size,
                  "EPSG:" + std::to_string(only) +
                      " is not a transformation of the table between " +
                      crs_label(*op->source_base) + " and " +
                      crs_label(*op->target_base));
    } else {
      write_error(error, error_size,
                  "no transformation of the table joins " +
                      crs_label(*op->source_base) +
                      " (base of EPSG:" + std::to_string(source) + ") and " +
                      crs_label(*op->target_base) +
                      " (base of EPSG:" + std::to_string(target) + "); " +
                      crs_label(*op->source_base) + " has " +
                      transformations_of(op->source_base->code) + "; " +
                      crs_label(*op->target_base) + " has " +
                      transformations_of(op->target_base->code));
    }
    return nullptr;
  }
  // Superseded candidates go when their replacement is a candidate too.
  if (only == 0) {
    std::vector<Candidate> kept;
    for (Candidate& c : op->candidates) {
      bool superseded = false;
      for (const auto& x : tb.supersessions) {
        if (x.superseded != c.code) continue;
        for (const Candidate& d : op->candidates) {
          if (d.code == x.replacement) superseded = true;
        }
      }
      if (!superseded) kept.push_back(std::move(c));
    }
    op->candidates = std::move(kept);
  }
  // The area of interest is the smaller of the two CRSs' areas (PROJ's
  // default, "smallest"): candidates whose area misses it go, and the rest
  // are ordered by the part of their area within it.
  const Area& interest =
      pseudo_area(s->area) <= pseudo_area(t->area) ? s->area : t->area;
  for (Candidate& c : op->candidates) {
    c.full_pseudo_area = pseudo_area(c.area);
    c.pseudo_area = pseudo_area_within(c.area, interest);
  }
  // Where no candidate meets it, PROJ is left with a shift-free ballpark
  // offset for every point; the library keeps the candidates, without
  // boxes, so that every point is converted outside the areas with the
  // largest one.
  bool any_meets = false;
  for (const Candidate& c : op->candidates) any_meets |= c.pseudo_area >= 0;
  const bool boxes = any_meets;
  if (only == 0 && any_meets) {
    std::vector<Candidate> kept;
    for (Candidate& c : op->candidates) {
      if (c.pseudo_area >= 0) kept.push_back(std::move(c));
    }
    op->candidates = std::move(kept);
  }
  std::stable_sort(op->candidates.begin(), op->candidates.end(),
                   [](const Candidate& a, const Candidate& b) {
                     if (a.pseudo_area != b.pseudo_area)
                       return a.pseudo_area > b.pseudo_area;
                     const bool ka = a.accuracy >= 0, kb = b.accuracy >= 0;
                     if (ka != kb) return ka;
                     if (a.accuracy != b.accuracy)
                       return a.accuracy < b.accuracy;
                     if (a.steps.size() != b.steps.size())
                       return a.steps.size() < b.steps.size();
                     // PROJ's special cases among equals: the null
                     // transformations between GDA94 or GDA2020 and WGS 84
                     // first, either way.
                     const bool pa = preferred(a), pb = preferred(b);
                     if (pa != pb) return pa;
                     // Then an operation as published before a reversed
                     // one.
                     if (a.reversed != b.reversed) return b.reversed;
                     // PROJ's last criterion: the greater name first
                     // ("... (4)" before "... (3)").
                     return a.name > b.name;
                   });
  // PROJ adds a shift-free ballpark offset to the candidates when none of
  // their areas holds the whole area of interest, and a point outside every
  // box gets it; the library takes the candidate of largest area there.
  // Without the ballpark PROJ falls back to its first candidate, and so
  // does the library.
  bool covered = false;
  for (const Candidate& c : op->candidates) covered |= holds(c.area, interest);
  op->largest = 0;
  for (std::size_t i = 0; i < op->candidates.size(); ++i) {
    if (!covered && op->candidates[i].full_pseudo_area >
                        op->candidates[op->largest].full_pseudo_area)
      op->largest = i;
    if (boxes || op->fixed) op->add_boxes(i);
  }
  op->prepare_choice();
  for (Candidate& c : op->candidates) {
    for (const Step& st : c.steps) {
      if (st.null) continue;
      c.moving.push_back(st.reversed
                             ? tessaloc::array::CrsStep{nullptr, &st.inverse}
                             : tessaloc::array::CrsStep{&st.forward, nullptr});
    }
  }
  op->prepare_plan();
  return op.release();
}

// Longitude difference a - b in [-180, 180).
double longitude_difference(double a, double b) {
  // Within a half turn fmod returns a - b itself, and the adjustments below
  // do not apply: the same bits without the division (fmod took 12 % of a
  // batched conversion).
  const double direct = a - b;
  if (direct >= -180.0 && direct < 180.0) return direct;
  double d = std::fmod(a - b, 360.0);
  if (d < -180.0) d += 360.0;
  if (d >= 180.0) d -= 360.0;
  return d;
}

}  // namespace

extern "C" {

tessaloc_crs_operation* tessaloc_crs_operation_create(std::int32_t source,
                                                      std::int32_t target,
                                                      char* error,
                                                      std::size_t error_size) {
  return create(source, target, 0, error, error_size);
}

tessaloc_crs_operation* tessaloc_crs_operation_create_fixed(
    std::int32_t source, std::int32_t target, std::int32_t transformation,
    char* error, std::size_t error_size) {
  if (transformation == 0) {
    write_error(error, error_size, "transformation code 0");
    return nullptr;
  }
  return create(source, target, transformation, error, error_size);
}

void tessaloc_crs_operation_destroy(tessaloc_crs_operation* operation) {
  delete operation;
}

std::size_t tessaloc_crs_operation_candidate_count(
    const tessaloc_crs_operation* operation) {
  return operation ? operation->candidates.size() : 0;
}

std::int32_t tessaloc_crs_operation_candidate(
    const tessaloc_crs_operation* operation, std::size_t index, int* reversed) {
  if (!operation || index >= operation->candidates.size()) return 0;
  if (reversed) *reversed = operation->candidates[index].reversed ? 1 : 0;
  return operation->candidates[index].code;
}

}  // extern "C"

namespace {

// One call's constants and the stages of a point's conversion, shared by the
// one-point path and the batches (which must give the same bits).
struct Conversion {
  const tessaloc_crs_operation& op;
  const Crs& s;
  const Crs& t;
  bool xy, checked, strict;
  tessaloc::InverseProjection from_grid;
  tessaloc::Projection to_grid;
  double source_meridian, target_meridian;

  Conversion(const tessaloc_crs_operation& o, unsigned flags)
      : op(o),
        s(*o.source),
        t(*o.target),
        xy((flags & TESSALOC_CRS_ALWAYS_XY) != 0),
        checked((flags & TESSALOC_CRS_UNCHECKED) == 0),
        strict((flags & TESSALOC_CRS_STRICT_AREA) != 0),
        from_grid(tessaloc::Ellipsoid{o.source->a, o.source->rf}),
        to_grid(tessaloc::Ellipsoid{o.target->a, o.target->rf}),
        source_meridian(tessaloc::central_meridian_of_zone(o.source->zone)),
        target_meridian(tessaloc::central_meridian_of_zone(o.target->zone)) {}

  // A point as read: easting/northing or longitude/latitude, and in the
  // source CRS's EPSG order (the boxes'). Returns whether it is finite.
  struct Input {
    double east_or_lon, north_or_lat, epsg_x, epsg_y, height;
  };
  bool read(double first, double second, double height, Input& in) const {
    const bool swap_in = !xy && s.north_first;
    in.east_or_lon = swap_in ? second : first;
    in.north_or_lat = swap_in ? first : second;
    in.epsg_x = s.north_first ? in.north_or_lat : in.east_or_lon;
    in.epsg_y = s.north_first ? in.east_or_lon : in.north_or_lat;
    in.height = height;
    return std::isfinite(first) && std::isfinite(second) &&
           std::isfinite(height);
  }

  void source_series(double e, double n, double& lon, double& lat) const {
    bool rare = false;
    const tessaloc::Geographic<double> g = from_grid.with_false_northing(
        e, n, static_cast<double>(s.zone), s.false_northing, rare);
    lon = g.longitude;
    lat = g.latitude;
  }

  // The status after the source checks, given the source longitude.
  std::uint8_t source_status(const Input& in, double lon) const {
    if (s.kind != TESSALOC_CRS_PROJECTED || !checked)
      return TESSALOC_STATUS_CONVERTED;
    // The easting first: far outside the zone the series' longitude is
    // meaningless and may come back near the central meridian.
    if (!(in.east_or_lon >= TESSALOC_MIN_EASTING &&
          in.east_or_lon <= TESSALOC_MAX_EASTING))
      return TESSALOC_STATUS_EASTING_OUTSIDE;
    if (!(std::fabs(lon - source_meridian) <= ZONE_HALF_WIDTH_CHECKED))
      return TESSALOC_STATUS_OUTSIDE_CRS_ZONE;
    return TESSALOC_STATUS_CONVERTED;
  }

  // The candidate of a point that passed the source checks; st becomes
  // CONVERTED_OUTSIDE_AREA or OUTSIDE_AREA where no area holds it.
  std::size_t choose(const Input& in, std::uint8_t& st) const {
    long chosen = 0;
    if (!op.fixed && op.candidates.size() > 1) {
      chosen = op.choose(in.epsg_x, in.epsg_y);
    } else if (op.candidates[0].code != 0) {
      // One transformation: its area still decides the status (a
      // conversion without a shift has none).
      chosen = op.choose(in.epsg_x, in.epsg_y) < 0 ? -1 : 0;
    }
    if (chosen < 0) {
      st = strict ? TESSALOC_STATUS_OUTSIDE_AREA
                  : TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA;
      chosen = static_cast<long>(op.fixed ? 0 : op.largest);
    }
    return static_cast<std::size_t>(chosen);
  }

  // The candidate's shifts (longitude and latitude in degrees); without one
  // the longitude and latitude are the source's, exactly (not through
  // radians and back).
  void shift(const Candidate& c, double lon, double lat, double height,
             double& out_lon, double& out_lat, double& h) const {
    h = height;
    if (c.moving.empty()) {
      out_lon = lon;
      out_lat = lat;
      return;
    }
    double lambda = tessaloc::degrees_to_radians(lon);
    double phi = tessaloc::degrees_to_radians(lat);
    bool rare = false;
    for (const tessaloc::array::CrsStep& step : c.moving) {
      const tessaloc::Geographic<double> g =
          step.inverse != nullptr ? (*step.inverse)(lambda, phi, h, rare)
                                  : (*step.forward)(lambda, phi, h, rare);
      lambda = g.longitude;
      phi = g.latitude;
      h = g.height;
    }
    out_lon = tessaloc::radians_to_degrees(lambda);
    out_lat = tessaloc::radians_to_degrees(phi);
  }

  // After the shift: the longitude in [-180, 180] where it moved, and for a
  // projected target the longitude about the zone's central meridian, or
  // false when it lies beyond the checked zone.
  bool before_grid(const Candidate& c, double& out_lon) const {
    if (!c.moving.empty() && out_lon > 180.0) out_lon -= 360.0;
    if (t.kind != TESSALOC_CRS_PROJECTED || op.same_grid) return true;
    const double d = longitude_difference(out_lon, target_meridian);
    if (checked && !(std::fabs(d) <= ZONE_HALF_WIDTH_CHECKED)) return false;
    out_lon = target_meridian + d;
    return true;
  }

  void target_series(double lon_in_zone, double lat, double& e,
                     double& n) const {
    bool rare = false;
    const tessaloc::Grid<double> g = to_grid.in_zone(
        lon_in_zone, lat, static_cast<double>(t.zone), t.false_northing, rare);
    e = g.easting;
    n = g.northing;
  }

  // Writes point i's results; returns 1 when it was converted.
  std::size_t write(std::size_t i, std::uint8_t st, std::int32_t code, double e,
                    double n, double height, double* out_x, double* out_y,
                    double* out_z, std::int32_t* transformation,
                    std::uint8_t* status) const {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    double rx = nan, ry = nan, rz = nan;
    if (st == TESSALOC_STATUS_CONVERTED ||
        st == TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA) {
      const bool swap_out = !xy && t.north_first;
      rx = swap_out ? n : e;
      ry = swap_out ? e : n;
      rz = height;
      if (!std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(rz)) {
        st = TESSALOC_STATUS_NOT_FINITE;
        rx = ry = rz = nan;
      }
    }
    const bool ok = st == TESSALOC_STATUS_CONVERTED ||
                    st == TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA;
    out_x[i] = rx;
    out_y[i] = ry;
    if (out_z) out_z[i] = rz;
    if (transformation) transformation[i] = ok ? code : 0;
    if (status) status[i] = st;
    return ok ? 1 : 0;
  }

  // As PROJ: the shifted height between two geographic 3D CRSs; with a 2D
  // (or projected) CRS on either side the input height, which the shift
  // still used, comes back unchanged.
  double height_out(double input, double shifted) const {
    return s.kind == TESSALOC_CRS_GEOGRAPHIC_3D &&
                   t.kind == TESSALOC_CRS_GEOGRAPHIC_3D
               ? shifted
               : input;
  }

  // The projected target's easting and northing, or the geographic one's
  // longitude and latitude.
  void result(const Input& in, double out_lon, double out_lat, double& e,
              double& n) const {
    if (op.same_grid) {
      // One grid on both sides: copied, not through the series and back.
      e = in.east_or_lon;
      n = in.north_or_lat;
    } else if (t.kind == TESSALOC_CRS_PROJECTED) {
      target_series(out_lon, out_lat, e, n);
    } else {
      e = out_lon;
      n = out_lat;
    }
  }

  std::size_t point(std::size_t i, const double* x, const double* y,
                    const double* z, double* out_x, double* out_y,
                    double* out_z, std::int32_t* transformation,
                    std::uint8_t* status) const {
    Input in;
    double e = 0, n = 0, h = 0;
    std::int32_t code = 0;
    std::uint8_t st = TESSALOC_STATUS_NO_POSITION;
    if (read(x[i], y[i], z ? z[i] : 0.0, in)) {
      double lon = in.east_or_lon, lat = in.north_or_lat;
      if (s.kind == TESSALOC_CRS_PROJECTED)
        source_series(in.east_or_lon, in.north_or_lat, lon, lat);
      st = source_status(in, lon);
      if (st == TESSALOC_STATUS_CONVERTED) {
        const Candidate& c = op.candidates[choose(in, st)];
        code = c.code;
        if (st != TESSALOC_STATUS_OUTSIDE_AREA) {
          double out_lon, out_lat;
          shift(c, lon, lat, in.height, out_lon, out_lat, h);
          if (!before_grid(c, out_lon)) {
            st = TESSALOC_STATUS_OUTSIDE_CRS_ZONE;
          } else {
            result(in, out_lon, out_lat, e, n);
          }
        }
      }
    }
    return write(i, st, code, e, n, height_out(in.height, h), out_x, out_y,
                 out_z, transformation, status);
  }
};

}  // namespace

namespace tessaloc_crs {

std::size_t convert_one_by_one(const tessaloc_crs_operation& op,
                               std::size_t count, const double* x,
                               const double* y, const double* z, double* out_x,
                               double* out_y, double* out_z,
                               std::int32_t* transformation,
                               std::uint8_t* status, unsigned flags) {
  const Conversion conversion(op, flags);
  std::size_t converted = 0;
  for (std::size_t i = 0; i < count; ++i) {
    converted += conversion.point(i, x, y, z, out_x, out_y, out_z,
                                  transformation, status);
  }
  return converted;
}

namespace {

// The arrays of a call, for the one-point redo of the one-pass kernel's rare
// lanes.
struct Redo {
  const Conversion& cv;
  const double *x, *y, *z;
  double *out_x, *out_y, *out_z;
  std::int32_t* transformation;
  std::uint8_t* status;

  static std::size_t point(const void* context, std::size_t i) {
    const Redo& r = *static_cast<const Redo*>(context);
    return r.cv.point(i, r.x, r.y, r.z, r.out_x, r.out_y, r.out_z,
                      r.transformation, r.status);
  }
};

// The whole conversion in one pass of the vector kernel (CrsPlan): reading,
// checks, choice, shifts, target and statuses.
std::size_t convert_in_one_pass(const Conversion& cv,
                                const tessaloc::array::CrsSeries& series,
                                std::size_t count, const double* x,
                                const double* y, const double* z, double* out_x,
                                double* out_y, double* out_z,
                                std::int32_t* transformation,
                                std::uint8_t* status) {
  const tessaloc_crs_operation& op = cv.op;
  const bool projected_source = cv.s.kind == TESSALOC_CRS_PROJECTED;
  const bool grid_target = cv.t.kind == TESSALOC_CRS_PROJECTED && !op.same_grid;
  const Candidate& first = op.candidates[0];
  tessaloc::array::CrsPlan plan{};
  plan.from_grid = projected_source ? &cv.from_grid : nullptr;
  plan.source_zone = static_cast<double>(cv.s.zone);
  plan.source_false_northing = cv.s.false_northing;
  plan.source_meridian = cv.source_meridian;
  plan.check_source = projected_source && cv.checked;
  plan.zone_half_width = ZONE_HALF_WIDTH_CHECKED;
  plan.area_test = (!op.fixed && op.candidates.size() > 1) || first.code != 0;
  plan.box_count = op.boxes.size();
  plan.boxes = op.plan_boxes.data();
  plan.replaces = op.plan_replaces.data();
  plan.candidate_of = op.plan_candidate_of.data();
  plan.candidate_of_set = op.plan_candidate_of_set.empty()
                              ? nullptr
                              : op.plan_candidate_of_set.data();
  plan.outside_status = cv.strict ? TESSALOC_STATUS_OUTSIDE_AREA
                                  : TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA;
  plan.candidate_count = op.candidates.size();
  plan.codes = op.plan_codes.data();
  plan.steps = op.lane_shifts ? nullptr : first.moving.data();
  plan.step_count = op.lane_shifts ? 0 : first.moving.size();
  plan.table = op.lane_shifts ? &op.shift_table : nullptr;
  plan.to_grid = grid_target ? &cv.to_grid : nullptr;
  plan.target_zone = static_cast<double>(cv.t.zone);
  plan.target_false_northing = cv.t.false_northing;
  plan.target_meridian = cv.target_meridian;
  plan.check_target = grid_target && cv.checked;
  plan.same_grid = op.same_grid;
  plan.shifted_height = cv.s.kind == TESSALOC_CRS_GEOGRAPHIC_3D &&
                        cv.t.kind == TESSALOC_CRS_GEOGRAPHIC_3D;
  // The reading's order: easting or longitude first.
  const bool swap_in = !cv.xy && cv.s.north_first;
  const bool swap_out = !cv.xy && cv.t.north_first;
  const Redo redo{cv, x, y, z, out_x, out_y, out_z, transformation, status};
  return series.convert_all(plan, count, swap_in ? y : x, swap_in ? x : y, z,
                            swap_out ? out_y : out_x, swap_out ? out_x : out_y,
                            out_z, transformation, status, &Redo::point, &redo);
}

}  // namespace

std::size_t convert_in_batches(const tessaloc_crs_operation& op,
                               const tessaloc::array::CrsSeries& series,
                               std::size_t count, const double* x,
                               const double* y, const double* z, double* out_x,
                               double* out_y, double* out_z,
                               std::int32_t* transformation,
                               std::uint8_t* status, unsigned flags) {
  const Conversion cv(op, flags);
  if (op.one_pass) {
    return convert_in_one_pass(cv, series, count, x, y, z, out_x, out_y, out_z,
                               transformation, status);
  }
  // Otherwise (candidates of several steps, of both directions or of
  // different ellipsoids) stage by stage, grouped by candidate.
  if (op.candidates.size() > MAX_BATCH_CANDIDATES) {
    return convert_one_by_one(op, count, x, y, z, out_x, out_y, out_z,
                              transformation, status, flags);
  }
  const bool projected_source = cv.s.kind == TESSALOC_CRS_PROJECTED;
  const bool grid_target = cv.t.kind == TESSALOC_CRS_PROJECTED && !op.same_grid;
  // One chunk's points, stage by stage (about 30 kB).
  Conversion::Input in[CHUNK];
  double lon[CHUNK], lat[CHUNK], out_lon[CHUNK], out_lat[CHUNK], h[CHUNK];
  double e[CHUNK], n[CHUNK];
  double g_lon[CHUNK], g_lat[CHUNK], g_h[CHUNK];
  double g_out_lon[CHUNK], g_out_lat[CHUNK], g_out_h[CHUNK];
  unsigned char rare[CHUNK];
  std::uint8_t st[CHUNK];
  std::uint16_t chosen[CHUNK], order[CHUNK];
  std::uint16_t start[MAX_BATCH_CANDIDATES + 1];
  std::size_t converted = 0;
  for (std::size_t base = 0; base < count; base += CHUNK) {
    const std::size_t m = std::min(CHUNK, count - base);
    // The source positions; a point without one runs at (0, 0) through the
    // series and is dropped.
    for (std::size_t j = 0; j < m; ++j) {
      const std::size_t i = base + j;
      st[j] = cv.read(x[i], y[i], z ? z[i] : 0.0, in[j])
                  ? TESSALOC_STATUS_CONVERTED
                  : TESSALOC_STATUS_NO_POSITION;
      const bool ok = st[j] == TESSALOC_STATUS_CONVERTED;
      e[j] = ok ? in[j].east_or_lon : 0.0;
      n[j] = ok ? in[j].north_or_lat : 0.0;
      h[j] = ok ? in[j].height : 0.0;
    }
    if (projected_source) {
      series.to_geographic(cv.from_grid, static_cast<double>(cv.s.zone),
                           cv.s.false_northing, m, e, n, lon, lat, rare);
      for (std::size_t j = 0; j < m; ++j) {
        if (rare[j] && st[j] == TESSALOC_STATUS_CONVERTED)
          cv.source_series(e[j], n[j], lon[j], lat[j]);
      }
    } else {
      std::copy(e, e + m, lon);
      std::copy(n, n + m, lat);
    }
    // The checks and the choice; the points grouped by candidate (a stable
    // counting sort into order), the failed ones left out.
    const std::size_t k = op.candidates.size();
    std::fill(start, start + k + 1, std::uint16_t{0});
    for (std::size_t j = 0; j < m; ++j) {
      if (st[j] == TESSALOC_STATUS_CONVERTED)
        st[j] = cv.source_status(in[j], lon[j]);
      if (st[j] != TESSALOC_STATUS_CONVERTED) continue;
      chosen[j] = static_cast<std::uint16_t>(cv.choose(in[j], st[j]));
      if (st[j] != TESSALOC_STATUS_OUTSIDE_AREA) ++start[chosen[j] + 1];
    }
    for (std::size_t c = 0; c < k; ++c) start[c + 1] += start[c];
    {
      std::uint16_t next[MAX_BATCH_CANDIDATES];
      std::copy(start, start + k, next);
      for (std::size_t j = 0; j < m; ++j) {
        if (st[j] == TESSALOC_STATUS_CONVERTED ||
            st[j] == TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA)
          order[next[chosen[j]]++] = static_cast<std::uint16_t>(j);
      }
    }
    // Each candidate's points through its shifts.
    for (std::size_t c = 0; c < k; ++c) {
      const Candidate& cand = op.candidates[c];
      const std::size_t first = start[c], size = start[c + 1] - start[c];
      if (size == 0) continue;
      if (cand.moving.empty()) {
        for (std::size_t q = first; q < first + size; ++q) {
          const std::size_t j = order[q];
          out_lon[j] = lon[j];
          out_lat[j] = lat[j];
        }
        continue;
      }
      if (size == m) {
        // Every point of the chunk: no gathering.
        series.shift(cand.moving.data(), cand.moving.size(), m, lon, lat, h,
                     out_lon, out_lat, g_out_h, rare);
        for (std::size_t j = 0; j < m; ++j) {
          if (rare[j]) {
            cv.shift(cand, lon[j], lat[j], h[j], out_lon[j], out_lat[j],
                     g_out_h[j]);
          }
        }
        std::copy(g_out_h, g_out_h + m, h);
        continue;
      }
      for (std::size_t q = 0; q < size; ++q) {
        const std::size_t j = order[first + q];
        g_lon[q] = lon[j];
        g_lat[q] = lat[j];
        g_h[q] = h[j];
      }
      series.shift(cand.moving.data(), cand.moving.size(), size, g_lon, g_lat,
                   g_h, g_out_lon, g_out_lat, g_out_h, rare);
      for (std::size_t q = 0; q < size; ++q) {
        const std::size_t j = order[first + q];
        if (rare[q]) {
          cv.shift(cand, g_lon[q], g_lat[q], g_h[q], out_lon[j], out_lat[j],
                   h[j]);
        } else {
          out_lon[j] = g_out_lon[q];
          out_lat[j] = g_out_lat[q];
          h[j] = g_out_h[q];
        }
      }
    }
    // The longitude about the target zone, and the target grid.
    for (std::size_t j = 0; j < m; ++j) {
      if (st[j] == TESSALOC_STATUS_CONVERTED ||
          st[j] == TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA) {
        if (!cv.before_grid(op.candidates[chosen[j]], out_lon[j]))
          st[j] = TESSALOC_STATUS_OUTSIDE_CRS_ZONE;
      }
      if (st[j] != TESSALOC_STATUS_CONVERTED &&
          st[j] != TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA) {
        out_lon[j] = 0.0;
        out_lat[j] = 0.0;
      }
    }
    if (grid_target) {
      series.to_grid(cv.to_grid, static_cast<double>(cv.t.zone),
                     cv.t.false_northing, m, out_lon, out_lat, e, n, rare);
      for (std::size_t j = 0; j < m; ++j) {
        if (rare[j]) cv.target_series(out_lon[j], out_lat[j], e[j], n[j]);
      }
    }
    for (std::size_t j = 0; j < m; ++j) {
      const bool ok = st[j] == TESSALOC_STATUS_CONVERTED ||
                      st[j] == TESSALOC_STATUS_CONVERTED_OUTSIDE_AREA;
      double re = 0, rn = 0;
      if (ok) {
        if (grid_target) {
          re = e[j];
          rn = n[j];
        } else {
          cv.result(in[j], out_lon[j], out_lat[j], re, rn);
        }
      }
      converted +=
          cv.write(base + j, st[j], ok ? op.candidates[chosen[j]].code : 0, re,
                   rn, cv.height_out(in[j].height, h[j]), out_x, out_y, out_z,
                   transformation, status);
    }
  }
  return converted;
}

}  // namespace tessaloc_crs

extern "C" {

std::size_t tessaloc_crs_convert(const tessaloc_crs_operation* op,
                                 std::size_t count, const double* x,
                                 const double* y, const double* z,
                                 double* out_x, double* out_y, double* out_z,
                                 std::int32_t* transformation,
                                 std::uint8_t* status, unsigned flags) {
  if (op == nullptr || (count > 0 && (x == nullptr || y == nullptr ||
                                      out_x == nullptr || out_y == nullptr)))
    return 0;
  const tessaloc::array::CrsSeries* series =
      tessaloc::array::selected_variant().crs;
  // One point goes through the one-point path, a vector batch padded from
  // it costing more: 347 ns against 540 to 660 ns a call with the SSE2,
  // AVX2 and AVX-512 kernels (AMD Zen 5, 20255 to 28355); from two points
  // the batch is as fast or faster. A host converting a point a call (a
  // PostGIS point per row) pays the one-point path.
  if (series == nullptr || count < 2) {
    return tessaloc_crs::convert_one_by_one(*op, count, x, y, z, out_x, out_y,
                                            out_z, transformation, status,
                                            flags);
  }
  return tessaloc_crs::convert_in_batches(*op, *series, count, x, y, z, out_x,
                                          out_y, out_z, transformation, status,
                                          flags);
}

int tessaloc_reverse_shift(std::int32_t code, double longitude, double latitude,
                           double height, double* out_longitude,
                           double* out_latitude, double* out_height) {
  const Transformation* t = tables().find_transformation(code);
  if (t == nullptr) return 0;
  bool rare = false;
  const tessaloc::Geographic<double> g =
      tessaloc::InverseDatumShift(t->source, t->target, t->shift)(
          tessaloc::degrees_to_radians(longitude),
          tessaloc::degrees_to_radians(latitude), height, rare);
  double lon = tessaloc::radians_to_degrees(g.longitude);
  if (lon > 180.0) lon -= 360.0;
  if (out_longitude) *out_longitude = lon;
  if (out_latitude) *out_latitude = tessaloc::radians_to_degrees(g.latitude);
  if (out_height) *out_height = g.height;
  return 1;
}

}  // extern "C"
