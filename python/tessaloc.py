"""Call libTessaloc from Python, with nothing but the standard library.

libTessaloc moves a position from one geodetic datum to another with a
seven-parameter (Helmert) transformation and reports one number of the
result: longitude, latitude or ellipsoidal height, or easting, northing or
zone of a 6-degree Transverse Mercator grid (scale 0.9996, false easting
500000 m, false northing 10000000 m in both hemispheres). This module loads
the shared library with ctypes, declares the argument and result types of
its nine functions and offers them with keyword arguments:

    >>> import tessaloc
    >>> tessaloc.north(easting=273628.679, northing=5796305.617, zone=55,
    ...                height=11.949, src_a=6378160, src_rf=298.25,
    ...                dst_a=6378137, dst_rf=298.257222101,
    ...                tx=-117.808, ty=-51.536, tz=137.784,
    ...                rx=-0.303, ry=-0.446, rz=-0.234, scale=-0.29)
    5796489.776...

Units: degrees (east, north positive), metres, arc-seconds (coordinate-frame
rotations) and parts per million. A call without a usable source position
returns NO_RESULT (9999.9999), or NO_RESULT_ZONE (9999) from zone().

The library is found, in this order: the path given to load(), the
environment variable TESSALOC_LIBRARY, the build tree next to this file
(../build/libTessaloc.so), then the system's library path.
"""

import ctypes
import ctypes.util
import inspect
import os
import pathlib

__all__ = [
    "Library", "load", "find_library", "NO_RESULT", "NO_RESULT_ZONE",
    "NO_INTEGER", "DD_Deg", "DD_Min", "DD_Sec", "east", "eheight", "latdd",
    "londd", "north", "zone",
]

NO_RESULT = 9999.9999
"""Returned by the five double-valued conversions without a source position."""
NO_RESULT_ZONE = 9999
"""Returned by zone() without a source position."""
NO_INTEGER = -2**31
"""Integer result that has no 32-bit value (e.g. DD_Deg of a NaN)."""

ENVIRONMENT_VARIABLE = "TESSALOC_LIBRARY"

# The seventeen conversion arguments in their C order, with their C types.
_CONVERSION_ARGUMENTS = (
    ("longitude", ctypes.c_double), ("latitude", ctypes.c_double),
    ("easting", ctypes.c_double), ("northing", ctypes.c_double),
    ("zone", ctypes.c_int32), ("height", ctypes.c_double),
    ("src_a", ctypes.c_double), ("src_rf", ctypes.c_double),
    ("dst_a", ctypes.c_double), ("dst_rf", ctypes.c_double),
    ("tx", ctypes.c_double), ("ty", ctypes.c_double), ("tz", ctypes.c_double),
    ("rx", ctypes.c_double), ("ry", ctypes.c_double), ("rz", ctypes.c_double),
    ("scale", ctypes.c_double),
)
_CONVERSION_TYPES = [ctype for _, ctype in _CONVERSION_ARGUMENTS]

# Result type and argument types of each exported function.
_SIGNATURES = {
    "DD_Deg": (ctypes.c_int32, [ctypes.c_double]),
    "DD_Min": (ctypes.c_int32, [ctypes.c_double]),
    "DD_Sec": (ctypes.c_double, [ctypes.c_double]),
    "east": (ctypes.c_double, _CONVERSION_TYPES),
    "eheight": (ctypes.c_double, _CONVERSION_TYPES),
    "latdd": (ctypes.c_double, _CONVERSION_TYPES),
    "londd": (ctypes.c_double, _CONVERSION_TYPES),
    "north": (ctypes.c_double, _CONVERSION_TYPES),
    "zone": (ctypes.c_int32, _CONVERSION_TYPES),
}

_CONVERSION_DOCS = {
    "londd": "Longitude on the target datum, degrees east, from -90 to 270.",
    "latdd": "Latitude on the target datum, degrees, negative south.",
    "eheight": "Ellipsoidal height above the target ellipsoid, metres.",
    "east": "Easting in the target datum's grid, metres.",
    "north": "Northing in the target datum's grid, metres (10000000 at the "
             "equator).",
    "zone": "Zone of the converted longitude (16 to 76).",
}

_SPLIT_DOCS = {
    "DD_Deg": "Whole degrees of an angle: floor(angle).",
    "DD_Min": "Whole minutes of angle - floor(angle), 0 to 59 (60 only for "
              "angles from -2**-54 up to 0).",
    "DD_Sec": "Seconds beyond the whole minutes, at least 0 and below 60.",
}


def find_library(path=None):
    """Path of libTessaloc: `path`, $TESSALOC_LIBRARY, the build tree, or
    the system's library path. Raises FileNotFoundError when none exists."""
    if path is not None:
        tried = pathlib.Path(path)
    elif os.environ.get(ENVIRONMENT_VARIABLE):
        tried = pathlib.Path(os.environ[ENVIRONMENT_VARIABLE])
    else:
        tried = (pathlib.Path(__file__).resolve().parent.parent / "build" /
                 "libTessaloc.so")
        if not tried.is_file():
            system = ctypes.util.find_library("Tessaloc")
            if system:
                return system
    if tried.is_file():
        return str(tried)
    raise FileNotFoundError(
        "libTessaloc not found at %s; pass a path to tessaloc.load() or set "
        "%s" % (tried, ENVIRONMENT_VARIABLE))


def _conversion(name):
    """A method calling the conversion `name` with keyword arguments."""

    def convert(self, *, longitude=0.0, latitude=0.0, easting=0.0,
                northing=0.0, zone=0, height=0.0, src_a, src_rf, dst_a=None,
                dst_rf=None, tx=0.0, ty=0.0, tz=0.0, rx=0.0, ry=0.0, rz=0.0,
                scale=0.0):
        # The target ellipsoid defaults to the source ellipsoid.
        dst_a = src_a if dst_a is None else dst_a
        dst_rf = src_rf if dst_rf is None else dst_rf
        return self.functions[name](longitude, latitude, easting, northing,
                                    zone, height, src_a, src_rf, dst_a, dst_rf,
                                    tx, ty, tz, rx, ry, rz, scale)

    convert.__name__ = convert.__qualname__ = name
    convert.__doc__ = _CONVERSION_DOCS[name] + """

        Source position: longitude and latitude (degrees) when both are
        non-zero numbers, else easting, northing (metres) and zone on the
        source ellipsoid. height: metres above the source ellipsoid.
        src_a, dst_a: semi-major axes (metres); src_rf, dst_rf: inverse
        flattenings (target defaults to source). tx, ty, tz: metres;
        rx, ry, rz: arc-seconds, coordinate frame; scale: ppm."""
    return convert


def _split(name):
    def split(self, angle):
        return self.functions[name](angle)

    split.__name__ = split.__qualname__ = name
    split.__doc__ = _SPLIT_DOCS[name]
    return split


class Library:
    """libTessaloc loaded from one file, with its nine functions."""

    def __init__(self, path=None):
        self.path = find_library(path)
        self.cdll = ctypes.CDLL(self.path)
        self.functions = {}
        for name, (restype, argtypes) in _SIGNATURES.items():
            function = getattr(self.cdll, name)
            function.restype = restype
            function.argtypes = argtypes
            self.functions[name] = function


for _name in _CONVERSION_DOCS:
    setattr(Library, _name, _conversion(_name))
for _name in _SPLIT_DOCS:
    setattr(Library, _name, _split(_name))


def load(path=None):
    """Loads libTessaloc (see find_library) and makes it the library that the
    module-level functions call."""
    global _default
    _default = Library(path)
    return _default


_default = None


def _library():
    return _default if _default is not None else load()


def _module_function(name):
    method = getattr(Library, name)

    def function(*args, **kwargs):
        return method(_library(), *args, **kwargs)

    function.__name__ = function.__qualname__ = name
    function.__doc__ = method.__doc__
    signature = inspect.signature(method)  # without `self`
    function.__signature__ = signature.replace(
        parameters=list(signature.parameters.values())[1:])
    return function


for _name in _SIGNATURES:
    globals()[_name] = _module_function(_name)
del _name
