"""EPSG transformations from the package's table: attributes, the same bits
as a Transformation built by hand, reverse(), lookups and errors."""

import csv

import numpy as np
import pytest

import tessaloc
from conftest import AGD66_GDA94, ANS, DATA, GRS80, OUTPUTS, same_bits

PARAMETERS = ("tx", "ty", "tz", "rx", "ry", "rz", "scale")


@pytest.fixture(scope="module")
def rows():
    with open(DATA / "epsg-transformations.csv", newline="",
              encoding="utf-8") as f:
        return list(csv.DictReader(f))


def test_agd66_to_gda94_is_the_published_shift():
    for t in (tessaloc.Transformation.from_epsg(15979),
              tessaloc.Transformation("EPSG:15979"),
              tessaloc.Transformation.from_epsg("epsg:15979")):
        assert t.code == 15979 and t.name == "AGD66 to GDA94 (12)"
        assert t.method == 9607 and t.accuracy == 3.0
        assert (t.source.a, t.source.rf) == ANS
        assert (t.target.a, t.target.rf) == GRS80
        assert t.shift == AGD66_GDA94
        west, south, east, north, name = t.area_of_use
        assert (west, south, east, north) == (109.23, -47.2, 163.2, -8.88)
        assert name == t.area_of_use.name == "Australia - offshore"
    by_hand = tessaloc.Transformation("ANS", "GRS80", AGD66_GDA94)
    e, n = [273628.679, 500000.0], [5796305.617, 6200000.0]
    for a, b in zip(tessaloc.Transformation("EPSG:15979").from_grid(e, n, 55),
                    by_hand.from_grid(e, n, 55)):
        assert np.array_equal(a, b)
    assert "EPSG:15979" in repr(tessaloc.Transformation("EPSG:15979"))


def test_every_supported_code_gives_the_c_functions_on_its_row(library, rows):
    supported = [r for r in rows if r["status"] == "supported"]
    assert len(supported) > 1000
    methods = set()
    for row in supported:
        t = tessaloc.Transformation.from_epsg(int(row["code"]))
        methods.add(t.method)
        west, south, east, north = (float(row[k]) for k in
                                    ("west", "south", "east", "north"))
        if west > east:
            east += 360.0
        lon, lat = (west + east) / 2, (south + north) / 2
        r = t.from_geographic(lon, lat, 100.0, unchecked=True)
        # The nine functions given the row's own numbers.
        arguments = [lon, lat, 0.0, 0.0, 0, 100.0] + [
            float(row[k]) for k in ("src_a", "src_rf", "dst_a", "dst_rf") +
            PARAMETERS]
        for (field, c), value in zip(OUTPUTS, r):
            expected = library.functions[c](*arguments)
            if expected == tessaloc.NO_RESULT:
                assert not r.converted
                break
            assert same_bits(value, expected), (row["code"], field)
    assert methods == {9603, 9606, 9607}


def test_reverse_is_the_exact_inverse_and_undoes_the_forward_shift(rows):
    t = tessaloc.Transformation.from_epsg(15979)
    back = t.reverse()
    # The ellipsoids the points are on swapped, the forward operation's
    # parameters, run inverse (tests/test_reverse.py: against PROJ).
    assert (back.source, back.target) == (t.target, t.source)
    assert back.shift == AGD66_GDA94 and back.inverse
    assert back.code == 15979 and back.name == "Inverse of AGD66 to GDA94 (12)"
    assert back.reverse() == t
    lon = np.linspace(115.0, 150.0, 50)
    lat = np.linspace(-40.0, -12.0, 50)
    there = t.from_geographic(lon, lat, 50.0)
    again = back.from_geographic(there.longitude, there.latitude,
                                 there.height)
    # The exact inverse: the round trip leaves the closed-form geographic
    # step's error, once each way (3.2 um at most over the whole table, the
    # library's test), where negated parameters left up to 1e-8 degree.
    assert np.max(np.abs(again.latitude - lat)) < 3e-11
    assert np.max(np.abs(again.longitude - lon)) < 3e-11
    assert np.max(np.abs(again.height - 50.0)) < 3.2e-6
    # Translations only (9603): the exact inverse and negated parameters are
    # one transformation.
    code = next(int(r["code"]) for r in rows
                if r["status"] == "supported" and r["method"] == "9603")
    t = tessaloc.Transformation.from_epsg(code)
    area = t.area_of_use
    lon0 = (area.west + area.east) / 2 if area.west <= area.east else \
        (area.west + area.east + 360) / 2
    lat0 = (area.south + area.north) / 2
    there = t.from_geographic(lon0, lat0, 10.0, unchecked=True)
    again = t.reverse().from_geographic(there.longitude, there.latitude,
                                        there.height, unchecked=True)
    assert abs(again.latitude - lat0) < 4e-11
    assert abs((again.longitude - lon0 + 180) % 360 - 180) < 4e-11
    negated = tessaloc.Transformation(
        source=t.target, target=t.source,
        helmert=tuple(0.0 - v for v in t.helmert))
    other = negated.from_geographic(there.longitude, there.latitude,
                                    there.height, unchecked=True)
    assert abs(other.latitude - again.latitude) < 1e-13
    assert abs(other.longitude - again.longitude) < 1e-13


def test_unknown_deprecated_and_unsupported_codes_say_which(rows):
    deprecated = next(r["code"] for r in rows if r["status"] == "deprecated")
    unsupported = next(r for r in rows if r["status"] == "unsupported")
    cases = [(1, "not a transformation of EPSG"),
             (int(deprecated), "is deprecated"),
             (int(unsupported["code"]), "is unsupported: " +
              unsupported["reason"]),
             ("EPSG:x", "not an EPSG code")]
    for code, words in cases:
        with pytest.raises(ValueError) as raised:
            tessaloc.Transformation.from_epsg(code)
        assert words in str(raised.value)
    # (call, words of the TypeError): arguments of the wrong type.
    for call, words in [
            (lambda: tessaloc.Transformation.from_epsg(15979.0), "integer"),
            (lambda: tessaloc.transformations(5), r"words \(str\), not int"),
            (lambda: tessaloc.transformations("agd66", None), "not NoneType")]:
        with pytest.raises(TypeError, match=words):
            call()


def test_transformations_lists_the_matching_records(rows):
    import pandas
    found = tessaloc.transformations("agd66", "GDA94")
    assert isinstance(found, pandas.DataFrame)
    assert 15979 in set(found["code"])
    assert all(("agd66" in n.lower() or "agd66" in a.lower()) and
               ("gda94" in n.lower() or "gda94" in a.lower())
               for n, a in zip(found["name"], found["area"]))
    # Each word within the name or within the area, as the command reads.
    assert len(tessaloc.transformations("(12) australia")) == 0
    assert 15979 in set(tessaloc.transformations("australia", "(12)")["code"])
    row = found[found["code"] == 15979].iloc[0]
    assert row["method"] == 9607 and row["accuracy"] == 3.0
    assert row["area"] == "Australia - offshore"
    everything = tessaloc.transformations()
    assert len(everything) == sum(r["status"] == "supported" for r in rows)
    assert len(tessaloc.transformations("no such place anywhere")) == 0


def listing_cases():
    """The word sets of tests/data/listing-cases.csv, which every host's
    listing test reads: (listing, words) with '|' between the words."""
    with open(DATA.parent / "tests" / "data" / "listing-cases.csv",
              newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    assert len(rows) >= 10
    return [pytest.param(r["listing"], r["words"].split("|")
                         if r["words"] else [], id=r["case"]) for r in rows]


@pytest.mark.parametrize("listing, words", listing_cases())
def test_the_listing_is_the_commands(listing, words):
    import io
    import os
    import pathlib
    import subprocess
    build = pathlib.Path(os.environ.get("TESSALOC_BUILD_DIR") or
                         pathlib.Path(__file__).parents[2] / "build")
    command = build / "tools" / "tessaloc"
    assert command.is_file(), "no tessaloc command in %s" % build
    option = "--list-crs" if listing == "crs" else "--list-transformations"
    out = subprocess.run([str(command), option, *words],
                         capture_output=True, text=True, check=True).stdout
    theirs = [int(r["code"]) for r in csv.DictReader(io.StringIO(out))]
    ours = (tessaloc.list_crs if listing == "crs" else
            tessaloc.transformations)(*words)
    assert list(ours["code"]) == theirs


def test_words_no_field_can_hold_match_nothing():
    # A NUL, or a lone surrogate (no UTF-8 text holds either), within a
    # word that would otherwise match.
    assert len(tessaloc.transformations("agd66")) > 0
    for word in ("agd\0", "agd\ud800", "\0"):
        assert len(tessaloc.transformations(word)) == 0
        assert len(tessaloc.list_crs(word)) == 0
    with pytest.raises(TypeError, match="not bytes"):
        tessaloc.list_crs(b"agd66")
