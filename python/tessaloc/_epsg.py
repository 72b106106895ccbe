"""EPSG transformations carried out by the library: the package's table
epsg-transformations.csv, generated from the EPSG dataset that PROJ ships
(proj.db), read once on first use."""

import csv
import functools

from . import _data

_FLOATS = ("src_a", "src_rf", "dst_a", "dst_rf", "tx", "ty", "tz", "rx", "ry",
           "rz", "scale", "west", "south", "east", "north")
TABLE = "epsg-transformations.csv"


@functools.lru_cache(maxsize=None)
def table():
    """{code: row dict} of every row of the table, numbers as floats (None
    when empty)."""
    rows = {}
    with open(_data.data_file(TABLE), newline="", encoding="utf-8") as f:
        for row in csv.DictReader(f):
            row["code"] = int(row["code"])
            for key in _FLOATS + ("accuracy",):
                row[key] = float(row[key]) if row.get(key) else None
            rows[row["code"]] = row
    return rows


def _code(code):
    if isinstance(code, str):
        text = code.strip()
        if text.upper().startswith("EPSG:"):
            text = text[5:]
        try:
            return int(text)
        except ValueError:
            raise ValueError("%r is not an EPSG code (EPSG:CODE or an "
                             "integer)" % code) from None
    if isinstance(code, bool) or not isinstance(code, int):
        try:
            import operator
            return operator.index(code)
        except TypeError:
            raise TypeError("an EPSG code is an integer or 'EPSG:CODE', not "
                            "%s" % type(code).__name__) from None
    return code


def record(code):
    """The Transformation of the EPSG code, or ValueError saying whether it is
    unknown, deprecated or unsupported."""
    from ._transformation import AreaOfUse, Transformation
    number = _code(code)
    row = table().get(number)
    if row is None:
        raise ValueError("EPSG:%d is not a transformation of EPSG %s" % (
            number, _version()))
    if row["status"] != "supported":
        raise ValueError("EPSG:%d (%s) is %s: %s" % (
            number, row["name"], row["status"], row["reason"]))
    t = Transformation((row["src_a"], row["src_rf"]),
                       (row["dst_a"], row["dst_rf"]),
                       tuple(row[k] for k in ("tx", "ty", "tz", "rx", "ry",
                                              "rz", "scale")))
    t.code = number
    t.name = row["name"]
    t.method = int(row["method"])
    t.accuracy = row["accuracy"]
    t.area_of_use = AreaOfUse(row["west"], row["south"], row["east"],
                              row["north"], row["area_name"])
    return t


def _version():
    for row in table().values():
        return row["epsg_version"]
    return ""


_ASCII_LOWER = str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                             "abcdefghijklmnopqrstuvwxyz")


def _lower_ascii(text):
    """A-Z lowered, nothing else: the tessaloc command's comparison."""
    return text.translate(_ASCII_LOWER)


def transformations(*words):
    """The supported EPSG transformations whose name or area contains each of
    the words (ASCII letters compared without case, as the command's
    --list-transformations), all of them when no word is given: a pandas
    DataFrame (code, name, method, accuracy, area, west, south, east, north,
    source_crs, target_crs) when pandas is installed, else a list of dicts
    with those keys."""
    for word in words:
        if not isinstance(word, str):
            raise TypeError("transformations() takes words (str), not %s" %
                            type(word).__name__)
    words = [_lower_ascii(w) for w in words]
    keys = ("code", "name", "method", "accuracy", "area", "west", "south",
            "east", "north", "source_crs", "target_crs")
    found = []
    for row in table().values():
        if row["status"] != "supported":
            continue
        name, area = _lower_ascii(row["name"]), _lower_ascii(row["area_name"])
        if all(w in name or w in area for w in words):
            found.append({
                "code": row["code"], "name": row["name"],
                "method": int(row["method"]), "accuracy": row["accuracy"],
                "area": row["area_name"], "west": row["west"],
                "south": row["south"], "east": row["east"],
                "north": row["north"],
                "source_crs": "EPSG:" + row["source_crs"],
                "target_crs": "EPSG:" + row["target_crs"]})
    try:
        import pandas
    except ImportError:
        return found
    return pandas.DataFrame(found, columns=list(keys))
