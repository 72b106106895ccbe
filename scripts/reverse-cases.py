#!/usr/bin/python3
"""Writes tests/data/reverse-cases.csv: points on the target datum of an
EPSG transformation of the table and what PROJ gives for them through the
inverse (+inv) of that transformation's Helmert step, the oracle of every
host's reverse (the command's --reverse, Python's Transformation.reverse(),
JavaScript's reverse()).

Each case is one point, given geographically or on the grid of the target
ellipsoid. PROJ runs the pipeline
    inv utm (grid input only), cart (source), helmert, inv cart (target)
in the inverse direction, then utm on the source ellipsoid for the grid
output, with the library's conventions: utm +south (false northing
10 000 000 m) in both hemispheres, zones numbered 1 to 76 (zone z is PROJ's
zone (z - 1) mod 60 + 1), the output's zone the one of its longitude taken
in -90..270 degrees, and the coordinate-frame rotations written as PROJ's
exact position-vector rotation of the negated angles (the library's matrix
R1(rx) R2(ry) R3(rz), tests/proj_pipeline.hpp). The ellipsoids and the
seven parameters are read from data/epsg-transformations.csv, as the library
is built from it.

Columns: case, transformation (EPSG code), input (geo or grid), longitude,
latitude (degrees), easting, northing (metres), zone, height (metres): the
input, 0 where not given; then PROJ's results on the source datum:
proj_longitude (in -180..180), proj_latitude, proj_height, proj_zone,
proj_easting, proj_northing, each in the fewest digits that read back as its double.

    scripts/reverse-cases.py            rewrites the file
    scripts/reverse-cases.py --check    fails when PROJ now gives other
                                        values than the file holds (beyond
                                        1e-12 degree and 1e-9 m)
"""

import csv
import io
import math
import os
import sys

import pyproj

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(ROOT, "data", "epsg-transformations.csv")
OUTPUT = os.path.join(ROOT, "tests", "data", "reverse-cases.csv")

# (case, code, input, longitude, latitude, zone, height): the points on the
# target datum. A grid case's point is projected into the zone given on the
# target ellipsoid by PROJ and written to the millimetre. The transformations
# with the largest rotations and scale changes of the table's samples
# (EPSG:8843: 2.6" and 17 ppm, where negated parameters miss PROJ's inverse
# by 7 mm), Australia's (EPSG:1460, 15979, 8048) and translations alone
# (EPSG:1278, where both reverses agree).
CASES = [
    ("Hiva Oa", 8843, "geo", -139.0, -9.8, 0, 100.0),
    ("Hiva Oa, west", 8843, "geo", -139.2, -9.65, 0, 1200.0),
    ("Hiva Oa grid, zone 67", 8843, "grid", -139.05, -9.75, 67, 40.0),
    ("Hiva Oa grid, zone 7 as PROJ numbers it", 8843, "grid", -138.8, -9.7, 7,
     0.0),
    ("Norwegian Sea", 1612, "geo", 5.5, 66.0, 0, 30.0),
    ("Svalbard", 1612, "geo", 16.0, 78.2, 0, 450.0),
    ("Barents Sea grid", 1612, "grid", 33.0, 72.5, 36, -20.0),
    ("Flinders Peak", 1460, "geo", 144.424867889, -37.951033416, 0, 351.0),
    ("Sydney grid", 1460, "grid", 151.2, -33.9, 56, 50.0),
    ("Bass Strait", 15979, "geo", 146.3, -39.4, 0, 10.0),
    ("North West Shelf grid", 15979, "grid", 116.5, -19.5, 50, 0.0),
    ("Uluru", 8048, "geo", 131.036, -25.345, 0, 860.0),
    ("Perth grid", 8048, "grid", 115.86, -31.95, 50, 20.0),
    ("Alice Springs: translations alone", 1278, "geo", 133.88, -23.7, 0,
     600.0),
]


def rows_by_code():
    with open(TABLE, newline="", encoding="utf-8") as f:
        return {int(r["code"]): r for r in csv.DictReader(f)
                if r["status"] == "supported"}


def number(value):
    """A double as text that reads back as the same double."""
    return repr(float(value))


def ellipsoid(a, rf):
    return "+a=%s +rf=%s" % (a, rf)


def utm(zone, ell):
    return "+proj=utm +zone=%d +south %s" % ((zone - 1) % 60 + 1, ell)


def helmert(row):
    # The table's texts, the rotations negated for PROJ's exact
    # position-vector matrix (the library's coordinate-frame product).
    negated = [("-" + row[k]).replace("--", "") for k in ("rx", "ry", "rz")]
    return ("+proj=helmert +x=%s +y=%s +z=%s +rx=%s +ry=%s +rz=%s +s=%s "
            "+convention=position_vector +exact" % (
                row["tx"], row["ty"], row["tz"], *negated, row["scale"]))


def library_zone(longitude):
    """The library's zone of a result's longitude (degrees, any turn)."""
    lon = (longitude + 90.0) % 360.0 - 90.0  # -90 .. 270
    return int(math.floor((lon + 180.0) / 6.0)) + 1


def proj_case(row, form, lon, lat, zone, height):
    """The input fields and PROJ's results of one case."""
    source = ellipsoid(row["src_a"], row["src_rf"])
    target = ellipsoid(row["dst_a"], row["dst_rf"])
    # The pipeline from the source datum (degrees) to the input's form,
    # run inverse.
    pipeline = ("+proj=pipeline +step +proj=unitconvert +xy_in=deg "
                "+xy_out=rad +step +proj=cart %s +step %s +step +inv "
                "+proj=cart %s +step " % (source, helmert(row), target))
    if form == "grid":
        e, n = pyproj.Transformer.from_pipeline(utm(zone, target)).transform(
            lon, lat)
        e, n = round(e, 3), round(n, 3)
        given = (0.0, 0.0, e, n, zone, height)
        pipeline += utm(zone, target)
        x, y = e, n
    else:
        given = (lon, lat, 0.0, 0.0, 0, height)
        pipeline += "+proj=unitconvert +xy_in=rad +xy_out=deg"
        x, y = lon, lat
    out_lon, out_lat, out_h = pyproj.Transformer.from_pipeline(
        pipeline).transform(x, y, height, direction="INVERSE")
    if not all(map(math.isfinite, (out_lon, out_lat, out_h))):
        raise SystemExit("PROJ gave no result for %r" % (given,))
    out_zone = library_zone(out_lon)
    out_e, out_n = pyproj.Transformer.from_pipeline(
        utm(out_zone, source)).transform(out_lon, out_lat)
    return given, (out_lon, out_lat, out_h, out_zone, out_e, out_n)


HEADER = ["case", "transformation", "input", "longitude", "latitude",
          "easting", "northing", "zone", "height", "proj_longitude",
          "proj_latitude", "proj_height", "proj_zone", "proj_easting",
          "proj_northing"]


def table():
    rows = rows_by_code()
    out = []
    for name, code, form, lon, lat, zone, height in CASES:
        given, proj = proj_case(rows[code], form, lon, lat, zone, height)
        out.append([name, code, form, *given, *proj])
    return out


def text(cases):
    f = io.StringIO()
    w = csv.writer(f, lineterminator="\n")
    w.writerow(HEADER)
    for c in cases:
        w.writerow([c[0], c[1], c[2]] + [
            v if isinstance(v, int) else number(v) for v in c[3:]])
    return f.getvalue()


def check():
    with open(OUTPUT, newline="", encoding="utf-8") as f:
        held = list(csv.DictReader(f))
    now = table()
    if len(held) != len(now):
        print("%s: %d cases, the script makes %d" % (OUTPUT, len(held),
                                                    len(now)))
        return 1
    failures = 0
    for h, c in zip(held, now):
        made = dict(zip(HEADER, c))
        for key in HEADER[3:]:
            if key in ("zone", "proj_zone"):
                ok = int(h[key]) == made[key]
            else:
                limit = 1e-12 if "itude" in key else 1e-9
                ok = abs(float(h[key]) - made[key]) <= limit
            if not ok:
                failures += 1
                print("%s: %s is %s in the file, PROJ %s now gives %r" % (
                    h["case"], key, h[key], pyproj.proj_version_str,
                    made[key]))
        if h["case"] != made["case"] or int(h["transformation"]) != c[1]:
            failures += 1
            print("%s: not the script's case %s" % (h["case"], made["case"]))
    print("%d cases against PROJ %s: %s" % (
        len(now), pyproj.proj_version_str, "FAILED" if failures else "same"))
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ["--check"]:
        return check()
    if argv[1:]:
        print(__doc__)
        return 2
    with open(OUTPUT, "w", encoding="utf-8", newline="") as f:
        f.write(text(table()))
    print("wrote %s (PROJ %s)" % (OUTPUT, pyproj.proj_version_str))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
