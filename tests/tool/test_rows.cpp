// The command converts each point in one pass of the library's pipeline;
// every result, and so every row of every output form, is bit for bit what
// the six exported functions return for the same seventeen arguments.
#include <gtest/gtest.h>
#include <tessaloc.h>
#include <tessaloc_array.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "rows.hpp"

namespace {

using tessaloc_tool::InputForm;
using tessaloc_tool::OutputForm;
using tessaloc_tool::PointArrays;
using tessaloc_tool::ResultArrays;
using tessaloc_tool::Results;
using tessaloc_tool::RowConverter;
using tessaloc_tool::TextBuffer;

// Bit for bit, any NaN matching any NaN.
bool same(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// AGD66 to GDA94 (EPSG:15979) and a shift between unlike ellipsoids.
const tessaloc_shift kDatums[] = {
    {6378160.0, 298.25, 6378137.0, 298.257222101, -117.808, -51.536, 137.784,
     -0.303, -0.446, -0.234, -0.29},
    {6377563.396, 299.3249646, 6378137.0, 298.257223563, 446.448, -125.157,
     542.06, -0.15, -0.247, -0.842, -20.489},
};

// Random points over and beyond the bounds, and special values.
PointArrays points_for(InputForm form) {
  std::mt19937_64 random(form == InputForm::kGrid ? 1 : 2);
  std::uniform_real_distribution<double> unit(0, 1);
  PointArrays p;
  const double inf = std::numeric_limits<double>::infinity();
  auto add = [&](double x, double y, std::int32_t zone, double h) {
    p.x.push_back(x);
    p.y.push_back(y);
    p.zone.push_back(zone);
    p.height.push_back(h);
  };
  for (int i = 0; i < 20000; ++i) {
    const double h = -100 + 5000 * unit(random);
    if (form == InputForm::kGrid) {
      add(100000 + 800000 * unit(random), 1000 + 19998000 * unit(random),
          1 + static_cast<std::int32_t>(76 * unit(random)), h);
    } else {
      add(-180 + 540 * unit(random), -90 + 180 * unit(random), 0, h);
    }
  }
  for (double v : {0.0, -0.0, 1e-310, -1e-310, 1e300, -1e300, inf, -inf}) {
    add(v, 5796305.617, 55, 0);
    add(273628.679, v, 55, 0);
    add(273628.679, -37.9, 55, v);
  }
  for (std::int32_t zone : {0, -1, 77, 2147483647, -2147483647 - 1}) {
    add(273628.679, 5796305.617, zone, 11.949);
  }
  return p;
}

// Unchecked, so that every point reaches the pipeline: a point the library
// converts gives the exports' six results bit for bit; one it fails had no
// source position (the exports' no-result values) or a result that is not
// finite.
TEST(ToolRows, OnePassGivesWhatTheExportsReturnInEveryOutputForm) {
  for (const tessaloc_shift& d : kDatums) {
    for (const InputForm in : {InputForm::kGrid, InputForm::kGeographic}) {
      const PointArrays p = points_for(in);
      const RowConverter converter(d, in, OutputForm::kAll, false);
      ResultArrays r;
      converter.convert(p, r);
      std::vector<Results> expected(p.size());
      int converted = 0;
      for (std::size_t i = 0; i < p.size(); ++i) {
        const bool grid = in == InputForm::kGrid;
#define ARGS                                                                   \
  grid ? 0 : p.x[i], grid ? 0 : p.y[i], grid ? p.x[i] : 0, grid ? p.y[i] : 0,  \
      grid ? p.zone[i] : 0, p.height[i], d.src_a, d.src_rf, d.dst_a, d.dst_rf, \
      d.tx, d.ty, d.tz, d.rx, d.ry, d.rz, d.scale
        Results& e = expected[i];
        e = {londd(ARGS),
             latdd(ARGS),
             eheight(ARGS),
             east(ARGS),
             north(ARGS),
             zone(ARGS),
             TESSALOC_STATUS_CONVERTED,
             0};
#undef ARGS
        const bool no_position = e.longitude == TESSALOC_NO_RESULT &&
                                 e.zone == TESSALOC_NO_RESULT_ZONE;
        const bool finite =
            std::isfinite(e.longitude) && std::isfinite(e.latitude) &&
            std::isfinite(e.height) && std::isfinite(e.easting) &&
            std::isfinite(e.northing) && e.zone != TESSALOC_NO_INTEGER;
        if (no_position) {
          ASSERT_EQ(r.status[i], TESSALOC_STATUS_NO_POSITION) << i;
          continue;
        }
        if (!finite) {
          ASSERT_EQ(r.status[i], TESSALOC_STATUS_NOT_FINITE) << i;
          continue;
        }
        ASSERT_EQ(r.status[i], TESSALOC_STATUS_CONVERTED) << i;
        ++converted;
        ASSERT_TRUE(same(r.longitude[i], e.longitude)) << i;
        ASSERT_TRUE(same(r.latitude[i], e.latitude)) << i;
        ASSERT_TRUE(same(r.height[i], e.height)) << i;
        ASSERT_TRUE(same(r.easting[i], e.easting)) << i;
        ASSERT_TRUE(same(r.northing[i], e.northing)) << i;
        ASSERT_EQ(r.zone[i], e.zone) << i;
      }
      EXPECT_GT(converted, 19000);
      // Every output form's row from the exports' values and from the pass.
      for (const OutputForm out : {OutputForm::kGeographic, OutputForm::kGrid,
                                   OutputForm::kDms, OutputForm::kAll}) {
        const RowConverter rows(d, in, out, false);
        TextBuffer a, b;
        for (std::size_t i = 0; i < p.size(); ++i) {
          const Results got{
              r.longitude[i], r.latitude[i], r.height[i], r.easting[i],
              r.northing[i],  r.zone[i],     r.status[i], 0};
          if (rows.reason(got) != nullptr) continue;
          rows.append_row(got, a);
          rows.append_row(expected[i], b);
        }
        EXPECT_GT(a.size(), 0u);
        EXPECT_EQ(a.view(), b.view());
      }
    }
  }
}

// A failed row is no longer than the longest row the budget allows, for
// every reason the library gives a point (and the area's with a code).
TEST(ToolRows, FailedRowsStayWithinTheRowBound) {
  const RowConverter rows(kDatums[0], InputForm::kGrid, OutputForm::kAll, true);
  for (int status = TESSALOC_STATUS_FIRST_FAILURE; status < 64; ++status) {
    TextBuffer out;
    rows.append_failure(tessaloc_status_text(status), out);
    EXPECT_LE(out.size(), RowConverter::max_row_length()) << status;
  }
  TextBuffer out;
  rows.append_failure(
      std::string(tessaloc_status_text(TESSALOC_STATUS_OUTSIDE_AREA)) +
          " of EPSG:2147483647",
      out);
  EXPECT_LE(out.size(), RowConverter::max_row_length());
}

}  // namespace
