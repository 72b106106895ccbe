"""Transformation: one datum shift (two ellipsoids and seven parameters)
applied to arrays of points through libTessalocArray."""

import collections
import ctypes
import math
import numbers
import operator
import threading

import numpy as np

from . import _data
from . import _library

Result = collections.namedtuple(
    "Result", "longitude latitude height easting northing zone converted")
Result.__doc__ = """The converted points: longitude and latitude (degrees)
and ellipsoidal height (metres) on the target datum, easting and northing
(metres) and zone of its 6-degree grid, and whether each point was
converted. Arrays of the inputs' broadcast shape (float64, zone int32,
converted bool); a point that was not converted holds NaN, zone 0."""

AreaOfUse = collections.namedtuple("AreaOfUse", "west south east north name")
AreaOfUse.__doc__ = """Bounding box of a transformation's area of use in
degrees (west > east when it crosses the antimeridian) and its name."""


class ConversionError(ValueError):
    """A point could not be converted (raised with errcheck=True). index is
    the first such point's index in the broadcast shape."""

    def __init__(self, message, index):
        super().__init__(message)
        self.index = index

    def __reduce__(self):
        # Pickled and copied with its message and index (the default
        # reduction calls the class with args alone, without the index).
        return type(self), (self.args[0], self.index), self.__dict__


CONVENTIONS = ("coordinate-frame", "position-vector")

# The domain the tessaloc command checks (its --unchecked skips it): input
# no conversion can mean. An easting up to 1 000 000 m is wider than any
# zone on Earth; a northing from 0 to 20 000 000 m covers both hemispheres
# under the false northing of 10 000 000 m.
ZONE_RANGE = (1, 76)
NORTHING_RANGE = (0.0, 20000000.0)
EASTING_RANGE = (0.0, 1000000.0)
LATITUDE_RANGE = (-90.0, 90.0)
LONGITUDE_RANGE = (-180.0, 360.0)

_INT32 = np.iinfo(np.int32)
_NAN = float("nan")
_real = _library._real
_ISFINITE = math.isfinite


def _threads(threads):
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


def _index(flat, shape):
    if len(shape) == 0:
        return ()
    if len(shape) == 1:
        return int(flat)
    return tuple(int(i) for i in np.unravel_index(flat, shape))


def _scalar_zone(value):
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


def _reason_grid(e, n, z):
    """Why a grid input lies outside the command's domain, or None."""
    if not ZONE_RANGE[0] <= z <= ZONE_RANGE[1]:
        return "zone %d outside 1..76" % z
    if not NORTHING_RANGE[0] <= n <= NORTHING_RANGE[1]:
        return "northing %r outside 0..20000000 m" % n
    if not EASTING_RANGE[0] <= e <= EASTING_RANGE[1]:
        return "easting %r outside 0..1000000 m" % e
    return None


def _reason_geographic(lon, lat):
    if not LATITUDE_RANGE[0] <= lat <= LATITUDE_RANGE[1]:
        return "latitude %r outside -90..90" % lat
    if not LONGITUDE_RANGE[0] <= lon <= LONGITUDE_RANGE[1]:
        return "longitude %r outside -180..360" % lon
    return None


def _reason_result(values):
    """values: longitude, latitude, height, easting, northing."""
    if not all(_ISFINITE(v) for v in values):
        return "conversion gave no finite result"
    if not LATITUDE_RANGE[0] <= values[1] <= LATITUDE_RANGE[1]:
        return "converted latitude %r outside -90..90" % values[1]
    return None


def _masked(outputs, out_zone, converted, missing, shape):
    """The Result of inputs that held masked points: the six quantities as
    masked arrays, masked where an input was; converted False there."""
    mask = missing.reshape(shape)
    rows = outputs.reshape((5,) + shape)
    return Result(*(np.ma.masked_array(row, mask) for row in rows),
                  np.ma.masked_array(out_zone.reshape(shape), mask),
                  converted.reshape(shape))


# Calls on up to this many points go through the calling thread's scratch
# buffers (_Scratch) and check the domain with two comparisons of one block;
# larger ones pass their own arrays and check with numpy reductions.
_SMALL = 32
_PYTHON_NUMBERS = frozenset((float, int))
_F64 = np.float64
_TRUE = np.bool_(True)
_NO_POINT = Result(_F64(_NAN), _F64(_NAN), _F64(_NAN), _F64(_NAN), _F64(_NAN),
                   np.int32(0), np.bool_(False))
_from_buffer = ctypes.c_char.from_buffer
_addressof = ctypes.addressof


def _address(array):
    """Address of a contiguous, non-empty array's data (ctypes' from_buffer
    where it is writable: 0.3 us against 0.8 us through array.ctypes)."""
    try:
        return _addressof(_from_buffer(array))
    except TypeError:
        return array.ctypes.data


_GREATER_EQUAL = np.greater_equal
_LESS_EQUAL = np.less_equal
_einsum = np.einsum
_LARGEST = float(np.finfo(np.float64).max)


class _Call:
    """The library call on `count` points of one kind (grid or geographic,
    with or without a height) through a _Scratch: the argument tuple of
    ready ctypes objects and numpy views of the buffers it reads and
    writes. The doubles lie in rows `count` apart: the checked inputs
    (easting, northing and the zone as a double, or longitude and
    latitude), the five outputs, the height; so the checked rows form one
    contiguous block with the bounds of each row beside it (a finite
    output is one within -largest..largest)."""

    def __init__(self, scratch, function, shift, geographic, height, count):
        self.function = function
        self.buffer = scratch.buffer
        self.buffer_zone = scratch.buffer_zone
        self.buffer_flag = scratch.buffer_flag
        checked = 2 if geographic else 3
        rows = checked + 6
        self.first_output = checked * count
        self.height_index = (rows - 1) * count
        v = ctypes.c_void_p
        base = ctypes.addressof(scratch.buffer)
        zones = ctypes.addressof(scratch.buffer_zone)
        row = [v(base + 8 * count * k) for k in range(rows)]
        h = row[-1] if height else None
        if geographic:
            inputs = (row[0], row[1], None, None, None, h)
        else:
            inputs = (None, None, row[0], row[1], v(zones), h)
        self.arguments = (shift, ctypes.c_size_t(count)) + inputs + \
            tuple(row[checked:checked + 5]) + (
                v(zones + 4 * _SMALL), v(ctypes.addressof(scratch.buffer_flag)),
                ctypes.c_uint(1))
        values = scratch.values
        self.a, self.b, self.zone_value, self.height = (
            values[k * count:(k + 1) * count] for k in (0, 1, 2, rows - 1))
        self.zone = scratch.zones[:count]
        self.outputs = values[self.first_output:
                              self.first_output + 5 * count].reshape(5, count)
        self.zone_out = scratch.zones[_SMALL:_SMALL + count]
        self.zones = scratch.zones
        self.converted = scratch.flags[:count]
        # The domain check.
        self.checked = values[:(checked + 5) * count]
        if geographic:
            bounds = [LONGITUDE_RANGE, LATITUDE_RANGE]
        else:
            bounds = [EASTING_RANGE, NORTHING_RANGE, ZONE_RANGE]
        bounds += [(-_LARGEST, _LARGEST), LATITUDE_RANGE] + \
            [(-_LARGEST, _LARGEST)] * 3
        self.low = np.repeat([b[0] for b in bounds], count)
        self.high = np.repeat([b[1] for b in bounds], count)
        self.above = scratch.above[:len(self.low)]
        self.below = scratch.below[:len(self.low)]
        self.all_true = b"\1" * len(self.low)

    def within(self):
        """Whether the points just converted lie within the domain, inputs
        and results (NaN is within no bounds): two comparisons of the
        contiguous block, measured 2 us on ten points against 5 us
        through Python lists."""
        _GREATER_EQUAL(self.checked, self.low, self.above)
        _LESS_EQUAL(self.checked, self.high, self.below)
        return self.above.tobytes() == self.all_true == self.below.tobytes()


class _Scratch(threading.local):
    """Per-thread buffers of the calls on up to _SMALL points (nine rows of
    doubles, zones in and out, the converted flags, the domain check's
    verdicts), and the _Call of each shift, kind, count and library used
    lately. Prebuilt ctypes arguments without argtypes, the inputs copied
    in and the outputs copied out: measured on ten points, 6.8 us for the
    copies and the call against 9.8 us for fresh output arrays and every
    array passed by address through argtypes."""

    def __init__(self):
        self.buffer = (ctypes.c_double * (9 * _SMALL))()
        self.buffer_zone = (ctypes.c_int32 * (2 * _SMALL))()
        self.buffer_flag = (ctypes.c_bool * _SMALL)()
        self.values = np.frombuffer(self.buffer)
        self.zones = np.frombuffer(self.buffer_zone, np.int32)
        self.flags = np.frombuffer(self.buffer_flag, np.bool_)
        self.above = np.empty(8 * _SMALL, np.bool_)
        self.below = np.empty(8 * _SMALL, np.bool_)
        self.calls = {}


def _call(shift, geographic, height, count):
    """The calling thread's _Call for shift (a ctypes reference to a
    tessaloc_shift, which the call's arguments keep alive) on the loaded
    library."""
    calls = _SCRATCH.calls
    call = calls.get((shift, geographic, height, count, _library._default))
    if call is None:
        library = _library.library()
        library.require_array()
        if len(calls) >= _CALLS_KEPT:
            calls.clear()
        call = calls[shift, geographic, height, count, library] = _Call(
            _SCRATCH, library.convert_array_untyped, shift, geographic,
            height, count)
    return call


_SCRATCH = _Scratch()
# _Calls a thread keeps (about 3 kB each), for as many shifts, kinds and
# counts used in turn.
_CALLS_KEPT = 256


def _in_range(array, bounds):
    return bool(array.min() >= bounds[0]) and bool(array.max() <= bounds[1])


def _many_within(geographic, arrays, outputs):
    """Whether every point, all converted, lies within the domain, inputs
    and results, by reductions: 4 ms on a million points against 12 ms
    through the per-point masks. A used coordinate that is NaN leaves a
    point without a source position, so the inputs of converted points
    hold no NaN and their minimum and maximum decide; a finite sum of all
    the outputs rules out NaN and infinities (a sum of finite values that
    overflows only gives the exact look). The sum is einsum's plain
    vectorised loop, as fast as memory: 1.5 ms for the five million
    outputs of a million points against 3.0 ms for ndarray.sum's pairwise
    summation, whose finer rounding is of no use here (one core of an AMD
    EPYC, numpy 1.24)."""
    if not _ISFINITE(_einsum("ij->", outputs)) or \
            not _in_range(outputs[1], LATITUDE_RANGE):
        return False
    if geographic:
        return _in_range(arrays[1], LATITUDE_RANGE) and \
            _in_range(arrays[0], LONGITUDE_RANGE)
    return _in_range(arrays[2], ZONE_RANGE) and \
        _in_range(arrays[1], NORTHING_RANGE) and \
        _in_range(arrays[0], EASTING_RANGE)


def _mask_domain(ok, geographic, arrays, outputs):
    """ok &= each point's inputs and results within the domain."""
    flat = [None if a is None else a.reshape(-1) for a in arrays]
    if geographic:
        lon, lat = flat[0], flat[1]
        ok &= (lat >= LATITUDE_RANGE[0]) & (lat <= LATITUDE_RANGE[1])
        ok &= (lon >= LONGITUDE_RANGE[0]) & (lon <= LONGITUDE_RANGE[1])
    else:
        e, n, z = flat[0], flat[1], flat[2]
        ok &= (z >= ZONE_RANGE[0]) & (z <= ZONE_RANGE[1])
        ok &= (n >= NORTHING_RANGE[0]) & (n <= NORTHING_RANGE[1])
        ok &= (e >= EASTING_RANGE[0]) & (e <= EASTING_RANGE[1])
    ok &= (outputs[1] >= LATITUDE_RANGE[0]) & (outputs[1] <= LATITUDE_RANGE[1])


_DOUBLE = np.dtype(np.float64)
_DTYPE_INT32 = np.dtype(np.int32)
_NDARRAY = np.ndarray


def _zero_height(height):
    return type(height) in _PYTHON_NUMBERS and height == 0 and \
        math.copysign(1.0, height) > 0


def _plain_arrays(geographic, inputs):
    """(arrays, shape, None) when the inputs need no conversion, copy or
    broadcast: 1-d contiguous aligned float64 arrays (zone int32) of one
    length and a zero height; else None. Measured: 4 us less a ten-point call than the
    general preparation."""
    a, b = inputs[0], inputs[1]
    if type(a) is not _NDARRAY or type(b) is not _NDARRAY or \
            a.dtype is not _DOUBLE or b.dtype is not _DOUBLE or \
            a.strides != (8,) or b.strides != (8,) or a.shape != b.shape or \
            not _zero_height(inputs[-1]) or not a.flags.aligned or \
            not b.flags.aligned:
        return None
    if geographic:
        return [a, b, None], a.shape, None
    z = inputs[2]
    if type(z) is not _NDARRAY or z.dtype is not _DTYPE_INT32 or \
            z.strides != (4,) or z.shape != a.shape or not z.flags.aligned:
        return None
    return [a, b, z, None], a.shape, None


def _prepared_arrays(geographic, inputs):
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
    if _zero_height(height):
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


def _point_result(call, reason, unchecked, errcheck):
    """The Result of the one-point call just made, given the reason its
    input lies outside the domain (None when within)."""
    first = call.first_output
    lon, lat, height, easting, northing = call.buffer[first:first + 5]
    if reason is None:
        if not call.buffer_flag[0]:
            reason = "no usable source position"
        # A finite sum means finite terms (an overflowing sum of finite
        # terms only takes the exact look).
        elif not _ISFINITE(lon + lat + height + easting + northing) or (
                not unchecked and not -90.0 <= lat <= 90.0):
            reason = _reason_result((lon, lat, height, easting, northing))
    if reason is not None:
        if errcheck:
            raise ConversionError("point (): " + reason, ())
        return _NO_POINT
    return Result(_F64(lon), _F64(lat), _F64(height), _F64(easting),
                  _F64(northing), call.zones[_SMALL], _TRUE)


class Transformation:
    """A datum shift: source and target ellipsoid and seven parameters.

        Transformation(source="ANS", target="GRS80",
                       helmert=(-117.808, -51.536, 137.784,
                                -0.303, -0.446, -0.234, -0.29))
        Transformation("EPSG:15979")

    source, target: a name of the ellipsoid table (tessaloc.ellipsoids()),
    a pair (a in metres, 1/f) or an Ellipsoid. helmert: tx, ty, tz (metres),
    rx, ry, rz (arc-seconds), scale (ppm); convention "coordinate-frame"
    (the library's own) or "position-vector" (rotations negated).
    """

    def __init__(self, source, target=None, helmert=(0.0,) * 7,
                 convention="coordinate-frame"):
        if isinstance(source, str) and target is None and \
                source.strip().upper().startswith("EPSG:"):
            from . import _epsg
            self.__dict__.update(_epsg.record(source).__dict__)
            return
        if target is None:
            raise TypeError("Transformation needs a target ellipsoid (or "
                            "one 'EPSG:CODE')")
        if convention not in CONVENTIONS:
            raise ValueError("convention must be one of %s, not %r" %
                             (", ".join(CONVENTIONS), convention))
        try:
            values = tuple(helmert)
        except TypeError:
            raise TypeError("helmert must be seven numbers, not %r" %
                            (helmert,)) from None
        if len(values) != 7:
            raise ValueError("helmert must be seven numbers (tx, ty, tz, rx, "
                             "ry, rz, scale), got %d" % len(values))
        names = ("tx", "ty", "tz", "rx", "ry", "rz", "scale")
        values = tuple(_library._real("helmert " + n, v)
                       for n, v in zip(names, values))
        for n, v in zip(names, values):
            if not math.isfinite(v):
                raise ValueError("helmert %s = %r is not finite" % (n, v))
        self.source = _data.ellipsoid(source, "source")
        self.target = _data.ellipsoid(target, "target")
        self.helmert = values
        self.convention = convention
        self.code = self.name = self.accuracy = self.area_of_use = None
        self.method = None

    # -- what the library is given ------------------------------------------

    @property
    def shift(self):
        """The seven parameters in the library's coordinate-frame convention:
        tx, ty, tz (m), rx, ry, rz (arc-seconds), scale (ppm)."""
        tx, ty, tz, rx, ry, rz, scale = self.helmert
        if self.convention == "position-vector":
            rx, ry, rz = -rx, -ry, -rz
        return (tx, ty, tz, rx, ry, rz, scale)

    def _struct(self):
        struct = self.__dict__.get("_shift_struct")
        if struct is None:
            struct = _library.tessaloc_shift(
                self.source.a, self.source.rf, self.target.a, self.target.rf,
                *self.shift)
            self.__dict__["_shift_struct"] = struct
            self.__dict__["_shift_pointer"] = ctypes.pointer(struct)
            self.__dict__["_shift_reference"] = ctypes.byref(struct)
        return self.__dict__["_shift_pointer"]

    def _reference(self):
        reference = self.__dict__.get("_shift_reference")
        if reference is None:
            self._struct()
            reference = self.__dict__["_shift_reference"]
        return reference

    def __getstate__(self):
        state = dict(self.__dict__)
        state.pop("_shift_struct", None)
        state.pop("_shift_pointer", None)
        state.pop("_shift_reference", None)
        return state

    def __setstate__(self, state):
        self.__dict__.update(state)

    def __eq__(self, other):
        if not isinstance(other, Transformation):
            return NotImplemented
        return self.__getstate__() == other.__getstate__()

    def __hash__(self):
        return hash((self.source, self.target, self.shift))

    def __repr__(self):
        if self.code is not None:
            return "Transformation(%r)  # %s" % ("EPSG:%d" % self.code,
                                                 self.name)
        return "Transformation(source=%r, target=%r, helmert=%r%s)" % (
            self.source.name or (self.source.a, self.source.rf),
            self.target.name or (self.target.a, self.target.rf), self.helmert,
            "" if self.convention == "coordinate-frame" else
            ", convention=%r" % self.convention)

    def reverse(self):
        """The transformation in the other direction: target to source with
        the seven parameters negated. Exact for translations only (EPSG
        method 9603); with rotations and scale it is the approximate reverse
        that EPSG's guidance gives (the round trip leaves a residual that
        grows with the square of the parameters)."""
        reverse = Transformation.__new__(Transformation)
        reverse.__dict__.update(self.__getstate__())
        reverse.source, reverse.target = self.target, self.source
        reverse.helmert = tuple(-v for v in self.helmert)
        if self.name is not None:
            reverse.name = self.name + " (reverse)"
        return reverse

    @classmethod
    def from_epsg(cls, code):
        """The EPSG transformation `code` (an integer or "EPSG:CODE") from the
        package's EPSG table; ValueError when unknown, deprecated or
        unsupported, saying which."""
        from . import _epsg
        return _epsg.record(code)

    # -- conversions ---------------------------------------------------------

    def from_grid(self, easting, northing, zone, height=0.0, *, threads=1,
                  unchecked=False, errcheck=False):
        """Converts grid points (easting, northing in metres, zone) on the
        source ellipsoid's grid; see convert() for the arguments and the
        Result."""
        if type(easting) in _PYTHON_NUMBERS and \
                type(northing) in _PYTHON_NUMBERS and \
                type(zone) in _PYTHON_NUMBERS and \
                type(height) in _PYTHON_NUMBERS:
            return self._grid_point(easting, northing, zone, height,
                                    unchecked, errcheck)
        return self._convert_arrays(False, (easting, northing, zone, height),
                                    threads, unchecked, errcheck)

    def from_geographic(self, longitude, latitude, height=0.0, *, threads=1,
                        unchecked=False, errcheck=False):
        """Converts geographic points (degrees east, degrees north) on the
        source datum; see convert() for the arguments and the Result."""
        if type(longitude) in _PYTHON_NUMBERS and \
                type(latitude) in _PYTHON_NUMBERS and \
                type(height) in _PYTHON_NUMBERS:
            return self._geographic_point(longitude, latitude, height,
                                          unchecked, errcheck)
        return self._convert_arrays(True, (longitude, latitude, height),
                                    threads, unchecked, errcheck)

    def convert(self, *, longitude=None, latitude=None, easting=None,
                northing=None, zone=None, height=0.0, threads=1,
                unchecked=False, errcheck=False):
        """Converts points given geographically (longitude, latitude) or on
        the grid (easting, northing, zone): anything numpy broadcasts
        (scalars, lists, arrays, pandas Series). height: metres above the
        source ellipsoid. threads: 1 = the calling thread, 0 = all cores,
        k = at most k.

        Returns a Result of arrays of the broadcast shape (numpy scalars for
        one point). A point is not converted (NaN, zone 0, converted False)
        when it has no usable source position (a zero or NaN coordinate,
        zone 0) or, unless unchecked=True, when it lies outside the domain
        the tessaloc command checks: zone 1..76, northing 0..20 000 000 m,
        easting 0..1 000 000 m, latitude -90..90, longitude -180..360, and
        finite results with a latitude in -90..90. errcheck=True raises
        ConversionError naming the first such point instead. Every
        converted value is bit for bit what the nine functions of
        libTessaloc return for the same arguments."""
        geographic = longitude is not None or latitude is not None
        grid = easting is not None or northing is not None or \
            zone is not None
        if geographic == grid:
            raise TypeError("give longitude and latitude, or easting, "
                            "northing and zone")
        if geographic:
            if longitude is None or latitude is None:
                raise TypeError("give both longitude and latitude")
            return self.from_geographic(longitude, latitude, height,
                                        threads=threads, unchecked=unchecked,
                                        errcheck=errcheck)
        if easting is None or northing is None or zone is None:
            raise TypeError("give easting, northing and zone")
        return self.from_grid(easting, northing, zone, height,
                              threads=threads, unchecked=unchecked,
                              errcheck=errcheck)

    # One point as Python numbers: no numpy on the way in, the C call
    # through the calling thread's scratch buffers (the _Call of one point).

    def _grid_point(self, easting, northing, zone, height, unchecked,
                    errcheck):
        e = easting if type(easting) is float else _real("easting", easting)
        n = northing if type(northing) is float else \
            _real("northing", northing)
        h = height if type(height) is float else _real("height", height)
        z = zone if type(zone) is int and -2**31 <= zone < 2**31 else \
            _scalar_zone(zone)
        call = _call(self._reference(), False, True, 1)
        buffer = call.buffer
        buffer[0] = e
        buffer[1] = n
        buffer[call.height_index] = h
        call.buffer_zone[0] = z
        call.function(*call.arguments)
        if unchecked or (1 <= z <= 76 and 0.0 <= n <= 20000000.0 and
                         0.0 <= e <= 1000000.0):
            reason = None
        else:
            reason = _reason_grid(e, n, z)
        return _point_result(call, reason, unchecked, errcheck)

    def _geographic_point(self, longitude, latitude, height, unchecked,
                          errcheck):
        lon = longitude if type(longitude) is float else \
            _real("longitude", longitude)
        lat = latitude if type(latitude) is float else \
            _real("latitude", latitude)
        h = height if type(height) is float else _real("height", height)
        call = _call(self._reference(), True, True, 1)
        buffer = call.buffer
        buffer[0] = lon
        buffer[1] = lat
        buffer[call.height_index] = h
        call.function(*call.arguments)
        if unchecked or (-90.0 <= lat <= 90.0 and -180.0 <= lon <= 360.0):
            reason = None
        else:
            reason = _reason_geographic(lon, lat)
        return _point_result(call, reason, unchecked, errcheck)

    def _convert_arrays(self, geographic, inputs, threads, unchecked,
                        errcheck):
        if type(threads) is not int or not 0 <= threads < 2**32:
            threads = _threads(threads)
        arrays, shape, missing = _plain_arrays(geographic, inputs) or \
            _prepared_arrays(geographic, inputs)
        count = shape[0] if len(shape) == 1 else math.prod(shape)
        if 0 < count <= _SMALL:
            # The calling thread's buffers (threads makes no difference to
            # so few points: the library converts them on the calling
            # thread whatever it is).
            call = _call(self._reference(), geographic,
                         arrays[-1] is not None, count)
            if len(shape) != 1:
                arrays = [None if a is None else a.reshape(-1)
                          for a in arrays]
            call.a[...] = arrays[0]
            call.b[...] = arrays[1]
            if not geographic:
                call.zone[...] = arrays[2]
                call.zone_value[...] = arrays[2]
            if arrays[-1] is not None:
                call.height[...] = arrays[-1]
            call.function(*call.arguments)
            within = b"\0" not in call.converted.tobytes() and (
                _ISFINITE(_einsum("ij->", call.outputs)) if unchecked
                else call.within())
            outputs = call.outputs.copy()
            out_zone = call.zone_out.copy()
            converted = call.converted.copy()
        else:
            library = _library._default or _library.library()
            function = library.convert_array or library.require_array()
            outputs = np.empty((5, count))
            out_zone = np.empty(count, np.int32)
            converted = np.empty(count, np.bool_)
            if count:
                pointers = [None if a is None else _address(a)
                            for a in arrays]
                if geographic:
                    lon, lat, h = pointers
                    e = n = z = None
                else:
                    e, n, z, h = pointers
                    lon = lat = None
                row = _address(outputs)
                function(self._struct(), count, lon, lat, e, n, z, h, row,
                         row + 8 * count, row + 16 * count, row + 24 * count,
                         row + 32 * count, _address(out_zone),
                         _address(converted), threads)
            within = bool(converted.all()) and (
                count == 0 or
                (_ISFINITE(_einsum("ij->", outputs)) if unchecked else
                 _many_within(geographic, arrays, outputs)))
        if not within:
            # The exact verdict, point by point: the library's, finite
            # results, and the domain's unless unchecked.
            ok = converted & np.isfinite(outputs).all(axis=0)
            if not unchecked:
                _mask_domain(ok, geographic, arrays, outputs)
            bad = ~ok
            if errcheck:
                # Masked points are missing by the caller's word: reported
                # by the mask, not raised.
                raised = bad if missing is None else bad & ~missing
                if raised.any():
                    first = int(np.argmax(raised))
                    raise ConversionError("point %s: %s" % (
                        _index(first, shape), self._reason(
                            geographic, arrays, first, outputs[:, first],
                            converted[first], unchecked)),
                        _index(first, shape))
            outputs[:, bad] = _NAN
            out_zone[bad] = 0
            converted = ok
        if missing is not None:
            return _masked(outputs, out_zone, converted, missing, shape)
        # Rows by index: 1 us less than unpacking the array.
        if len(shape) == 1:
            return Result(outputs[0], outputs[1], outputs[2], outputs[3],
                          outputs[4], out_zone, converted)
        if shape == ():
            # One point: numpy scalars, as from Python numbers.
            return Result(outputs[0, 0], outputs[1, 0], outputs[2, 0],
                          outputs[3, 0], outputs[4, 0], out_zone[0],
                          converted[0])
        rows = outputs.reshape((5,) + shape)
        return Result(rows[0], rows[1], rows[2], rows[3], rows[4],
                      out_zone.reshape(shape), converted.reshape(shape))

    @staticmethod
    def _reason(geographic, arrays, i, values, converted, unchecked):
        def at(a):
            return 0.0 if a is None else a.reshape(-1)[i].item()
        if not unchecked:
            if geographic:
                reason = _reason_geographic(at(arrays[0]), at(arrays[1]))
            else:
                reason = _reason_grid(at(arrays[0]), at(arrays[1]),
                                      at(arrays[2]))
            if reason is not None:
                return reason
        if not converted:
            return "no usable source position"
        # Unchecked, only a result that is not finite fails here.
        return _reason_result([float(v) for v in values])

    # -- pandas --------------------------------------------------------------

    def from_grid_frame(self, frame, easting="easting", northing="northing",
                        zone="zone", height=None, **options):
        """from_grid on the columns of a pandas DataFrame (height: a column
        name, a number or None for 0); a DataFrame of the Result's fields
        with the frame's index."""
        return _frame(self.from_grid, frame, (easting, northing, zone),
                      height, options)

    def from_geographic_frame(self, frame, longitude="longitude",
                              latitude="latitude", height=None, **options):
        """from_geographic on the columns of a pandas DataFrame; see
        from_grid_frame."""
        return _frame(self.from_geographic, frame, (longitude, latitude),
                      height, options)


def _column(series):
    """A column for the conversion: its numpy array, or the Series itself
    for a nullable type (Float64, Int32, ...), whose missing values
    _float_array and _zone_array read as NaN (to_numpy gives objects)."""
    return series.to_numpy() if isinstance(series.dtype, np.dtype) else series


def _frame(method, frame, columns, height, options):
    import pandas
    values = [_column(frame[c]) for c in columns]
    if height is None:
        height = 0.0
    elif isinstance(height, str):
        height = _column(frame[height])
    result = method(*values, height, **options)
    return pandas.DataFrame(result._asdict(), index=frame.index)
