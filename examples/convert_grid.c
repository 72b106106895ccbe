/*
 * convert_grid - a host that loads libTessaloc by name, as survey and GIS
 * programs do, and converts one grid position between two datums.
 *
 * The point is the geodetic station Flinders Peak (Victoria) on the
 * Australian Map Grid of AGD66 (Australian National Spheroid), moved to GDA94
 * (GRS80) with the national AGD66 to GDA94 transformation, EPSG:15979
 * (coordinate-frame rotations). Its published GDA94 position is
 * 37 57 03.7203 S, 144 25 29.5244 E, MGA zone 55 E 273741.297 N 5796489.777;
 * the transformation itself is good to about 3 m.
 *
 * Usage: convert_grid [path/to/libTessaloc.so]
 */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>

typedef double (*conversion_double)(double, double, double, double, int32_t,
                                    double, double, double, double, double,
                                    double, double, double, double, double,
                                    double, double);
typedef int32_t (*conversion_int)(double, double, double, double, int32_t,
                                  double, double, double, double, double,
                                  double, double, double, double, double,
                                  double, double);
typedef int32_t (*split_int)(double);
typedef double (*split_double)(double);

#ifndef TESSALOC_LIBRARY_PATH
#define TESSALOC_LIBRARY_PATH "libTessaloc.so.1"
#endif

static void *symbol(void *library, const char *name) {
  void *address = dlsym(library, name);
  if (address == NULL) fprintf(stderr, "convert_grid: no symbol %s\n", name);
  return address;
}

/* Prints an angle as degrees, minutes and seconds with the library's own
 * split. */
static void print_dms(const char *label, double angle, split_int deg,
                      split_int min, split_double sec) {
  printf("%-10s %12.8f  = %4d deg %2d min %8.5f sec\n", label, angle,
         (int)deg(angle), (int)min(angle), sec(angle));
}

int main(int argc, char **argv) {
  const char *path = argc > 1 ? argv[1] : TESSALOC_LIBRARY_PATH;
  void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "convert_grid: cannot load %s: %s\n", path, dlerror());
    return 1;
  }
  /* dlsym returns object pointers; POSIX guarantees they convert to
   * function pointers. */
  conversion_double londd, latdd, eheight, east, north;
  conversion_int zone;
  split_int dd_deg, dd_min;
  split_double dd_sec;
  *(void **)&londd = symbol(library, "londd");
  *(void **)&latdd = symbol(library, "latdd");
  *(void **)&eheight = symbol(library, "eheight");
  *(void **)&east = symbol(library, "east");
  *(void **)&north = symbol(library, "north");
  *(void **)&zone = symbol(library, "zone");
  *(void **)&dd_deg = symbol(library, "DD_Deg");
  *(void **)&dd_min = symbol(library, "DD_Min");
  *(void **)&dd_sec = symbol(library, "DD_Sec");
  if (!londd || !latdd || !eheight || !east || !north || !zone || !dd_deg ||
      !dd_min || !dd_sec) {
    return 1;
  }

  /* AGD66 / AMG zone 55 grid position and ellipsoidal height (m). */
  const double e = 273628.679, n = 5796305.617, h = 11.949;
  const int32_t z = 55;
  /* Australian National Spheroid -> GRS80. */
  const double a1 = 6378160.0, rf1 = 298.25;
  const double a2 = 6378137.0, rf2 = 298.257222101;
  /* EPSG:15979: metres, arc-seconds, parts per million. */
  const double tx = -117.808, ty = -51.536, tz = 137.784;
  const double rx = -0.303, ry = -0.446, rz = -0.234, ppm = -0.29;

#define ARGS 0.0, 0.0, e, n, z, h, a1, rf1, a2, rf2, tx, ty, tz, rx, ry, rz, ppm
  printf("AGD66 / AMG zone %d: E %.3f  N %.3f  h %.3f\n", (int)z, e, n, h);
  printf("GDA94 / MGA zone %d: E %.3f  N %.3f  h %.3f\n", (int)zone(ARGS),
         east(ARGS), north(ARGS), eheight(ARGS));
  print_dms("latitude", latdd(ARGS), dd_deg, dd_min, dd_sec);
  print_dms("longitude", londd(ARGS), dd_deg, dd_min, dd_sec);
#undef ARGS
  dlclose(library);
  return 0;
}
