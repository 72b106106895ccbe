/* reference - the native libTessalocArray's results for the package's
 * tests: reads the points a test wrote, converts them on one thread and
 * writes every output, so that the test compares the WebAssembly module's
 * results with the native library's bit for bit.
 *
 * Input file (little-endian, as the test writes it): uint32 count, uint32
 * flags, 11 doubles of the shift (src_a, src_rf, dst_a, dst_rf, tx, ty, tz,
 * rx, ry, rz, scale), 4 doubles of an area (west, south, east, north; all
 * NaN for none), then count doubles of longitude, latitude, easting,
 * northing, count int32 zones, count doubles of height.
 * Output file: count doubles of longitude, latitude, height, easting,
 * northing, count int32 zones, count uint8 statuses.
 *
 * Usage: reference INPUT OUTPUT [REPEAT]
 *
 * reference --crs INPUT OUTPUT: the same for a CRS conversion
 * (tessaloc_crs_convert). Input: uint32 count, int32 source CRS, int32
 * target CRS, int32 fixed transformation (0 for the library's choice),
 * uint32 flags, uint32 1 when heights are given, then count doubles of x,
 * y and z. Output: count doubles of x, y, z, count int32 transformation
 * codes, count uint8 statuses.
 * With REPEAT, the conversion runs that many times more and the fastest
 * run's time per point goes to standard output (the benchmark's native
 * figure, bench/js/benchmark.mjs). */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "tessaloc_array.h"
#include "tessaloc_crs.h"

static int read_all(FILE* f, void* p, size_t size, size_t count) {
  return fread(p, size, count, f) == count;
}

static int crs_main(const char* input, const char* output) {
  FILE* in = fopen(input, "rb");
  if (in == NULL) {
    perror(input);
    return 1;
  }
  uint32_t head[6];
  if (!read_all(in, head, sizeof head[0], 6)) {
    fprintf(stderr, "%s: no header\n", input);
    return 1;
  }
  const size_t n = head[0];
  const int32_t source = (int32_t)head[1], target = (int32_t)head[2];
  const int32_t fixed = (int32_t)head[3];
  double* d = malloc((n == 0 ? 1 : n) * 6 * sizeof(double));
  int32_t* code = malloc((n == 0 ? 1 : n) * sizeof(int32_t));
  uint8_t* status = malloc(n == 0 ? 1 : n);
  if (d == NULL || code == NULL || status == NULL) {
    fprintf(stderr, "out of memory\n");
    return 1;
  }
  if (!read_all(in, d, sizeof(double), 3 * n)) {
    fprintf(stderr, "%s: shorter than its count\n", input);
    return 1;
  }
  fclose(in);
  char error[2048] = "";
  tessaloc_crs_operation* op =
      fixed != 0
          ? tessaloc_crs_operation_create_fixed(source, target, fixed, error,
                                                sizeof error)
          : tessaloc_crs_operation_create(source, target, error, sizeof error);
  if (op == NULL) {
    fprintf(stderr, "no operation: %s\n", error);
    return 1;
  }
  double* out = d + 3 * n;
  tessaloc_crs_convert(op, n, d, d + n, head[5] ? d + 2 * n : NULL, out,
                       out + n, out + 2 * n, code, status, head[4]);
  tessaloc_crs_operation_destroy(op);
  FILE* o = fopen(output, "wb");
  if (o == NULL || fwrite(out, sizeof(double), 3 * n, o) != 3 * n ||
      fwrite(code, sizeof(int32_t), n, o) != n ||
      fwrite(status, 1, n, o) != n || fclose(o) != 0) {
    perror(output);
    return 1;
  }
  free(d);
  free(code);
  free(status);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "--crs") == 0) {
    return crs_main(argv[2], argv[3]);
  }
  if (argc != 3 && argc != 4) {
    fprintf(stderr,
            "usage: reference INPUT OUTPUT [REPEAT]\n"
            "       reference --crs INPUT OUTPUT\n");
    return 2;
  }
  FILE* in = fopen(argv[1], "rb");
  if (in == NULL) {
    perror(argv[1]);
    return 1;
  }
  uint32_t head[2];
  double numbers[15];
  if (!read_all(in, head, sizeof head[0], 2) ||
      !read_all(in, numbers, sizeof numbers[0], 15)) {
    fprintf(stderr, "%s: no header\n", argv[1]);
    return 1;
  }
  const size_t n = head[0];
  double* d = malloc(n * 11 * sizeof(double));
  int32_t* zone = malloc(n * 2 * sizeof(int32_t));
  uint8_t* status = malloc(n);
  if (d == NULL || zone == NULL || status == NULL) {
    fprintf(stderr, "out of memory\n");
    return 1;
  }
  if (!read_all(in, d, sizeof(double), 4 * n) ||
      !read_all(in, zone, sizeof(int32_t), n) ||
      !read_all(in, d + 4 * n, sizeof(double), n)) {
    fprintf(stderr, "%s: shorter than its count\n", argv[1]);
    return 1;
  }
  fclose(in);
  const tessaloc_shift shift = {numbers[0], numbers[1], numbers[2], numbers[3],
                                numbers[4], numbers[5], numbers[6], numbers[7],
                                numbers[8], numbers[9], numbers[10]};
  double* out = d + 5 * n;
  int32_t* out_zone = zone + n;
  const tessaloc_area area = {numbers[11], numbers[12], numbers[13],
                              numbers[14]};
  tessaloc_request r;
  memset(&r, 0, sizeof r);
  r.size = sizeof r;
  r.shift = &shift;
  r.count = n;
  r.longitude = d, r.latitude = d + n, r.easting = d + 2 * n;
  r.northing = d + 3 * n, r.zone = zone, r.height = d + 4 * n;
  r.out_longitude = out, r.out_latitude = out + n, r.out_height = out + 2 * n;
  r.out_easting = out + 3 * n, r.out_northing = out + 4 * n;
  r.out_zone = out_zone;
  r.status = status;
  r.flags = head[1];
  r.area = isnan(area.west) ? NULL : &area;
  r.threads = 1;
  const int error = tessaloc_convert(&r);
  if (error != 0) {
    fprintf(stderr, "the library refused the conversion (%d)\n", error);
    return 1;
  }
  const long repeat = argc == 4 ? strtol(argv[3], NULL, 10) : 0;
  double best = INFINITY;
  for (long k = 0; k < repeat; ++k) {
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    tessaloc_convert(&r);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    const double ns = (t1.tv_sec - t0.tv_sec) * 1e9 + (t1.tv_nsec - t0.tv_nsec);
    if (ns < best) best = ns;
  }
  if (repeat > 0) printf("%.1f\n", best / (double)n);
  FILE* o = fopen(argv[2], "wb");
  if (o == NULL || fwrite(out, sizeof(double), 5 * n, o) != 5 * n ||
      fwrite(out_zone, sizeof(int32_t), n, o) != n ||
      fwrite(status, 1, n, o) != n || fclose(o) != 0) {
    perror(argv[2]);
    return 1;
  }
  free(d);
  free(zone);
  free(status);
  return 0;
}
