"""libTessaloc for Python: seven-parameter datum shifts and 6-degree
Transverse Mercator grids, on numpy arrays, pandas frames and Dask.

    >>> import tessaloc
    >>> t = tessaloc.Transformation(source="ANS", target="GRS80",
    ...     helmert=(-117.808, -51.536, 137.784, -0.303, -0.446, -0.234,
    ...              -0.29))
    >>> r = t.from_grid([273628.679], [5796305.617], 55, height=11.949)
    >>> r.easting, r.northing, r.zone
    (array([273741.20...]), array([5796489.77...]), array([55], dtype=int32))

Units: degrees (east, north positive), metres, arc-seconds (coordinate-frame
rotations unless convention="position-vector") and parts per million. The
grid: scale 0.9996, false easting 500000 m, false northing 10000000 m in
both hemispheres.

Points go to libTessalocArray through the package's compiled module
(tessaloc._engine, built by pip install or the CMake build): numpy arrays
in place, one call each, the GIL released during it, and every point
checked by the library, which gives its status. The nine per-point
functions of libTessaloc (north(), londd(), ...) remain, with keyword
arguments, and need nothing but the standard library and ctypes. How the
libraries are found: see tessaloc.load.
"""

from ._data import Ellipsoid, ellipsoid
from ._data import ellipsoids as _ellipsoids
from ._epsg import AreaOfUse, transformations
from ._library import (DD_Deg, DD_Min, DD_Sec, Library, NO_INTEGER,
                       NO_RESULT, NO_RESULT_ZONE, east, eheight, find_library,
                       latdd, library, load, londd, north, zone)
from ._statuses import ConversionError, Result, status_text

__version__ = "1.0.0.1"

__all__ = [
    "AreaOfUse", "ConversionError", "DD_Deg", "DD_Min", "DD_Sec", "Ellipsoid",
    "Library", "NO_INTEGER", "NO_RESULT", "NO_RESULT_ZONE", "Result",
    "Transformation", "east", "eheight", "ellipsoid", "ellipsoids",
    "find_library", "latdd", "library", "load", "londd", "north",
    "status_text", "transformations", "zone",
]


_ARRAY_NAMES = ("Transformation",)


def __getattr__(name):
    # The array layer needs numpy; the per-point functions need only the
    # standard library, so it is imported on first use.
    if name in _ARRAY_NAMES:
        from . import _transformation
        return getattr(_transformation, name)
    raise AttributeError("module 'tessaloc' has no attribute %r" % name)


def ellipsoids():
    """{name: Ellipsoid} of the library's ellipsoid table (the tessaloc
    command's)."""
    return dict(_ellipsoids())
