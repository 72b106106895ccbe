"""The inputs of a conversion as the library reads them: anything numpy
broadcasts (lists, scalars, arrays of any shape and type, pandas columns of
nullable types, numpy masked arrays) checked, converted once and brought
to aligned, contiguous float64 arrays (zone int32) of one shape."""

import math
import numbers
import operator

import numpy as np

from . import _library

_INT32 = np.iinfo(np.int32)
_real = _library._real
_PYTHON_NUMBERS = frozenset((float, int))


def threads_argument(threads):
    if isinstance(threads, bool):
        raise TypeError("threads must be an integer, not bool")
    try:
        threads = operator.index(threads)
    except TypeError:
        raise TypeError("threads must be an integer, not %s" %
                        type(threads).__name__) from None
    if not 0 <= threads <= 2**32 - 1:
        raise ValueError("threads = %d: 1 for the calling thread, 0 for all "
                         "cores, k for at most k" % threads)
    return threads


def _nullable(name, value, array):
    """A pandas column of a nullable type (Float64, Int32, ...; objects to
    numpy) as float64 with NaN for its missing values; else array."""
    dtype = getattr(value, "dtype", None)
    if array.dtype.kind != "O" or dtype is None or \
            isinstance(dtype, np.dtype) or \
            getattr(dtype, "kind", "O") not in "fiu":
        return array
    if dtype.kind in "iu" and dtype.itemsize > 4:
        if name == "zone":
            outside = ((value < _INT32.min) | (value > _INT32.max))
            outside = outside.fillna(False).to_numpy(dtype=bool)
            if outside.any():
                raise ValueError("zone = %d does not fit in 32 bits" % int(
                    value[outside].to_numpy(dtype=object)[0]))
        extreme = value.abs().max()
        if extreme == extreme and extreme > 2**53:
            raise ValueError("%s holds integers beyond 2**53 that float64 "
                             "cannot hold exactly" % name)
    return value.to_numpy(dtype=np.float64, na_value=np.nan)


def _float_array(name, value):
    """value as a float64 array (converted once), or TypeError/ValueError
    naming the argument."""
    array = np.asarray(value)
    dtype = array.dtype
    if dtype.kind == "O":
        if array.ndim == 0 and isinstance(value, numbers.Real):
            # One number of another type (Fraction, ...), as the nine
            # functions take it.
            return np.array(_real(name, value))
        array = _nullable(name, value, array)
        dtype = array.dtype
    if dtype == np.float64:
        return array
    kind = dtype.kind
    if kind == "f":
        if dtype.itemsize > 8:
            raise TypeError("%s is %s: its values would be rounded to "
                            "float64; convert them explicitly" % (name, dtype))
    elif kind in "iu":
        if dtype.itemsize > 4 and array.size and (
                array.max() > 2**53 or array.min() < -2**53):
            raise ValueError("%s holds integers beyond 2**53 that float64 "
                             "cannot hold exactly" % name)
    else:
        raise TypeError("%s must hold real numbers, not %s" % (
            name, _kind_name(dtype)))
    return array.astype(np.float64)


def _kind_name(dtype):
    if dtype.kind == "O":
        return "objects (None, strings, ...)"
    if dtype.kind in "US":
        return "strings"
    return str(dtype)


def _zone_array(value):
    """value as an int32 zone array. NaN counts as no zone (0); a value that
    is not a whole number or does not fit in 32 bits raises ValueError."""
    array = np.asarray(value)
    dtype = array.dtype
    if dtype.kind == "O":
        array = _nullable("zone", value, array)
        dtype = array.dtype
    if dtype == np.int32:
        return array
    kind = dtype.kind
    if kind == "f":
        given = ~np.isnan(array)
        values = array[given]
        if values.size and not np.array_equal(values, np.trunc(values)):
            raise ValueError("zone must hold whole numbers, got %r" %
                             values[values != np.trunc(values)][0])
    elif kind in "iu":
        values = array
    else:
        raise TypeError("zone must hold integers, not %s" % _kind_name(dtype))
    if values.size and (values.min() < _INT32.min or
                        values.max() > _INT32.max):
        bad = values[(values < _INT32.min) | (values > _INT32.max)][0]
        raise ValueError("zone = %r does not fit in 32 bits" % bad)
    if kind == "f":
        return np.where(given, array, 0.0).astype(np.int32)
    return array.astype(np.int32)


def scalar_zone(value):
    if type(value) is int:
        zone = value
    elif type(value) is float:
        if value != value:
            return 0
        # An infinity has no floor: it is a zone that does not fit below.
        if math.isfinite(value) and value != math.floor(value):
            raise ValueError("zone must hold whole numbers, got %r" % value)
        if not -2**31 <= value <= 2**31 - 1:
            raise ValueError("zone = %r does not fit in 32 bits" % value)
        return int(value)
    else:
        zone = _library._zone(value)
    if not -2**31 <= zone <= 2**31 - 1:
        raise ValueError("zone = %d does not fit in 32 bits" % zone)
    return zone


def zero_height(height):
    return type(height) in _PYTHON_NUMBERS and height == 0 and \
        math.copysign(1.0, height) > 0


def prepared(geographic, inputs):
    """(arrays, shape, missing): the inputs as contiguous float64 arrays
    (zone int32) of their broadcast shape, converted once; height None for
    a zero height (what a NULL array means); missing the flat mask of the
    points masked in a masked input, or None."""
    # numpy's masked arrays: their data, and the masks kept aside.
    masks = [np.ma.getmaskarray(v) for v in inputs
             if isinstance(v, np.ma.MaskedArray)]
    if masks:
        inputs = [np.ma.getdata(v) if isinstance(v, np.ma.MaskedArray) else v
                  for v in inputs]
    if geographic:
        names = ("longitude", "latitude", "height")
        arrays = [_float_array(names[0], inputs[0]),
                  _float_array(names[1], inputs[1])]
    else:
        names = ("easting", "northing", "zone", "height")
        arrays = [_float_array(names[0], inputs[0]),
                  _float_array(names[1], inputs[1]),
                  _zone_array(inputs[2])]
    height = inputs[-1]
    if zero_height(height):
        height = None
    else:
        height = _float_array("height", height)
        if height.ndim == 0 and height == 0.0 and not np.signbit(height):
            height = None
    shapes = [a.shape for a in arrays]
    shapes.append(() if height is None else height.shape)
    try:
        shape = np.broadcast_shapes(*shapes)
    except ValueError:
        raise ValueError("shapes do not broadcast to one shape: %s" % (
            ", ".join("%s %s" % (n, s) for n, s in zip(names, shapes)))) \
            from None
    masks = [np.broadcast_to(m, shape) for m in masks]
    arrays.append(height)
    # The library reads aligned, contiguous arrays: anything else (a
    # broadcast, a slice, an np.frombuffer at an odd offset) is copied.
    arrays = [a if a is None or (a.shape == shape and a.flags.c_contiguous
                                 and a.flags.aligned)
              else np.array(np.broadcast_to(a, shape), order="C")
              for a in arrays]
    if masks:
        missing = np.zeros(shape, np.bool_)
        for mask in masks:
            missing |= mask
        # A masked point is missing: its first coordinate "not given" (0),
        # so that the library gives it no source position.
        arrays[0] = np.where(missing, 0.0, arrays[0])
        return arrays, shape, missing.reshape(-1)
    return arrays, shape, None


def column(series):
    """A column for the conversion: its numpy array, or the Series itself
    for a nullable type (Float64, Int32, ...), whose missing values
    _float_array and _zone_array read as NaN (to_numpy gives objects)."""
    return series.to_numpy() if isinstance(series.dtype, np.dtype) else series


def frame(method, data, columns, height, options):
    """method (from_grid or from_geographic) on the columns of the pandas
    DataFrame data: a DataFrame of the Result's fields with its index."""
    import pandas
    values = [column(data[c]) for c in columns]
    if height is None:
        height = 0.0
    elif isinstance(height, str):
        height = column(data[height])
    result = method(*values, height, **options)
    return pandas.DataFrame(result._asdict(), index=data.index)
