#!/usr/bin/python3
"""Writes data/epsg-transformations.csv from the EPSG dataset in PROJ's proj.db.

Every EPSG transformation of the three methods the library carries out as
published -- geocentric translations (EPSG method 9603), position vector
(9606) and coordinate frame (9607) seven-parameter shifts -- becomes one row
with both ellipsoids and the seven parameters in the library's units and
convention:

    a          metres               (ellipsoids in feet etc. converted)
    1/f        inverse flattening   (ellipsoids given by a and b: a / (a - b))
    tx ty tz   metres
    rx ry rz   arc-seconds, coordinate frame (9606 rotations negated)
    scale      parts per million

Deprecated transformations of the three methods get a `deprecated` row, every
other EPSG transformation code of proj.db (other methods, grid and other
transformations, concatenated operations, or one whose ellipsoid the library
cannot represent) an `unsupported` row with its reason, so that a reader can
tell an unknown code from a deprecated or unsupported one. Units are converted
with the factors of proj.db's own unit table. The rows written as
`unsupported` for a reason other than their method are also listed on
standard error.

The output depends on proj.db alone: regenerating from the same proj.db gives
the same bytes. Column layout: see docs/epsg.md.

Beside it, data/epsg-ellipsoids.csv names the two ellipsoids of each
supported row by their EPSG codes and names (ELLIPSOID_HEADER), which the
library's compiled-in table carries.

Usage: epsg-transformations.py [--db PROJ_DB] [-o OUTPUT] [--ellipsoids FILE]
Defaults: /usr/share/proj/proj.db (Debian's proj-data),
data/epsg-transformations.csv beside this script's folder, and
data/epsg-ellipsoids.csv when -o is left at its default (with another -o,
the ellipsoid table is written only where --ellipsoids says); - writes to
standard output. Needs only Python's own sqlite3.
"""

import argparse
import fractions
import os
import sqlite3
import sys

HEADER = (
    "code,status,reason,name,method,source_crs,source_crs_name,target_crs,"
    "target_crs_name,src_a,src_rf,dst_a,dst_rf,tx,ty,tz,rx,ry,rz,scale,"
    "accuracy,area_name,west,south,east,north,epsg_version")
COLUMNS = HEADER.split(",")
ELLIPSOID_HEADER = (
    "code,source_ellipsoid_code,source_ellipsoid,target_ellipsoid_code,"
    "target_ellipsoid")
ELLIPSOID_COLUMNS = ELLIPSOID_HEADER.split(",")

GEOCENTRIC_TRANSLATIONS = 9603
POSITION_VECTOR = 9606
COORDINATE_FRAME = 9607
METHODS = (GEOCENTRIC_TRANSLATIONS, POSITION_VECTOR, COORDINATE_FRAME)

# EPSG codes of the library's units and of the Greenwich meridian.
METRE = 9001
ARC_SECOND = 9104
PARTS_PER_MILLION = 9202
GREENWICH = 8901


# Areas whose short name in EPSG ends in a cut-off abbreviation, by extent
# code, written out as the area's own description gives it (extent 2320:
# "... Western Geophysical speculative seismic data throughout offshore
# Angola").
AREA_NAMES = {2320: "Angola - offshore blocks 7 8 24 + WGC speculative surveys"}


class Unsupported(Exception):
    """A transformation of the three methods the library cannot carry out."""


def csv_field(value):
    """One RFC 4180 field: floats as repr (shortest round trip), text quoted
    when it holds a comma, a quote or a line break."""
    if value is None:
        return ""
    if isinstance(value, float):
        text = repr(value)
        if text in ("nan", "inf", "-inf"):
            raise ValueError("non-finite value %s" % text)
        return text
    text = str(value)
    if any(c in text for c in ',"\r\n'):
        return '"' + text.replace('"', '""') + '"'
    return text


class Units:
    """proj.db's unit table: conversion of a value from one unit to another of
    the same kind by the ratio of their factors to the SI unit."""

    def __init__(self, db):
        self.units = {}
        for code, name, kind, factor in db.execute(
                "SELECT code, name, type, conv_factor FROM unit_of_measure "
                "WHERE auth_name = 'EPSG'"):
            self.units[int(code)] = (name, kind, factor)

    def name(self, code):
        return self.units[int(code)][0]

    def ratio(self, unit, target):
        """Exact ratio of the two units' factors as a fraction. proj.db holds
        each factor as the double nearest EPSG's b/c; where that ratio lies
        within 1e-15 of a fraction of small terms (0.001 from milliarc-seconds
        to arc-seconds, 0.324 from centesimal seconds) the fraction itself is
        taken, so that 0.35 mas is written 0.00035, not its neighbour."""
        unit, target = int(unit), int(target)
        name, kind, factor = self.units[unit]
        target_name, target_kind, target_factor = self.units[target]
        if kind != target_kind or not factor or not target_factor:
            raise Unsupported("%s cannot be converted to %s" %
                              (name, target_name))
        if unit == target:
            return fractions.Fraction(1)
        exact = fractions.Fraction(factor) / fractions.Fraction(target_factor)
        simple = exact.limit_denominator(10**6)
        if (simple.numerator <= 10**9 and
                abs(simple - exact) <= exact * fractions.Fraction(1, 10**15)):
            return simple
        return exact

    def convert(self, value, unit, target):
        """value in unit converted to target, rounded once to a double."""
        if value is None:
            return 0.0
        ratio = self.ratio(unit, target)
        if ratio == 1:
            return float(value)
        return float(published(value) * ratio)


def published(value):
    """The decimal EPSG publishes, as an exact fraction: proj.db holds the
    double nearest it, whose shortest representation is that decimal. A
    converted value is then the double nearest the published decimal times
    the unit ratio (-39.4924 mas is -0.0394924 arc-seconds), not the product
    of two rounded doubles."""
    return fractions.Fraction(repr(float(value)))


def negated(value):
    """-value without writing -0.0 for a zero."""
    return 0.0 - value


class Reader:
    def __init__(self, db):
        self.db = db
        self.units = Units(db)
        self.version = self.scalar(
            "SELECT value FROM metadata WHERE key = 'EPSG.VERSION'")
        if not self.version:
            raise SystemExit("proj.db holds no EPSG.VERSION")
        self.method_names = dict(
            (int(code), name) for code, name in db.execute(
                "SELECT code, name FROM coordinate_operation_method "
                "WHERE auth_name = 'EPSG'"))

    def scalar(self, query, *args):
        row = self.db.execute(query, args).fetchone()
        return row[0] if row else None

    def crs(self, auth, code):
        """(name, type, ellipsoid (a, 1/f) or Unsupported reason) of a
        geodetic CRS."""
        row = self.db.execute(
            "SELECT g.name, g.type, d.prime_meridian_auth_name, "
            "d.prime_meridian_code, d.ellipsoid_auth_name, d.ellipsoid_code "
            "FROM geodetic_crs g JOIN geodetic_datum d "
            "ON d.auth_name = g.datum_auth_name AND d.code = g.datum_code "
            "WHERE g.auth_name = ? AND g.code = ?", (auth, code)).fetchone()
        if row is None:
            raise Unsupported("CRS %s:%s is not a geodetic CRS with a datum" %
                              (auth, code))
        name, kind, pm_auth, pm_code, el_auth, el_code = row
        return name, kind, (pm_auth, int(pm_code)), (el_auth, el_code)

    def ellipsoid(self, auth, code, role):
        row = self.db.execute(
            "SELECT name, semi_major_axis, inv_flattening, semi_minor_axis, "
            "uom_code FROM ellipsoid WHERE auth_name = ? AND code = ?",
            (auth, code)).fetchone()
        name, a, rf, b, unit = row
        if rf is None:
            if b is None or b >= a:
                raise Unsupported("%s ellipsoid %s is a sphere" % (role, name))
            # 1/f = a / (a - b), in the ellipsoid's own unit, rounded once.
            rf = float(published(a) / (published(a) - published(b)))
        elif rf == 0:
            raise Unsupported("%s ellipsoid %s is a sphere" % (role, name))
        return self.units.convert(a, unit, METRE), float(rf), int(code), name

    def area(self, table, code):
        """(name, west, south, east, north) of the transformation's area of
        use; the first by extent code when proj.db gives several."""
        row = self.db.execute(
            "SELECT e.code, e.name, e.west_lon, e.south_lat, e.east_lon, "
            "e.north_lat "
            "FROM usage u JOIN extent e ON e.auth_name = u.extent_auth_name "
            "AND e.code = u.extent_code WHERE u.object_table_name = ? AND "
            "u.object_auth_name = 'EPSG' AND u.object_code = ? "
            "ORDER BY CAST(e.code AS INTEGER) LIMIT 1", (table, code)).fetchone()
        if row is None:
            return (None, None, None, None, None)
        extent, name, west, south, east, north = row
        name = AREA_NAMES.get(int(extent), name)
        return (name, float(west), float(south), float(east), float(north))

    def replacement(self, code):
        codes = sorted(
            int(r[0]) for r in self.db.execute(
                "SELECT replacement_code FROM supersession WHERE "
                "superseded_table_name = 'helmert_transformation' AND "
                "superseded_auth_name = 'EPSG' AND superseded_code = ? AND "
                "replacement_auth_name = 'EPSG'", (code,)))
        return codes

    def shift(self, row):
        """The seven parameters of a 9603/9606/9607 row in the library's units
        and coordinate-frame convention."""
        method = int(row["method_code"])
        convert = self.units.convert
        t_unit = row["translation_uom_code"]
        tx = convert(row["tx"], t_unit, METRE)
        ty = convert(row["ty"], t_unit, METRE)
        tz = convert(row["tz"], t_unit, METRE)
        if method == GEOCENTRIC_TRANSLATIONS:
            for key in ("rx", "ry", "rz", "scale_difference"):
                if row[key]:
                    raise Unsupported("geocentric translations with a "
                                      "non-zero %s" % key)
            return tx, ty, tz, 0.0, 0.0, 0.0, 0.0
        r_unit = row["rotation_uom_code"]
        rx = convert(row["rx"], r_unit, ARC_SECOND)
        ry = convert(row["ry"], r_unit, ARC_SECOND)
        rz = convert(row["rz"], r_unit, ARC_SECOND)
        scale = convert(row["scale_difference"],
                        row["scale_difference_uom_code"], PARTS_PER_MILLION)
        if method == POSITION_VECTOR:
            # A position-vector rotation is the coordinate-frame rotation of
            # opposite sign.
            rx, ry, rz = negated(rx), negated(ry), negated(rz)
        return tx, ty, tz, rx, ry, rz, scale

    def shift_row(self, row):
        """The complete row of a non-deprecated 9603/9606/9607
        transformation."""
        code = int(row["code"])
        out = dict(code=code, name=row["name"], method=int(row["method_code"]))
        src = self.crs(row["source_crs_auth_name"], row["source_crs_code"])
        dst = self.crs(row["target_crs_auth_name"], row["target_crs_code"])
        for role, crs in (("source", src), ("target", dst)):
            name, kind, meridian, _ = crs
            if not kind.startswith("geographic"):
                raise Unsupported("%s CRS %s is %s, not geographic" %
                                  (role, name, kind))
            if meridian != ("EPSG", GREENWICH):
                raise Unsupported("%s CRS %s counts longitudes from a meridian "
                                  "other than Greenwich" % (role, name))
        out.update(source_crs=int(row["source_crs_code"]),
                   source_crs_name=src[0],
                   target_crs=int(row["target_crs_code"]),
                   target_crs_name=dst[0])
        (out["src_a"], out["src_rf"], out["source_ellipsoid_code"],
         out["source_ellipsoid"]) = self.ellipsoid(*src[3], role="source")
        (out["dst_a"], out["dst_rf"], out["target_ellipsoid_code"],
         out["target_ellipsoid"]) = self.ellipsoid(*dst[3], role="target")
        (out["tx"], out["ty"], out["tz"], out["rx"], out["ry"], out["rz"],
         out["scale"]) = self.shift(row)
        if row["accuracy"] is not None:
            out["accuracy"] = float(row["accuracy"])
        (out["area_name"], out["west"], out["south"], out["east"],
         out["north"]) = self.area("helmert_transformation", code)
        out["status"] = "supported"
        return out

    def rows(self, unsupported_log):
        rows = {}
        db = self.db
        db.row_factory = sqlite3.Row
        for row in db.execute(
                "SELECT * FROM helmert_transformation_table "
                "WHERE auth_name = 'EPSG'"):
            code = int(row["code"])
            method = int(row["method_code"])
            base = dict(code=code, name=row["name"], method=method)
            if method not in METHODS:
                rows[code] = dict(base, status="unsupported",
                                  reason=self.method_reason(method))
            elif row["deprecated"]:
                reason = "deprecated by EPSG"
                replacements = self.replacement(code)
                if replacements:
                    reason += "; superseded by " + " or ".join(
                        "EPSG:%d" % c for c in replacements)
                rows[code] = dict(base, status="deprecated", reason=reason)
            else:
                try:
                    rows[code] = self.shift_row(row)
                except Unsupported as why:
                    rows[code] = dict(base, status="unsupported",
                                      reason=str(why))
                    unsupported_log.append((code, row["name"], str(why)))
        db.row_factory = None
        for table in ("grid_transformation", "other_transformation"):
            for code, name, method, method_name in db.execute(
                    "SELECT code, name, method_code, method_name FROM %s "
                    "WHERE auth_name = 'EPSG'" % table):
                code = int(code)
                rows[code] = dict(
                    code=code, name=name, method=int(method), status="unsupported",
                    reason=self.method_reason(int(method), method_name))
        for code, name in db.execute(
                "SELECT code, name FROM concatenated_operation "
                "WHERE auth_name = 'EPSG'"):
            code = int(code)
            steps = self.scalar(
                "SELECT count(*) FROM concatenated_operation_step WHERE "
                "operation_auth_name = 'EPSG' AND operation_code = ?", code)
            rows[code] = dict(
                code=code, name=name, status="unsupported",
                reason="a concatenated operation of %d steps" % steps)
        return [rows[code] for code in sorted(rows)]

    def method_reason(self, method, name=None):
        name = self.method_names.get(method, name) or "unknown"
        return "method %d %s is not a seven-parameter shift" % (method, name)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--db", default="/usr/share/proj/proj.db")
    data = os.path.join(here, os.pardir, "data")
    parser.add_argument("-o", "--output", default=os.path.join(
        data, "epsg-transformations.csv"))
    parser.add_argument("--ellipsoids")
    args = parser.parse_args()
    if args.ellipsoids is None and args.output == parser.get_default("output"):
        args.ellipsoids = os.path.join(data, "epsg-ellipsoids.csv")
    if not os.path.exists(args.db):
        sys.exit("epsg-transformations.py: %s not found (Debian: apt-get "
                 "install proj-data)" % args.db)
    db = sqlite3.connect("file:%s?mode=ro" % args.db, uri=True)
    reader = Reader(db)
    unsupported = []
    rows = reader.rows(unsupported)
    lines = [HEADER]
    for row in rows:
        row.setdefault("reason", "")
        row["epsg_version"] = reader.version
        lines.append(",".join(csv_field(row.get(c)) for c in COLUMNS))
    text = "\n".join(lines) + "\n"
    ellipsoid_lines = [ELLIPSOID_HEADER] + [
        ",".join(csv_field(row.get(c)) for c in ELLIPSOID_COLUMNS)
        for row in rows if row["status"] == "supported"]
    ellipsoid_text = "\n".join(ellipsoid_lines) + "\n"
    for code, name, why in unsupported:
        sys.stderr.write("EPSG:%d %s: left out: %s\n" % (code, name, why))
    counts = {}
    for row in rows:
        counts[row["status"]] = counts.get(row["status"], 0) + 1
    sys.stderr.write(
        "EPSG %s: %d supported, %d deprecated, %d unsupported\n" %
        (reader.version, counts.get("supported", 0),
         counts.get("deprecated", 0), counts.get("unsupported", 0)))
    write(args.output, text)
    if args.ellipsoids is not None:
        write(args.ellipsoids, ellipsoid_text)


def write(path, text):
    """text to path, or to standard output for "-"."""
    if path == "-":
        sys.stdout.write(text)
        return
    # Written beside the target and renamed over it: a failed run leaves the
    # old file whole.
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8", newline="\n") as out:
        out.write(text)
    os.replace(temporary, path)


if __name__ == "__main__":
    main()
