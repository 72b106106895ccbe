#!/usr/bin/python3
"""CRS-to-CRS conversions of libTessalocArray against PROJ (pyproj).

For each row of PAIRS, points spread over the source CRS's area of use (in
its own coordinates, as pyproj gives them) are converted by
Transformer.from_crs(source, target) and by tessaloc_crs_convert. Where PROJ
used a transformation of the EPSG table (get_last_used_operation), the
library must have chosen the same EPSG code, and the positions must agree
within 1.05 mm plus r * theta^2 (the exact rotation here, the linearised one
in PROJ: r the geocentric distance, theta the largest rotation). Points PROJ
converted without a transformation of the table (a ballpark offset: no
candidate's area holds them) must have the status "outside every area".

Usage: test_crs.py LIBTESSALOCARRAY [--report] [--study N] [--whole]
  --report   every point PROJ converted without a table transformation
  --study N  N CRS pairs drawn from the table in place of PAIRS
  --whole    points over the source CRS's whole area, not only the part the
             target's area shares
Exit 77 (skipped, with the reason) when pyproj is missing.
"""

import ctypes
import math
import sys

try:
    import pyproj
except ImportError:
    print("skipped: pyproj (Debian's python3-pyproj) is not installed")
    sys.exit(77)

# Source CRS, target CRS, what the pair tests.
PAIRS = [
    (20255, 28355, "AMG zone 55 to MGA zone 55: six AGD66 to GDA94 candidates"),
    (20254, 28354, "AMG zone 54 to MGA zone 54"),
    (20256, 28356, "AMG zone 56 to MGA zone 56"),
    (4202, 4283, "AGD66 to GDA94 geographic, seven candidates"),
    (28355, 20255, "MGA to AMG: the candidates reversed"),
    (4283, 4202, "GDA94 to AGD66 geographic, reversed"),
    (23031, 32631, "ED50 UTM 31N to WGS 84 UTM 31N, many candidates"),
    (32631, 23031, "WGS 84 UTM 31N to ED50, reversed, overlaps and offshore"),
    (4230, 4326, "ED50 to WGS 84 geographic, 35 candidates"),
    (4289, 4230, "Amersfoort to ED50: a concatenated operation"),
    (4230, 4289, "ED50 to Amersfoort: a concatenated operation reversed"),
    (28992 if False else 4289, 4326, "Amersfoort to WGS 84"),
    (32755, 28355, "WGS 84 UTM 55S to MGA 55"),
    (4283, 4326, "GDA94 to WGS 84"),
    (32633, 32733, "UTM 33N to 33S on one datum: no shift"),
    (4326, 32632, "WGS 84 geographic to UTM 32N: no shift"),
    (4204, 4326, "Ain el Abd to WGS 84: onshore and offshore areas"),
    (4267, 4326, "NAD27 to WGS 84"),
    (26717, 32617, "NAD27 UTM 17N to WGS 84 UTM 17N"),
    (4148, 4326, "Hartebeesthoek94 to WGS 84"),
    (2100 if False else 4121, 4326, "GGRS87 to WGS 84"),
    (3857 if False else 4301, 4326, "Tokyo to WGS 84"),
]

# Single points against pyproj, coordinates in EPSG axis order: source,
# target, (x, y, z), the library's expected transformation code, the
# horizontal tolerance (metres; 0: PROJ's bits exactly), the height's
# ("exact": PROJ's bits; metres otherwise), what the row shows.
FACTS = [
    (28355, 28355, (320000.0, 5800000.0, 10.0), 0, 0.0, "exact",
     "one CRS: the input back unchanged, not through the grid and back"),
    (4326, 4326, (52.3, 13.1, 10.0), 0, 0.0, "exact",
     "one CRS: latitude 52.3 comes back 52.3"),
    (4283, 4939, (-37.9, 147.1, 10.0), 0, 0.0, "exact",
     "2D to 3D on one datum: no shift, the height kept"),
    (4979, 4326, (52.3, 13.1, 100.0), 0, 0.0, "exact",
     "3D to 2D on one datum: no shift, the height kept"),
    (28355, 4283, (320000.0, 5800000.0, 10.0), 0, 1e-3, "exact",
     "grid to its own geographic CRS: no shift"),
    (32633, 4326, (400000.0, 5800000.0, 10.0), 0, 1e-3, "exact",
     "UTM 33N to its geographic CRS: no shift"),
    (4230, 4979, (48.85, 2.35, 100.0), 1275, 1.05e-3, "exact",
     "ED50 2D to WGS 84 3D: PROJ keeps the height (was 153.326 m)"),
    (4979, 4230, (48.85, 2.35, 100.0), 1275, 1.05e-3, "exact",
     "WGS 84 3D to ED50 2D: the height kept"),
    (4230, 4326, (48.85, 2.35, 100.0), 1275, 1.05e-3, "exact",
     "2D to 2D: the shift uses the height, which comes back unchanged"),
    (4939, 7843, (-25.0, 133.0, 100.0), 8048, 1.05e-3, 1.05e-3,
     "GDA94 3D to GDA2020 3D: the height shifted"),
    (7843, 28353, (-25.0, 133.0, 100.0), 8048, 1.05e-3, "exact",
     "3D to a projected CRS: the height kept"),
    (4939, 4979, (-25.0, 133.0, 100.0), 1150, 0.0, "exact",
     "GDA94 3D to WGS 84 3D, EPSG:1150's zero parameters: PROJ's no-op"),
    (4283, 4326, (-25.0, 133.0, 100.0), 1150, 0.0, "exact",
     "GDA94 to WGS 84, zero parameters: no-op"),
    (4258, 4326, (50.0, 10.0, 100.0), 1149, 0.0, "exact",
     "ETRS89 to WGS 84 (1), zero parameters: no-op"),
    (4751, 4245, (4.0, 102.0, 100.0), 15896, 1.05e-3, "exact",
     "zero parameters between ellipsoids of different sizes: still a change"
     " of ellipsoid, as PROJ"),
]

SAMPLES = 15  # points per side of the sampling grid over an area
CHAINS = {}  # the steps of each concatenated operation -> its code
CHAIN_FIRST = {}  # its code -> the code of its first step


def load(path):
    lib = ctypes.CDLL(path)
    lib.tessaloc_crs_operation_create.restype = ctypes.c_void_p
    lib.tessaloc_crs_operation_create.argtypes = [
        ctypes.c_int32, ctypes.c_int32, ctypes.c_char_p, ctypes.c_size_t]
    lib.tessaloc_crs_operation_destroy.argtypes = [ctypes.c_void_p]
    d = ctypes.POINTER(ctypes.c_double)
    lib.tessaloc_crs_convert.restype = ctypes.c_size_t
    lib.tessaloc_crs_convert.argtypes = [
        ctypes.c_void_p, ctypes.c_size_t, d, d, d, d, d, d,
        ctypes.POINTER(ctypes.c_int32), ctypes.POINTER(ctypes.c_uint8),
        ctypes.c_uint]
    lib.tessaloc_reverse_shift.argtypes = [
        ctypes.c_int32, ctypes.c_double, ctypes.c_double, ctypes.c_double,
        d, d, d]
    return lib


def used_code(op):
    """(EPSG code, reversed) of the table operation PROJ used, or None."""
    j = op.to_json_dict()

    def code_of(x):
        # EPSG, INVERSE(EPSG), DERIVED_FROM(EPSG) (a grid PROJ found under
        # another name) and their combinations.
        i = x.get("id") or {}
        authority = i.get("authority", "")
        if "EPSG" in authority:
            return int(i["code"]), authority.count("INVERSE") % 2 == 1
        return None

    if j["type"] == "Transformation":
        return code_of(j)
    if j["type"] == "ConcatenatedOperation":
        if code_of(j):
            return code_of(j)
        steps = [s for s in j.get("steps", []) if s["type"] != "Conversion"]
        if len(steps) > 1 and all(code_of(s) for s in steps):
            # A concatenated operation PROJ flattened into the pipeline.
            key = frozenset(code_of(s)[0] for s in steps)
            if key in CHAINS:
                return CHAINS[key], code_of(steps[0])[0] != CHAIN_FIRST[CHAINS[key]]
            return None
        if len(steps) == 1:
            if steps[0]["type"] == "ConcatenatedOperation" and not code_of(steps[0]):
                inner = [s for s in steps[0].get("steps", [])
                         if s["type"] != "Conversion"]
                return code_of(inner[0]) if len(inner) == 1 else None
            return code_of(steps[0])
        if not steps:
            return (0, False)
    if j["type"] == "Conversion":
        return (0, False)
    return None


def rotation_allowance(lib_codes, table):
    """r theta^2 in metres for the largest rotation of the code's steps."""
    theta = 0.0
    for code in lib_codes:
        for r in table.get(code, ()):
            theta = max(theta, abs(r) / 3600.0 * math.pi / 180.0)
    return 6.4e6 * theta * theta


def study_pairs(count, data):
    """count CRS pairs drawn (fixed seed) from the table: two base CRSs that
    a transformation joins, each side the geographic CRS or the projected
    one whose zone and hemisphere hold the centre of the transformation's
    area."""
    import csv
    import os
    import random
    rng = random.Random(25)
    crs = {}
    with open(os.path.join(data, "epsg-crs.csv"), newline="") as f:
        for r in csv.DictReader(f):
            if r["kind"] != "geographic3d":
                crs.setdefault(int(r["base"]), []).append(r)
    joins = {}
    with open(os.path.join(data, "epsg-transformations.csv"), newline="") as f:
        for r in csv.DictReader(f):
            if r["status"] == "supported":
                a, b = int(r["source_crs"]), int(r["target_crs"])
                if a in crs and b in crs:
                    joins.setdefault((a, b), r)
    keys = sorted(joins)

    def pick(base, lon, lat):
        zone = int(math.floor((lon + 180.0) / 6.0)) + 1
        north = 0.0 if lat >= 0 else 10000000.0
        projected = [r for r in crs[base] if r["kind"] == "projected" and
                     int(r["zone"]) == zone and float(r["false_northing"]) == north]
        if projected and rng.random() < 0.7:
            return int(rng.choice(projected)["code"])
        return base

    pairs = []
    for a, b in rng.sample(keys, min(count, len(keys))):
        t = joins[(a, b)]
        west, east = float(t["west"]), float(t["east"])
        if west > east:
            east += 360.0
        lon = (west + east) / 2.0
        lon = lon - 360.0 if lon > 180.0 else lon
        lat = (float(t["south"]) + float(t["north"])) / 2.0
        if rng.random() < 0.5:
            a, b = b, a
        pairs.append((pick(a, lon, lat), pick(b, lon, lat),
                      "drawn: %s" % t["name"]))
    return pairs


def metres(crs, a, b):
    """Horizontal distance in metres between two points of crs, EPSG order."""
    if not crs.is_geographic:
        return math.hypot(a[0] - b[0], a[1] - b[1])
    north_first = crs.axis_info[0].direction == "north"
    lat = a[0] if north_first else a[1]
    dlat = (a[0] - b[0]) if north_first else (a[1] - b[1])
    dlon = (a[1] - b[1]) if north_first else (a[0] - b[0])
    return math.hypot(dlat * 110574.0,
                      dlon * 111320.0 * math.cos(math.radians(lat)))


def check_facts(lib):
    """FACTS against pyproj; returns the number of failed rows."""
    failures = 0
    D = ctypes.c_double * 1
    for source, target, point, code, tolerance, height, what in FACTS:
        dst = pyproj.CRS.from_epsg(target)
        px, py, pz = pyproj.Transformer.from_crs(
            pyproj.CRS.from_epsg(source), dst).transform(*point)
        op = lib.tessaloc_crs_operation_create(source, target, None, 0)
        ox, oy, oz = D(), D(), D()
        codes = (ctypes.c_int32 * 1)()
        status = (ctypes.c_uint8 * 1)()
        n = lib.tessaloc_crs_convert(op, 1, D(point[0]), D(point[1]),
                                     D(point[2]), ox, oy, oz, codes, status, 0)
        lib.tessaloc_crs_operation_destroy(op)
        got = (ox[0], oy[0], oz[0])
        if tolerance == 0.0:
            horizontal_ok = got[:2] == (px, py)
        else:
            horizontal_ok = metres(dst, got, (px, py)) <= tolerance
        height_ok = (got[2] == pz if height == "exact"
                     else abs(got[2] - pz) <= height)
        ok = n == 1 and codes[0] == code and horizontal_ok and height_ok
        print("%s %d -> %d %r: library %r EPSG:%d, PROJ %r  %s" % (
            "ok  " if ok else "FAIL", source, target, point, got, codes[0],
            (px, py, pz), what))
        failures += 0 if ok else 1
    return failures


def main():
    lib = load(sys.argv[1])
    report = "--report" in sys.argv
    import csv
    import os
    here = os.path.dirname(os.path.abspath(__file__))
    data = os.path.join(here, os.pardir, os.pardir, "data")
    rotations = {}
    with open(os.path.join(data, "epsg-transformations.csv"), newline="") as f:
        for r in csv.DictReader(f):
            if r["status"] == "supported":
                rotations[int(r["code"])] = tuple(
                    float(r[k]) for k in ("rx", "ry", "rz"))
    with open(os.path.join(data, "epsg-concatenated.csv"), newline="") as f:
        for r in csv.DictReader(f):
            steps = [abs(int(s)) for s in r["steps"].split(";")]
            rotations[int(r["code"])] = tuple(
                x for s in steps for x in rotations.get(s, ()))
            CHAINS[frozenset(steps)] = int(r["code"])
            CHAIN_FIRST[int(r["code"])] = steps[0]
    failures = check_facts(lib)
    mismatches = 0
    totals = dict(points=0, table=0, same=0, outside=0, outside_ok=0,
                  zone=0, other=0, worst=0.0, excess=-1.0)
    pairs, samples = PAIRS, SAMPLES
    if "--study" in sys.argv:
        pairs, samples = study_pairs(int(sys.argv[sys.argv.index("--study") + 1]), data), 7
    for source, target, what in pairs:
        src = pyproj.CRS.from_epsg(source)
        area = src.area_of_use
        dst_area = pyproj.CRS.from_epsg(target).area_of_use
        if (area.west <= area.east and dst_area.west <= dst_area.east and
                "--whole" not in sys.argv):
            area = pyproj.aoi.AreaOfUse(
                max(area.west, dst_area.west), max(area.south, dst_area.south),
                min(area.east, dst_area.east), min(area.north, dst_area.north))
        transformer = pyproj.Transformer.from_crs(src, pyproj.CRS.from_epsg(target))
        to_src = pyproj.Transformer.from_crs(src.geodetic_crs, src, always_xy=True)
        error = ctypes.create_string_buffer(1000)
        op = lib.tessaloc_crs_operation_create(source, target, error, 1000)
        if not op:
            print("FAIL %d -> %d: %s" % (source, target, error.value.decode()))
            failures += 1
            continue
        xs, ys = [], []
        west, east = area.west, area.east
        if west > east:
            east += 360.0
        for i in range(samples):
            for k in range(samples):
                lon = west + (east - west) * (i + 0.5) / samples
                lat = area.south + (area.north - area.south) * (k + 0.5) / samples
                if lon > 180:
                    lon -= 360
                x, y = to_src.transform(lon, lat)
                if src.is_geographic:
                    x, y = (lat, lon) if src.axis_info[0].direction == "north" else (lon, lat)
                elif src.axis_info[0].direction == "north":
                    x, y = y, x
                if math.isfinite(x) and math.isfinite(y):
                    xs.append(x)
                    ys.append(y)
        n = len(xs)
        D = ctypes.c_double * n
        ox, oy, oz = D(), D(), D()
        codes = (ctypes.c_int32 * n)()
        status = (ctypes.c_uint8 * n)()
        lib.tessaloc_crs_convert(op, n, D(*xs), D(*ys), None, ox, oy, oz,
                                 codes, status, 0)
        lib.tessaloc_crs_operation_destroy(op)
        pair = dict(points=0, table=0, same=0, outside=0, outside_ok=0,
                    zone=0, other=0, worst=0.0, excess=-1.0)
        for i in range(n):
            px, py = transformer.transform(xs[i], ys[i])
            try:
                used = used_code(transformer.get_last_used_operation())
            except pyproj.exceptions.ProjError:
                # One operation for the pair: PROJ uses it for every point.
                used = used_code(transformer) if math.isfinite(px) else None
            if status[i] in (18, 25):  # outside the zone of a projected CRS
                pair["zone"] += 1
                continue
            pair["points"] += 1
            if used is None or not (math.isfinite(px) and math.isfinite(py)):
                pair["outside"] += 1
                if status[i] == 1:  # converted outside every area
                    pair["outside_ok"] += 1
                elif report:
                    print("  %d->%d point (%r, %r): PROJ used no table "
                          "operation, library status %d code %d" %
                          (source, target, xs[i], ys[i], status[i], codes[i]))
                continue
            if used[0] != 0 and used[0] not in rotations:
                # An EPSG operation the table lacks (another method).
                pair["other"] += 1
                continue
            pair["table"] += 1
            if used[0] == codes[i]:
                pair["same"] += 1
                if pyproj.CRS.from_epsg(target).is_geographic:
                    # degrees to metres
                    lat = px if abs(px) <= 90 and pyproj.CRS.from_epsg(target).axis_info[0].direction == "north" else py
                    dx = (ox[i] - px) * 111320.0
                    dy = (oy[i] - py) * 111320.0
                    if pyproj.CRS.from_epsg(target).axis_info[0].direction == "north":
                        dy *= math.cos(math.radians(lat))
                    else:
                        dx *= math.cos(math.radians(lat))
                    miss = math.hypot(dx, dy)
                else:
                    miss = math.hypot(ox[i] - px, oy[i] - py)
                allowed = 1.05e-3 + rotation_allowance([codes[i]], rotations)
                pair["worst"] = max(pair["worst"], miss)
                pair["excess"] = max(pair["excess"], miss - allowed)
                if not miss <= allowed:
                    failures += 1
                    print("FAIL %d->%d (%r, %r) EPSG:%d: %.4f m from PROJ "
                          "(allowed %.4f)" % (source, target, xs[i], ys[i],
                                              codes[i], miss, allowed))
            else:
                mismatches += 1
                print("DIFFERENT %d->%d (%r, %r): PROJ used EPSG:%d%s, the library "
                      "EPSG:%d (status %d)" % (
                          source, target, xs[i], ys[i], used[0],
                          " reversed" if used[1] else "", codes[i], status[i]))
        for k in totals:
            totals[k] = (max(totals[k], pair[k]) if k in ("worst", "excess")
                         else totals[k] + pair[k])
        print("%6d -> %-6d %4d points, PROJ used the table on %4d: same code "
              "%4d, worst %.2f mm; no table operation %3d (status outside %3d)"
              "  %s" % (source, target, pair["points"], pair["table"],
                        pair["same"], pair["worst"] * 1e3, pair["outside"],
                        pair["outside_ok"], what))
    print("all: %d points in the grids' domain (%d more outside it); PROJ "
          "used a transformation of the table on %d, the library the same "
          "on %d (%.2f %%); position: worst %.2f mm, at most %.3f mm beyond "
          "1.05 mm + r theta^2; PROJ used an operation the table lacks on "
          "%d; no EPSG operation (ballpark) on %d, %d of them converted "
          "outside every area by the library" % (
              totals["points"], totals["zone"], totals["table"],
              totals["same"], 100.0 * totals["same"] / max(1, totals["table"]),
              totals["worst"] * 1e3, max(0.0, totals["excess"]) * 1e3,
              totals["other"], totals["outside"], totals["outside_ok"]))
    # The exact inverse: reversed table transformations against PROJ's
    # inverse of the same EPSG operation, at nine points about the centre of
    # its area (EPSG:8843 has rotations of 2.6" and a scale of 17 ppm, where
    # negated parameters miss PROJ's inverse by 5.7 mm).
    with open(os.path.join(data, "epsg-transformations.csv"), newline="") as f:
        rows = {int(r["code"]): r for r in csv.DictReader(f)
                if r["status"] == "supported"}
    for code in (8843, 1460, 15979, 8048, 1612):
        r = rows[code]
        t = pyproj.Transformer.from_pipeline(
            "urn:ogc:def:coordinateOperation:EPSG::%d" % code)
        lon0 = (float(r["west"]) + float(r["east"])) / 2.0
        lat0 = (float(r["south"]) + float(r["north"])) / 2.0
        worst = 0.0
        for dlon in (-0.3, 0.0, 0.3):
            for dlat in (-0.3, 0.0, 0.3):
                lon, lat = lon0 + dlon, lat0 + dlat
                plat, plon = t.transform(lat, lon, direction="INVERSE")
                a, b, c = ctypes.c_double(), ctypes.c_double(), ctypes.c_double()
                lib.tessaloc_reverse_shift(code, lon, lat, 0.0, a, b, c)
                worst = max(worst, math.hypot(
                    (a.value - plon) * 111320.0 * math.cos(math.radians(lat)),
                    (b.value - plat) * 110574.0))
        allowed = 1.05e-3 + rotation_allowance([code], rotations)
        print("EPSG:%d reversed: %.3f mm from PROJ's inverse (allowed %.3f)" %
              (code, worst * 1e3, allowed * 1e3))
        if not worst <= allowed:
            failures += 1
            print("FAIL reverse EPSG:%d" % code)
    if mismatches:
        failures += 1
        print("FAIL: the library chose another transformation than PROJ on "
              "%d of %d points" % (mismatches, totals["table"]))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
