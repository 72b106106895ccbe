/* tessaloc_array.h - libTessalocArray: the conversions of libTessaloc over
 * arrays of points, one pass per point, every result bit-identical to the
 * matching function of tessaloc.h for the same seventeen arguments. */
#ifndef TESSALOC_ARRAY_H
#define TESSALOC_ARRAY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#if defined(TESSALOC_ARRAY_BUILDING)
#define TESSALOC_ARRAY_API __declspec(dllexport)
#else
#define TESSALOC_ARRAY_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define TESSALOC_ARRAY_API __attribute__((visibility("default")))
#else
#define TESSALOC_ARRAY_API
#endif

/* The datum shift every point of one call shares: the two ellipsoids and the
 * seven parameters, in the units and the coordinate-frame convention of the
 * nine functions. */
typedef struct tessaloc_shift {
  double src_a, src_rf; /* source ellipsoid: semi-major axis (m), 1/f */
  double dst_a, dst_rf; /* target ellipsoid */
  double tx, ty, tz;    /* metres */
  double rx, ry, rz;    /* arc-seconds, coordinate frame, as the nine functions */
  double scale;         /* parts per million */
} tessaloc_shift;

/* Converts count points. An input array given as NULL counts as all zeros
   ("not given"); an output array given as NULL is not computed. converted[i]
   (when not NULL) is 1 where point i had a usable source position, else 0.
   threads: 1 = the calling thread only (no thread is ever started), 0 = all
   cores, k = at most k. Returns 0, or -1 when shift is NULL. */
TESSALOC_ARRAY_API int tessaloc_convert_array(
    const tessaloc_shift *shift, size_t count, const double *longitude,
    const double *latitude, const double *easting, const double *northing,
    const int32_t *zone, const double *height, double *out_longitude,
    double *out_latitude, double *out_height, double *out_easting,
    double *out_northing, int32_t *out_zone, unsigned char *converted,
    unsigned threads);

#ifdef __cplusplus
}
#endif

#endif /* TESSALOC_ARRAY_H */
