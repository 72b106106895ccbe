#!/usr/bin/python3
"""Writes the coordinate reference system tables from PROJ's proj.db.

data/epsg-crs.csv, one row per CRS, sorted by code:

  - every non-deprecated EPSG projected CRS of the 6-degree Transverse
    Mercator kind: method 9807, latitude of origin 0, central meridian
    (z - 30.5) * 6 degrees for a whole zone z, scale 0.9996, false easting
    500 000 m and false northing 0 or 10 000 000 m, axes in metres (UTM north
    and south on any datum, AMG, MGA and the rest);
  - every EPSG geographic 2D CRS that a supported transformation of
    data/epsg-transformations.csv starts or ends on, or that is the base of
    one of those projected CRSs, and the non-deprecated geographic 3D CRSs on
    the same datums (their base is the 2D CRS).

data/epsg-supersession.csv: proj.db's supersession pairs whose superseded
operation is a supported transformation of the table or one of the
concatenated operations below.

data/epsg-offshore.csv: the codes of the supported transformations and of
those concatenated operations whose area of use is described as offshore
(the extent's description holds "- offshore", as PROJ tests it: "France -
onshore and offshore" is not): PROJ never lets such an
operation replace another for a point.

data/epsg-concatenated.csv: EPSG's non-deprecated concatenated operations
whose every step is a supported transformation of the table, each step with
the direction in which the chain takes it, and the EPSG transformation (of
any method) that has the same area and as good an accuracy, which makes
PROJ leave the chain out (0 for none).

The output depends on proj.db and data/epsg-transformations.csv alone.
Column layout: docs/epsg.md. The ellipsoid and unit readings are those of
epsg-transformations.py, imported from beside this script.

Usage: epsg-crs.py [--db PROJ_DB] [--data DATA_FOLDER]
"""

import argparse
import csv
import importlib.util
import os
import sqlite3
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location(
    "epsg_transformations", os.path.join(HERE, "epsg-transformations.py"))
transformations = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(transformations)
csv_field = transformations.csv_field

TRANSVERSE_MERCATOR = 9807
LATITUDE_OF_ORIGIN, CENTRAL_MERIDIAN = 8801, 8802
SCALE_FACTOR, FALSE_EASTING, FALSE_NORTHING = 8805, 8806, 8807
DEGREE_UNITS = (9102, 9110, 9122)  # degree, sexagesimal DDD.MMSS, degree
METRE = 9001
GREENWICH = 8901

CRS_HEADER = ("code,kind,name,base,zone,false_northing,axis_order,datum,"
              "datum_name,a,rf,area_name,west,south,east,north,epsg_version")
SUPERSESSION_HEADER = ("superseded,replacement,replacement_kind,"
                       "same_source_target_crs,epsg_version")
OFFSHORE_HEADER = "code,table,epsg_version"
CONCATENATED_HEADER = ("code,name,source_crs,target_crs,steps,accuracy,"
                       "dominated_by,area_name,west,south,east,north,"
                       "epsg_version")


def write(path, header, rows):
    columns = header.split(",")
    lines = [header] + [",".join(csv_field(r.get(c)) for c in columns)
                        for r in rows]
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8", newline="\n") as out:
        out.write("\n".join(lines) + "\n")
    os.replace(temporary, path)


def degrees(value, unit):
    """A central meridian in degrees; sexagesimal DDD.MMSS read exactly for
    the whole degrees the selection needs (minutes and seconds zero)."""
    if unit == 9110:
        whole = float(int(value))
        return value if value == whole else None
    return value


class Tables:
    def __init__(self, db, table_rows):
        self.db = db
        self.reader = transformations.Reader(db)
        self.version = self.reader.version
        self.supported = {int(r["code"]): r for r in table_rows
                          if r["status"] == "supported"}

    def axes(self, cs_code):
        return [(o, int(u)) for o, u in self.db.execute(
            "SELECT orientation, uom_code FROM axis WHERE "
            "coordinate_system_auth_name = 'EPSG' AND "
            "coordinate_system_code = ? ORDER BY coordinate_system_order",
            (cs_code,))]

    def geodetic(self, code):
        row = self.db.execute(
            "SELECT g.name, g.type, g.coordinate_system_code, g.datum_code, "
            "d.name, d.ellipsoid_auth_name, d.ellipsoid_code, "
            "d.prime_meridian_code, g.deprecated FROM geodetic_crs g JOIN "
            "geodetic_datum d ON d.auth_name = g.datum_auth_name AND "
            "d.code = g.datum_code WHERE g.auth_name = 'EPSG' AND g.code = ?",
            (code,)).fetchone()
        return row

    def projected(self):
        rows = []
        for (code, name, cs, base, method, *params) in self.db.execute(
                "SELECT p.code, p.name, p.coordinate_system_code, "
                "p.geodetic_crs_code, c.method_code, "
                + ", ".join("c.param%d_code, c.param%d_value, "
                            "c.param%d_uom_code" % (i, i, i)
                            for i in range(1, 8)) +
                " FROM projected_crs p JOIN conversion_table c ON "
                "c.auth_name = p.conversion_auth_name AND "
                "c.code = p.conversion_code WHERE p.auth_name = 'EPSG' AND "
                "p.geodetic_crs_auth_name = 'EPSG' AND p.deprecated = 0 AND "
                "c.method_code = ?", (TRANSVERSE_MERCATOR,)):
            p = {}
            for i in range(7):
                if params[3 * i] is not None:
                    p[int(params[3 * i])] = (params[3 * i + 1],
                                             int(params[3 * i + 2]))
            try:
                lat0, lon0 = p[LATITUDE_OF_ORIGIN], p[CENTRAL_MERIDIAN]
                k0, fe, fn = (p[SCALE_FACTOR], p[FALSE_EASTING],
                              p[FALSE_NORTHING])
            except KeyError:
                continue
            if (lat0[0] != 0 or k0[0] != 0.9996 or fe != (500000, METRE) or
                    fn[1] != METRE or fn[0] not in (0, 10000000) or
                    lon0[1] not in DEGREE_UNITS):
                continue
            meridian = degrees(lon0[0], lon0[1])
            if meridian is None:
                continue
            zone = meridian / 6 + 30.5
            if zone != int(zone) or not 1 <= zone <= 60:
                continue
            axes = self.axes(cs)
            if [u for _, u in axes] != [METRE, METRE]:
                continue
            orientation = [o for o, _ in axes]
            if orientation == ["east", "north"]:
                order = "en"
            elif orientation == ["north", "east"]:
                order = "ne"
            else:
                continue
            rows.append(dict(code=int(code), kind="projected", name=name,
                             base=int(base), zone=int(zone),
                             false_northing=float(fn[0]), axis_order=order))
        return rows

    def geographic(self, code, kind, base):
        name, type_, cs, datum, datum_name, el_auth, el_code, meridian, _ = \
            self.geodetic(code)
        if int(meridian) != GREENWICH:
            return None
        axes = [o for o, _ in self.axes(cs)]
        order = {("north", "east"): "latlon", ("east", "north"): "lonlat"}.get(
            tuple(axes[:2]))
        if order is None:
            return None
        a, rf = self.reader.ellipsoid(el_auth, el_code, "base")[:2]
        return dict(code=int(code), kind=kind, name=name, base=int(base),
                    axis_order=order, datum=int(datum), datum_name=datum_name,
                    a=a, rf=rf)

    def area(self, table, code):
        name, west, south, east, north = self.reader.area(table, code)
        return dict(area_name=name, west=west, south=south, east=east,
                    north=north)

    def crs_rows(self):
        projected = self.projected()
        bases = {r["base"] for r in projected}
        endpoints = set()
        for r in self.supported.values():
            endpoints.add(int(r["source_crs"]))
            endpoints.add(int(r["target_crs"]))
        rows = []
        geographic2d = {}
        for code in sorted(bases | endpoints):
            row = self.geographic(code, "geographic2d", code)
            if row is None:
                sys.stderr.write("EPSG:%d left out: not a Greenwich "
                                 "latitude/longitude CRS\n" % code)
                continue
            row.update(self.area("geodetic_crs", code))
            geographic2d.setdefault(row["datum"], code)
            rows.append(row)
        known = {r["code"] for r in rows}
        for r in projected:
            if r["base"] not in known:
                continue
            base = rows[[x["code"] for x in rows].index(r["base"])]
            r.update(datum=base["datum"], datum_name=base["datum_name"],
                     a=base["a"], rf=base["rf"])
            r.update(self.area("projected_crs", r["code"]))
            rows.append(r)
        for (code, datum) in self.db.execute(
                "SELECT code, datum_code FROM geodetic_crs WHERE "
                "auth_name = 'EPSG' AND type = 'geographic 3D' AND "
                "deprecated = 0 AND datum_auth_name = 'EPSG'"):
            base = geographic2d.get(int(datum))
            if base is None:
                continue
            row = self.geographic(code, "geographic3d", base)
            if row is None:
                continue
            row.update(self.area("geodetic_crs", code))
            rows.append(row)
        for r in rows:
            r["epsg_version"] = self.version
        rows.sort(key=lambda r: r["code"])
        return rows

    def supersession_rows(self, concatenated):
        """Pairs whose superseded operation is a supported transformation or
        one of the concatenated operations."""
        ours = set(self.supported) | {r["code"] for r in concatenated}
        rows = []
        for (old, new_table, new, same) in self.db.execute(
                "SELECT superseded_code, replacement_table_name, "
                "replacement_code, same_source_target_crs FROM supersession "
                "WHERE superseded_table_name IN ('helmert_transformation', "
                "'concatenated_operation') AND superseded_auth_name = 'EPSG' "
                "AND replacement_auth_name = 'EPSG'"):
            if int(old) not in ours:
                continue
            kind = ("table" if int(new) in ours else
                    new_table.replace("_transformation", "").replace(
                        "_operation", ""))
            rows.append(dict(superseded=int(old), replacement=int(new),
                             replacement_kind=kind,
                             same_source_target_crs=int(same),
                             epsg_version=self.version))
        rows.sort(key=lambda r: (r["superseded"], r["replacement"]))
        return rows

    def dominating(self, code, source, target, accuracy):
        """The EPSG transformation of any method between the same two CRSs
        (either way) whose area of use is the concatenated operation's and
        whose accuracy is as good or better: PROJ then leaves the longer
        chain out. 0 for none."""
        if accuracy is None:
            return 0
        extent = self.db.execute(
            "SELECT extent_code FROM usage WHERE object_table_name = "
            "'concatenated_operation' AND object_auth_name = 'EPSG' AND "
            "object_code = ? ORDER BY CAST(extent_code AS INTEGER) LIMIT 1",
            (code,)).fetchone()
        best = 0
        for table in ("helmert_transformation", "grid_transformation",
                      "other_transformation"):
            for (other, other_accuracy) in self.db.execute(
                    "SELECT t.code, t.accuracy FROM %s t JOIN usage u ON "
                    "u.object_table_name = '%s' AND u.object_auth_name = "
                    "'EPSG' AND u.object_code = t.code WHERE "
                    "t.auth_name = 'EPSG' AND t.deprecated = 0 AND "
                    "u.extent_code = ? AND ((t.source_crs_code = ? AND "
                    "t.target_crs_code = ?) OR (t.source_crs_code = ? AND "
                    "t.target_crs_code = ?))" % (table, table),
                    (extent[0], source, target, target, source)):
                if other_accuracy is not None and other_accuracy <= accuracy:
                    best = int(other) if not best else min(best, int(other))
        return best

    def description(self, table, code):
        """The description of the operation's area of use: of its first EPSG
        usage by extent code, the one whose box the table gives."""
        row = self.db.execute(
            "SELECT e.description FROM usage u JOIN extent e ON "
            "e.auth_name = u.extent_auth_name AND e.code = u.extent_code "
            "WHERE u.object_table_name = ? AND u.object_auth_name = 'EPSG' "
            "AND u.object_code = ? ORDER BY CAST(e.code AS INTEGER) LIMIT 1",
            (table, code)).fetchone()
        return row[0] if row and row[0] else ""

    def offshore_rows(self, concatenated):
        rows = []
        for code in sorted(self.supported):
            if "- offshore" in self.description("helmert_transformation", code):
                rows.append(dict(code=code, table="transformation",
                                 epsg_version=self.version))
        for r in concatenated:
            if "- offshore" in self.description("concatenated_operation",
                                              r["code"]):
                rows.append(dict(code=r["code"], table="concatenated",
                                 epsg_version=self.version))
        return rows

    def concatenated_rows(self):
        rows = []
        for (code, name, source, target, accuracy) in self.db.execute(
                "SELECT code, name, source_crs_code, target_crs_code, "
                "accuracy FROM concatenated_operation WHERE "
                "auth_name = 'EPSG' AND deprecated = 0"):
            steps = [int(s) for (s,) in self.db.execute(
                "SELECT step_code FROM concatenated_operation_step WHERE "
                "operation_auth_name = 'EPSG' AND operation_code = ? "
                "ORDER BY step_number", (code,))]
            if not steps or any(s not in self.supported for s in steps):
                continue
            # Each step forwards (+code) or reversed (-code), following the
            # chain from the operation's source CRS.
            at, signed = int(source), []
            for s in steps:
                t = self.supported[s]
                if int(t["source_crs"]) == at:
                    signed.append(s)
                    at = int(t["target_crs"])
                elif int(t["target_crs"]) == at:
                    signed.append(-s)
                    at = int(t["source_crs"])
                else:
                    signed = None
                    break
            if signed is None or at != int(target):
                sys.stderr.write("EPSG:%d %s: its steps do not chain\n" %
                                 (code, name))
                continue
            row = dict(code=int(code), name=name, source_crs=int(source),
                       target_crs=int(target),
                       steps=";".join(str(s) for s in signed),
                       accuracy=None if accuracy is None else float(accuracy),
                       dominated_by=self.dominating(code, source, target,
                                                    accuracy),
                       epsg_version=self.version)
            row.update(self.area("concatenated_operation", code))
            rows.append(row)
        rows.sort(key=lambda r: r["code"])
        return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--db", default="/usr/share/proj/proj.db")
    parser.add_argument("--data", default=os.path.join(HERE, os.pardir,
                                                       "data"))
    args = parser.parse_args()
    if not os.path.exists(args.db):
        sys.exit("epsg-crs.py: %s not found (Debian: apt-get install "
                 "proj-data)" % args.db)
    with open(os.path.join(args.data, "epsg-transformations.csv"),
              encoding="utf-8", newline="") as f:
        table_rows = list(csv.DictReader(f))
    db = sqlite3.connect("file:%s?mode=ro" % args.db, uri=True)
    tables = Tables(db, table_rows)
    crs = tables.crs_rows()
    concatenated = tables.concatenated_rows()
    supersession = tables.supersession_rows(concatenated)
    write(os.path.join(args.data, "epsg-crs.csv"), CRS_HEADER, crs)
    write(os.path.join(args.data, "epsg-supersession.csv"),
          SUPERSESSION_HEADER, supersession)
    write(os.path.join(args.data, "epsg-concatenated.csv"),
          CONCATENATED_HEADER, concatenated)
    offshore = tables.offshore_rows(concatenated)
    write(os.path.join(args.data, "epsg-offshore.csv"), OFFSHORE_HEADER,
          offshore)
    counts = {}
    for r in crs:
        counts[r["kind"]] = counts.get(r["kind"], 0) + 1
    projected_bases = {r["base"] for r in crs if r["kind"] == "projected"}
    sys.stderr.write(
        "EPSG %s: %d projected CRSs on %d geographic CRSs, %d geographic 2D, "
        "%d geographic 3D; %d supersessions, %d concatenated operations, "
        "%d offshore\n" %
        (tables.version, counts.get("projected", 0), len(projected_bases),
         counts.get("geographic2d", 0), counts.get("geographic3d", 0),
         len(supersession), len(concatenated), len(offshore)))


if __name__ == "__main__":
    main()
