#!/usr/bin/env python3
"""Writes the SQL that fills tessaloc.epsg_transformation from the EPSG
transformation table (data/epsg-transformations.csv), for the extension's
install script.

    epsg-sql.py TABLE.csv > epsg.sql

Every field is checked before it is written: numbers must be plain decimal
numbers (written through unchanged, so that the server reads the very
double the file names), texts are written as escaped string literals. A row
that fails a check stops the build with its line number."""
import csv
import re
import sys

HEADER = ("code,status,reason,name,method,source_crs,source_crs_name,"
          "target_crs,target_crs_name,src_a,src_rf,dst_a,dst_rf,tx,ty,tz,"
          "rx,ry,rz,scale,accuracy,area_name,west,south,east,north,"
          "epsg_version").split(",")
SHIFT = ["src_a", "src_rf", "dst_a", "dst_rf", "tx", "ty", "tz", "rx", "ry",
         "rz", "scale"]
INTEGER = re.compile(r"-?[0-9]+\Z")
NUMBER = re.compile(r"-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?\Z")


class BadRow(Exception):
    pass


def text(value):
    """A string literal that reads the same whatever
    standard_conforming_strings is."""
    if value == "":
        return "NULL"
    if any(ord(c) < 32 for c in value):
        raise BadRow("control character in %r" % value)
    return "E'" + value.replace("\\", "\\\\").replace("'", "''") + "'"


def number(value, pattern=NUMBER):
    if value == "":
        return "NULL"
    if not pattern.match(value):
        raise BadRow("not a number: %r" % value)
    return value


def values(row):
    supported = row["status"] == "supported"
    if row["status"] not in ("supported", "deprecated", "unsupported"):
        raise BadRow("unknown status %r" % row["status"])
    if supported:
        shift = "ROW(%s)::tessaloc.shift" % ", ".join(
            "%s::float8" % number(row[k]) for k in SHIFT)
        if "NULL" in shift:
            raise BadRow("supported row without all eleven shift values")
    else:
        shift = "NULL"
    fields = [number(row["code"], INTEGER), text(row["status"]),
              text(row["reason"]), text(row["name"]),
              number(row["method"], INTEGER),
              number(row["source_crs"], INTEGER), text(row["source_crs_name"]),
              number(row["target_crs"], INTEGER), text(row["target_crs_name"]),
              number(row["accuracy"]), text(row["area_name"]),
              number(row["west"]), number(row["south"]), number(row["east"]),
              number(row["north"]), shift]
    return "(" + ", ".join(fields) + ")"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: epsg-sql.py TABLE.csv")
    path = sys.argv[1]
    rows, versions = [], set()
    with open(path, newline="", encoding="utf-8") as f:
        reader = csv.reader(f, strict=True)
        if next(reader, None) != HEADER:
            sys.exit("%s: not the EPSG transformation table (header)" % path)
        for fields in reader:
            try:
                if len(fields) != len(HEADER):
                    raise BadRow("%d fields, not %d" % (len(fields), len(HEADER)))
                row = dict(zip(HEADER, fields))
                rows.append(values(row))
                versions.add(row["epsg_version"])
            except BadRow as e:
                sys.exit("%s:%d: %s" % (path, reader.line_num, e))
    if not rows or len(versions) != 1:
        sys.exit("%s: no rows, or more than one EPSG version" % path)
    version = versions.pop()
    if not re.match(r"v[0-9.]+\Z", version):
        sys.exit("%s: EPSG version %r" % (path, version))
    out = sys.stdout
    out.write("-- Generated from %s by epsg-sql.py: %d EPSG transformations.\n"
              % (path.split("/")[-1], len(rows)))
    for start in range(0, len(rows), 500):
        out.write("INSERT INTO tessaloc.epsg_transformation VALUES\n")
        out.write(",\n".join(rows[start:start + 500]))
        out.write(";\n")
    out.write("COMMENT ON TABLE tessaloc.epsg_transformation IS %s;\n" % text(
        "EPSG transformations from the EPSG Geodetic Parameter Dataset %s "
        "(IOGP, epsg.org), as shipped with PROJ's proj.db; used under the "
        "EPSG terms of use." % version))


if __name__ == "__main__":
    main()
