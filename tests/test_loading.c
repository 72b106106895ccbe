/* Loads the shared library by path, as a host program does, and looks up
 * every name given on the command line. Then makes one call of each kind to
 * show the symbols are the functions they name. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>

typedef double (*conversion_double)(double, double, double, double, int32_t,
                                    double, double, double, double, double,
                                    double, double, double, double, double,
                                    double, double);
typedef int32_t (*split_int)(double);

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: test_loading LIBRARY NAME...\n");
    return 2;
  }
  void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  int failures = 0;
  for (int i = 2; i < argc; ++i) {
    if (dlsym(library, argv[i]) == NULL) {
      fprintf(stderr, "missing symbol %s\n", argv[i]);
      ++failures;
    }
  }
  conversion_double latdd;
  split_int dd_deg;
  *(void **)&latdd = dlsym(library, "latdd");
  *(void **)&dd_deg = dlsym(library, "DD_Deg");
  if (latdd && dd_deg) {
    /* Identity shift on GRS80: the latitude comes back unchanged. */
    const double lat = latdd(147.0, -35.5, 0, 0, 0, 0, 6378137.0,
                             298.257222101, 6378137.0, 298.257222101, 0, 0, 0,
                             0, 0, 0, 0);
    if (!(lat > -35.5000000001 && lat < -35.4999999999)) {
      fprintf(stderr, "latdd gave %.17g\n", lat);
      ++failures;
    }
    if (dd_deg(-35.5) != -36) {
      fprintf(stderr, "DD_Deg(-35.5) gave %d\n", (int)dd_deg(-35.5));
      ++failures;
    }
  }
  dlclose(library);
  return failures == 0 ? 0 : 1;
}
