/*
 * conversion_rows.h - reads the rows of the conversion table that every host
 * checks (tests/hosts/conversions.txt), for the C hosts: host.c (dlopen)
 * and tests/windows/host_check.c (LoadLibraryA and dlopen).
 *
 * A row: function, expected result ("nan" expects a NaN), absolute
 * tolerance, then one angle or the seventeen conversion arguments, then
 * "# reference". Blank lines and lines that start with "#" hold no row.
 */
#ifndef TESSALOC_TEST_CONVERSION_ROWS_H
#define TESSALOC_TEST_CONVERSION_ROWS_H

#include <math.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
  const char* name;
  double expected, tolerance;
  int have_expectation; /* expected and tolerance both given */
  double args[17];
  int count;             /* arguments given (18 when more than 17) */
  const char* reference; /* the comment, "" when none */
} conversion_row;

/* A number of the table: strtod, with "nan", "inf" and "-inf" read by hand
 * since not every C library's strtod reads them. */
static double conversion_number(const char* text) {
  if (strcmp(text, "nan") == 0) return NAN;
  if (strcmp(text, "inf") == 0) return INFINITY;
  if (strcmp(text, "-inf") == 0) return -INFINITY;
  return strtod(text, NULL);
}

/* Splits line, which it changes, into row; returns 0 when the line holds no
 * row. */
static int read_conversion_row(char* line, conversion_row* row) {
  char* hash = strchr(line, '#');
  row->reference = "";
  if (hash) {
    *hash = '\0';
    row->reference = hash + 1;
    hash[1 + strcspn(hash + 1, "\r\n")] = '\0';
  }
  row->name = strtok(line, " \t\r\n");
  if (row->name == NULL) return 0;
  const char* expected = strtok(NULL, " \t\r\n");
  const char* tolerance = strtok(NULL, " \t\r\n");
  row->have_expectation = expected != NULL && tolerance != NULL;
  row->expected = expected ? conversion_number(expected) : NAN;
  row->tolerance = tolerance ? conversion_number(tolerance) : NAN;
  row->count = 0;
  for (char* token; row->count < 18 && (token = strtok(NULL, " \t\r\n"));) {
    if (row->count < 17) row->args[row->count] = conversion_number(token);
    ++row->count;
  }
  return 1;
}

/* Whether result meets the row's expectation. */
static int conversion_row_holds(const conversion_row* row, double result) {
  return isnan(row->expected) ? isnan(result)
                              : fabs(result - row->expected) <= row->tolerance;
}

#endif /* TESSALOC_TEST_CONVERSION_ROWS_H */
