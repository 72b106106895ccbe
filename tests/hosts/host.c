/*
 * host.c - a C host that loads libTessaloc by name at run time, as survey and
 * GIS programs do: dlopen the file, find all nine functions with dlsym, and
 * check every row of a table of conversions (conversions.txt).
 *
 * Usage: host LIBRARY TABLE
 * Prints each failing row with its reference, then "N passed, N failed".
 */
#include <dlfcn.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "conversion_rows.h"
#include "tessaloc.h"

/* The function types, from the public header's argument list. */
typedef double (*conversion_double)(TESSALOC_CONVERSION_PARAMETERS);
typedef int32_t (*conversion_int)(TESSALOC_CONVERSION_PARAMETERS);
typedef int32_t (*split_int)(double);
typedef double (*split_double)(double);

enum kind { CONVERSION_DOUBLE, CONVERSION_INT, SPLIT_INT, SPLIT_DOUBLE };

struct function {
  const char* name;
  enum kind kind;
  void* address;
};

/* The nine exported functions and their C types. */
static struct function functions[] = {
    {"DD_Deg", SPLIT_INT, NULL},          {"DD_Min", SPLIT_INT, NULL},
    {"DD_Sec", SPLIT_DOUBLE, NULL},       {"east", CONVERSION_DOUBLE, NULL},
    {"eheight", CONVERSION_DOUBLE, NULL}, {"latdd", CONVERSION_DOUBLE, NULL},
    {"londd", CONVERSION_DOUBLE, NULL},   {"north", CONVERSION_DOUBLE, NULL},
    {"zone", CONVERSION_INT, NULL},
};
#define FUNCTION_COUNT (sizeof functions / sizeof functions[0])

static struct function* lookup(const char* name) {
  for (size_t i = 0; i < FUNCTION_COUNT; ++i) {
    if (strcmp(functions[i].name, name) == 0) return &functions[i];
  }
  return NULL;
}

/* Calls f with the row's arguments; returns 0 when the row is malformed. */
static int evaluate(const struct function* f, const double* a, int count,
                    double* result) {
  const int conversion =
      f->kind == CONVERSION_DOUBLE || f->kind == CONVERSION_INT;
  if (count != (conversion ? 17 : 1)) return 0;
  /* POSIX guarantees that dlsym's object pointers convert to function
   * pointers; the copy through memcpy keeps ISO C quiet about it. */
  if (conversion) {
    /* The zone is the one int32_t argument. */
    if (!(a[4] >= INT32_MIN && a[4] <= INT32_MAX)) return 0;
    const int32_t z = (int32_t)a[4];
    if (f->kind == CONVERSION_DOUBLE) {
      conversion_double call;
      memcpy(&call, &f->address, sizeof call);
      *result = call(a[0], a[1], a[2], a[3], z, a[5], a[6], a[7], a[8], a[9],
                     a[10], a[11], a[12], a[13], a[14], a[15], a[16]);
    } else {
      conversion_int call;
      memcpy(&call, &f->address, sizeof call);
      *result = call(a[0], a[1], a[2], a[3], z, a[5], a[6], a[7], a[8], a[9],
                     a[10], a[11], a[12], a[13], a[14], a[15], a[16]);
    }
  } else if (f->kind == SPLIT_INT) {
    split_int call;
    memcpy(&call, &f->address, sizeof call);
    *result = call(a[0]);
  } else {
    split_double call;
    memcpy(&call, &f->address, sizeof call);
    *result = call(a[0]);
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: host LIBRARY TABLE\n");
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  int passed = 0, failed = 0;
  for (size_t i = 0; i < FUNCTION_COUNT; ++i) {
    functions[i].address = dlsym(library, functions[i].name);
    if (functions[i].address == NULL) {
      fprintf(stderr, "missing symbol %s\n", functions[i].name);
      ++failed;
    }
  }
  FILE* table = fopen(argv[2], "r");
  if (table == NULL) {
    perror(argv[2]);
    return 1;
  }
  char line[2048];
  for (int number = 1; fgets(line, sizeof line, table) != NULL; ++number) {
    conversion_row row;
    if (!read_conversion_row(line, &row)) continue;
    const struct function* f = lookup(row.name);
    double result;
    if (f == NULL || f->address == NULL || !row.have_expectation ||
        !evaluate(f, row.args, row.count, &result)) {
      fprintf(stderr, "line %d: malformed row or unknown function %s\n", number,
              row.name);
      ++failed;
      continue;
    }
    if (conversion_row_holds(&row, result)) {
      ++passed;
    } else {
      fprintf(stderr, "line %d: %s gave %.17g, expected %.17g within %g:%s\n",
              number, row.name, result, row.expected, row.tolerance,
              row.reference);
      ++failed;
    }
  }
  fclose(table);
  dlclose(library);
  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 && passed > 0 ? 0 : 1;
}
