"""Finding and loading libTessaloc and libTessalocArray; the nine functions
of libTessaloc, one point a call, with checked keyword arguments.

The two libraries are found, in this order:

1. the path given to `load()` (a directory holding both, or the file of
   libTessaloc, with libTessalocArray looked for beside it);
2. the file named by $TESSALOC_LIBRARY (libTessaloc; libTessalocArray
   beside it) and the directories named by $TESSALOC_LIBRARY_DIR
   (separated by os.pathsep);
3. a copy installed inside this package (tessaloc/lib/, put there by
   `cmake --install` and by `pip install` from a built tree);
4. the build tree of the source tree this package sits in (../../build and
   ../../build/src/array);
5. the system's library path (ctypes.util.find_library, then the dynamic
   loader's own search of the bare file names, LD_LIBRARY_PATH included).

A place named by the caller (1 or 2) is the only one looked at, and both
libraries come from the place libTessaloc was found in: one build. A
failure raises FileNotFoundError listing every place that was tried.
"""

import ctypes
import ctypes.util
import inspect
import numbers
import operator
import os
import pathlib
import struct
import sys
import threading

NO_RESULT = 9999.9999
"""Returned by the five double-valued conversions without a source position."""
NO_RESULT_ZONE = 9999
"""Returned by zone() without a source position."""
NO_INTEGER = -2**31
"""Integer result that has no 32-bit value (e.g. DD_Deg of a NaN)."""

ENVIRONMENT_VARIABLE = "TESSALOC_LIBRARY"
DIRECTORY_VARIABLE = "TESSALOC_LIBRARY_DIR"

_PACKAGE = pathlib.Path(__file__).resolve().parent
# Where a CMake build in the source tree's build/ puts the two libraries.
_BUILD_TREE = (_PACKAGE.parent.parent / "build",
               _PACKAGE.parent.parent / "build" / "src" / "array")
_INT32_MIN, _INT32_MAX = -2**31, 2**31 - 1

if sys.platform == "win32":
    _FILE_NAMES = {"Tessaloc": ("libTessaloc.dll",),
                   "TessalocArray": ("libTessalocArray.dll",)}
elif sys.platform == "darwin":
    _FILE_NAMES = {"Tessaloc": ("libTessaloc.dylib", "libTessaloc.1.dylib"),
                   "TessalocArray": ("libTessalocArray.dylib",
                                     "libTessalocArray.1.dylib")}
else:
    _FILE_NAMES = {"Tessaloc": ("libTessaloc.so", "libTessaloc.so.1"),
                   "TessalocArray": ("libTessalocArray.so",
                                     "libTessalocArray.so.1")}

# The seventeen conversion arguments in their C order: keyword, C type and
# default (_REQUIRED: none; the target ellipsoid's None: the source's).
_REQUIRED = inspect.Parameter.empty
_CONVERSION_ARGUMENTS = (
    ("longitude", ctypes.c_double, 0.0), ("latitude", ctypes.c_double, 0.0),
    ("easting", ctypes.c_double, 0.0), ("northing", ctypes.c_double, 0.0),
    ("zone", ctypes.c_int32, 0), ("height", ctypes.c_double, 0.0),
    ("src_a", ctypes.c_double, _REQUIRED),
    ("src_rf", ctypes.c_double, _REQUIRED),
    ("dst_a", ctypes.c_double, None), ("dst_rf", ctypes.c_double, None),
    ("tx", ctypes.c_double, 0.0), ("ty", ctypes.c_double, 0.0),
    ("tz", ctypes.c_double, 0.0), ("rx", ctypes.c_double, 0.0),
    ("ry", ctypes.c_double, 0.0), ("rz", ctypes.c_double, 0.0),
    ("scale", ctypes.c_double, 0.0),
)
_CONVERSION_TYPES = [ctype for _, ctype, _ in _CONVERSION_ARGUMENTS]
_CONVERSION_SIGNATURE = inspect.Signature([
    inspect.Parameter("self", inspect.Parameter.POSITIONAL_ONLY)] + [
    inspect.Parameter(name, inspect.Parameter.KEYWORD_ONLY, default=default)
    for name, _, default in _CONVERSION_ARGUMENTS])
_DEFAULTS = {name: default for name, _, default in _CONVERSION_ARGUMENTS}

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


# struct tessaloc_shift packed: the two ellipsoids' a (m) and 1/f, then tx,
# ty, tz (m), rx, ry, rz (arc-seconds, coordinate frame) and scale (ppm),
# eleven native doubles (tessaloc._engine checks the size).
SHIFT = struct.Struct("=11d")


def _given_places(path):
    """The one place the caller names (load(path), else $TESSALOC_LIBRARY
    and $TESSALOC_LIBRARY_DIR) as (description, directories, file of
    libTessaloc or None), or None when none is named."""
    if path is not None:
        path = pathlib.Path(path)
        if path.is_dir():
            return "load(%s)" % path, [path], None
        return "load(%s)" % path, [path.parent], path
    file = os.environ.get(ENVIRONMENT_VARIABLE)
    directories = [pathlib.Path(d) for d in os.environ.get(
        DIRECTORY_VARIABLE, "").split(os.pathsep) if d]
    if not file and not directories:
        return None
    named = []
    if file:
        named.append("$%s=%s" % (ENVIRONMENT_VARIABLE, file))
        directories.insert(0, pathlib.Path(file).parent)
    if os.environ.get(DIRECTORY_VARIABLE):
        named.append("$%s=%s" % (DIRECTORY_VARIABLE,
                                 os.environ[DIRECTORY_VARIABLE]))
    return " and ".join(named), directories, \
        pathlib.Path(file) if file else None


def _places(path):
    """The places to look in, in the order of the module docstring, each
    (description, directories or None for the system's library path, file
    of libTessaloc or None). A place the caller names is the only one: an
    override that cannot be honoured is an error, never a quiet fall back
    onto another copy, and both libraries come from that one place."""
    given = _given_places(path)
    if given is not None:
        return [given]
    return [("inside the package", [_PACKAGE / "lib"], None),
            ("the build tree", list(_BUILD_TREE), None),
            ("the system's library path", None, None)]


def _candidates(place, name):
    description, directories, file = place
    if name == "Tessaloc" and file is not None:
        return [file]
    return [d / f for d in directories for f in _FILE_NAMES[name]]


def _find_in(place, name, tried):
    """Path of library `name` at place, or None (the places tried appended
    to tried)."""
    description, directories, _ = place
    if directories is None:
        tried.append("%s (lib%s)" % (description, name))
        system = ctypes.util.find_library(
            "lib" + name if sys.platform == "win32" else name)
        if system:
            return system
        # The dynamic loader's own search (LD_LIBRARY_PATH and the like,
        # which find_library does not read).
        for file in _FILE_NAMES[name]:
            try:
                _open(file)
            except OSError:
                continue
            return file
        return None
    for candidate in _candidates(place, name):
        tried.append("%s: %s" % (description, candidate))
        if candidate.is_file():
            return str(candidate)
    return None


def _find(path, name):
    """(path, [places tried], place) of library `name`; path None when not
    found."""
    tried = []
    for place in _places(path):
        found = _find_in(place, name, tried)
        if found is not None:
            return found, tried, place
    return None, tried, None


def _not_found(name, tried):
    return FileNotFoundError(
        "lib%s not found; tried %s. Pass its directory to tessaloc.load() or "
        "set %s" % (name, "; ".join(tried), DIRECTORY_VARIABLE))


def find_library(path=None, name="Tessaloc"):
    """Path of library `name` ("Tessaloc" or "TessalocArray"), looked for in
    the order of the module docstring. Raises FileNotFoundError naming every
    place tried."""
    found, tried, _ = _find(path, name)
    if found is None:
        raise _not_found(name, tried)
    return found


# The coordinates whose zero means "not given" to the library.
_COORDINATES = frozenset(("longitude", "latitude", "easting", "northing"))


def _real(name, value):
    """value as a float for the double argument `name`, or TypeError /
    ValueError naming it."""
    if isinstance(value, float):
        return value
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError("%s must be a real number, not %s" %
                        (name, type(value).__name__))
    try:
        number = float(value)
    except OverflowError:
        raise ValueError("%s = %r has no double value" % (name, value)) \
            from None
    if number == 0.0 and value != 0 and name in _COORDINATES:
        # The library reads a zero coordinate as "not given".
        raise ValueError("%s = %r underflows to 0 as a double, which the "
                         "library reads as not given" % (name, value))
    return number


def _zone(value, name="zone"):
    """value as a 32-bit zone, or TypeError / ValueError naming it."""
    if isinstance(value, bool):
        raise TypeError("%s must be an integer, not bool" % name)
    try:
        zone = operator.index(value)
    except TypeError:
        raise TypeError("%s must be an integer, not %s" %
                        (name, type(value).__name__)) from None
    if not _INT32_MIN <= zone <= _INT32_MAX:
        raise ValueError("%s = %d does not fit in 32 bits" % (name, zone))
    return zone


def _conversion(name):
    """A method calling the conversion `name` with the keyword arguments of
    _CONVERSION_ARGUMENTS."""

    def convert(self, **given):
        unknown = given.keys() - _DEFAULTS.keys()
        if unknown:
            raise TypeError("%s() got an unexpected keyword argument %r" % (
                name, sorted(unknown)[0]))
        arguments = dict(_DEFAULTS, **given)
        missing = [k for k, v in arguments.items() if v is _REQUIRED]
        if missing:
            raise TypeError("%s() missing keyword argument %s" % (
                name, " and ".join(repr(k) for k in missing)))
        # The target ellipsoid defaults to the source ellipsoid, as a whole:
        # half of one and half of the other is an error.
        if (arguments["dst_a"] is None) != (arguments["dst_rf"] is None):
            raise TypeError("give both dst_a and dst_rf, or neither (the "
                            "target ellipsoid is then the source's)")
        if arguments["dst_a"] is None:
            arguments["dst_a"] = arguments["src_a"]
            arguments["dst_rf"] = arguments["src_rf"]
        return self.functions[name](*(
            _zone(arguments[k], k) if ctype is ctypes.c_int32 else
            _real(k, arguments[k]) for k, ctype, _ in _CONVERSION_ARGUMENTS))

    convert.__name__ = convert.__qualname__ = name
    convert.__signature__ = _CONVERSION_SIGNATURE
    convert.__doc__ = _CONVERSION_DOCS[name] + """

        Source position: longitude and latitude (degrees) when both are
        non-zero numbers, else easting, northing (metres) and zone on the
        source ellipsoid. height: metres above the source ellipsoid.
        src_a, dst_a: semi-major axes (metres); src_rf, dst_rf: inverse
        flattenings (the target defaults to the source; give both or
        neither). tx, ty, tz: metres; rx, ry, rz: arc-seconds, coordinate
        frame; scale: ppm. A zone must be an integer that fits in 32 bits;
        the other arguments real numbers (TypeError / ValueError naming the
        argument otherwise)."""
    return convert


def _split(name):
    def split(self, angle):
        return self.functions[name](_real("angle", angle))

    split.__name__ = split.__qualname__ = name
    split.__doc__ = _SPLIT_DOCS[name]
    return split


def _open(path):
    # 32-bit Windows: the nine functions are stdcall.
    if sys.platform == "win32" and ctypes.sizeof(ctypes.c_void_p) == 4:
        return ctypes.WinDLL(path)
    return ctypes.CDLL(path)


class Library:
    """libTessaloc (the nine functions) and, when found, libTessalocArray,
    loaded from one place (see the module docstring)."""

    def __init__(self, path=None):
        self.path, tried, place = _find(path, "Tessaloc")
        if self.path is None:
            raise _not_found("Tessaloc", tried)
        self.cdll = _open(self.path)
        self.functions = {}
        for name, (restype, argtypes) in _SIGNATURES.items():
            function = getattr(self.cdll, name)
            function.restype = restype
            function.argtypes = argtypes
            self.functions[name] = function
        # libTessalocArray: looked for at the place libTessaloc came from
        # and nowhere else, so that both come from one build (after
        # libTessaloc, so that a dependency of one on the other is already
        # satisfied).
        self._array_tried = []
        self.array_path = _find_in(place, "TessalocArray", self._array_tried)
        self.array_cdll = self.convert_array = self.engine = None
        if self.array_path is not None:
            array = ctypes.CDLL(self.array_path)
            self.array_cdll = array
            _same_build(self)
            # The plain array call, as C callers make it (the benchmark's
            # "library alone"): the shift packed (SHIFT), pointers as
            # addresses, the GIL released.
            function = array.tessaloc_convert_array
            function.restype = ctypes.c_int
            function.argtypes = (
                [ctypes.c_char_p, ctypes.c_size_t] +
                [ctypes.c_void_p] * 13 + [ctypes.c_uint])
            self.convert_array = function

    def require_array(self):
        """The array function tessaloc_convert_array, or FileNotFoundError."""
        if self.convert_array is None:
            raise _not_found("TessalocArray", self._array_tried)
        return self.convert_array

    def require_engine(self):
        """The package's compiled engine (tessaloc._engine) over this
        libTessalocArray, made on first use; FileNotFoundError without
        libTessalocArray, ImportError without the compiled module."""
        if self.engine is None:
            self.require_array()
            from . import _engine
            from ._statuses import Result
            if _engine.SHIFT_SIZE != SHIFT.size:
                raise ImportError("tessaloc._engine was built for a struct "
                                  "tessaloc_shift of %d bytes, not %d" % (
                                      _engine.SHIFT_SIZE, SHIFT.size))
            addresses = {
                name: ctypes.cast(getattr(self.array_cdll, name),
                                  ctypes.c_void_p).value
                for name in _engine.FUNCTIONS}
            self.engine = _engine.Engine(addresses, self.array_cdll, Result)
        return self.engine


def _build_id(cdll):
    """The build identifier a library exports, or None (libTessaloc.dll
    exports the nine functions only)."""
    try:
        function = cdll.tessaloc_build_id
    except AttributeError:
        return None
    function.restype = ctypes.c_char_p
    function.argtypes = []
    return function().decode("utf-8", "replace")


def _same_build(library):
    """OSError unless both libraries of library come from one build (their
    build identifiers agree where both export one)."""
    ours, theirs = _build_id(library.cdll), _build_id(library.array_cdll)
    if ours is not None and theirs is not None and ours != theirs:
        raise OSError(
            "%s (build %s) and %s (build %s) come from two builds; give "
            "both libraries of one build (tessaloc.load(directory) or %s)" % (
                library.path, ours, library.array_path, theirs,
                DIRECTORY_VARIABLE))


for _name in _CONVERSION_DOCS:
    setattr(Library, _name, _conversion(_name))
for _name in _SPLIT_DOCS:
    setattr(Library, _name, _split(_name))

_default = None
_default_lock = threading.Lock()


def load(path=None):
    """Loads libTessaloc and libTessalocArray (see the module docstring) and
    makes them the libraries the package calls. Returns the Library."""
    global _default
    library = Library(path)
    with _default_lock:
        _default = library
    return library


def engine():
    """The compiled engine of the loaded Library (see
    Library.require_engine)."""
    loaded = _default or library()
    return loaded.engine or loaded.require_engine()


def library():
    """The loaded Library, loading it on first use."""
    global _default
    if _default is None:
        with _default_lock:
            if _default is None:
                _default = Library()
    return _default


def _module_function(name):
    method = getattr(Library, name)

    def function(*args, **kwargs):
        return method(library(), *args, **kwargs)

    function.__name__ = function.__qualname__ = name
    function.__doc__ = method.__doc__
    signature = inspect.signature(method)  # without `self`
    function.__signature__ = signature.replace(
        parameters=list(signature.parameters.values())[1:])
    return function


DD_Deg = _module_function("DD_Deg")
DD_Min = _module_function("DD_Min")
DD_Sec = _module_function("DD_Sec")
east = _module_function("east")
eheight = _module_function("eheight")
latdd = _module_function("latdd")
londd = _module_function("londd")
north = _module_function("north")
zone = _module_function("zone")
del _name
