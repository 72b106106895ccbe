"""Shared fixtures: the loaded libraries, the AGD66 to GDA94 shift, points
around Australia on its grid, and the nine C functions as the reference."""

import math
import pathlib

import numpy as np
import pytest

import tessaloc

# The repository's reviewed tables, which the library is built from.
DATA = pathlib.Path(__file__).resolve().parents[2] / "data"
ANS = (6378160.0, 298.25)
GRS80 = (6378137.0, 298.257222101)
# AGD66 to GDA94 (EPSG:15979), coordinate frame: m, arc-seconds, ppm.
AGD66_GDA94 = (-117.808, -51.536, 137.784, -0.303, -0.446, -0.234, -0.29)


@pytest.fixture(scope="session")
def library():
    return tessaloc.library()


@pytest.fixture(scope="session")
def agd66():
    return tessaloc.Transformation(source="ANS", target="GRS80",
                                   helmert=AGD66_GDA94)


def grid_points(count, seed=20240601):
    """Grid points of zones 49 to 56 on the ANS (easting, northing, zone,
    height), latitudes -44 to -10, up to 2.6 degrees from the central
    meridian, from PROJ's Transverse Mercator."""
    import pyproj
    rng = np.random.default_rng(seed)
    zone = rng.integers(49, 57, count).astype(np.int32)
    lon = (zone - 30.5) * 6 + rng.uniform(-2.6, 2.6, count)
    lat = rng.uniform(-44.0, -10.0, count)
    easting = np.empty(count)
    northing = np.empty(count)
    for z in np.unique(zone):
        tm = pyproj.Proj(proj="utm", zone=int(z), south=True, a=ANS[0],
                         rf=ANS[1])
        mask = zone == z
        easting[mask], northing[mask] = tm(lon[mask], lat[mask])
    height = rng.uniform(0.0, 2000.0, count)
    return easting, northing, zone, height, lon, lat


@pytest.fixture(scope="session")
def points():
    return grid_points(600)


OUTPUTS = (("longitude", "londd"), ("latitude", "latdd"),
           ("height", "eheight"), ("easting", "east"),
           ("northing", "north"), ("zone", "zone"))


def reference(library, transformation, lon, lat, e, n, z, h):
    """The six results of the nine functions for one point, in Result
    order, or None when the point has no source position."""
    s = transformation
    arguments = (float(lon), float(lat), float(e), float(n), int(z), float(h),
                 s.source.a, s.source.rf, s.target.a, s.target.rf,
                 *s.shift)
    values = [library.functions[c](*arguments) for _, c in OUTPUTS]
    if values[0] == tessaloc.NO_RESULT and values[5] == 9999:
        return None
    return values


def same_bits(a, b):
    """Equal as doubles, bit for bit (NaN equal to NaN of any payload)."""
    a, b = float(a), float(b)
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return np.float64(a).tobytes() == np.float64(b).tobytes()
