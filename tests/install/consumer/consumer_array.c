/* A program built against an installed libTessalocArray: converts Flinders
 * Peak and a second point from AGD66 (AMG zone 55) to GDA94 in one call and
 * checks the published MGA position of Flinders Peak (E 273741.297
 * N 5796489.777) to 5 mm; the second point has no source position. Then
 * the same through tessaloc_convert with EPSG:15979 from the compiled-in
 * table, the domain checked: the second point's reason. */
#include <math.h>
#include <stdio.h>
#include <tessaloc_array.h>

int main(void) {
  const tessaloc_shift agd66_to_gda94 = {
      6378160.0, 298.25, 6378137.0, 298.257222101, -117.808, -51.536,
      137.784,   -0.303, -0.446,    -0.234,        -0.29};
  const double easting[2] = {273628.679, 0.0};
  const double northing[2] = {5796305.617, 0.0};
  const int32_t zone[2] = {55, 55};
  const double height[2] = {11.949, 0.0};
  double e[2], n[2];
  int32_t z[2];
  unsigned char converted[2];
  if (tessaloc_convert_array(&agd66_to_gda94, 2, NULL, NULL, easting, northing,
                             zone, height, NULL, NULL, NULL, e, n, z, converted,
                             0) != 0) {
    return 1;
  }
  printf("zone %d E %.4f N %.4f\n", (int)z[0], e[0], n[0]);
  if (!(z[0] == 55 && fabs(e[0] - 273741.297) < 0.005 &&
        fabs(n[0] - 5796489.777) < 0.005 && converted[0] == 1 &&
        converted[1] == 0 && z[1] == 9999)) {
    return 1;
  }
  const tessaloc_epsg_transformation *t = tessaloc_epsg_find(15979);
  if (t == NULL) return 1;
  uint8_t status[2];
  tessaloc_request r;
  TESSALOC_REQUEST_INIT(r);
  r.shift = &t->shift;
  r.count = 2;
  r.easting = easting;
  r.northing = northing;
  r.zone = zone;
  r.height = height;
  r.out_easting = e;
  r.out_northing = n;
  r.status = status;
  r.flags = TESSALOC_CHECK_DOMAIN;
  if (tessaloc_convert(&r) != 0) return 1;
  printf("%s; %s\n", tessaloc_status_text(status[0]),
         tessaloc_status_text(status[1]));
  return status[0] == TESSALOC_STATUS_CONVERTED &&
                 fabs(e[0] - 273741.297) < 0.005 &&
                 status[1] == TESSALOC_STATUS_NO_POSITION && isnan(e[1])
             ? 0
             : 1;
}
