// accuracy_report - prints libTessaloc's largest differences from PROJ and
// GeographicLib over the sweeps the peer tests bound, and how the grid
// conversion's error grows beyond 3.5 degrees from the central meridian.
//   accuracy_report
#include <cstdio>

#include "peers.hpp"

namespace {

// The worst difference is divided by unit before printing, so a unit of 1e-3 turns 0.0021 m into
// 2.1000 mm.
void print(const char* what, const peers::Worst& worst, double unit,
           const char* unit_name) {
  std::printf("  %-34s %10.4f %s  at %s\n", what, worst.value() / unit,
              unit_name, worst.where().c_str());
}

}  // namespace

int main() {
  std::printf("peers: %s\n\n", peers::peer_versions().c_str());

  const peers::GridErrors grid =
      peers::sweep_grid({80.0, 1.0, 3.5, 0.25, peers::REAL_ELLIPSOIDS});
  std::printf(
      "grid, identical ellipsoids, zero parameters, |lat| <= 80, "
      "<= 3.5 deg from the central meridian:\n");
  print("easting vs exact TM", grid.easting, 1e-3, "mm");
  print("northing vs exact TM", grid.northing, 1e-3, "mm");
  print("grid input, ground distance", grid.geographic, 1e-3, "mm");

  std::printf("\ngrid input beyond 3.5 deg (ground distance, |lat| <= 80):\n");
  for (double offset = 3.5; offset <= 6.0 + 1e-9; offset += 0.5) {
    // An offset step of twice the offset visits just the two edges, -3.5 and +3.5 in the first
    // round, so each row shows the error at that distance. Geographic input there would fall in
    // the neighbouring zone, so the row uses grid input alone.
    const peers::GridErrors far = peers::sweep_grid(
        {80.0, 0.5, offset, 2.0 * offset, peers::REAL_ELLIPSOIDS});
    std::printf("  %.1f deg: %10.4f mm  at %s\n", offset,
                far.geographic.value() * 1e3, far.geographic.where().c_str());
  }

  const peers::ShiftErrors shift = peers::sweep_shift(peers::PARAMETER_SETS);
  std::printf("\ndatum shift vs PROJ cart/helmert/cart:\n");
  // Angles stay in degrees; 1e-9 degrees of latitude is about 0.1 mm on the ground.
  print("latitude", shift.latitude, 1e-9, "1e-9 deg");
  print("longitude", shift.longitude, 1e-9, "1e-9 deg");
  print("height", shift.height, 1e-3, "mm");

  // PROJ projects into the zone the library returned, so these figures compare coordinates and not
  // the choice of zone.
  const peers::PipelineErrors pipeline =
      peers::sweep_pipeline(peers::PARAMETER_SETS, 80.0, 3.5);
  std::printf(
      "\ngrid to grid vs PROJ utm/cart/helmert/cart/utm, |lat| <= 80, "
      "<= 3.5 deg:\n");
  print("easting", pipeline.easting, 1e-3, "mm");
  print("northing", pipeline.northing, 1e-3, "mm");
  // Large differences do not change the exit status.
  return 0;
}
