/* _engine.c - the tessaloc package's calls of libTessalocArray: numpy
 * arrays handed to tessaloc_convert() without copies, the outputs allocated
 * here and first written by the library's threads, the GIL released while
 * the library works; one point through tessaloc_convert_point().
 *
 * The library itself is loaded by the package (tessaloc._library, which
 * decides where it comes from); an Engine holds the addresses of its two
 * functions and a reference to the loaded library that keeps it mapped. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>

#include <stdint.h>
#include <string.h>

#include "tessaloc_array.h"
#include "tessaloc_crs.h"

typedef int (*convert_function)(const tessaloc_request *);
typedef int (*point_function)(const tessaloc_shift *, double, double, double,
                              double, int32_t, double, unsigned,
                              const tessaloc_area *, tessaloc_point_result *);

typedef const char *(*text_function)(int);
typedef size_t (*count_function)(void);
typedef const tessaloc_epsg_transformation *(*epsg_at_function)(size_t);
typedef const tessaloc_ellipsoid *(*ellipsoid_at_function)(size_t);
typedef const char *(*version_function)(void);
typedef int (*epsg_matches_function)(const tessaloc_epsg_transformation *,
                                     const char *const *, const size_t *,
                                     size_t);
typedef int (*crs_matches_function)(const tessaloc_crs_info *,
                                    const char *const *, const size_t *,
                                    size_t);
typedef const tessaloc_ellipsoid *(*ellipsoid_find_function)(const char *);
typedef int (*check_function)(const tessaloc_shift *);
typedef tessaloc_shift (*reverse_function)(tessaloc_shift);
typedef const tessaloc_crs_info *(*crs_at_function)(size_t);
typedef const tessaloc_crs_info *(*crs_find_function)(int32_t);
typedef size_t (*crs_csv_line_function)(const tessaloc_crs_info *, char *,
                                        size_t);
typedef tessaloc_crs_operation *(*crs_create_function)(int32_t, int32_t,
                                                       char *, size_t);
typedef tessaloc_crs_operation *(*crs_create_fixed_function)(
    int32_t, int32_t, int32_t, char *, size_t);
typedef void (*crs_destroy_function)(tessaloc_crs_operation *);
typedef size_t (*crs_candidate_count_function)(const tessaloc_crs_operation *);
typedef int32_t (*crs_candidate_function)(const tessaloc_crs_operation *,
                                          size_t, int *);
typedef size_t (*crs_convert_function)(const tessaloc_crs_operation *, size_t,
                                       const double *, const double *,
                                       const double *, double *, double *,
                                       double *, int32_t *, uint8_t *,
                                       unsigned);

/* The functions of libTessalocArray an Engine calls, by name. */
#define ENGINE_FUNCTIONS(X)                                      \
  X(convert_function, tessaloc_convert)                          \
  X(point_function, tessaloc_convert_point)                      \
  X(text_function, tessaloc_status_text)                         \
  X(count_function, tessaloc_epsg_count)                         \
  X(epsg_at_function, tessaloc_epsg_at)                          \
  X(version_function, tessaloc_epsg_version)                     \
  X(epsg_matches_function, tessaloc_epsg_matches)                \
  X(count_function, tessaloc_ellipsoid_count)                    \
  X(ellipsoid_at_function, tessaloc_ellipsoid_at)                \
  X(ellipsoid_find_function, tessaloc_ellipsoid_find)            \
  X(check_function, tessaloc_shift_check)                        \
  X(reverse_function, tessaloc_shift_reverse)                    \
  X(version_function, tessaloc_build_id)                         \
  X(count_function, tessaloc_crs_count)                          \
  X(crs_at_function, tessaloc_crs_at)                            \
  X(crs_find_function, tessaloc_crs_find)                        \
  X(version_function, tessaloc_crs_version)                      \
  X(crs_csv_line_function, tessaloc_crs_csv_line)                \
  X(crs_matches_function, tessaloc_crs_matches)                  \
  X(crs_create_function, tessaloc_crs_operation_create)          \
  X(crs_create_fixed_function, tessaloc_crs_operation_create_fixed) \
  X(crs_destroy_function, tessaloc_crs_operation_destroy)        \
  X(crs_candidate_count_function, tessaloc_crs_operation_candidate_count) \
  X(crs_candidate_function, tessaloc_crs_operation_candidate)    \
  X(crs_convert_function, tessaloc_crs_convert)

typedef struct {
  PyObject_HEAD
#define FIELD(type, name) type name;
  ENGINE_FUNCTIONS(FIELD)
#undef FIELD
  PyObject *owner;       /* the loaded library: keeps the addresses valid */
  PyTypeObject *result;  /* tessaloc.Result, a tuple subclass of 7 fields */
} Engine;

static PyObject *status_name; /* "status": the Result's attribute */

/* The shift of a call: 11 doubles packed by the package (struct
   tessaloc_shift's fields in order). */
static int read_shift(PyObject *packed, tessaloc_shift *shift) {
  if (!PyBytes_Check(packed) || PyBytes_GET_SIZE(packed) != sizeof *shift) {
    PyErr_SetString(PyExc_TypeError, "shift: bytes of struct tessaloc_shift");
    return -1;
  }
  memcpy(shift, PyBytes_AS_STRING(packed), sizeof *shift);
  return 0;
}

/* The area of a call: None, or (west, south, east, north) in degrees. */
static int read_area(PyObject *object, tessaloc_area *area,
                     const tessaloc_area **given) {
  *given = NULL;
  if (object == Py_None) return 0;
  if (!PyTuple_Check(object) || PyTuple_GET_SIZE(object) != 4) {
    PyErr_SetString(PyExc_TypeError,
                    "area: (west, south, east, north) in degrees");
    return -1;
  }
  double values[4];
  for (int k = 0; k < 4; ++k) {
    values[k] = PyFloat_AsDouble(PyTuple_GET_ITEM(object, k));
    if (values[k] == -1.0 && PyErr_Occurred()) return -1;
  }
  area->west = values[0];
  area->south = values[1];
  area->east = values[2];
  area->north = values[3];
  *given = area;
  return 0;
}

/* The index of the first of status[i..count) that is a failure
   (TESSALOC_STATUS_FIRST_FAILURE or above), or count: eight statuses a step
   while none is, which takes a million converted points in 0.1 ms against
   0.7 ms one status a step (and the 1 MB of converted set by memset), on
   the machine docs/performance.md names for the package. */
typedef char a_status_below_the_first_failure_has_its_higher_bits_0
    [(TESSALOC_STATUS_FIRST_FAILURE & (TESSALOC_STATUS_FIRST_FAILURE - 1)) ==
             0 &&
         TESSALOC_STATUS_FIRST_FAILURE < 256
     ? 1
     : -1];
static npy_intp next_failure(const uint8_t *status, npy_intp i,
                             npy_intp count) {
  /* The bits of a byte from TESSALOC_STATUS_FIRST_FAILURE's up, in each of
     eight bytes. */
  const uint64_t failure_bits =
      UINT64_C(0x0101010101010101) *
      (uint8_t)(0x100 - TESSALOC_STATUS_FIRST_FAILURE);
  for (; count - i >= 8; i += 8) {
    uint64_t eight;
    memcpy(&eight, status + i, sizeof eight);
    if (eight & failure_bits) break;
  }
  for (; i < count; ++i) {
    if (status[i] >= TESSALOC_STATUS_FIRST_FAILURE) return i;
  }
  return count;
}

/* An input the library can read in place: an ndarray (not a subclass
   whose values differ from its data, such as a masked array: the package
   takes those apart first) of the type, aligned, C-contiguous, in native
   byte order, of count elements. */
static int readable(PyObject *object, int type, npy_intp count) {
  if (!PyArray_CheckExact(object)) return 0;
  PyArrayObject *array = (PyArrayObject *)object;
  return PyArray_TYPE(array) == type && PyArray_ISNOTSWAPPED(array) &&
         PyArray_ISALIGNED(array) && PyArray_IS_C_CONTIGUOUS(array) &&
         PyArray_SIZE(array) == count;
}

static PyObject *result_of(Engine *self, PyObject *items[7],
                           PyObject *status) {
  PyObject *result = self->result->tp_alloc(self->result, 7);
  if (result == NULL) {
    for (int k = 0; k < 7; ++k) Py_DECREF(items[k]);
    Py_DECREF(status);
    return NULL;
  }
  for (int k = 0; k < 7; ++k) PyTuple_SET_ITEM(result, k, items[k]);
  int set = PyObject_SetAttr(result, status_name, status);
  Py_DECREF(status);
  if (set < 0) {
    Py_DECREF(result);
    return NULL;
  }
  return result;
}

/* Engine.convert(shift, a, b, zone, height, flags, threads, shape, area):
   a, b the longitudes and latitudes (zone None) or the eastings and
   northings (zone the int32 zones); height None for all zeros. shape None:
   a one-dimensional call on the inputs as they are, or None when one of
   them cannot be read in place (the package then prepares them). Else the
   inputs are flat arrays of prod(shape) points, and the outputs take the
   shape. Returns (Result, first): the Result of the seven output arrays
   with the statuses, first the index of the first point not converted, -1
   when every point was. */
static PyObject *engine_convert(Engine *self, PyObject *const *args,
                                Py_ssize_t nargs) {
  if (nargs != 9) {
    PyErr_SetString(PyExc_TypeError, "convert takes 9 arguments");
    return NULL;
  }
  tessaloc_request request;
  memset(&request, 0, sizeof request);
  request.size = sizeof request;
  tessaloc_shift shift;
  if (read_shift(args[0], &shift) < 0) return NULL;
  tessaloc_area area;
  if (read_area(args[8], &area, &request.area) < 0) return NULL;
  PyObject *a = args[1], *b = args[2], *zone = args[3], *height = args[4];
  const int geographic = zone == Py_None;
  unsigned long flags = PyLong_AsUnsignedLong(args[5]);
  unsigned long threads = PyLong_AsUnsignedLong(args[6]);
  if (PyErr_Occurred()) return NULL;
  PyObject *shape = args[7];

  npy_intp dims[NPY_MAXDIMS];
  int nd;
  npy_intp count;
  if (shape == Py_None) {
    if (!PyArray_CheckExact(a) || PyArray_NDIM((PyArrayObject *)a) != 1)
      Py_RETURN_NONE;
    nd = 1;
    count = dims[0] = PyArray_DIM((PyArrayObject *)a, 0);
  } else {
    if (!PyTuple_Check(shape) || PyTuple_GET_SIZE(shape) > NPY_MAXDIMS) {
      PyErr_SetString(PyExc_TypeError, "shape: a tuple");
      return NULL;
    }
    nd = (int)PyTuple_GET_SIZE(shape);
    count = 1;
    for (int k = 0; k < nd; ++k) {
      dims[k] = PyLong_AsSsize_t(PyTuple_GET_ITEM(shape, k));
      if (dims[k] < 0) {
        if (!PyErr_Occurred())
          PyErr_SetString(PyExc_ValueError, "shape: negative dimension");
        return NULL;
      }
      count *= dims[k];
    }
  }
  if (!readable(a, NPY_DOUBLE, count) || !readable(b, NPY_DOUBLE, count) ||
      (!geographic && !readable(zone, NPY_INT32, count)) ||
      (height != Py_None && !readable(height, NPY_DOUBLE, count))) {
    if (shape == Py_None) Py_RETURN_NONE;
    PyErr_SetString(PyExc_TypeError,
                    "inputs: aligned C-contiguous float64 (zone int32) arrays "
                    "of the shape's size");
    return NULL;
  }

  /* Seven outputs and the statuses, never written here before the library
     writes them (np.empty: a large one is fresh pages that the library's
     threads fault in where they run). */
  static const int types[8] = {NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE,
                               NPY_DOUBLE, NPY_DOUBLE, NPY_INT32,
                               NPY_BOOL,   NPY_UINT8};
  PyObject *out[8];
  for (int k = 0; k < 8; ++k) {
    out[k] = PyArray_SimpleNew(nd, dims, types[k]);
    if (out[k] == NULL) {
      while (k--) Py_DECREF(out[k]);
      return NULL;
    }
  }
#define DATA(object) PyArray_DATA((PyArrayObject *)(object))
  request.shift = &shift;
  request.count = (size_t)count;
  if (geographic) {
    request.longitude = DATA(a);
    request.latitude = DATA(b);
  } else {
    request.easting = DATA(a);
    request.northing = DATA(b);
    request.zone = DATA(zone);
  }
  request.height = height == Py_None ? NULL : DATA(height);
  request.out_longitude = DATA(out[0]);
  request.out_latitude = DATA(out[1]);
  request.out_height = DATA(out[2]);
  request.out_easting = DATA(out[3]);
  request.out_northing = DATA(out[4]);
  request.out_zone = DATA(out[5]);
  request.status = DATA(out[7]);
  request.flags = (unsigned)flags;
  request.threads = (unsigned)threads;
  int error = 0;
  Py_ssize_t first = -1;
  if (count > 0) {
    int32_t *zones = request.out_zone;
    npy_bool *converted = DATA(out[6]);
    const uint8_t *status = request.status;
    Py_BEGIN_ALLOW_THREADS
    error = self->tessaloc_convert(&request);
    if (error == 0) {
      /* converted from the statuses; a point that failed holds zone 0
         (the package's no-zone) where the library writes
         TESSALOC_FAILED_ZONE. */
      memset(converted, 1, (size_t)count * sizeof *converted);
      for (npy_intp i = next_failure(status, 0, count); i < count;
           i = next_failure(status, i + 1, count)) {
        converted[i] = 0;
        zones[i] = 0;
        if (first < 0) first = i;
      }
    }
    Py_END_ALLOW_THREADS
  }
#undef DATA
  if (error != 0) {
    for (int k = 0; k < 8; ++k) Py_DECREF(out[k]);
    PyErr_Format(PyExc_ValueError, "tessaloc_convert refused the call (%d)",
                 error);
    return NULL;
  }
  PyObject *first_index = PyLong_FromSsize_t(first);
  if (first_index == NULL) {
    for (int k = 0; k < 8; ++k) Py_DECREF(out[k]);
    return NULL;
  }
  PyObject *result = result_of(self, out, out[7]);
  if (result == NULL) {
    Py_DECREF(first_index);
    return NULL;
  }
  PyObject *tuple = PyTuple_New(2);
  if (tuple == NULL) {
    Py_DECREF(result);
    Py_DECREF(first_index);
    return NULL;
  }
  PyTuple_SET_ITEM(tuple, 0, result);
  PyTuple_SET_ITEM(tuple, 1, first_index);
  return tuple;
}

static PyObject *double_scalar(double value) {
  PyObject *scalar = PyArrayScalar_New(Double);
  if (scalar != NULL) PyArrayScalar_ASSIGN(scalar, Double, value);
  return scalar;
}

/* Engine.point(shift, a, b, zone, height, flags, area): one point of
   Python numbers (a, b, height floats; zone None for a geographic point,
   else an int that fits in 32 bits), its Result of numpy scalars with a
   status. */
static PyObject *engine_point(Engine *self, PyObject *const *args,
                              Py_ssize_t nargs) {
  if (nargs != 7) {
    PyErr_SetString(PyExc_TypeError, "point takes 7 arguments");
    return NULL;
  }
  tessaloc_shift shift;
  if (read_shift(args[0], &shift) < 0) return NULL;
  tessaloc_area area;
  const tessaloc_area *given;
  if (read_area(args[6], &area, &given) < 0) return NULL;
  const double a = PyFloat_AsDouble(args[1]);
  const double b = PyFloat_AsDouble(args[2]);
  const double height = PyFloat_AsDouble(args[4]);
  long zone = 0;
  int overflow = 0;
  if (args[3] != Py_None) zone = PyLong_AsLongAndOverflow(args[3], &overflow);
  const unsigned long flags = PyLong_AsUnsignedLong(args[5]);
  if (PyErr_Occurred()) return NULL;
  if (overflow || zone < INT32_MIN || zone > INT32_MAX) {
    PyErr_Format(PyExc_ValueError, "zone = %S does not fit in 32 bits",
                 args[3]);
    return NULL;
  }
  tessaloc_point_result r;
  int error;
  if (args[3] == Py_None)
    error = self->tessaloc_convert_point(&shift, a, b, 0.0, 0.0, 0, height,
                                         (unsigned)flags, given, &r);
  else
    error = self->tessaloc_convert_point(&shift, 0.0, 0.0, a, b,
                                         (int32_t)zone, height,
                                         (unsigned)flags, given, &r);
  if (error != 0) {
    PyErr_Format(PyExc_ValueError,
                 "tessaloc_convert_point refused the call (%d)", error);
    return NULL;
  }
  const int ok = r.status < TESSALOC_STATUS_FIRST_FAILURE;
  PyObject *items[7] = {
      double_scalar(r.longitude), double_scalar(r.latitude),
      double_scalar(r.height),    double_scalar(r.easting),
      double_scalar(r.northing),  PyArrayScalar_New(Int),
      PyArrayScalar_FromLong(ok)};
  Py_INCREF(items[6]); /* a shared np.bool_, returned unreferenced */
  PyObject *status = PyArrayScalar_New(UByte);
  int failed = status == NULL;
  for (int k = 0; k < 7; ++k) failed |= items[k] == NULL;
  if (failed) {
    for (int k = 0; k < 7; ++k) Py_XDECREF(items[k]);
    Py_XDECREF(status);
    return NULL;
  }
  PyArrayScalar_ASSIGN(items[5], Int, ok ? r.zone : 0);
  PyArrayScalar_ASSIGN(status, UByte, (npy_ubyte)r.status);
  return result_of(self, items, status);
}

/* Engine.status_text(code): the library's reason for a status. */
static PyObject *engine_status_text(Engine *self, PyObject *code) {
  const long value = PyLong_AsLong(code);
  if (value == -1 && PyErr_Occurred()) return NULL;
  if (value < INT32_MIN || value > INT32_MAX) {
    PyErr_SetString(PyExc_ValueError, "status: a 32-bit code");
    return NULL;
  }
  return PyUnicode_FromString(self->tessaloc_status_text((int)value));
}

static PyObject *shift_bytes(const tessaloc_shift *shift) {
  return PyBytes_FromStringAndSize((const char *)shift, sizeof *shift);
}

/* Engine.shift_check(shift): 0 or the status of the shift's first fault. */
static PyObject *engine_shift_check(Engine *self, PyObject *packed) {
  tessaloc_shift shift;
  if (read_shift(packed, &shift) < 0) return NULL;
  return PyLong_FromLong(self->tessaloc_shift_check(&shift));
}

/* Engine.shift_reverse(shift): the packed shift that undoes it. */
static PyObject *engine_shift_reverse(Engine *self, PyObject *packed) {
  tessaloc_shift shift;
  if (read_shift(packed, &shift) < 0) return NULL;
  shift = self->tessaloc_shift_reverse(shift);
  return shift_bytes(&shift);
}

/* Engine.epsg(): every row of the library's EPSG table as a tuple (code,
   status, reason, name, method, source_crs, target_crs, source_crs_name,
   target_crs_name, source_ellipsoid, target_ellipsoid, shift (packed),
   accuracy, accuracy_text, (west, south, east, north), area_name). */
static PyObject *engine_epsg(Engine *self, PyObject *unused) {
  (void)unused;
  const size_t count = self->tessaloc_epsg_count();
  PyObject *rows = PyList_New((Py_ssize_t)count);
  if (rows == NULL) return NULL;
  for (size_t i = 0; i < count; ++i) {
    const tessaloc_epsg_transformation *t = self->tessaloc_epsg_at(i);
    PyObject *row = t == NULL ? NULL : Py_BuildValue(
        "(iissiiissssNds(dddd)s)", (int)t->code, t->status, t->reason,
        t->name, (int)t->method, (int)t->source_crs, (int)t->target_crs,
        t->source_crs_name, t->target_crs_name, t->source_ellipsoid,
        t->target_ellipsoid, shift_bytes(&t->shift), t->accuracy,
        t->accuracy_text, t->area.west, t->area.south, t->area.east,
        t->area.north, t->area_name);
    if (row == NULL) {
      if (!PyErr_Occurred())
        PyErr_SetString(PyExc_RuntimeError, "tessaloc_epsg_at gave NULL");
      Py_DECREF(rows);
      return NULL;
    }
    PyList_SET_ITEM(rows, (Py_ssize_t)i, row);
  }
  return rows;
}

static PyObject *ellipsoid_row(const tessaloc_ellipsoid *e) {
  return Py_BuildValue("(ssidds)", e->name, e->alias, (int)e->epsg, e->a,
                       e->rf, e->source);
}

/* Engine.ellipsoids(): the library's ellipsoid table, (name, alias, epsg,
   a, rf, source) a row. */
static PyObject *engine_ellipsoids(Engine *self, PyObject *unused) {
  (void)unused;
  const size_t count = self->tessaloc_ellipsoid_count();
  PyObject *rows = PyList_New((Py_ssize_t)count);
  if (rows == NULL) return NULL;
  for (size_t i = 0; i < count; ++i) {
    const tessaloc_ellipsoid *e = self->tessaloc_ellipsoid_at(i);
    PyObject *row = e == NULL ? NULL : ellipsoid_row(e);
    if (row == NULL) {
      if (!PyErr_Occurred())
        PyErr_SetString(PyExc_RuntimeError, "tessaloc_ellipsoid_at gave NULL");
      Py_DECREF(rows);
      return NULL;
    }
    PyList_SET_ITEM(rows, (Py_ssize_t)i, row);
  }
  return rows;
}

/* Engine.ellipsoid_find(name): the row of a name or alias, or None. */
static PyObject *engine_ellipsoid_find(Engine *self, PyObject *name) {
  Py_ssize_t size;
  const char *text = PyUnicode_AsUTF8AndSize(name, &size);
  if (text == NULL) return NULL;
  /* A name with a NUL in it names no ellipsoid (C would read less). */
  if (strlen(text) != (size_t)size) Py_RETURN_NONE;
  const tessaloc_ellipsoid *e = self->tessaloc_ellipsoid_find(text);
  if (e == NULL) Py_RETURN_NONE;
  return ellipsoid_row(e);
}

/* The indexes of the rows of a table (the EPSG transformations, or the CRSs
   when crs is 1) that the library's matcher finds words (a sequence of str)
   in. Each word goes to it as its UTF-8 bytes with their size, NULs and
   lone surrogates (as "surrogatepass" encodes them) included: bytes that no
   field holds, so that such a word matches no row. */
static PyObject *matching_rows(Engine *self, PyObject *words, int crs) {
  PyObject *list = PySequence_Fast(words, "words: a sequence of str");
  if (list == NULL) return NULL;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(list);
  PyObject *bytes = PyList_New(n); /* keeps the encoded words alive */
  const char **text = PyMem_Calloc((size_t)n + 1, sizeof *text);
  size_t *size = PyMem_Calloc((size_t)n + 1, sizeof *size);
  PyObject *rows = NULL;
  if (bytes == NULL || text == NULL || size == NULL) {
    if (bytes != NULL) PyErr_NoMemory();
    goto done;
  }
  for (Py_ssize_t k = 0; k < n; ++k) {
    PyObject *word = PySequence_Fast_GET_ITEM(list, k);
    if (!PyUnicode_Check(word)) {
      PyErr_Format(PyExc_TypeError, "words (str), not %.100s",
                   Py_TYPE(word)->tp_name);
      goto done;
    }
    PyObject *encoded = PyUnicode_AsEncodedString(word, "utf-8",
                                                  "surrogatepass");
    if (encoded == NULL) goto done;
    PyList_SET_ITEM(bytes, k, encoded);
    text[k] = PyBytes_AS_STRING(encoded);
    size[k] = (size_t)PyBytes_GET_SIZE(encoded);
  }
  rows = PyList_New(0);
  if (rows == NULL) goto done;
  const size_t count =
      crs ? self->tessaloc_crs_count() : self->tessaloc_epsg_count();
  for (size_t i = 0; i < count; ++i) {
    const int match =
        crs ? self->tessaloc_crs_matches(self->tessaloc_crs_at(i), text, size,
                                         (size_t)n)
            : self->tessaloc_epsg_matches(self->tessaloc_epsg_at(i), text,
                                          size, (size_t)n);
    if (!match) continue;
    PyObject *index = PyLong_FromSize_t(i);
    if (index == NULL || PyList_Append(rows, index) < 0) {
      Py_XDECREF(index);
      Py_CLEAR(rows);
      goto done;
    }
    Py_DECREF(index);
  }
done:
  PyMem_Free(size);
  PyMem_Free(text);
  Py_XDECREF(bytes);
  Py_DECREF(list);
  return rows;
}

/* Engine.epsg_matching(words): the indexes of the EPSG table's rows whose
   name or area holds every word (tessaloc_epsg_matches). */
static PyObject *engine_epsg_matching(Engine *self, PyObject *words) {
  return matching_rows(self, words, 0);
}

/* Engine.crs_matching(words): the indexes of the CRS table's rows whose
   name, datum or area holds every word (tessaloc_crs_matches). */
static PyObject *engine_crs_matching(Engine *self, PyObject *words) {
  return matching_rows(self, words, 1);
}

static PyObject *engine_epsg_version(Engine *self, PyObject *unused) {
  (void)unused;
  return PyUnicode_FromString(self->tessaloc_epsg_version());
}

static PyObject *engine_build_id(Engine *self, PyObject *unused) {
  (void)unused;
  return PyUnicode_FromString(self->tessaloc_build_id());
}

/* ---- Coordinate reference systems by EPSG code (tessaloc_crs.h) ---- */

/* A CrsOperation: one tessaloc_crs_operation, and the Engine whose
   functions it calls (kept alive with it). */
typedef struct {
  PyObject_HEAD
  Engine *engine;
  tessaloc_crs_operation *operation;
} CrsOperation;

static void crs_operation_dealloc(CrsOperation *self) {
  if (self->operation != NULL)
    self->engine->tessaloc_crs_operation_destroy(self->operation);
  Py_XDECREF(self->engine);
  Py_TYPE(self)->tp_free((PyObject *)self);
}

/* CrsOperation.candidates(): ((code, reversed), ...) in PROJ's order. */
static PyObject *crs_operation_candidates(CrsOperation *self,
                                          PyObject *unused) {
  (void)unused;
  const size_t count =
      self->engine->tessaloc_crs_operation_candidate_count(self->operation);
  PyObject *list = PyTuple_New((Py_ssize_t)count);
  if (list == NULL) return NULL;
  for (size_t i = 0; i < count; ++i) {
    int reversed = 0;
    const int32_t code = self->engine->tessaloc_crs_operation_candidate(
        self->operation, i, &reversed);
    PyObject *item = Py_BuildValue("(iO)", (int)code,
                                   reversed ? Py_True : Py_False);
    if (item == NULL) {
      Py_DECREF(list);
      return NULL;
    }
    PyTuple_SET_ITEM(list, (Py_ssize_t)i, item);
  }
  return list;
}

/* The number of points of shape (a tuple), or -1 with an exception. */
static npy_intp shape_count(PyObject *shape, npy_intp dims[NPY_MAXDIMS],
                            int *nd) {
  if (!PyTuple_Check(shape) || PyTuple_GET_SIZE(shape) > NPY_MAXDIMS) {
    PyErr_SetString(PyExc_TypeError, "shape: a tuple");
    return -1;
  }
  *nd = (int)PyTuple_GET_SIZE(shape);
  npy_intp count = 1;
  for (int k = 0; k < *nd; ++k) {
    dims[k] = PyLong_AsSsize_t(PyTuple_GET_ITEM(shape, k));
    if (dims[k] < 0) {
      if (!PyErr_Occurred())
        PyErr_SetString(PyExc_ValueError, "shape: negative dimension");
      return -1;
    }
    count *= dims[k];
  }
  return count;
}

/* CrsOperation.convert(x, y, z, flags, failed, codes, shape): x, y (z, or
   None for heights of 0) aligned C-contiguous float64 arrays of
   prod(shape) points in the source CRS's axis order (TESSALOC_CRS_ALWAYS_XY
   in flags: easting or longitude first). failed: the value written to the
   outputs of a point not converted (the library writes NaN; pyproj's
   transform gives inf), or None to keep NaN. full: whether to return
   each point's transformation code and the output height even without an
   input height (the shifted one of a geographic 3D target). Returns (x, y,
   z or None, codes or None, status, first): arrays of the shape, first the
   flat index of the first point not converted, -1 when every point was.
   The library works with the GIL released. */
static PyObject *crs_operation_convert(CrsOperation *self,
                                       PyObject *const *args,
                                       Py_ssize_t nargs) {
  if (nargs != 7) {
    PyErr_SetString(PyExc_TypeError, "convert takes 7 arguments");
    return NULL;
  }
  PyObject *x = args[0], *y = args[1], *z = args[2];
  const unsigned long flags = PyLong_AsUnsignedLong(args[3]);
  if (flags == (unsigned long)-1 && PyErr_Occurred()) return NULL;
  const int fill = args[4] != Py_None;
  const double failed = fill ? PyFloat_AsDouble(args[4]) : 0.0;
  if (fill && failed == -1.0 && PyErr_Occurred()) return NULL;
  const int full = PyObject_IsTrue(args[5]);
  if (full < 0) return NULL;
  npy_intp dims[NPY_MAXDIMS];
  int nd;
  const npy_intp count = shape_count(args[6], dims, &nd);
  if (count < 0) return NULL;
  const int has_z = z != Py_None;
  if (!readable(x, NPY_DOUBLE, count) || !readable(y, NPY_DOUBLE, count) ||
      (has_z && !readable(z, NPY_DOUBLE, count))) {
    PyErr_SetString(PyExc_TypeError,
                    "inputs: aligned C-contiguous float64 arrays of the "
                    "shape's size");
    return NULL;
  }
  PyObject *out[5] = {NULL, NULL, NULL, NULL, NULL};
  static const int types[5] = {NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE, NPY_INT32,
                               NPY_UINT8};
  const int wanted[5] = {1, 1, has_z || full, full, 1};
  for (int k = 0; k < 5; ++k) {
    if (!wanted[k]) continue;
    out[k] = PyArray_SimpleNew(nd, dims, types[k]);
    if (out[k] == NULL) {
      for (int j = 0; j < k; ++j) Py_XDECREF(out[j]);
      return NULL;
    }
  }
#define DATA(object) \
  ((object) == NULL || (object) == Py_None ? NULL \
                                           : PyArray_DATA((PyArrayObject *)(object)))
  const double *in_x = DATA(x), *in_y = DATA(y), *in_z = DATA(z);
  double *out_x = DATA(out[0]), *out_y = DATA(out[1]), *out_z = DATA(out[2]);
  int32_t *codes = DATA(out[3]);
  const uint8_t *status = DATA(out[4]);
#undef DATA
  Py_ssize_t first = -1;
  if (count > 0) {
    Py_BEGIN_ALLOW_THREADS
    self->engine->tessaloc_crs_convert(self->operation, (size_t)count, in_x,
                                       in_y, in_z, out_x, out_y, out_z, codes,
                                       (uint8_t *)status, (unsigned)flags);
    for (npy_intp i = next_failure(status, 0, count); i < count;
         i = next_failure(status, i + 1, count)) {
      if (first < 0) first = i;
      if (fill) {
        out_x[i] = out_y[i] = failed;
        if (out_z != NULL) out_z[i] = failed;
      }
    }
    Py_END_ALLOW_THREADS
  }
  for (int k = 0; k < 5; ++k) {
    if (out[k] == NULL) {
      Py_INCREF(Py_None);
      out[k] = Py_None;
    }
  }
  return Py_BuildValue("(NNNNNn)", out[0], out[1], out[2], out[3], out[4],
                       first);
}

/* CrsOperation.point(x, y, z, flags, failed): one point of Python numbers
   (z None for a height of 0), (x, y, z, code, status) as Python floats and
   ints; failed as for convert. */
static PyObject *crs_operation_point(CrsOperation *self,
                                     PyObject *const *args, Py_ssize_t nargs) {
  if (nargs != 5) {
    PyErr_SetString(PyExc_TypeError, "point takes 5 arguments");
    return NULL;
  }
  const double x = PyFloat_AsDouble(args[0]);
  const double y = PyFloat_AsDouble(args[1]);
  const double z = args[2] == Py_None ? 0.0 : PyFloat_AsDouble(args[2]);
  const unsigned long flags = PyLong_AsUnsignedLong(args[3]);
  const int fill = args[4] != Py_None;
  const double failed = fill ? PyFloat_AsDouble(args[4]) : 0.0;
  if (PyErr_Occurred()) return NULL;
  double ox, oy, oz;
  int32_t code;
  uint8_t status;
  self->engine->tessaloc_crs_convert(self->operation, 1, &x, &y, &z, &ox, &oy,
                                     &oz, &code, &status, (unsigned)flags);
  if (fill && status >= TESSALOC_STATUS_FIRST_FAILURE) ox = oy = oz = failed;
  return Py_BuildValue("(dddii)", ox, oy, oz, (int)code, (int)status);
}

static PyMethodDef crs_operation_methods[] = {
    {"candidates", (PyCFunction)crs_operation_candidates, METH_NOARGS,
     "candidates(): ((code, reversed), ...) in PROJ's order"},
    {"convert", (PyCFunction)(void (*)(void))crs_operation_convert,
     METH_FASTCALL, "convert(x, y, z, flags, failed, codes, shape)"},
    {"point", (PyCFunction)(void (*)(void))crs_operation_point, METH_FASTCALL,
     "point(x, y, z, flags, failed)"},
    {NULL, NULL, 0, NULL}};

static PyTypeObject CrsOperationType = {
    PyVarObject_HEAD_INIT(NULL, 0).tp_name = "tessaloc._engine.CrsOperation",
    .tp_basicsize = sizeof(CrsOperation),
    .tp_dealloc = (destructor)crs_operation_dealloc,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = "A CRS-to-CRS operation of libTessalocArray "
              "(Engine.crs_operation).",
    .tp_methods = crs_operation_methods,
};

static int int32_argument(PyObject *object, const char *name,
                          int32_t *value) {
  int overflow = 0;
  const long v = PyLong_AsLongAndOverflow(object, &overflow);
  if (v == -1 && PyErr_Occurred()) return -1;
  if (overflow || v < INT32_MIN || v > INT32_MAX) {
    PyErr_Format(PyExc_ValueError, "%s = %S does not fit in 32 bits", name,
                 object);
    return -1;
  }
  *value = (int32_t)v;
  return 0;
}

/* Engine.crs_operation(source, target, transformation): the operation
   between two EPSG codes of the CRS table, transformation 0 for the
   per-point choice or one code fixed; ValueError with the library's reason
   when it refuses. */
static PyObject *engine_crs_operation(Engine *self, PyObject *const *args,
                                      Py_ssize_t nargs) {
  if (nargs != 3) {
    PyErr_SetString(PyExc_TypeError, "crs_operation takes 3 arguments");
    return NULL;
  }
  int32_t source, target, transformation;
  if (int32_argument(args[0], "source", &source) < 0 ||
      int32_argument(args[1], "target", &target) < 0 ||
      int32_argument(args[2], "transformation", &transformation) < 0)
    return NULL;
  CrsOperation *op = PyObject_New(CrsOperation, &CrsOperationType);
  if (op == NULL) return NULL;
  Py_INCREF(self);
  op->engine = self;
  char error[2048] = "";
  Py_BEGIN_ALLOW_THREADS
  op->operation =
      transformation == 0
          ? self->tessaloc_crs_operation_create(source, target, error,
                                                sizeof error)
          : self->tessaloc_crs_operation_create_fixed(
                source, target, transformation, error, sizeof error);
  Py_END_ALLOW_THREADS
  if (op->operation == NULL) {
    Py_DECREF(op);
    if (error[0] == '\0') return PyErr_NoMemory();
    PyErr_SetString(PyExc_ValueError, error);
    return NULL;
  }
  return (PyObject *)op;
}

static PyObject *crs_row(const tessaloc_crs_info *c) {
  return Py_BuildValue("(iisiidiisddsdddd)", (int)c->code, (int)c->kind,
                       c->name, (int)c->base, (int)c->zone, c->false_northing,
                       (int)c->north_first, (int)c->datum, c->datum_name, c->a,
                       c->rf, c->area_name, c->west, c->south, c->east,
                       c->north);
}

/* Engine.crs_table(): every row of the CRS table as (code, kind, name,
   base, zone, false_northing, north_first, datum, datum_name, a, rf,
   area_name, west, south, east, north). */
static PyObject *engine_crs_table(Engine *self, PyObject *unused) {
  (void)unused;
  const size_t count = self->tessaloc_crs_count();
  PyObject *rows = PyList_New((Py_ssize_t)count);
  if (rows == NULL) return NULL;
  for (size_t i = 0; i < count; ++i) {
    const tessaloc_crs_info *c = self->tessaloc_crs_at(i);
    PyObject *row = c == NULL ? NULL : crs_row(c);
    if (row == NULL) {
      if (!PyErr_Occurred())
        PyErr_SetString(PyExc_RuntimeError, "tessaloc_crs_at gave NULL");
      Py_DECREF(rows);
      return NULL;
    }
    PyList_SET_ITEM(rows, (Py_ssize_t)i, row);
  }
  return rows;
}

/* Engine.crs_csv_line(code): the library's CSV line of a CRS, or None. */
static PyObject *engine_crs_csv_line(Engine *self, PyObject *code) {
  int32_t value;
  if (int32_argument(code, "code", &value) < 0) return NULL;
  const tessaloc_crs_info *c = self->tessaloc_crs_find(value);
  if (c == NULL) Py_RETURN_NONE;
  const size_t size = self->tessaloc_crs_csv_line(c, NULL, 0) + 1;
  char *line = PyMem_Malloc(size);
  if (line == NULL) return PyErr_NoMemory();
  self->tessaloc_crs_csv_line(c, line, size);
  PyObject *text = PyUnicode_FromString(line);
  PyMem_Free(line);
  return text;
}

static PyObject *engine_crs_version(Engine *self, PyObject *unused) {
  (void)unused;
  return PyUnicode_FromString(self->tessaloc_crs_version());
}

static PyMethodDef engine_methods[] = {
    {"status_text", (PyCFunction)engine_status_text, METH_O,
     "status_text(code): the reason the library gives for a status"},
    {"shift_check", (PyCFunction)engine_shift_check, METH_O,
     "shift_check(shift): 0 or the status of the shift's first fault"},
    {"shift_reverse", (PyCFunction)engine_shift_reverse, METH_O,
     "shift_reverse(shift): the shift that undoes it"},
    {"epsg", (PyCFunction)engine_epsg, METH_NOARGS,
     "epsg(): the rows of the library's EPSG table"},
    {"ellipsoid_find", (PyCFunction)engine_ellipsoid_find, METH_O,
     "ellipsoid_find(name): the ellipsoid of a name or alias, or None"},
    {"epsg_version", (PyCFunction)engine_epsg_version, METH_NOARGS,
     "epsg_version(): the EPSG dataset's version"},
    {"ellipsoids", (PyCFunction)engine_ellipsoids, METH_NOARGS,
     "ellipsoids(): the rows of the library's ellipsoid table"},
    {"build_id", (PyCFunction)engine_build_id, METH_NOARGS,
     "build_id(): the library's build identifier"},
    {"convert", (PyCFunction)(void (*)(void))engine_convert, METH_FASTCALL,
     "convert(shift, a, b, zone, height, flags, threads, shape, area)"},
    {"point", (PyCFunction)(void (*)(void))engine_point, METH_FASTCALL,
     "point(shift, a, b, zone, height, flags, area)"},
    {"crs_operation", (PyCFunction)(void (*)(void))engine_crs_operation,
     METH_FASTCALL, "crs_operation(source, target, transformation)"},
    {"crs_table", (PyCFunction)engine_crs_table, METH_NOARGS,
     "crs_table(): the rows of the library's CRS table"},
    {"crs_csv_line", (PyCFunction)engine_crs_csv_line, METH_O,
     "crs_csv_line(code): the CSV line of a CRS, or None"},
    {"epsg_matching", (PyCFunction)engine_epsg_matching, METH_O,
     "epsg_matching(words): the indexes of the EPSG rows holding the words"},
    {"crs_matching", (PyCFunction)engine_crs_matching, METH_O,
     "crs_matching(words): the indexes of the CRS rows holding the words"},
    {"crs_version", (PyCFunction)engine_crs_version, METH_NOARGS,
     "crs_version(): the EPSG dataset version of the CRS table"},
    {NULL, NULL, 0, NULL}};

static void engine_dealloc(Engine *self) {
  Py_XDECREF(self->owner);
  Py_XDECREF(self->result);
  Py_TYPE(self)->tp_free((PyObject *)self);
}

/* Engine(addresses, owner, Result): addresses {name: address} of the
   functions of ENGINE_FUNCTIONS in the loaded library. */
static PyObject *engine_new(PyTypeObject *type, PyObject *args,
                            PyObject *kwargs) {
  PyObject *addresses, *owner, *result;
  if (kwargs != NULL && PyDict_Size(kwargs) != 0) {
    PyErr_SetString(PyExc_TypeError, "Engine takes no keyword arguments");
    return NULL;
  }
  if (!PyArg_UnpackTuple(args, "Engine", 3, 3, &addresses, &owner, &result))
    return NULL;
  if (!PyDict_Check(addresses)) {
    PyErr_SetString(PyExc_TypeError, "Engine: addresses must be a dict");
    return NULL;
  }
  if (!PyType_Check(result) ||
      !PyType_IsSubtype((PyTypeObject *)result, &PyTuple_Type)) {
    PyErr_SetString(PyExc_TypeError, "Engine: Result must be a tuple type");
    return NULL;
  }
  Engine *self = (Engine *)type->tp_alloc(type, 0);
  if (self == NULL) return NULL;
  /* Object pointers to function pointers: what dlsym gives, through the
     ctypes addresses. */
#define BIND(type, name)                                                  \
  {                                                                       \
    PyObject *value = PyDict_GetItemString(addresses, #name);             \
    void *address = value == NULL ? NULL : PyLong_AsVoidPtr(value);       \
    if (address == NULL) {                                                \
      if (!PyErr_Occurred())                                              \
        PyErr_SetString(PyExc_ValueError, "Engine: no address of " #name); \
      Py_DECREF(self);                                                    \
      return NULL;                                                        \
    }                                                                     \
    memcpy(&self->name, &address, sizeof self->name);                     \
  }
  ENGINE_FUNCTIONS(BIND)
#undef BIND
  Py_INCREF(owner);
  self->owner = owner;
  Py_INCREF(result);
  self->result = (PyTypeObject *)result;
  return (PyObject *)self;
}

static PyTypeObject EngineType = {
    PyVarObject_HEAD_INIT(NULL, 0).tp_name = "tessaloc._engine.Engine",
    .tp_basicsize = sizeof(Engine),
    .tp_dealloc = (destructor)engine_dealloc,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = "The calls of one loaded libTessalocArray.",
    .tp_methods = engine_methods,
    .tp_new = engine_new,
};

static struct PyModuleDef module = {
    PyModuleDef_HEAD_INIT, "_engine",
    "The tessaloc package's calls of libTessalocArray.", -1, NULL,
    NULL, NULL, NULL, NULL};

PyMODINIT_FUNC PyInit__engine(void) {
  import_array();
  if (PyType_Ready(&EngineType) < 0) return NULL;
  if (PyType_Ready(&CrsOperationType) < 0) return NULL;
  status_name = PyUnicode_InternFromString("status");
  if (status_name == NULL) return NULL;
  PyObject *m = PyModule_Create(&module);
  if (m == NULL) return NULL;
  Py_INCREF(&EngineType);
  if (PyModule_AddObject(m, "Engine", (PyObject *)&EngineType) < 0) {
    Py_DECREF(&EngineType);
    Py_DECREF(m);
    return NULL;
  }
  /* FUNCTIONS: the names the Engine's addresses are looked up by. */
  static const char *const function_names[] = {
#define NAME(type, name) #name,
      ENGINE_FUNCTIONS(NAME)
#undef NAME
  };
  const Py_ssize_t functions =
      (Py_ssize_t)(sizeof function_names / sizeof *function_names);
  PyObject *names = PyTuple_New(functions);
  if (names == NULL) {
    Py_DECREF(m);
    return NULL;
  }
  for (Py_ssize_t k = 0; k < functions; ++k) {
    PyObject *name = PyUnicode_FromString(function_names[k]);
    if (name == NULL) {
      Py_DECREF(names);
      Py_DECREF(m);
      return NULL;
    }
    PyTuple_SET_ITEM(names, k, name);
  }
  if (PyModule_AddObject(m, "FUNCTIONS", names) < 0) {
    Py_DECREF(names);
    Py_DECREF(m);
    return NULL;
  }
  /* INPUT_OF_STATUS: {status: the input whose bound it names}. */
  PyObject *inputs = Py_BuildValue(
      "{isisisisis}", TESSALOC_STATUS_ZONE_OUTSIDE, "zone",
      TESSALOC_STATUS_EASTING_OUTSIDE, "easting",
      TESSALOC_STATUS_NORTHING_OUTSIDE, "northing",
      TESSALOC_STATUS_LONGITUDE_OUTSIDE, "longitude",
      TESSALOC_STATUS_LATITUDE_OUTSIDE, "latitude");
  if (inputs == NULL || PyModule_AddObject(m, "INPUT_OF_STATUS", inputs) < 0) {
    Py_XDECREF(inputs);
    Py_DECREF(m);
    return NULL;
  }
  if (PyModule_AddIntConstant(m, "FIRST_FAILURE",
                              TESSALOC_STATUS_FIRST_FAILURE) < 0 ||
      PyModule_AddIntConstant(m, "CHECK_DOMAIN", TESSALOC_CHECK_DOMAIN) < 0 ||
      PyModule_AddIntConstant(m, "STRICT_AREA", TESSALOC_STRICT_AREA) < 0 ||
      PyModule_AddIntConstant(m, "INVERSE", TESSALOC_INVERSE) < 0 ||
      PyModule_AddIntConstant(m, "SHIFT_SIZE", sizeof(tessaloc_shift)) < 0 ||
      PyModule_AddIntConstant(m, "CRS_ALWAYS_XY", TESSALOC_CRS_ALWAYS_XY) < 0 ||
      PyModule_AddIntConstant(m, "CRS_STRICT_AREA", TESSALOC_CRS_STRICT_AREA) <
          0 ||
      PyModule_AddIntConstant(m, "CRS_UNCHECKED", TESSALOC_CRS_UNCHECKED) < 0 ||
      PyModule_AddIntConstant(m, "CRS_PROJECTED", TESSALOC_CRS_PROJECTED) < 0 ||
      PyModule_AddIntConstant(m, "CRS_GEOGRAPHIC_2D",
                              TESSALOC_CRS_GEOGRAPHIC_2D) < 0 ||
      PyModule_AddIntConstant(m, "CRS_GEOGRAPHIC_3D",
                              TESSALOC_CRS_GEOGRAPHIC_3D) < 0) {
    Py_DECREF(m);
    return NULL;
  }
  return m;
}
