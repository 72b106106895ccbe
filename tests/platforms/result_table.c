/*
 * result_table - writes the results of the nine functions on a fixed
 * pseudo-random set of calls as a text table of hexadecimal floating-point
 * numbers, one call a line, so that builds for different platforms can be
 * compared bit for bit: the 32-bit and the 64-bit Windows DLL under wine,
 * the 64-bit ARM library under qemu-user and the x86-64 Linux library.
 *
 * The program is linked with the shared library (its import library on
 * Windows), so the table shows what a host of the built library gets.
 *
 * The calls, the same on every platform (splitmix64 from a fixed seed;
 * uniform doubles formed exactly from 53 random bits):
 *   - geographic sources anywhere on the globe and grid sources in every
 *     zone, with realistic heights, ellipsoids and seven-parameter sets
 *     (one call in eight an identity on one ellipsoid);
 *   - the exactly fixed cases: central meridians, the equator, zone
 *     boundaries;
 *   - the degree, minute and second split of random angles and of each
 *     converted latitude.
 * Each line holds the call's number, its seventeen arguments, londd,
 * latdd, eheight, east, north, zone, and DD_Deg, DD_Min and DD_Sec of the
 * converted latitude.
 *
 * Built with TESSALOC_TABLE_ARRAY and linked with libTessalocArray instead,
 * the program writes the array engine's results: groups of 61 points of the
 * same kinds sharing one shift each (so that every lane of a vector kernel
 * and its remainder are used), one point a line: its six inputs, then the
 * six outputs and the converted flag.
 *
 * Doubles are written from their bits by this program (not by the C
 * library's printf, whose %a differs between platforms) as
 * [-]0x1.hhhhhhhhhhhhhp[+-]e, [-]0x0.hhhhhhhhhhhhhp-1022, [-]0x0p+0,
 * [-]inf or [-]nan:hhhhhhhhhhhhh (the payload).
 *
 * Usage: result_table OUTPUT-FILE [calls]   (default 4000 random calls)
 *        array_table OUTPUT-FILE [groups]   (default 40 groups)
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(TESSALOC_TABLE_ARRAY)
#include "tessaloc_array.h"
#else
#include "tessaloc.h"
#endif

/* splitmix64 (Steele, Lea and Flood, "Fast splittable pseudorandom number
 * generators", OOPSLA 2014). */
static uint64_t state = 0x5eed7e55a10cULL;
static uint64_t next(void) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
/* Uniform in [lo, hi): 53 random bits times 2^-53 is exact. */
static double uniform(double lo, double hi) {
  return lo + (hi - lo) * ((double)(next() >> 11) * 0x1p-53);
}
static int32_t integer(int32_t lo, int32_t hi) {
  return lo + (int32_t)(next() % (uint64_t)(hi - lo + 1));
}

static const char hex_digits[] = "0123456789abcdef";

/* Writes the 13 hexadecimal digits of a 52-bit fraction. */
static char* put_fraction(char* out, uint64_t fraction) {
  for (int shift = 48; shift >= 0; shift -= 4) {
    *out++ = hex_digits[(fraction >> shift) & 0xF];
  }
  return out;
}

/* x as hexadecimal floating point, from its IEEE 754 bits. */
static void put_double(FILE* f, double x) {
  uint64_t bits;
  memcpy(&bits, &x, sizeof bits);
  const int negative = (int)(bits >> 63);
  const int exponent = (int)((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & 0xFFFFFFFFFFFFFULL;
  char text[40], *p = text;
  if (negative) *p++ = '-';
  if (exponent == 0x7FF && fraction == 0) {
    p += sprintf(p, "inf");
  } else if (exponent == 0x7FF) {
    p += sprintf(p, "nan:");
    p = put_fraction(p, fraction);
  } else if (exponent == 0 && fraction == 0) {
    p += sprintf(p, "0x0p+0");
  } else {
    p += sprintf(p, exponent == 0 ? "0x0." : "0x1.");
    p = put_fraction(p, fraction);
    p += sprintf(p, "p%+d", exponent == 0 ? -1022 : exponent - 1023);
  }
  *p = '\0';
  fprintf(f, " %s", text);
}

typedef struct {
  double longitude, latitude, easting, northing;
  int32_t zone;
  double height, src_a, src_rf, dst_a, dst_rf;
  double tx, ty, tz, rx, ry, rz, scale;
} call_arguments;

/* Semi-major axis (metres) and inverse flattening of ellipsoids in use. */
static const double ellipsoids[][2] = {
    {6378137.0, 298.257222101}, /* GRS 1980 */
    {6378137.0, 298.257223563}, /* WGS 84 */
    {6378160.0, 298.25},        /* Australian National Spheroid */
    {6378206.4, 294.9786982},   /* Clarke 1866 */
    {6378249.145, 293.465},     /* Clarke 1880 (RGS) */
    {6377397.155, 299.1528128}, /* Bessel 1841 */
    {6378388.0, 297.0},         /* International 1924 */
    {6378245.0, 298.3},         /* Krassowsky 1940 */
    {6377563.396, 299.3249646}, /* Airy 1830 */
};
#define ELLIPSOID_COUNT ((int32_t)(sizeof ellipsoids / sizeof ellipsoids[0]))

static void random_datums(call_arguments* c) {
  const double* from = ellipsoids[integer(0, ELLIPSOID_COUNT - 1)];
  c->src_a = from[0];
  c->src_rf = from[1];
  c->height = uniform(-100.0, 5000.0);
  if (integer(0, 7) == 0) { /* identity on one ellipsoid */
    c->dst_a = from[0];
    c->dst_rf = from[1];
    c->tx = c->ty = c->tz = c->rx = c->ry = c->rz = c->scale = 0.0;
    return;
  }
  const double* to = ellipsoids[integer(0, ELLIPSOID_COUNT - 1)];
  c->dst_a = to[0];
  c->dst_rf = to[1];
  c->tx = uniform(-500.0, 500.0);
  c->ty = uniform(-500.0, 500.0);
  c->tz = uniform(-500.0, 500.0);
  c->rx = uniform(-5.0, 5.0);
  c->ry = uniform(-5.0, 5.0);
  c->rz = uniform(-5.0, 5.0);
  c->scale = uniform(-25.0, 25.0);
}

/* Call i: even calls geographic, odd calls grid. */
static call_arguments random_call(long i) {
  call_arguments c;
  memset(&c, 0, sizeof c);
  if (i % 2 == 0) {
    c.longitude = uniform(-180.0, 360.0);
    c.latitude = uniform(-80.0, 84.0);
  } else {
    c.zone = integer(1, 60);
    c.easting = uniform(160000.0, 840000.0);
    c.northing = uniform(1000000.0, 19000000.0);
  }
  random_datums(&c);
  return c;
}

#if defined(TESSALOC_TABLE_ARRAY)
enum { GROUP_POINTS = 61 };

static void put_group(FILE* f, long* number) {
  const call_arguments datums = random_call(0);
  const tessaloc_shift shift = {datums.src_a,  datums.src_rf, datums.dst_a,
                                datums.dst_rf, datums.tx,     datums.ty,
                                datums.tz,     datums.rx,     datums.ry,
                                datums.rz,     datums.scale};
  double in[6][GROUP_POINTS], out[5][GROUP_POINTS];
  int32_t zones[GROUP_POINTS], out_zone[GROUP_POINTS];
  unsigned char converted[GROUP_POINTS];
  for (int k = 0; k < GROUP_POINTS; ++k) {
    const call_arguments c = random_call(k);
    in[0][k] = c.longitude;
    in[1][k] = c.latitude;
    in[2][k] = c.easting;
    in[3][k] = c.northing;
    zones[k] = c.zone;
    in[5][k] = c.height;
  }
  tessaloc_convert_array(&shift, GROUP_POINTS, in[0], in[1], in[2], in[3],
                         zones, in[5], out[0], out[1], out[2], out[3], out[4],
                         out_zone, converted, 1);
  for (int k = 0; k < GROUP_POINTS; ++k) {
    fprintf(f, "%ld", (*number)++);
    for (int j = 0; j < 4; ++j) put_double(f, in[j][k]);
    fprintf(f, " %ld", (long)zones[k]);
    put_double(f, in[5][k]);
    fprintf(f, " |");
    for (int j = 0; j < 5; ++j) put_double(f, out[j][k]);
    fprintf(f, " %ld %d\n", (long)out_zone[k], converted[k]);
  }
}

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: array_table OUTPUT-FILE [groups]\n");
    return 2;
  }
  const long groups = argc > 2 ? strtol(argv[2], NULL, 10) : 40;
  FILE* f = fopen(argv[1], "wb"); /* "\n" on every platform */
  if (f == NULL) {
    perror(argv[1]);
    return 1;
  }
  fprintf(f, "# libTessalocArray results: %ld groups of %d points\n", groups,
          (int)GROUP_POINTS);
  long number = 0;
  for (long g = 0; g < groups; ++g) put_group(f, &number);
  if (fclose(f) != 0) {
    perror(argv[1]);
    return 1;
  }
  printf("%s: %ld lines\n", argv[1], number);
  return 0;
}
#else
/* The fixed cases: for each zone, its central meridian on the equator, a
 * boundary longitude, and the grid point on the central meridian. */
static call_arguments fixed_call(long k) {
  call_arguments c;
  memset(&c, 0, sizeof c);
  const int32_t zone = (int32_t)(k / 3 % 60) + 1;
  const double meridian = (zone - 30.5) * 6.0;
  c.src_a = c.dst_a = ellipsoids[0][0];
  c.src_rf = c.dst_rf = ellipsoids[0][1];
  switch (k % 3) {
    case 0: /* on the central meridian, 1e-9 degree from the equator */
      c.longitude = meridian;
      c.latitude = 1e-9;
      break;
    case 1: /* on the zone's western boundary */
      c.longitude = meridian - 3.0;
      c.latitude = -35.0;
      break;
    default: /* easting 500000: the central meridian */
      c.easting = 500000.0;
      c.northing = 5000000.0;
      c.zone = zone;
      break;
  }
  return c;
}

/* Grid points within 96 km of a pole (northing 0 to 96 km and 19 904 to
 * 20 000 km), at eastings across the whole zone, inside the domain: the
 * inverse series diverge there and hand the datum shift angles beyond 16384
 * radians (1e14 radians 2 km from the pole), which the core reduces itself.
 * With the platform's sin and cos there, 508 of 20 000 such points differed
 * in the last bit between glibc and wasi-libc. */
enum { POLE_POINTS = 2000 };
static call_arguments pole_call(long k) {
  call_arguments c;
  memset(&c, 0, sizeof c);
  c.easting = (double)(k * 48731 % 1000000);
  c.northing = k % 2 ? (double)(k * 131 % 96000)
                     : 20000000.0 - (double)(k * 137 % 96000);
  c.zone = 55;
  c.height = 100.0;
  c.src_a = ellipsoids[2][0];
  c.src_rf = ellipsoids[2][1];
  c.dst_a = ellipsoids[0][0];
  c.dst_rf = ellipsoids[0][1];
  c.tx = -117.763;
  c.ty = -51.51;
  c.tz = 139.061;
  c.rx = 0.292;
  c.ry = 0.443;
  c.rz = 0.277;
  c.scale = -0.191;
  return c;
}

static void put_line(FILE* f, long number, const call_arguments* c) {
#define ARGS                                                                \
  c->longitude, c->latitude, c->easting, c->northing, c->zone, c->height,   \
      c->src_a, c->src_rf, c->dst_a, c->dst_rf, c->tx, c->ty, c->tz, c->rx, \
      c->ry, c->rz, c->scale
  const double inputs[17] = {
      c->longitude, c->latitude, c->easting, c->northing, (double)c->zone,
      c->height,    c->src_a,    c->src_rf,  c->dst_a,    c->dst_rf,
      c->tx,        c->ty,       c->tz,      c->rx,       c->ry,
      c->rz,        c->scale};
  fprintf(f, "%ld", number);
  for (int k = 0; k < 17; ++k) put_double(f, inputs[k]);
  fprintf(f, " |");
  const double latitude = latdd(ARGS);
  put_double(f, londd(ARGS));
  put_double(f, latitude);
  put_double(f, eheight(ARGS));
  put_double(f, east(ARGS));
  put_double(f, north(ARGS));
  fprintf(f, " %ld", (long)zone(ARGS));
  fprintf(f, " %ld %ld", (long)DD_Deg(latitude), (long)DD_Min(latitude));
  put_double(f, DD_Sec(latitude));
  fputc('\n', f);
#undef ARGS
}

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: result_table OUTPUT-FILE [calls]\n");
    return 2;
  }
  const long calls = argc > 2 ? strtol(argv[2], NULL, 10) : 4000;
  const long fixed = 3 * 60;
  const long angles = 1000;
  FILE* f = fopen(argv[1], "wb"); /* "\n" on every platform */
  if (f == NULL) {
    perror(argv[1]);
    return 1;
  }
  fprintf(f,
          "# libTessaloc results: %ld random calls, %ld fixed, %d near the "
          "poles, %ld angles\n",
          calls, fixed, (int)POLE_POINTS, angles);
  long number = 0;
  for (long i = 0; i < calls; ++i) {
    const call_arguments c = random_call(i);
    put_line(f, number++, &c);
  }
  for (long k = 0; k < fixed; ++k) {
    const call_arguments c = fixed_call(k);
    put_line(f, number++, &c);
  }
  for (long k = 0; k < POLE_POINTS; ++k) {
    const call_arguments c = pole_call(k);
    put_line(f, number++, &c);
  }
  /* The angle split alone, on angles of either sign and every size. */
  for (long k = 0; k < angles; ++k) {
    const double angle = k % 2 ? uniform(-400.0, 400.0)
                               : uniform(-1.0, 1.0) * (double)(1L << (k % 31));
    fprintf(f, "%ld", number++);
    put_double(f, angle);
    fprintf(f, " | %ld %ld", (long)DD_Deg(angle), (long)DD_Min(angle));
    put_double(f, DD_Sec(angle));
    fputc('\n', f);
  }
  if (fclose(f) != 0) {
    perror(argv[1]);
    return 1;
  }
  printf("%s: %ld lines\n", argv[1], number);
  return 0;
}
#endif
