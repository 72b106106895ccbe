"""Transformation on arrays: bit for bit what the nine C functions give,
broadcasting and shapes, input types, the domain check, threads, pickling
and pandas frames."""

import pickle
import re
import threading
from fractions import Fraction

import numpy as np
import pytest

import tessaloc
from conftest import AGD66_GDA94, OUTPUTS, reference, same_bits

SHIFTS = [
    # (source, target, helmert, convention): real sets and large rotations.
    ("ANS", "GRS80", AGD66_GDA94, "coordinate-frame"),
    ("ANS", "GRS80", AGD66_GDA94, "position-vector"),
    ("International1924", "WGS84",
     (-87.0, -98.0, -121.0, 0.0, 0.0, 0.0, 0.0), "coordinate-frame"),
    ((6378388.0, 297.0), (6378137.0, 298.257223563),
     (-89.5, -93.8, -123.1, 0.0, 0.0, -0.156, 1.2), "position-vector"),
    ("Bessel1841", "GRS80",
     (598.1, 73.7, 418.2, 202.0, 45.0, -2455.0, 6.7), "coordinate-frame"),
]


@pytest.mark.parametrize("source,target,helmert,convention", SHIFTS)
def test_grid_and_geographic_bit_identical_to_the_c_functions(
        library, points, source, target, helmert, convention):
    t = tessaloc.Transformation(source, target, helmert, convention)
    e, n, z, h, lon, lat = points
    for kind, inputs in (("grid", (e, n, z, h)),
                         ("geographic", (lon, lat, h))):
        if kind == "grid":
            r = t.from_grid(*inputs, unchecked=True)
        else:
            r = t.from_geographic(*inputs, unchecked=True)
        for i in range(len(e)):
            if kind == "grid":
                expected = reference(library, t, 0, 0, e[i], n[i], z[i], h[i])
            else:
                expected = reference(library, t, lon[i], lat[i], 0, 0, 0, h[i])
            assert r.converted[i]
            for (field, c), value in zip(OUTPUTS, expected):
                got = getattr(r, field)[i]
                assert same_bits(got, value), (kind, field, c, i, got, value)


def test_every_path_gives_the_same_bits(agd66, points):
    # Plain 1-d arrays, other shapes and types (the general preparation),
    # a few points (checked on Python lists) and many (numpy masks).
    e, n, z, h, _, _ = points
    plain = agd66.from_grid(e, n, z, h)
    shaped = agd66.from_grid(e.reshape(20, -1), list(n.reshape(20, -1)),
                             z.reshape(20, -1).astype(np.int64),
                             h.reshape(20, -1))
    few = [agd66.from_grid(e[k:k + 7], n[k:k + 7], z[k:k + 7], h[k:k + 7])
           for k in range(0, 70, 7)]
    for field in plain._fields:
        whole = getattr(plain, field)
        assert np.array_equal(getattr(shaped, field).reshape(-1), whole)
        assert np.array_equal(
            np.concatenate([getattr(r, field) for r in few]), whole[:70])


def test_small_calls_give_the_bits_of_large_ones(agd66, points):
    # Small counts, grid and geographic, with and without heights, and two
    # shifts in turn (each call on its own shift's arguments).
    e, n, z, h, lon, lat = points
    other = tessaloc.Transformation("Bessel1841", "GRS80", SHIFTS[4][2])
    whole = {t: (t.from_grid(e, n, z, h), t.from_grid(e, n, z),
                 t.from_geographic(lon, lat, h)) for t in (agd66, other)}
    for count in (1, 2, 10, 31, 32, 33):
        for t in (agd66, other, agd66):
            parts = (t.from_grid(e[:count], n[:count], z[:count], h[:count]),
                     t.from_grid(e[:count], n[:count], z[:count]),
                     t.from_geographic(lon[:count], lat[:count], h[:count]))
            for part, full in zip(parts, whole[t]):
                for field in full._fields:
                    assert np.array_equal(getattr(part, field),
                                          getattr(full, field)[:count]), \
                        (count, field)


def test_one_point_as_python_numbers_is_the_array_result(agd66, points):
    e, n, z, h, lon, lat = points
    arrays = agd66.from_grid(e[:20], n[:20], z[:20], h[:20])
    for i in range(20):
        one = agd66.from_grid(float(e[i]), float(n[i]), int(z[i]), float(h[i]))
        for field, value in zip(one._fields, one):
            assert np.shape(value) == ()
            assert same_bits(value, getattr(arrays, field)[i])
        assert type(one.zone) is np.int32 and type(one.converted) is np.bool_
    geographic = agd66.from_geographic(lon[:20], lat[:20], h[:20])
    one = agd66.from_geographic(float(lon[3]), float(lat[3]), float(h[3]))
    assert all(same_bits(a, getattr(geographic, f)[3])
               for f, a in zip(one._fields, one))


# (inputs of from_grid, expected output shape): scalars, lists, columns
# against rows, 0-d arrays, empty arrays.
E, N = 273628.679, 5796305.617
SHAPES = [
    ((E, N, 55), ()),
    (([E, E + 10], N, 55), (2,)),
    ((np.full((3, 1), E), np.full((1, 4), N), 55), (3, 4)),
    ((np.array(E), [N], np.array([[55]])), (1, 1)),
    ((np.full(5, E), N, np.full(5, 55), np.zeros((2, 1))), (2, 5)),
    ((np.empty(0), N, 55), (0,)),
    ((np.empty((0, 3)), N, 55), (0, 3)),
]


@pytest.mark.parametrize("inputs,shape", SHAPES)
def test_outputs_have_the_broadcast_shape_and_types(agd66, inputs, shape):
    r = agd66.from_grid(*inputs, threads=2)
    for field in r._fields:
        value = getattr(r, field)
        assert np.shape(value) == shape, field
    assert r.zone.dtype == np.int32 and r.converted.dtype == np.bool_
    assert all(getattr(r, f).dtype == np.float64 for f in r._fields[:5])
    # Each element is the conversion of its own broadcast inputs.
    columns = np.broadcast_arrays(*(np.asarray(v, float) for v in inputs))
    for index in np.ndindex(shape):
        one = agd66.from_grid(*(float(c[index]) if k != 2 else int(c[index])
                                for k, c in enumerate(columns)))
        assert r.northing[index] == one.northing


def test_pandas_series_and_frames_keep_their_index(agd66, points):
    import pandas
    e, n, z, h, lon, lat = points
    index = pandas.Index(np.arange(len(e)) * 7 + 3, name="id")
    frame = pandas.DataFrame({"E": e, "N": n, "zone": z, "h": h}, index=index)
    out = agd66.from_grid_frame(frame, easting="E", northing="N", height="h")
    expected = agd66.from_grid(e, n, z, h)
    assert out.index.equals(index)
    assert list(out.columns) == list(expected._fields)
    for field in expected._fields:
        assert np.array_equal(out[field].to_numpy(), getattr(expected, field))
    series = agd66.from_grid(frame["E"], frame["N"], frame["zone"])
    assert np.array_equal(series.northing, agd66.from_grid(e, n, z).northing)
    # Nullable columns: a missing value is a point without a position.
    nullable = agd66.from_grid(
        pandas.Series([E, None, E], dtype="Float64"), N,
        pandas.Series([55, 55, None], dtype="Int32"))
    assert nullable.converted.tolist() == [True, False, False]
    assert nullable.northing[0] == agd66.from_grid(E, N, 55).northing
    # The same columns in a frame, the height nullable too.
    frame = pandas.DataFrame({
        "E": pandas.Series([E, None, E], dtype="Float64"), "N": N,
        "zone": pandas.Series([55, 55, None], dtype="Int32"),
        "h": pandas.Series([11.949, 0.0, None], dtype="Float64")})
    out = agd66.from_grid_frame(frame, easting="E", northing="N", height="h")
    assert out["converted"].tolist() == [True, False, False]
    assert out["northing"][0] == agd66.from_grid(E, N, 55, 11.949).northing
    geo = pandas.DataFrame({"longitude": lon, "latitude": lat})
    out = agd66.from_geographic_frame(geo, height=100.0)
    assert np.array_equal(out["latitude"],
                          agd66.from_geographic(lon, lat, 100.0).latitude)


def test_narrow_and_integer_inputs_are_converted_exactly_once(agd66):
    e32 = np.array([273628.675, 300000.5], np.float32)
    n32 = np.array([5796305.5, 5800000.25], np.float32)
    r = agd66.from_grid(e32, n32, np.array([55, 55], np.int8))
    expected = agd66.from_grid(e32.astype(np.float64), n32.astype(np.float64),
                               55)
    assert np.array_equal(r.northing, expected.northing)
    whole = agd66.from_grid(np.array([273629, 300000]),
                            np.array([5796306, 5800000], np.uint32),
                            np.array([55.0, 55.0]))
    assert np.array_equal(
        whole.easting, agd66.from_grid([273629.0, 300000.0],
                                       [5796306.0, 5800000.0], 55).easting)


# (keyword arguments of from_grid or from_geographic, exception, words the
# message must hold).
BAD_INPUT = [
    (dict(easting=E, northing=N, zone=2**32 + 55), ValueError,
     "zone = 4294967351 does not fit in 32 bits"),
    (dict(easting=[E], northing=[N], zone=np.array([55, 2**31], np.int64)),
     ValueError, "does not fit in 32 bits"),
    (dict(easting=[E], northing=[N], zone=[55.5]), ValueError,
     "whole numbers"),
    (dict(easting=[E], northing=[N], zone=[np.inf]), ValueError,
     "does not fit in 32 bits"),
    (dict(easting=E, northing=N, zone=float("inf")), ValueError,
     "zone = inf does not fit in 32 bits"),
    (dict(easting=E, northing=N, zone=float("-inf")), ValueError,
     "zone = -inf does not fit in 32 bits"),
    (dict(easting=["273628.679"], northing=[N], zone=55), TypeError,
     "easting must hold real numbers"),
    (dict(easting=[E, None], northing=N, zone=55), TypeError,
     "easting must hold real numbers, not objects"),
    (dict(easting=E, northing=N, zone="55"), TypeError,
     "zone must hold integers, not strings"),
    (dict(easting=[E], northing=[N], zone=["55"]), TypeError,
     "zone must hold integers"),
    (dict(easting=[E], northing=N + 1j, zone=55), TypeError, "northing"),
    (dict(easting=[E, E], northing=[N, N, N], zone=55), ValueError,
     "easting (2,), northing (3,), zone (), height ()"),
    (dict(easting=[E] * 4, northing=[N], zone=[55], height=np.zeros((3, 2))),
     ValueError, "do not broadcast"),
    (dict(easting=[2**60], northing=N, zone=55), ValueError, "2**53"),
    (dict(easting=np.array([E], np.longdouble), northing=N, zone=55),
     TypeError, "rounded to float64"),
    (dict(easting=[E], northing=[N], zone=[55], threads=-1), ValueError,
     "threads = -1"),
    (dict(easting=[E], northing=[N], zone=[55], threads=1.5), TypeError,
     "threads must be an integer"),
    (dict(easting=E, northing=N), TypeError, "easting, northing and zone"),
    (dict(longitude=147.0, northing=N, zone=55), TypeError,
     "longitude and latitude, or easting"),
    (dict(longitude=147.0), TypeError, "both longitude and latitude"),
    (dict(easting=Fraction(1, 10**400), northing=N, zone=55), ValueError,
     "underflows to 0 as a double, which the library reads as not given"),
    (dict(easting=[E, E], northing=N,
          zone=__import__("pandas").array([55, 2**53 + 1], dtype="Int64")),
     ValueError, "zone = 9007199254740993 does not fit in 32 bits"),
]


@pytest.mark.parametrize("arguments,error,words", BAD_INPUT)
def test_bad_input_raises_naming_the_argument(agd66, arguments, error, words):
    with pytest.raises(error) as raised:
        agd66.convert(**arguments)
    assert words in str(raised.value)


# (inputs of from_grid, reason in the errcheck message): one bad point at
# index 1 of three.
GOOD = (273628.679, 5796305.617, 55)
DOMAIN = [
    ((GOOD[0], GOOD[1], 77), "zone outside 1..76 (zone = 77)"),
    ((GOOD[0], GOOD[1], -1), "zone outside 1..76 (zone = -1)"),
    ((GOOD[0], 20000000.5, 55),
     "northing outside 0..20000000 m (northing = 20000000.5)"),
    ((GOOD[0], -5.0, 55), "northing outside 0..20000000 m (northing = -5.0)"),
    ((1000000.5, GOOD[1], 55),
     "easting outside 0..1000000 m (easting = 1000000.5)"),
    # NaN is no number: not given, as the nine functions read it.
    ((np.nan, GOOD[1], 55), "no usable source position"),
    ((GOOD[0], GOOD[1], np.nan), "no usable source position"),
    ((0.0, GOOD[1], 55), "no usable source position"),
    ((np.inf, GOOD[1], 55), "easting outside 0..1000000 m (easting = inf)"),
    # Two bounds: the first in the library's order names the point.
    ((2e6, 3e7, 80), "zone outside 1..76 (zone = 80)"),
    ((2e6, 3e7, 55), "easting outside 0..1000000 m (easting = 2000000.0)"),
]


@pytest.mark.parametrize("bad,reason", DOMAIN)
def test_points_outside_the_domain_are_not_converted(agd66, bad, reason):
    columns = [np.array([GOOD[k], bad[k], GOOD[k]]) for k in range(3)]
    r = agd66.from_grid(*columns)
    assert r.converted.tolist() == [True, False, True]
    assert r.zone[1] == 0 and np.isnan([r.longitude[1], r.latitude[1],
                                        r.height[1], r.easting[1],
                                        r.northing[1]]).all()
    one = agd66.from_grid(GOOD[0], GOOD[1], 55)
    assert r.northing[0] == one.northing == r.northing[2]
    with pytest.raises(tessaloc.ConversionError) as raised:
        agd66.from_grid(*columns, errcheck=True)
    assert raised.value.index == 1
    assert str(raised.value) == "point 1: " + reason
    # Many points (numpy's masks rather than Python lists): the same.
    many = [np.concatenate([np.full(50, GOOD[k]), [bad[k]],
                            np.full(49, GOOD[k])]) for k in range(3)]
    r = agd66.from_grid(*many)
    assert not r.converted[50] and r.converted.sum() == 99
    with pytest.raises(tessaloc.ConversionError,
                       match=re.escape(reason)) as raised:
        agd66.from_grid(*many, errcheck=True)
    assert raised.value.index == 50
    # One point as Python numbers: the same verdict.
    if bad[2] == bad[2]:
        single = agd66.from_grid(float(bad[0]), float(bad[1]), int(bad[2]))
        assert not single.converted and single.zone == 0
        with pytest.raises(tessaloc.ConversionError) as raised:
            agd66.from_grid(float(bad[0]), float(bad[1]), int(bad[2]),
                            errcheck=True)
        assert str(raised.value) == "point (): " + reason


@pytest.mark.parametrize("count", [1, 7, 8, 9, 17, 64, 1001, 70001])
def test_every_failed_point_is_marked_wherever_it_lies(agd66, count):
    # Points outside the domain at both ends, around every eighth point
    # for the first 40 and at random after, among good ones: each is not
    # converted, holds zone 0, and the first is the one errcheck names.
    rng = np.random.default_rng(count)
    bad = rng.random(count) < 0.01
    bad[[0, -1]] = True
    bad[[i for i in (7, 8, 15, 16, 23, 31, 32, 39) if i < count]] = True
    bad[1:3] = False  # a run of good points after the first bad one
    zone = np.where(bad, 80, GOOD[2]).astype(np.int32)
    e = np.full(count, GOOD[0])
    r = agd66.from_grid(e, np.full(count, GOOD[1]), zone, threads=0)
    assert np.array_equal(r.converted, ~bad)
    assert np.array_equal(r.zone, np.where(bad, 0, GOOD[2]))
    assert np.array_equal(r.status >= 16, bad)
    with pytest.raises(tessaloc.ConversionError) as raised:
        agd66.from_grid(e, GOOD[1], zone, errcheck=True)
    assert raised.value.index == 0
    if count > 1:
        zone[0] = GOOD[2]
        with pytest.raises(tessaloc.ConversionError) as raised:
            agd66.from_grid(e, GOOD[1], zone, errcheck=True)
        assert raised.value.index == int(np.argmax(bad[1:])) + 1


@pytest.mark.parametrize("count", [12, 120])
def test_errcheck_names_the_first_bad_point(agd66, count):
    # Bad points at flat indices 9 and 5 of a (count / 4, 4) array: the
    # first in C order is 5, index (1, 1).
    e = np.full(count, GOOD[0])
    zone = np.full(count, GOOD[2])
    e[9], zone[5] = 2e6, 80
    with pytest.raises(tessaloc.ConversionError) as raised:
        agd66.from_grid(e.reshape(-1, 4), GOOD[1], zone.reshape(-1, 4),
                        errcheck=True)
    assert raised.value.index == (1, 1)
    assert str(raised.value) == "point (1, 1): zone outside 1..76 (zone = 80)"


def test_unchecked_passes_every_point_to_the_library(library, agd66):
    # Zone 77 and a northing beyond 20 000 km are converted as given.
    r = agd66.from_grid([GOOD[0], GOOD[0]], [GOOD[1], 45788000.0], [77, 55],
                        unchecked=True)
    assert r.converted.all()
    for i, (e, n, z) in enumerate([(GOOD[0], GOOD[1], 77),
                                   (GOOD[0], 45788000.0, 55)]):
        expected = reference(library, agd66, 0, 0, e, n, z, 0)
        assert same_bits(r.northing[i], expected[4])
    # Without a source position nothing is converted, checked or not.
    r = agd66.from_grid([0.0], [GOOD[1]], [55], unchecked=True)
    assert not r.converted[0] and np.isnan(r.northing[0]) and r.zone[0] == 0


GEOGRAPHIC_DOMAIN = [
    ((147.0, -91.0), "latitude outside -90..90 (latitude = -91.0)"),
    ((-180.5, -35.0), "longitude outside -180..360 (longitude = -180.5)"),
    ((360.5, -35.0), "longitude outside -180..360 (longitude = 360.5)"),
    ((147.0, np.nan), "no usable source position"),
    ((0.0, -35.0), "no usable source position"),
]


@pytest.mark.parametrize("bad,reason", GEOGRAPHIC_DOMAIN)
def test_geographic_points_outside_the_domain(agd66, bad, reason):
    lon = np.array([[147.0, bad[0]]])
    lat = np.array([[-35.0, bad[1]]])
    r = agd66.from_geographic(lon, lat)
    assert r.converted.tolist() == [[True, False]]
    with pytest.raises(tessaloc.ConversionError,
                       match=re.escape(reason)) as raised:
        agd66.from_geographic(lon, lat, errcheck=True)
    assert raised.value.index == (0, 1)
    assert "point (0, 1)" in str(raised.value)


def test_results_outside_the_domain_are_not_converted(agd66):
    # A shift of the centre of the Earth: results that are not finite or
    # leave -90..90 latitude are refused unless unchecked.
    t = tessaloc.Transformation("GRS80", "GRS80",
                                (1e300, 1e300, 1e300, 0, 0, 0, 0))
    for count in (1, 100):
        r = t.from_grid(np.full(count, GOOD[0]), GOOD[1], 55)
        assert not r.converted.any()
        with pytest.raises(tessaloc.ConversionError, match="result"):
            t.from_grid(np.full(count, GOOD[0]), GOOD[1], 55, errcheck=True)
    # A NaN height gives a NaN height out: that point alone is refused.
    for count in (3, 100):
        height = np.zeros(count)
        height[1] = np.nan
        r = agd66.from_grid(np.full(count, GOOD[0]), GOOD[1], 55, height)
        assert r.converted.sum() == count - 1 and not r.converted[1]
        assert np.isnan(r.northing[1]) and r.zone[1] == 0


def test_many_python_threads_give_the_results_of_one(agd66, points):
    e, n, z, h, lon, lat = points
    expected = agd66.from_grid(e, n, z, h)
    failures = []

    def work(seed):
        for k in range(20):
            threads = (seed + k) % 3
            r = agd66.from_grid(e, n, z, h, threads=threads)
            one = agd66.from_grid(float(e[k]), float(n[k]), int(z[k]),
                                  float(h[k]))
            few = agd66.from_grid(e[k:k + 10], n[k:k + 10], z[k:k + 10],
                                  h[k:k + 10])
            if not (all(np.array_equal(a, b) for a, b in zip(r, expected))
                    and one.northing == expected.northing[k] and
                    np.array_equal(few.easting, expected.easting[k:k + 10])):
                failures.append((seed, k))

    workers = [threading.Thread(target=work, args=(s,)) for s in range(12)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    assert failures == []


def test_threads_zero_and_k_give_the_results_of_one(agd66):
    from conftest import grid_points
    e, n, z, h, _, _ = grid_points(100000, seed=5)
    one = agd66.from_grid(e, n, z, h, threads=1)
    for threads in (0, 3):
        r = agd66.from_grid(e, n, z, h, threads=threads)
        assert all(np.array_equal(a, b) for a, b in zip(r, one))


def test_transformations_pickle_and_compare(agd66):
    copy = pickle.loads(pickle.dumps(agd66))
    assert copy == agd66 and hash(copy) == hash(agd66)
    assert np.array_equal(copy.from_grid([E], [N], [55]).northing,
                          agd66.from_grid([E], [N], [55]).northing)
    pv = tessaloc.Transformation("ANS", "GRS80", AGD66_GDA94,
                                 convention="position-vector")
    assert pickle.loads(pickle.dumps(pv)).shift == pv.shift
    assert pv.shift[3:6] == tuple(-r for r in AGD66_GDA94[3:6])
    assert pv != agd66
    epsg = tessaloc.Transformation("EPSG:15979")
    copy = pickle.loads(pickle.dumps(epsg))
    assert (copy.code, copy.area_of_use, copy.shift) == (
        epsg.code, epsg.area_of_use, epsg.shift)


CONSTRUCTION = [
    (dict(source="ANS", target="GRS80", helmert=(1, 2, 3)), ValueError,
     "seven numbers"),
    (dict(source="ANS", target="GRS80", helmert=5), TypeError, "helmert"),
    (dict(source="ANS", target="GRS80", helmert=(0,) * 6 + ("x",)),
     TypeError, "helmert scale"),
    (dict(source="ANS", target="GRS80", helmert=(0,) * 6 + (np.nan,)),
     ValueError, "a shift parameter is not a finite number"),
    (dict(source="ANS", target="Mars"), ValueError, "unknown ellipsoid"),
    (dict(source=(6378137.0, 0.5), target="GRS80"), ValueError,
     "not an ellipsoid"),
    (dict(source=(-1.0, 298.0), target="GRS80"), ValueError,
     "not an ellipsoid"),
    (dict(source=6378137.0, target="GRS80"), TypeError, "pair (a, rf)"),
    (dict(source=(1, 2, 3), target="GRS80"), TypeError, "pair (a, rf)"),
    (dict(source="ANS"), TypeError, "target"),
    (dict(source="ANS", target="GRS80", convention="frame"), ValueError,
     "convention"),
]


@pytest.mark.parametrize("arguments,error,words", CONSTRUCTION)
def test_bad_transformations_are_refused(arguments, error, words):
    with pytest.raises(error) as raised:
        tessaloc.Transformation(**arguments)
    assert words in str(raised.value)


def test_ellipsoid_names_are_the_command_table():
    import csv
    from conftest import DATA
    with open(DATA / "ellipsoids.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    assert list(tessaloc.ellipsoids()) == [r["name"] for r in rows]
    for row in rows:
        for name in (row["name"], row["alias"], row["alias"].upper()):
            e = tessaloc.ellipsoid(name)
            assert (e.a, e.rf) == (float(row["a"]), float(row["rf"]))
    assert tessaloc.ellipsoid("clarke_1866") == tessaloc.ellipsoid(
        "Clarke1866")


def _misaligned(values):
    """A copy of values whose data starts one byte past an aligned address
    (what np.frombuffer at an odd offset gives)."""
    values = np.ascontiguousarray(values)
    raw = np.zeros(values.nbytes + 1, np.uint8)
    raw[1:] = values.view(np.uint8).reshape(-1)
    copy = np.frombuffer(raw.data, values.dtype, values.size, 1)
    assert not copy.flags.aligned
    return copy


def _byte_swapped(values):
    swapped = values.astype(values.dtype.newbyteorder())
    assert not swapped.dtype.isnative
    return swapped


def _strided(values):
    twice = np.repeat(values, 2)
    return twice[::2]


def _read_only(values):
    values = values.copy()
    values.flags.writeable = False
    return values


# (count, layout, which inputs take it): layouts numpy can describe that
# the library cannot read in place (misaligned: through a misaligned
# double* its loads are undefined behaviour, which UBSan stops in the
# sanitizer build), and one it can (read-only).
LAYOUTS = [(count, layout, which) for count in (10, 1000)
           for layout in (_misaligned, _byte_swapped, _strided, _read_only)
           for which in ((0,), (1, 2), (0, 1, 2, 3))]


@pytest.mark.parametrize("count,layout,which", LAYOUTS)
def test_every_layout_gives_the_bits_of_plain_arrays(agd66, points, count,
                                                     layout, which):
    e, n, z, h, lon, lat = (a[:count] for a in points)
    grid = [e, n, z, h]
    odd = [layout(a) if k in which else a for k, a in enumerate(grid)]
    for got, expected in zip(agd66.from_grid(*odd, threads=2),
                             agd66.from_grid(*grid)):
        assert np.array_equal(got, expected)
    odd = [layout(a) if k in which else a
           for k, a in enumerate((lon, lat, h))]
    for got, expected in zip(agd66.from_geographic(*odd),
                             agd66.from_geographic(lon, lat, h)):
        assert np.array_equal(got, expected)


# (inputs of from_grid with masked entries, the mask the outputs carry).
_MASK = [False, True, False]
MASKED = [
    ((np.ma.masked_array([E] * 3, _MASK), N, 55), _MASK),
    ((E, [N] * 3, np.ma.masked_array([55] * 3, _MASK)), _MASK),
    ((E, N, 55, np.ma.masked_array([1.0] * 3, _MASK)), _MASK),
    ((np.ma.masked_array([[E], [E]], [[True], [False]]),
      np.ma.masked_array([N] * 3, _MASK), 55),
     [[True, True, True], [False, True, False]]),
    ((np.ma.masked_array([E] * 40, [False] * 39 + [True]), N, 55),
     [False] * 39 + [True]),
    ((np.ma.masked_array([E] * 3), N, 55), [False] * 3),
]


@pytest.mark.parametrize("inputs,mask", MASKED)
def test_masked_entries_are_missing(agd66, inputs, mask):
    # The hidden data is never converted: a masked point is not converted
    # and masked in every output, errcheck does not raise for it.
    r = agd66.from_grid(*inputs)
    one = agd66.from_grid(E, N, 55, float(np.ma.getdata(inputs[3]).flat[0])
                          if len(inputs) > 3 else 0.0)
    mask = np.array(mask)
    assert np.array_equal(r.converted, ~mask)
    for field in r._fields[:6]:
        value = getattr(r, field)
        assert isinstance(value, np.ma.MaskedArray), field
        assert np.array_equal(np.ma.getmaskarray(value), mask), field
        assert (value.compressed() == getattr(one, field)).all(), field
    assert np.array_equal(agd66.from_grid(*inputs, errcheck=True).converted,
                          ~mask)
    # A bad point that is not masked still raises.
    bad = [np.ma.masked_array(np.broadcast_to(np.ma.getdata(v), mask.shape),
                              np.broadcast_to(np.ma.getmaskarray(v),
                                              mask.shape))
           for v in inputs[:3]]
    zone = np.ma.getdata(bad[2]).copy()
    zone[~np.ma.getmaskarray(bad[2])] = 77
    with pytest.raises(tessaloc.ConversionError, match="zone = 77"):
        agd66.from_grid(bad[0], bad[1], np.ma.masked_array(
            zone, np.ma.getmaskarray(bad[2])), errcheck=True)


# Inputs whose result is not finite: as the command's --unchecked, such a
# point is not converted, unchecked or not.
NOT_FINITE = [
    (1e308, 5796305.617, 55),
    ([273628.679, 1e308], 5796305.617, 55),
    (np.r_[np.full(40, 273628.679), 1e308], 5796305.617, 55),
]


@pytest.mark.parametrize("inputs", NOT_FINITE)
@pytest.mark.parametrize("unchecked", [True, False])
def test_results_that_are_not_finite_are_never_converted(agd66, inputs,
                                                         unchecked):
    r = agd66.from_grid(*inputs, unchecked=unchecked)
    bad = np.asarray(inputs[0]) == 1e308
    assert np.array_equal(r.converted, ~bad)
    assert np.isnan(np.asarray(r.northing)[bad]).all()
    assert (np.asarray(r.zone)[bad] == 0).all()
    if unchecked:
        with pytest.raises(tessaloc.ConversionError,
                           match="conversion gave no finite result"):
            agd66.from_grid(*inputs, unchecked=True, errcheck=True)


def test_conversion_errors_pickle_and_copy_with_their_index(agd66):
    import copy
    for index in (1, (0, 2), ()):
        error = tessaloc.ConversionError("point %s: zone 77" % (index,),
                                         index)
        for clone in (pickle.loads(pickle.dumps(error)), copy.copy(error),
                      copy.deepcopy(error)):
            assert type(clone) is tessaloc.ConversionError
            assert (str(clone), clone.index) == (str(error), index)


def _convert_with_errcheck(easting):
    t = tessaloc.Transformation("EPSG:15979")
    return t.from_grid(easting, 5796305.617, [55, 77, 55], errcheck=True)


@pytest.mark.parametrize("pool", ["multiprocessing", "concurrent"])
def test_conversion_errors_cross_a_process_pool(pool):
    # The worker's error arrives whole; before, multiprocessing.Pool hung
    # and ProcessPoolExecutor broke (the error could not be unpickled).
    import concurrent.futures
    import multiprocessing
    context = multiprocessing.get_context("spawn")
    easting = [273628.679] * 3
    with pytest.raises(tessaloc.ConversionError) as raised:
        if pool == "multiprocessing":
            with context.Pool(1) as workers:
                workers.apply_async(_convert_with_errcheck,
                                    (easting,)).get(timeout=120)
        else:
            with concurrent.futures.ProcessPoolExecutor(
                    1, mp_context=context) as workers:
                workers.submit(_convert_with_errcheck,
                               easting).result(timeout=120)
    assert raised.value.index == 1
    assert str(raised.value) == "point 1: zone outside 1..76 (zone = 77)"
