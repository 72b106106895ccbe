"""tessaloc.Transformer against pyproj's Transformer (PROJ) on a table of
CRS pairs and points: the transformation each point is moved by equals the
EPSG operation PROJ used (get_last_used_operation) wherever PROJ used one
of the library's table, and positions agree within 1.05 mm (the grid
series' stated accuracy) plus r theta^2, the difference between the exact
rotation the library applies and PROJ's linearised one (r the geocentric
distance, theta the transformation's largest rotation); return types,
failed points and errors as pyproj gives them."""

import csv
import math
import pickle
import threading

import numpy as np
import pytest

import tessaloc
from conftest import DATA

import pyproj  # noqa: E402

# A point of the table: Flinders Peak (AGD66 / AMG zone 55), whose GDA94
# coordinates PROJ gives by AGD66 to GDA94 (4), EPSG:1460.
FLINDERS = (273628.679, 5796305.617)

# source, target, always_xy, box (west, south, east, north) of the points in
# degrees (None: the part of the two CRSs' areas they share), points a side.
PAIRS = [
    (20255, 28355, True, (144.0, -39.2, 150.0, -28.2), 12),   # Victoria, NSW
    (20255, 28355, False, (144.0, -44.0, 150.0, -10.0), 10),  # Tas, Qld too
    (28355, 20255, True, (144.0, -39.2, 150.0, -28.2), 10),   # reversed
    (20255, 4283, False, (144.0, -39.2, 150.0, -28.2), 10),   # grid to geog.
    (4202, 4283, True, None, 12),          # AGD66 to GDA94, seven candidates
    (32633, 4326, True, None, 10),         # UTM 33N: no shift
    (32633, 4326, False, None, 10),        # latitude first out
    (4326, 32633, False, None, 10),        # latitude first in
    (23031, 4326, False, None, 10),        # ED50: many candidates, offshore
    (4230, 4289, True, None, 8),           # a concatenated operation reversed
]


def _rotations():
    """{EPSG code: (rx, ry, rz) arc-seconds} of the table's transformations,
    a concatenated operation's the rotations of all its steps."""
    rotations = {}
    with open(DATA / "epsg-transformations.csv", newline="") as f:
        for r in csv.DictReader(f):
            if r["status"] == "supported":
                rotations[int(r["code"])] = tuple(
                    float(r[k]) for k in ("rx", "ry", "rz"))
    chains = {}
    with open(DATA / "epsg-concatenated.csv", newline="") as f:
        for r in csv.DictReader(f):
            steps = [abs(int(s)) for s in r["steps"].split(";")]
            rotations[int(r["code"])] = tuple(
                x for s in steps for x in rotations.get(s, ()))
            chains[frozenset(steps)] = int(r["code"])
    return rotations, chains


ROTATIONS, CHAINS = _rotations()


def proj_code(operation):
    """The EPSG code of the operation PROJ used (0 for a conversion alone),
    or None for one that is no EPSG operation (a ballpark offset)."""
    j = operation.to_json_dict()

    def code_of(x):
        i = x.get("id") or {}
        return int(i["code"]) if "EPSG" in i.get("authority", "") else None

    if j["type"] == "Conversion":
        return 0
    if j["type"] == "Transformation" or code_of(j) is not None:
        return code_of(j)
    # The projection steps around the transformation; a concatenated one
    # PROJ flattened into its steps.
    steps = [s for s in j.get("steps", []) if s["type"] != "Conversion"]
    if not steps:
        return 0
    if len(steps) == 1:
        step = steps[0]
        if step["type"] == "ConcatenatedOperation" and code_of(step) is None:
            inner = [s for s in step["steps"] if s["type"] != "Conversion"]
            return code_of(inner[0]) if len(inner) == 1 else None
        return code_of(step)
    codes = [code_of(s) for s in steps]
    return None if None in codes else CHAINS.get(frozenset(codes))


def allowance(code):
    theta = max((abs(r) for r in ROTATIONS.get(code, ())), default=0.0)
    theta = math.radians(theta / 3600.0)
    return 1.05e-3 + 6.4e6 * theta * theta


def source_points(source, target, always_xy, box, side):
    """side x side points over box (or the two CRSs' shared area) in the
    source CRS's coordinates, in the order the Transformer reads them."""
    src, dst = pyproj.CRS.from_epsg(source), pyproj.CRS.from_epsg(target)
    if box is None:
        a, b = src.area_of_use, dst.area_of_use
        box = (max(a.west, b.west), max(a.south, b.south),
               min(a.east, b.east), min(a.north, b.north))
    west, south, east, north = box
    lon, lat = np.meshgrid(west + (east - west) * (np.arange(side) + 0.5) /
                           side, south + (north - south) *
                           (np.arange(side) + 0.5) / side)
    to_source = pyproj.Transformer.from_crs(src.geodetic_crs, src,
                                            always_xy=True)
    x, y = to_source.transform(lon.ravel(), lat.ravel())
    if not always_xy and src.axis_info[0].direction == "north":
        x, y = y, x
    keep = np.isfinite(x) & np.isfinite(y)
    return x[keep], y[keep]


def miss_in_metres(target, always_xy, x, y, px, py):
    crs = pyproj.CRS.from_epsg(target)
    if not crs.is_geographic:
        return math.hypot(x - px, y - py)
    lat_first = not always_xy and crs.axis_info[0].direction == "north"
    dlon, dlat = (y - py, x - px) if lat_first else (x - px, y - py)
    lat = px if lat_first else py
    return math.hypot(dlon * 111320.0 * math.cos(math.radians(lat)),
                      dlat * 111320.0)


@pytest.mark.parametrize("source, target, always_xy, box, side", PAIRS)
def test_choice_and_position_agree_with_proj(source, target, always_xy, box,
                                             side):
    x, y = source_points(source, target, always_xy, box, side)
    ours = tessaloc.Transformer.from_crs("EPSG:%d" % source, target,
                                         always_xy=always_xy)
    peer = pyproj.Transformer.from_crs("EPSG:%d" % source,
                                       "EPSG:%d" % target,
                                       always_xy=always_xy)
    r = ours.convert(x, y)
    tx, ty = ours.transform(x, y)
    converted = r.status < 16
    # transform gives convert's values, inf where it failed.
    assert np.array_equal(tx[converted], r.x[converted])
    assert np.array_equal(ty[converted], r.y[converted])
    assert np.all(np.isinf(tx[~converted]))
    candidates = {c.code for c in ours.candidates}
    compared = 0
    for i in range(len(x)):
        if not converted[i]:
            # Only the library's zone checks refuse a point inside the area.
            assert r.status[i] in (18, 25), (x[i], y[i], r.status[i])
            continue
        px, py = peer.transform(x[i], y[i])
        try:
            used = proj_code(peer.get_last_used_operation())
        except pyproj.exceptions.ProjError:
            used = proj_code(peer)  # one operation for every point
        if used is None or (used and used not in candidates):
            # A ballpark offset, or an operation of another method.
            assert used is not None or r.status[i] == 1
            continue
        compared += 1
        assert r.transformation[i] == used, (x[i], y[i])
        miss = miss_in_metres(target, always_xy, r.x[i], r.y[i], px, py)
        assert miss <= allowance(used), (x[i], y[i], used, miss)
    assert compared >= len(x) // 2


def test_flinders_peak_by_agd66_to_gda94_4():
    t = tessaloc.Transformer.from_crs("EPSG:20255", "EPSG:28355",
                                      always_xy=True)
    peer = pyproj.Transformer.from_crs("EPSG:20255", "EPSG:28355",
                                       always_xy=True)
    r = t.convert(*FLINDERS, 11.949)
    px, py, pz = peer.transform(*FLINDERS, 11.949)
    assert (r.transformation, r.status) == (1460, 0)
    assert proj_code(peer.get_last_used_operation()) == 1460
    assert math.hypot(r.x - px, r.y - py) < 1.05e-3
    assert r.z == pz == 11.949  # a projected target keeps the height


def test_fixed_transformation_is_pyproj_s_operation():
    # EPSG:15979 for every point, against PROJ's transformer of that code.
    x, y = source_points(20255, 28355, True, (144.0, -39.2, 150.0, -28.2), 5)
    t = tessaloc.Transformer.from_crs(20255, 28355, always_xy=True,
                                      transformation="EPSG:15979")
    peers = [p for p in pyproj.transformer.TransformerGroup(
        "EPSG:20255", "EPSG:28355", always_xy=True).transformers
        if proj_code(p) == 15979]
    assert len(peers) == 1
    r = t.convert(x, y)
    assert np.all(r.transformation == 15979)
    px, py = peers[0].transform(x, y)
    assert np.max(np.hypot(r.x - px, r.y - py)) < allowance(15979)
    with pytest.raises(ValueError, match="EPSG:1150 is not a transformation "
                                         "of the table between"):
        tessaloc.Transformer.from_crs(20255, 28355, transformation=1150)


def test_point_outside_every_area():
    # South of Tasmania (55 S), beyond every AGD66 to GDA94 area: PROJ
    # falls back on a ballpark offset without a shift; the library converts
    # with the candidate of the largest area (AGD66 to GDA94 (12), whose
    # box in the AMG grid holds the point at 52 S) and status 1, or refuses
    # the point under strict_area.
    to_amg = pyproj.Transformer.from_crs(4202, 20255, always_xy=True)
    t = tessaloc.Transformer.from_crs(20255, 28355, always_xy=True)
    peer = pyproj.Transformer.from_crs(20255, 28355, always_xy=True)
    strict = tessaloc.Transformer.from_crs(20255, 28355, always_xy=True,
                                           strict_area=True)
    for lat, status in ((-52.0, 0), (-55.0, 1)):
        x, y = to_amg.transform(147.0, lat)
        r = t.convert(x, y)
        px, py = peer.transform(x, y)
        used = proj_code(peer.get_last_used_operation())
        assert (r.status, r.transformation) == (status, 15979)
        assert used == (15979 if status == 0 else None)
        if used:
            assert math.hypot(r.x - px, r.y - py) < allowance(15979)
    assert strict.transform(x, y) == (math.inf, math.inf)
    assert strict.convert(x, y).status == 22
    assert tessaloc.status_text(22) == "outside the area of use"
    with pytest.raises(tessaloc.ConversionError, match="outside the area"):
        strict.transform(x, y, errcheck=True)


@pytest.mark.parametrize("source, target, message", [
    ("EPSG:3857", 4326, "EPSG:3857 is not a CRS of the table"),
    (4326, "999999", "EPSG:999999 is not a CRS of the table"),
    (4283, 4148, r"no transformation of the table joins EPSG:4283 GDA94 .*"
                 r"and EPSG:4148 Hartebeesthoek94 .*EPSG:4148 "
                 r"Hartebeesthoek94 has EPSG:1504"),
    ("EPSG:x", 4326, "is not an EPSG code"),
])
def test_refused_pairs(source, target, message):
    with pytest.raises(ValueError, match=message):
        tessaloc.Transformer.from_crs(source, target)


@pytest.mark.parametrize("value", [True, 4326.0, None])
def test_code_types(value):
    with pytest.raises(TypeError):
        tessaloc.Transformer.from_crs(value, 4326)


def test_codes_as_pyproj_takes_them():
    a = tessaloc.Transformer.from_crs("epsg:20255", "28355")
    b = tessaloc.Transformer.from_crs(pyproj.CRS("EPSG:20255"), 28355)
    assert a.transform(*FLINDERS) == b.transform(*FLINDERS)
    assert a.source_crs.name == "AGD66 / AMG zone 55"
    assert a.target_crs.kind == "projected" and a.target_crs.zone == 55


# Inputs of each kind pyproj takes; the outputs' kinds must be its kinds.
KINDS = [
    (FLINDERS[0], FLINDERS[1]),
    ([FLINDERS[0]] * 3, [FLINDERS[1]] * 3),
    ((FLINDERS[0],) * 2, (FLINDERS[1],) * 2),
    (np.full(4, FLINDERS[0]), np.full(4, FLINDERS[1])),
    (np.full((2, 3), FLINDERS[0]), np.full((2, 3), FLINDERS[1])),
    (np.float64(FLINDERS[0]), np.array(FLINDERS[1])),
    (np.full(3, FLINDERS[0], np.float32), [FLINDERS[1]] * 3),
    (np.array([FLINDERS[0], np.nan, np.inf]), np.full(3, FLINDERS[1])),
]


@pytest.mark.parametrize("xx, yy", KINDS)
@pytest.mark.parametrize("height", [None, 11.949])
def test_return_kinds_and_failed_points_as_pyproj(xx, yy, height):
    t = tessaloc.Transformer.from_crs(20255, 28355, always_xy=True)
    peer = pyproj.Transformer.from_crs(20255, 28355, always_xy=True)
    zz = None if height is None else (
        height if np.ndim(xx) == 0 else np.full(np.shape(xx), height))
    args = (xx, yy) if zz is None else (xx, yy, zz)
    ours, theirs = t.transform(*args), peer.transform(*args)
    assert len(ours) == len(theirs)
    for a, b in zip(ours, theirs):
        assert type(a) is type(b)
        a, b = np.asarray(a, dtype=float), np.asarray(b, dtype=float)
        assert a.shape == b.shape
        # Failed points (NaN and inf inputs) are inf in both.
        assert np.array_equal(np.isinf(a), np.isinf(b))
        finite = np.isfinite(b)
        assert np.all(np.abs(a[finite] - b[finite]) < 1.05e-3)


def test_convert_results_and_errcheck():
    t = tessaloc.Transformer.from_crs(20255, 28355, always_xy=True)
    r = t.convert([FLINDERS[0], np.nan, 1.2e6], FLINDERS[1], 5.0)
    assert r.transformation.tolist() == [1460, 0, 0]
    assert r.status.tolist() == [0, 16, 18]
    assert r.converted.tolist() == [True, False, False]
    assert np.isnan(r.x[1:]).all() and np.isnan(r.z[1:]).all()
    assert r.z[0] == 5.0
    # One point of Python numbers: Python numbers, the array call's bits.
    one = t.convert(*FLINDERS, 5.0)
    assert type(one.x) is float and type(one.transformation) is int
    assert (one.x, one.y, one.z, one.status) == (r.x[0], r.y[0], 5.0, 0)
    with pytest.raises(tessaloc.ConversionError) as e:
        t.transform([FLINDERS[0], 1.2e6], [FLINDERS[1]] * 2, errcheck=True)
    assert e.value.index == 1 and e.value.status == 18
    assert "easting outside" in str(e.value)
    # Masked entries are missing points, the outputs masked there.
    masked = np.ma.masked_array([FLINDERS[0]] * 2, [False, True])
    x, y = t.transform(masked, [FLINDERS[1]] * 2)
    assert isinstance(x, np.ma.MaskedArray) and x.mask.tolist() == [False,
                                                                     True]
    with pytest.raises(ValueError, match="do not broadcast"):
        t.transform([1.0, 2.0], [1.0, 2.0, 3.0])
    with pytest.raises(TypeError, match="xx must hold real numbers"):
        t.transform(["a"], [1.0])


def test_geographic_3d_gives_the_shifted_height():
    # LGD2006 3D to WGS 84 3D (EPSG:15908, 3 m of translation in height).
    t = tessaloc.Transformer.from_crs(4900, 4979, always_xy=True)
    peer = pyproj.Transformer.from_crs(4900, 4979, always_xy=True)
    r = t.convert(17.76, 27.365, 100.0)
    lon, lat, h = peer.transform(17.76, 27.365, 100.0)
    assert r.transformation == proj_code(peer.get_last_used_operation())
    assert abs(r.z - h) < 1e-5 and abs(r.z - 100.0) > 20.0
    assert miss_in_metres(4979, True, r.x, r.y, lon, lat) < 1.05e-3


def test_list_crs_and_info():
    rows = tessaloc.list_crs("MGA", "zone 55")
    codes = list(rows["code"]) if hasattr(rows, "columns") else [
        r["code"] for r in rows]
    assert codes == [7855, 28355]
    info = tessaloc.crs_info("EPSG:4326")
    assert (info.kind, info.north_first, info.datum) == ("geographic 2D", 1,
                                                          6326)
    assert pyproj.CRS.from_epsg(4326).name == info.name
    everything = tessaloc.list_crs()
    assert len(everything) == 1149 + 389 + 135


def test_pickled_and_from_threads():
    t = tessaloc.Transformer.from_crs(20255, 28355, always_xy=True,
                                      strict_area=True)
    x, y = source_points(20255, 28355, True, (144.0, -39.2, 150.0, -28.2),
                         40)
    expected = t.transform(x, y)
    copy = pickle.loads(pickle.dumps(t))
    assert repr(copy) == repr(t)
    assert all(np.array_equal(a, b) for a, b in zip(copy.transform(x, y),
                                                     expected))
    results = [None] * 4

    def run(k):
        results[k] = t.transform(x, y)

    threads = [threading.Thread(target=run, args=(k,)) for k in range(4)]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    for r in results:
        assert all(np.array_equal(a, b) for a, b in zip(r, expected))
