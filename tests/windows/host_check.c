/*
 * host_check - a host program that loads libTessaloc by name at run time, as
 * spreadsheet macros and desktop programs do, looks up all nine functions by
 * name and calls them through its own function-pointer types: stdcall on
 * 32-bit Windows (LoadLibraryA, GetProcAddress), the C convention elsewhere
 * (dlopen, dlsym). It does not include the library's header, so it checks
 * the binary interface the way a foreign host sees it.
 *
 * Checks, each a table row with its reference and tolerance:
 *   - the degree, minute and second split, bit for bit: the expected bits
 *     are the IEEE double results of floor(x), (x - floor(x)) * 60 and its
 *     seconds, worked out independently with Python's float arithmetic; the
 *     same table passes on Linux and on Windows, so both builds agree bit
 *     for bit;
 *   - zones on and beside zone boundaries;
 *   - conversions against PROJ 9.1.1 (cct), GeographicLib 2.1
 *     (TransverseMercatorProj) and two published seven-parameter vectors;
 *   - on x86, that the x87 control word and the MXCSR control bits of the
 *     calling thread are the same after loading the library and after the
 *     calls, with the caller's settings at their defaults and changed.
 *
 * Usage: host_check [library]   (default libTessaloc.dll / libTessaloc.so.1)
 * Exit status 0 when every check passes.
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#define HOST_CALL __stdcall
#define DEFAULT_LIBRARY "libTessaloc.dll"
#else
#include <dlfcn.h>
#define HOST_CALL
#define DEFAULT_LIBRARY "libTessaloc.so.1"
#endif

typedef double(HOST_CALL* conversion_double)(double, double, double, double,
                                             int32_t, double, double, double,
                                             double, double, double, double,
                                             double, double, double, double,
                                             double);
typedef int32_t(HOST_CALL* conversion_int)(double, double, double, double,
                                           int32_t, double, double, double,
                                           double, double, double, double,
                                           double, double, double, double,
                                           double);
typedef int32_t(HOST_CALL* split_int)(double);
typedef double(HOST_CALL* split_double)(double);

typedef void (*any_function)(void);

static struct {
  split_int DD_Deg, DD_Min;
  split_double DD_Sec;
  conversion_double east, eheight, latdd, londd, north;
  conversion_int zone;
} lib;

static int failures = 0;

static void fail(const char* what, const char* detail) {
  fprintf(stderr, "FAIL %s: %s\n", what, detail);
  ++failures;
}

/* ------------------------------------------------------------------------
 * Loading by name */

#if defined(_WIN32)
static void* open_library(const char* path) { return LoadLibraryA(path); }
static any_function find(void* library, const char* name) {
  /* GetProcAddress returns a generic function pointer; the caller casts it
   * to the function's real type. */
  return (any_function)(void (*)(void))GetProcAddress((HMODULE)library, name);
}
#else
static void* open_library(const char* path) {
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
static any_function find(void* library, const char* name) {
  any_function f;
  void* address = dlsym(library, name);
  memcpy(&f, &address, sizeof f); /* POSIX: object to function pointer */
  return f;
}
#endif

static int find_all(void* library) {
  static const char* const names[] = {"DD_Deg", "DD_Min",  "DD_Sec",
                                      "east",   "eheight", "latdd",
                                      "londd",  "north",   "zone"};
  any_function f[9];
  for (int i = 0; i < 9; ++i) {
    f[i] = find(library, names[i]);
    if (f[i] == NULL) fail("lookup by name", names[i]);
  }
  if (failures) return 0;
  lib.DD_Deg = (split_int)f[0];
  lib.DD_Min = (split_int)f[1];
  lib.DD_Sec = (split_double)f[2];
  lib.east = (conversion_double)f[3];
  lib.eheight = (conversion_double)f[4];
  lib.latdd = (conversion_double)f[5];
  lib.londd = (conversion_double)f[6];
  lib.north = (conversion_double)f[7];
  lib.zone = (conversion_int)f[8];
  return 1;
}

/* ------------------------------------------------------------------------
 * Floating-point control settings of the calling thread */

typedef struct {
  unsigned x87; /* x87 control word */
  unsigned sse; /* MXCSR without its six exception flags */
} fp_controls;

#if defined(__i386__) || defined(__x86_64__)
#define HAVE_FP_CONTROLS 1
static fp_controls get_controls(void) {
  unsigned short cw;
  unsigned csr;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  __asm__ volatile("stmxcsr %0" : "=m"(csr));
  fp_controls c = {cw, csr & ~0x3Fu};
  return c;
}
static void set_controls(fp_controls c) {
  unsigned short cw = (unsigned short)c.x87;
  unsigned csr = c.sse;
  __asm__ volatile("fldcw %0" : : "m"(cw));
  __asm__ volatile("ldmxcsr %0" : : "m"(csr));
}
#else
#define HAVE_FP_CONTROLS 0
static fp_controls get_controls(void) {
  fp_controls c = {0, 0};
  return c;
}
static void set_controls(fp_controls c) { (void)c; }
#endif

static void expect_controls(const char* what, fp_controls before) {
  const fp_controls after = get_controls();
  if (after.x87 != before.x87 || after.sse != before.sse) {
    char detail[96];
    snprintf(detail, sizeof detail, "x87 %#06x -> %#06x, MXCSR %#06x -> %#06x",
             before.x87, after.x87, before.sse, after.sse);
    fail(what, detail);
  }
}

/* ------------------------------------------------------------------------
 * Degree, minute and second split, bit for bit */

static uint64_t bits_of(double x) {
  uint64_t b;
  memcpy(&b, &x, sizeof b);
  return b;
}

typedef struct {
  const char* what;
  double x;
  int32_t degrees, minutes;
  double seconds; /* exact; NaN means any NaN */
} dms_row;

static const dms_row dms_rows[] = {
    {"12.5", 12.5, 12, 30, 0.0},
    {"-0", -0.0, 0, 0, 0.0},
    {"-35.5", -35.5, -36, 30, 0.0},
    {"-1.51", -1.51, -2, 29, 0x1.7ffffffffffe8p+4},
    {"30 + 1/60", 30.0 + 1.0 / 60.0, 30, 0, 0x1.dfffffffffe2p+5},
    {"10 + 59/60", 10.0 + 59.0 / 60.0, 10, 58, 0x1.dfffffffffe5cp+5},
    {"-(10 + 59/60)", -(10.0 + 59.0 / 60.0), -11, 1, 0x1.a4p-39},
    {"12 34 56", 12.0 + 34.0 / 60.0 + 56.0 / 3600.0, 12, 34,
     0x1.c0000000000d4p+5},
    {"13 - ulp", 0x1.9ffffffffffffp+3, 12, 59, 0x1.dfffffffffc7cp+5},
    {"-35 - ulp", -0x1.1800000000001p+5, -36, 59, 0x1.dfffffffff1fp+5},
    {"-35 + ulp", -0x1.17fffffffffffp+5, -35, 0, 0x1.c2p-36},
    {"-2^-54", -0x1p-54, -1, 60, 0.0},
    {"-2^-54 - ulp", -0x1.0000000000001p-54, -1, 59, 0x1.dffffffffffc4p+5},
    {"1e-300", 1e-300, 0, 0, 0x1.2d5c9ea5ccde1p-985},
    {"2^31 - 0.5", 2147483647.5, 2147483647, 30, 0.0},
    {"2^31: no int32 degrees", 2147483648.0, INT32_MIN, 0, 0.0},
    {"2^40 + 0.25", 0x1p40 + 0.25, INT32_MIN, 15, 0.0},
    {"NaN", NAN, INT32_MIN, INT32_MIN, NAN},
    {"-infinity", -INFINITY, INT32_MIN, INT32_MIN, NAN},
};

static void check_dms(void) {
  for (size_t i = 0; i < sizeof dms_rows / sizeof dms_rows[0]; ++i) {
    const dms_row* r = &dms_rows[i];
    const int32_t d = lib.DD_Deg(r->x), m = lib.DD_Min(r->x);
    const double s = lib.DD_Sec(r->x);
    const int seconds_ok =
        isnan(r->seconds) ? isnan(s) : bits_of(s) == bits_of(r->seconds);
    if (d != r->degrees || m != r->minutes || !seconds_ok) {
      char detail[128];
      snprintf(detail, sizeof detail, "got %ld %ld %a, want %ld %ld %a",
               (long)d, (long)m, s, (long)r->degrees, (long)r->minutes,
               r->seconds);
      fail(r->what, detail);
    }
  }
}

/* ------------------------------------------------------------------------
 * Conversions */

typedef struct {
  double longitude, latitude, easting, northing;
  int32_t zone;
  double height, src_a, src_rf, dst_a, dst_rf;
  double tx, ty, tz, rx, ry, rz, scale;
} conversion_args;

#define CALL(f, a)                                                        \
  lib.f((a).longitude, (a).latitude, (a).easting, (a).northing, (a).zone, \
        (a).height, (a).src_a, (a).src_rf, (a).dst_a, (a).dst_rf, (a).tx, \
        (a).ty, (a).tz, (a).rx, (a).ry, (a).rz, (a).scale)

#define GRS80 6378137.0, 298.257222101
#define ANS 6378160.0, 298.25 /* Australian National Spheroid */
#define NO_SHIFT 0, 0, 0, 0, 0, 0, 0
/* AGD66 to GDA94, EPSG:15979 (coordinate-frame rotations). */
#define AGD66_TO_GDA94 -117.808, -51.536, 137.784, -0.303, -0.446, -0.234, -0.29

/* Expected results; NaN means not checked. */
typedef struct {
  double longitude, latitude, height, easting, northing;
  int32_t zone;
} conversion_result;

typedef struct {
  const char* what; /* and the reference of the expected values */
  conversion_args in;
  conversion_result want;
  double angle_tolerance;  /* degrees */
  double length_tolerance; /* metres */
} conversion_row;

/* PROJ 9.1.1 (cct): inverse utm zone 55 south on the ANS, then cart, helmert
 * (coordinate_frame), inverse cart to GRS80 and utm zone 55 south. */
#define FLINDERS_PEAK_GDA94                                         \
  {                                                                 \
    144.42486788952, -37.95103342132, -0.00002770685, 273741.29672, \
        5796489.77635, 55                                           \
  }

/* Geographic sources on zone boundaries, identity on GRS80: each
 * longitude comes back to within a unit or two in its last place (the
 * last bits of a converted position are not fixed), and the zone is the
 * one the library's arithmetic, the same on Linux and on Windows, gives
 * for it: the one east of the boundary. -90 and 90 stay where they are
 * and 270 is zone 76. */
#define BOUNDARY_ROW(what, longitude, zone)                         \
  {                                                                 \
    what, {longitude, -35.0, 0, 0, 0, 0.0, GRS80, GRS80, NO_SHIFT}, \
        {longitude, NAN, NAN, NAN, NAN, zone}, 1e-13, 0             \
  }

static const conversion_row conversion_rows[] = {
    {"no source position: no-result values",
     {0, 0, 0, 0, 0, 11.0, GRS80, GRS80, NO_SHIFT},
     {9999.9999, 9999.9999, 9999.9999, 9999.9999, 9999.9999, 9999},
     0,
     0},
    {"Flinders Peak AGD66 AMG55 grid -> GDA94 (PROJ)",
     {0, 0, 273628.679, 5796305.617, 55, 11.949, ANS, GRS80, AGD66_TO_GDA94},
     FLINDERS_PEAK_GDA94,
     2e-8,
     0.002},
    {"Flinders Peak AGD66 geographic -> GDA94 (PROJ)",
     {144.423543348177, -37.952532155734, 0, 0, 0, 11.949, ANS, GRS80,
      AGD66_TO_GDA94},
     FLINDERS_PEAK_GDA94,
     2e-8,
     0.002},
    /* Identity on GRS80: grid positions come back in their zone at their own
     * easting and northing (within 1.1 mm); longitude and latitude from
     * GeographicLib 2.1 TransverseMercatorProj -k 0.9996. */
    {"zone 31 grid stays in zone 31 (GeographicLib)",
     {0, 0, 300000.0, 15500000.0, 31, 0.0, GRS80, GRS80, NO_SHIFT},
     {0.230942252786, 49.619417191888, 0.0, 300000.0, 15500000.0, 31},
     1e-8,
     0.0011},
    {"zone 54, 330 km east of its meridian: zone 55 (GeographicLib)",
     {0, 0, 830000.0, 6126000.0, 54, 0.0, GRS80, GRS80, NO_SHIFT},
     {144.613558037470, -34.954824002460, 0.0, 500000.0 - 217908.218471,
      10000000.0 - 3870634.128247, 55},
     1e-8,
     0.0011},
    /* Geographic sources on zone boundaries (BOUNDARY_ROW above). */
    BOUNDARY_ROW("-90 E is zone 16", -90.0, 16),
    BOUNDARY_ROW("-6 E is zone 30", -6.0, 30),
    BOUNDARY_ROW("90 E is zone 46", 90.0, 46),
    BOUNDARY_ROW("144 E is zone 55", 144.0, 55),
    BOUNDARY_ROW("180 E is zone 61", 180.0, 61),
    BOUNDARY_ROW("270 E is zone 76", 270.0, 76),
    {"1e-9 degree west of 144 E is zone 54",
     {144.0 - 1e-9, -35.0, 0, 0, 0, 0.0, GRS80, GRS80, NO_SHIFT},
     {144.0 - 1e-9, -35.0, 0.0, NAN, NAN, 54},
     1e-10,
     1e-6},
};
#undef BOUNDARY_ROW

static void expect_near(const char* row, const char* quantity, double got,
                        double want, double tolerance) {
  if (isnan(want)) return;
  if (!(fabs(got - want) <= tolerance)) {
    char detail[128];
    snprintf(detail, sizeof detail, "%s %.12g, want %.12g +- %g", quantity, got,
             want, tolerance);
    fail(row, detail);
  }
}

static void check_conversions(void) {
  for (size_t i = 0; i < sizeof conversion_rows / sizeof conversion_rows[0];
       ++i) {
    const conversion_row* r = &conversion_rows[i];
    const conversion_result* w = &r->want;
    expect_near(r->what, "londd", CALL(londd, r->in), w->longitude,
                r->angle_tolerance);
    expect_near(r->what, "latdd", CALL(latdd, r->in), w->latitude,
                r->angle_tolerance);
    expect_near(r->what, "eheight", CALL(eheight, r->in), w->height,
                r->length_tolerance);
    expect_near(r->what, "east", CALL(east, r->in), w->easting,
                r->length_tolerance);
    expect_near(r->what, "north", CALL(north, r->in), w->northing,
                r->length_tolerance);
    const int32_t z = CALL(zone, r->in);
    if (z != w->zone) {
      char detail[64];
      snprintf(detail, sizeof detail, "zone %ld, want %ld", (long)z,
               (long)w->zone);
      fail(r->what, detail);
    }
  }
}

/* Published seven-parameter vectors, geocentric to geocentric. With both
 * semi-major axes zero a geocentric vector passes the interface as its
 * direction (longitude and geocentric latitude) and its length (height). */
typedef struct {
  const char* what;
  double from[3], to[3];
  double shift[7];
  double tolerance; /* metres, per component */
} vector_row;

static const vector_row vector_rows[] = {
    {"published vector 1",
     {3909833.018, -147097.138, 5020322.478},
     {3909460.068, -146987.302, 5019888.070},
     {-446.448, 125.157, -542.060, 0.1502, 0.2470, 0.8421, 20.4894},
     0.001},
    {"published vector 2",
     {3657660.66, 255768.55, 5201382.11},
     {3657660.78, 255778.43, 5201387.75},
     {0, 0, 4.5, 0, 0, -0.554, 0.219},
     0.01},
};

static void check_vectors(void) {
  const double deg = 180.0 / 3.14159265358979323846;
  for (size_t i = 0; i < sizeof vector_rows / sizeof vector_rows[0]; ++i) {
    const vector_row* r = &vector_rows[i];
    const double *p = r->from, *s = r->shift;
    const conversion_args in = {atan2(p[1], p[0]) * deg,
                                atan2(p[2], hypot(p[0], p[1])) * deg,
                                0,
                                0,
                                0,
                                sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]),
                                0,
                                298.257222101,
                                0,
                                298.257222101,
                                s[0],
                                s[1],
                                s[2],
                                s[3],
                                s[4],
                                s[5],
                                s[6]};
    const double lon = CALL(londd, in) / deg, lat = CALL(latdd, in) / deg;
    const double r_out = CALL(eheight, in);
    const double xyz[3] = {r_out * cos(lat) * cos(lon),
                           r_out * cos(lat) * sin(lon), r_out * sin(lat)};
    for (int k = 0; k < 3; ++k) {
      static const char* const axis[3] = {"X", "Y", "Z"};
      expect_near(r->what, axis[k], xyz[k], r->to[k], r->tolerance);
    }
  }
}

/* One call of each function, results unused: for the control checks. */
static volatile double sink;
static void call_all(void) {
  const conversion_args a = conversion_rows[1].in;
  sink = CALL(londd, a) + CALL(latdd, a) + CALL(eheight, a) + CALL(east, a) +
         CALL(north, a) + CALL(zone, a) + lib.DD_Deg(-1.51) +
         lib.DD_Min(-1.51) + lib.DD_Sec(-1.51);
}

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : DEFAULT_LIBRARY;
  const fp_controls at_start = get_controls();

  void* library = open_library(path);
  if (library == NULL) {
    fail("load", path);
    return 1;
  }
  expect_controls("controls after loading", at_start);
  if (!find_all(library)) return 1;

  check_dms();
  check_conversions();
  check_vectors();
  expect_controls("controls after the calls", at_start);

  if (HAVE_FP_CONTROLS) {
    /* A caller with other settings: round toward zero and 53-bit precision
     * on the x87; round up, flush-to-zero and denormals-are-zero in MXCSR;
     * all exceptions masked. The library must leave them as they are. */
    const fp_controls changed = {0x0E7F, 0xC000u | 0x1F80u | 0x0040u};
    set_controls(changed);
    call_all();
    expect_controls("changed controls after the calls", changed);
    set_controls(at_start);
  }

  printf("%s: %d failure(s)\n", path, failures);
  return failures == 0 ? 0 : 1;
}
