/*
 * host_check - a host program that loads libTessaloc by name at run time, as
 * spreadsheet macros and desktop programs do, looks up all nine functions by
 * name and calls them through its own function-pointer types: stdcall on
 * 32-bit Windows (LoadLibraryA, GetProcAddress), the C convention elsewhere
 * (dlopen, dlsym). It does not include the library's header, so it checks
 * the binary interface the way a foreign host sees it.
 *
 * Checks, each a table row with its reference and tolerance:
 *   - every row of the conversion table that all hosts share
 *     (tests/hosts/conversions.txt: the angle split, the no-result values,
 *     zones on boundaries, conversions against PROJ, GeographicLib and
 *     published seven-parameter vectors);
 *   - the degree, minute and second split, bit for bit: the expected bits
 *     are the IEEE double results of floor(x), (x - floor(x)) * 60 and its
 *     seconds, worked out independently with Python's float arithmetic; the
 *     same table passes on Linux and on Windows, so both builds agree bit
 *     for bit;
 *   - on x86, that the x87 control word and the MXCSR control bits of the
 *     calling thread are the same after loading the library and after the
 *     calls, with the caller's settings at their defaults and changed;
 *   - many threads at once, half of them started before the library was
 *     loaded (as a host's threads are), each calling the six conversion
 *     functions on the table's conversions in its own order and with
 *     repeats: every result must be, bit for bit, what this thread got
 *     before from calls that never repeat their arguments. The library
 *     keeps each thread's last conversion; this shows the kept results
 *     are per thread and the same as a new conversion, with the
 *     thread-local storage of a library loaded at run time;
 *   - the library unloaded, then loaded, called and unloaded again more
 *     times than a Windows process has thread-local storage indexes
 *     (1088), with the same result every time: a library that kept an
 *     index per load would stop the host.
 *
 * Usage: host_check LIBRARY TABLE
 * Prints each failing check, then "N passed, N failed"; exit status 0 when
 * every check passes.
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../hosts/conversion_rows.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <pthread.h>
#endif
/* stdcall on 32-bit Windows; 64-bit Windows has one convention, its own. */
#if defined(_WIN32) && !defined(_WIN64)
#define HOST_CALL __stdcall
#else
#define HOST_CALL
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

static int failures = 0, passes = 0;

static void fail(const char* what, const char* detail) {
  fprintf(stderr, "FAIL %s: %s\n", what, detail);
  ++failures;
}
static void pass(void) { ++passes; }

/* ------------------------------------------------------------------------
 * Loading by name */

#if defined(_WIN32)
static void* open_library(const char* path) { return LoadLibraryA(path); }
static int close_library(void* library) {
  return FreeLibrary((HMODULE)library) != 0;
}
static any_function find(void* library, const char* name) {
  /* GetProcAddress returns a generic function pointer; the caller casts it
   * to the function's real type. */
  return (any_function)(void (*)(void))GetProcAddress((HMODULE)library, name);
}
#else
static void* open_library(const char* path) {
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
static int close_library(void* library) { return dlclose(library) == 0; }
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
  } else {
    pass();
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
    } else {
      pass();
    }
  }
}

/* ------------------------------------------------------------------------
 * The shared conversion table */

#define CONVERSION_ARGS(a)                                                  \
  (a)[0], (a)[1], (a)[2], (a)[3], (int32_t)(a)[4], (a)[5], (a)[6], (a)[7],  \
      (a)[8], (a)[9], (a)[10], (a)[11], (a)[12], (a)[13], (a)[14], (a)[15], \
      (a)[16]

/* Calls the named function with a row's arguments; returns 0 for an unknown
 * name, a wrong argument count or a zone outside int32_t. */
static int evaluate(const char* name, const double* a, int count,
                    double* result) {
  if (count == 1) {
    if (strcmp(name, "DD_Deg") == 0)
      *result = lib.DD_Deg(a[0]);
    else if (strcmp(name, "DD_Min") == 0)
      *result = lib.DD_Min(a[0]);
    else if (strcmp(name, "DD_Sec") == 0)
      *result = lib.DD_Sec(a[0]);
    else
      return 0;
    return 1;
  }
  if (count != 17 || !(a[4] >= INT32_MIN && a[4] <= INT32_MAX)) return 0;
  if (strcmp(name, "londd") == 0)
    *result = lib.londd(CONVERSION_ARGS(a));
  else if (strcmp(name, "latdd") == 0)
    *result = lib.latdd(CONVERSION_ARGS(a));
  else if (strcmp(name, "eheight") == 0)
    *result = lib.eheight(CONVERSION_ARGS(a));
  else if (strcmp(name, "east") == 0)
    *result = lib.east(CONVERSION_ARGS(a));
  else if (strcmp(name, "north") == 0)
    *result = lib.north(CONVERSION_ARGS(a));
  else if (strcmp(name, "zone") == 0)
    *result = lib.zone(CONVERSION_ARGS(a));
  else
    return 0;
  return 1;
}

/* The different conversion arguments of the table's rows, for the threads'
 * check. */
enum { MAX_CONVERSIONS = 256 };
static double conversions[MAX_CONVERSIONS][17];
static int conversion_count = 0;

static void keep_conversion(const double* a) {
  for (int i = 0; i < conversion_count; ++i) {
    if (memcmp(conversions[i], a, sizeof conversions[0]) == 0) return;
  }
  if (conversion_count < MAX_CONVERSIONS) {
    memcpy(conversions[conversion_count++], a, sizeof conversions[0]);
  }
}

/* Checks every row of the table (conversion_rows.h). */
static void check_table(const char* path) {
  FILE* table = fopen(path, "r");
  if (table == NULL) {
    fail("open the conversion table", path);
    return;
  }
  char line[2048];
  for (int number = 1; fgets(line, sizeof line, table) != NULL; ++number) {
    conversion_row row;
    if (!read_conversion_row(line, &row)) continue;
    char what[64];
    snprintf(what, sizeof what, "%s line %d", path, number);
    double result;
    if (!row.have_expectation ||
        !evaluate(row.name, row.args, row.count, &result)) {
      fail(what, "malformed row");
      continue;
    }
    if (row.count == 17) keep_conversion(row.args);
    if (conversion_row_holds(&row, result)) {
      pass();
    } else {
      char detail[256];
      snprintf(detail, sizeof detail, "%s gave %.17g, expected %.17g +- %g:%s",
               row.name, result, row.expected, row.tolerance, row.reference);
      fail(what, detail);
    }
  }
  fclose(table);
}

/* One call of each function, results unused: for the control checks.
 * Flinders Peak, AGD66 / AMG 55 grid to GDA94 (EPSG:15979). */
static volatile double sink;
static void call_all(void) {
#define FLINDERS_PEAK                                                      \
  0, 0, 273628.679, 5796305.617, 55, 11.949, 6378160.0, 298.25, 6378137.0, \
      298.257222101, -117.808, -51.536, 137.784, -0.303, -0.446, -0.234, -0.29
  sink = lib.londd(FLINDERS_PEAK) + lib.latdd(FLINDERS_PEAK) +
         lib.eheight(FLINDERS_PEAK) + lib.east(FLINDERS_PEAK) +
         lib.north(FLINDERS_PEAK) + lib.zone(FLINDERS_PEAK) +
         lib.DD_Deg(-1.51) + lib.DD_Min(-1.51) + lib.DD_Sec(-1.51);
#undef FLINDERS_PEAK
}

/* ------------------------------------------------------------------------
 * Many threads at once */

enum { THREADS = 16, ROUNDS = 300, FUNCTIONS = 6 };

/* The six results of a conversion, by function: londd, latdd, eheight,
 * east, north, zone (as a double, which holds every int32_t exactly). */
static double call_function(int function, const double* a) {
  switch (function) {
    case 0:
      return lib.londd(CONVERSION_ARGS(a));
    case 1:
      return lib.latdd(CONVERSION_ARGS(a));
    case 2:
      return lib.eheight(CONVERSION_ARGS(a));
    case 3:
      return lib.east(CONVERSION_ARGS(a));
    case 4:
      return lib.north(CONVERSION_ARGS(a));
    default:
      return lib.zone(CONVERSION_ARGS(a));
  }
}

/* The reference: for each function in turn, every conversion once; the
 * conversions differ from each other, so no call repeats the arguments of
 * the call before it. */
static double reference[MAX_CONVERSIONS][FUNCTIONS];

static void compute_reference(void) {
  for (int f = 0; f < FUNCTIONS; ++f) {
    for (int i = 0; i < conversion_count; ++i) {
      reference[i][f] = call_function(f, conversions[i]);
    }
  }
}

/* A thread's calls: round r takes conversion (7 t + 13 r) mod n, and calls
 * all six functions in an order that depends on t and r, each function
 * whose number is odd twice. Returns the number of results that differ. */
static long thread_calls(int t) {
  long differences = 0;
  for (int r = 0; r < ROUNDS; ++r) {
    const int i = (7 * t + 13 * r) % conversion_count;
    for (int k = 0; k < FUNCTIONS; ++k) {
      const int f = (k + t + r) % FUNCTIONS;
      for (int repeat = 0; repeat < 1 + f % 2; ++repeat) {
        const double result = call_function(f, conversions[i]);
        differences += bits_of(result) != bits_of(reference[i][f]);
      }
    }
  }
  return differences;
}

static long thread_differences[THREADS];

#if defined(_WIN32)
static HANDLE go; /* manual-reset event: set once the library is loaded */
static DWORD WINAPI thread_main(LPVOID arg) {
  const int t = (int)(intptr_t)arg;
  WaitForSingleObject(go, INFINITE);
  thread_differences[t] = thread_calls(t);
  return 0;
}
typedef HANDLE thread_handle;
static int start_thread(thread_handle* h, int t) {
  *h = CreateThread(NULL, 0, thread_main, (LPVOID)(intptr_t)t, 0, NULL);
  return *h != NULL;
}
static void join_thread(thread_handle h) {
  WaitForSingleObject(h, INFINITE);
  CloseHandle(h);
}
static int make_start_signal(void) {
  go = CreateEventA(NULL, TRUE, FALSE, NULL);
  return go != NULL;
}
static void give_start_signal(void) { SetEvent(go); }
#else
static pthread_mutex_t go_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t go_changed = PTHREAD_COND_INITIALIZER;
static int go = 0;
static void* thread_main(void* arg) {
  const int t = (int)(intptr_t)arg;
  pthread_mutex_lock(&go_lock);
  while (!go) pthread_cond_wait(&go_changed, &go_lock);
  pthread_mutex_unlock(&go_lock);
  thread_differences[t] = thread_calls(t);
  return NULL;
}
typedef pthread_t thread_handle;
static int start_thread(thread_handle* h, int t) {
  return pthread_create(h, NULL, thread_main, (void*)(intptr_t)t) == 0;
}
static void join_thread(thread_handle h) { pthread_join(h, NULL); }
static int make_start_signal(void) { return 1; }
static void give_start_signal(void) {
  pthread_mutex_lock(&go_lock);
  go = 1;
  pthread_cond_broadcast(&go_changed);
  pthread_mutex_unlock(&go_lock);
}
#endif

static thread_handle threads[THREADS];
static int threads_started = 0;

/* Threads 0 to count - 1 from threads_started on; 0 when one cannot start. */
static int start_threads(int count) {
  for (int k = 0; k < count; ++k) {
    if (!start_thread(&threads[threads_started], threads_started)) {
      fail("threads", "cannot start a thread");
      return 0;
    }
    ++threads_started;
  }
  return 1;
}

static void check_threads(void) {
  if (conversion_count < 2) {
    fail("threads", "fewer than two conversions in the table");
    return;
  }
  compute_reference();
  if (!start_threads(THREADS - threads_started)) return;
  give_start_signal();
  long differences = 0;
  for (int k = 0; k < threads_started; ++k) {
    join_thread(threads[k]);
    differences += thread_differences[k];
  }
  if (differences != 0) {
    char detail[128];
    snprintf(detail, sizeof detail,
             "%ld of the results of %d threads differ from the reference",
             differences, THREADS);
    fail("threads", detail);
  } else {
    pass();
  }
}

/* ------------------------------------------------------------------------
 * Unloading and loading again */

enum { RELOADS = 1100 };

/* Closes the library, then opens, calls and closes it RELOADS times; each
 * call must give the bits of the one made before. */
static void check_reloads(void* library, const char* path) {
  const double* a = conversions[0];
  const uint64_t want = bits_of(lib.north(CONVERSION_ARGS(a)));
  if (!close_library(library)) {
    fail("unload", path);
    return;
  }
  /* A library that stops the process here leaves this line as the last. */
  printf("unloading, then loading and unloading %d times\n", RELOADS);
  fflush(stdout);
  for (int k = 0; k < RELOADS; ++k) {
    char what[64];
    snprintf(what, sizeof what, "load number %d", k + 2);
    void* again = open_library(path);
    if (again == NULL) {
      fail(what, "not loaded");
      return;
    }
    const conversion_double north = (conversion_double)find(again, "north");
    const int same =
        north != NULL && bits_of(north(CONVERSION_ARGS(a))) == want;
    if (!close_library(again) || !same) {
      fail(what, "unload failed or other result");
      return;
    }
  }
  pass();
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: host_check LIBRARY TABLE\n");
    return 2;
  }
  const fp_controls at_start = get_controls();
  /* Half the threads exist before the library is loaded. */
  if (!make_start_signal() || !start_threads(THREADS / 2)) return 1;

  void* library = open_library(argv[1]);
  if (library == NULL) {
    fail("load", argv[1]);
    return 1;
  }
  expect_controls("controls after loading", at_start);
  if (!find_all(library)) return 1;

  check_table(argv[2]);
  check_dms();
  expect_controls("controls after the calls", at_start);
  check_threads();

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
  if (conversion_count > 0) check_reloads(library, argv[1]);

  printf("%s: %d passed, %d failed\n", argv[1], passes, failures);
  return failures == 0 && passes > 0 ? 0 : 1;
}
