"""The library's rule book seen from Python: for every point of the shared
table tests/data/domain-cases.csv (each bound alone and two at once, NaN,
the infinities, zone 0 and 77, areas of use, one across the antimeridian,
checked and unchecked), the status and reason of one point as Python
floats, of the same point in arrays of one and of many points, and the
ConversionError of errcheck=True are the library's, as the table gives
them. Rows that give both a geographic and a grid position are left to
the library's own tests: Python's calls take one form."""

import csv
import math

import numpy as np
import pytest

import tessaloc
from conftest import DATA

TABLE = DATA.parent / "tests" / "data" / "domain-cases.csv"


def cases():
    with open(TABLE, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    assert len(rows) > 90, TABLE
    chosen = []
    for row in rows:
        values = {k: float(row[k]) for k in (
            "longitude", "latitude", "easting", "northing", "height")}
        geographic = values["longitude"] != 0 or values["latitude"] != 0
        grid = values["easting"] != 0 or values["northing"] != 0 or \
            row["zone"] != "0"
        if geographic and grid:
            continue
        area = None
        if row["west"]:
            area = tuple(float(row[k]) for k in
                         ("west", "south", "east", "north"))
        chosen.append(pytest.param(
            row, values, geographic, area,
            id="%s-%s%s" % (row["case"], "checked" if row["checked"] == "1"
                            else "unchecked",
                            "-strict" if row["strict"] == "1" else "")))
    return chosen


@pytest.mark.parametrize("row,values,geographic,area", cases())
def test_each_point_gets_the_librarys_status_and_reason(row, values,
                                                        geographic, area):
    t = tessaloc.Transformation.from_epsg(int(row["transformation"]))
    options = dict(unchecked=row["checked"] == "0", area=area,
                   strict_area=row["strict"] == "1")
    if geographic:
        def call(*columns, **more):
            return t.from_geographic(*columns, **options, **more)
        point = (values["longitude"], values["latitude"], values["height"])
    else:
        def call(*columns, **more):
            return t.from_grid(*columns, **options, **more)
        point = (values["easting"], values["northing"], int(row["zone"]),
                 values["height"])
    converted = row["status"] in ("CONVERTED", "CONVERTED_OUTSIDE_AREA")
    one = call(*point)
    assert tessaloc.status_text(one.status) == row["reason"]
    assert bool(one.converted) == converted
    assert math.isnan(one.northing) != converted and (one.zone == 0) != \
        converted
    # The same point in an array of one, and at index 40 of 80 beside a
    # point that converts (beside itself where an area is checked, which no
    # one point passes for every row).
    arrays = call(*(np.array([v], np.int32 if k == 2 and not geographic
                             else np.float64) for k, v in enumerate(point)))
    assert arrays.status[0] == one.status
    good = (144.5, -37.5, 10.0) if geographic else (
        273628.679, 5796305.617, 55, 11.949)
    if area is not None:
        good = point
    many = [np.full(80, g, np.int32 if k == 2 and not geographic else float)
            for k, g in enumerate(good)]
    for column, v in zip(many, point):
        column[40] = v
    within = call(*many, threads=3)
    assert within.status[40] == one.status
    assert within.converted[40] == converted
    assert within.converted.sum() == (
        79 + converted if area is None else 80 * converted)
    for way in (point, many):
        if converted:
            call(*way, errcheck=True)
            continue
        with pytest.raises(tessaloc.ConversionError) as raised:
            call(*way, errcheck=True)
        index = () if way is point else 40 if area is None else 0
        assert raised.value.index == index
        assert str(raised.value).startswith(
            "point %s: %s" % (index, row["reason"]))
        assert raised.value.status == one.status
