"""Transformation.reverse(): the exact inverse of the shift, as PROJ runs a
transformation from its target CRS to its source CRS. Every case of the
hosts' shared table tests/data/reverse-cases.csv (PROJ's +inv of the
Helmert step, scripts/reverse-cases.py) through each call path of a
reversed Transformation: its results are the library's own bits
(tessaloc_convert with TESSALOC_INVERSE and the forward shift, called here
through ctypes) and PROJ's inverse within 2 um (geographic; the grid within
the series' 1.05 mm in northing). What a reversed Transformation shows
(source and target swapped, the forward parameters, inverse) and that it
pickles, compares, hashes and prints soundly."""

import csv
import ctypes
import math
import pickle

import numpy as np
import pytest

import tessaloc
import tessaloc.dask
from conftest import DATA

import dask  # noqa: E402
import dask.array as da  # noqa: E402
import pandas  # noqa: E402

TABLE = DATA.parent / "tests" / "data" / "reverse-cases.csv"
# PROJ's inverse against the library's (measured 1.6 um in longitude,
# latitude and height together: the closed-form geocentric-to-geographic
# step's own error), and the grid, where the Transverse Mercator series'
# truncation of 1.02 mm in northing comes in (docs/accuracy.md). Negated
# parameters miss the geographic results by 0.5 mm to 7 mm at the rotated
# codes of the table.
GEOGRAPHIC = 2e-6  # m
GRID = 1.05e-3     # m
FIELDS = ("longitude", "latitude", "height", "easting", "northing", "zone")


def read_cases():
    with open(TABLE, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    assert len(rows) >= 10, TABLE
    return rows


CASES = read_cases()


def point(case):
    """The case's point as the Transformation takes it: (geographic, args)."""
    if case["input"] == "geo":
        return True, (float(case["longitude"]), float(case["latitude"]),
                      float(case["height"]))
    return False, (float(case["easting"]), float(case["northing"]),
                   int(case["zone"]), float(case["height"]))


class Request(ctypes.Structure):
    """struct tessaloc_request (tessaloc_array.h)."""
    _fields_ = [("size", ctypes.c_size_t), ("shift", ctypes.c_char_p),
                ("count", ctypes.c_size_t)] + \
        [(name, ctypes.c_void_p) for name in (
            "longitude", "latitude", "easting", "northing", "zone", "height",
            "out_longitude", "out_latitude", "out_height", "out_easting",
            "out_northing", "out_zone", "status")] + \
        [("flags", ctypes.c_uint), ("area", ctypes.c_void_p),
         ("threads", ctypes.c_uint)]


def library_inverse(code, case):
    """The library's exact inverse of the case's point through
    tessaloc_convert: the table's forward shift and TESSALOC_INVERSE, as a
    C caller makes the call."""
    row = tessaloc.Transformation.from_epsg(code)
    shift = tessaloc._library.SHIFT.pack(
        row.source.a, row.source.rf, row.target.a, row.target.rf, *row.shift)
    inputs = {k: np.array([float(case[k])]) for k in (
        "longitude", "latitude", "easting", "northing", "height")}
    zone = np.array([int(case["zone"])], np.int32)
    out = {k: np.full(1, np.nan) for k in FIELDS[:5]}
    out_zone = np.zeros(1, np.int32)
    status = np.full(1, 255, np.uint8)
    r = Request(size=ctypes.sizeof(Request), shift=shift, count=1,
                zone=zone.ctypes.data, out_zone=out_zone.ctypes.data,
                status=status.ctypes.data, flags=1 | 4, threads=1)
    for k, v in inputs.items():
        setattr(r, k, v.ctypes.data)
    for k, v in out.items():
        setattr(r, "out_" + k, v.ctypes.data)
    convert = tessaloc.library().array_cdll.tessaloc_convert
    convert.restype = ctypes.c_int
    convert.argtypes = [ctypes.POINTER(Request)]
    assert convert(ctypes.byref(r)) == 0
    out["zone"] = out_zone
    return {k: v[0] for k, v in out.items()}, int(status[0])


def same_bits(a, b):
    return np.asarray(a, np.float64).tobytes() == \
        np.asarray(b, np.float64).tobytes()


def against_proj(result, case, a):
    """The largest difference from PROJ's results in metres: geographic
    (on an ellipsoid of semi-major axis a), grid."""
    lat0 = float(case["proj_latitude"])
    north = math.radians(float(result["latitude"]) - lat0) * a
    east = math.radians(math.remainder(
        float(result["longitude"]) - float(case["proj_longitude"]), 360.0)) \
        * a * math.cos(math.radians(lat0))
    up = float(result["height"]) - float(case["proj_height"])
    grid = max(abs(float(result["easting"]) - float(case["proj_easting"])),
               abs(float(result["northing"]) - float(case["proj_northing"])))
    return math.sqrt(north * north + east * east + up * up), grid


@pytest.mark.parametrize("case", CASES, ids=[c["case"] for c in CASES])
def test_every_call_path_is_projs_inverse_and_the_librarys_bits(case):
    code = int(case["transformation"])
    forward = tessaloc.Transformation.from_epsg(code)
    back = forward.reverse()
    expected, status = library_inverse(code, case)
    assert tessaloc.status_text(status) == "converted"
    geographic, args = point(case)
    # The same operation built by hand from the forward values.
    by_hand = tessaloc.Transformation(
        source=(forward.source.a, forward.source.rf),
        target=(forward.target.a, forward.target.rf),
        helmert=forward.helmert).reverse()
    names = ("longitude", "latitude") if geographic else (
        "easting", "northing", "zone")
    keywords = dict(zip(names, args[:-1]), height=args[-1])
    arrays = [np.array([v], np.int32 if isinstance(v, int) else np.float64)
              for v in args]
    results = {
        "one point": (back.from_geographic if geographic else
                      back.from_grid)(*args),
        "convert()": back.convert(**keywords),
        "arrays": (back.from_geographic if geographic else
                   back.from_grid)(*arrays, threads=0),
        "area=True": back.convert(**keywords, area=True, strict_area=True),
        "by hand": by_hand.convert(**keywords),
        "pickled": pickle.loads(pickle.dumps(back)).convert(**keywords),
    }
    for path, r in results.items():
        assert bool(np.all(r.converted)), path
        for field in FIELDS:
            assert same_bits(np.ravel(getattr(r, field))[0],
                             expected[field]), (path, field)
    geo, grid = against_proj(expected, case, forward.source.a)
    assert geo <= GEOGRAPHIC
    assert grid <= GRID
    assert int(expected["zone"]) == int(case["proj_zone"])


def test_frames_and_dask_blocks_give_the_same_bits():
    code = 8843
    back = tessaloc.Transformation.from_epsg(code).reverse()
    rows = [c for c in CASES if int(c["transformation"]) == code]
    geo = [c for c in rows if c["input"] == "geo"]
    grid = [c for c in rows if c["input"] == "grid"]
    assert geo and grid
    lon = np.array([float(c["longitude"]) for c in geo])
    lat = np.array([float(c["latitude"]) for c in geo])
    h = np.array([float(c["height"]) for c in geo])
    e = np.array([float(c["easting"]) for c in grid])
    n = np.array([float(c["northing"]) for c in grid])
    z = np.array([int(c["zone"]) for c in grid], np.int32)
    gh = np.array([float(c["height"]) for c in grid])
    expected = [library_inverse(code, c)[0] for c in geo + grid]
    frame = back.from_geographic_frame(
        pandas.DataFrame({"longitude": lon, "latitude": lat, "h": h}),
        height="h")
    grid_frame = back.from_grid_frame(
        pandas.DataFrame({"easting": e, "northing": n, "zone": z, "h": gh}),
        height="h")
    blocks = dask.compute(
        *tessaloc.dask.from_geographic(back, da.from_array(lon, chunks=1),
                                       lat, h), scheduler="sync")
    for field in FIELDS:
        column = np.concatenate([frame[field], grid_frame[field]])
        want = np.array([x[field] for x in expected])
        assert same_bits(column, want), field
        assert same_bits(blocks[FIELDS.index(field)], want[:len(geo)]), field


def test_a_reversed_transformation_shows_swapped_ellipsoids_and_the_forward_operation():
    t = tessaloc.Transformation.from_epsg(15979)
    back = t.reverse()
    # As pyproj's transformer from GDA94 to AGD66 shows EPSG:15979: the
    # CRSs swapped, the operation named "Inverse of", its parameters the
    # forward ones.
    assert (back.source, back.target) == (t.target, t.source)
    assert back.helmert == t.helmert and back.shift == t.shift
    assert (back.inverse, t.inverse) == (True, False)
    assert back.name == "Inverse of AGD66 to GDA94 (12)"
    assert (back.code, back.method, back.area_of_use) == (
        t.code, t.method, t.area_of_use)
    assert back.reverse() == t and back.reverse().name == t.name
    assert back != t and hash(back) != hash(t)
    copy = pickle.loads(pickle.dumps(back))
    assert copy == back and hash(copy) == hash(back)
    assert repr(back) == \
        "Transformation('EPSG:15979').reverse()  # Inverse of AGD66 to " \
        "GDA94 (12)"
    hand = tessaloc.Transformation("ANS", "GRS80", t.helmert,
                                   convention="position-vector")
    assert repr(hand.reverse()) == repr(hand) + ".reverse()"
    assert eval(repr(hand.reverse()), {"Transformation":
                                       tessaloc.Transformation}) == \
        hand.reverse()
    assert hand.reverse().shift == hand.shift
    # A Transformation pickled before reversed ones existed reads as a
    # forward one.
    state = t.__getstate__()
    del state["inverse"]
    old = tessaloc.Transformation.__new__(tessaloc.Transformation)
    old.__setstate__(state)
    assert old == t and not old.inverse

