/* A program built against an installed libTessaloc: converts Flinders Peak
 * from AGD66 (AMG zone 55) to GDA94 and checks the published MGA position
 * (E 273741.297 N 5796489.777) to 5 mm. */
#include <math.h>
#include <stdio.h>
#include <tessaloc.h>

int main(void) {
#define ARGS                                                                   \
  0.0, 0.0, 273628.679, 5796305.617, 55, 11.949, 6378160.0, 298.25, 6378137.0, \
      298.257222101, -117.808, -51.536, 137.784, -0.303, -0.446, -0.234, -0.29
  const double e = east(ARGS), n = north(ARGS);
  const int z = (int)zone(ARGS);
#undef ARGS
  printf("zone %d E %.4f N %.4f\n", z, e, n);
  return z == 55 && fabs(e - 273741.297) < 0.005 &&
                 fabs(n - 5796489.777) < 0.005
             ? 0
             : 1;
}
