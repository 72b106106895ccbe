"""EPSG transformations carried out by the library: the table compiled into
libTessalocArray (generated from the EPSG dataset that PROJ ships), read
through the package's engine once, on first use."""

import collections
import functools
import operator

from . import _library

AreaOfUse = collections.namedtuple("AreaOfUse", "west south east north name")
AreaOfUse.__doc__ = """Bounding box of a transformation's area of use in
degrees (west > east when it crosses the antimeridian) and its name."""

_COLUMNS = ("code", "status", "reason", "name", "method", "source_crs",
            "target_crs", "source_crs_name", "target_crs_name",
            "source_ellipsoid", "target_ellipsoid", "shift", "accuracy",
            "accuracy_text", "area", "area_name")
_STATUS = {0: "supported", 1: "deprecated", 2: "unsupported"}
_SHIFT = _library.SHIFT


@functools.lru_cache(maxsize=None)
def table():
    """{code: row dict} of every row of the library's table (status a word,
    shift the 11 numbers of struct tessaloc_shift, area (west, south, east,
    north))."""
    rows = {}
    for values in _library.engine().epsg():
        row = dict(zip(_COLUMNS, values))
        row["status"] = _STATUS.get(row["status"], str(row["status"]))
        row["shift"] = _SHIFT.unpack(row["shift"])
        if row["accuracy"] != row["accuracy"]:
            row["accuracy"] = None
        rows[row["code"]] = row
    return rows


def version():
    """The EPSG dataset version of the table."""
    return _library.engine().epsg_version()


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
    if isinstance(code, bool):
        raise TypeError("an EPSG code is an integer or 'EPSG:CODE', not bool")
    try:
        return operator.index(code)
    except TypeError:
        raise TypeError("an EPSG code is an integer or 'EPSG:CODE', not "
                        "%s" % type(code).__name__) from None


def supported(code):
    """The row of an EPSG code the library converts, or ValueError saying
    whether it is unknown, deprecated or unsupported."""
    number = _code(code)
    row = table().get(number)
    if row is None:
        raise ValueError("EPSG:%d is not a transformation of EPSG %s" % (
            number, version()))
    if row["status"] != "supported":
        raise ValueError("EPSG:%d (%s) is %s: %s" % (
            number, row["name"], row["status"], row["reason"]))
    return row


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
    keys = ("code", "name", "method", "accuracy", "area", "west", "south",
            "east", "north", "source_crs", "target_crs")
    found = []
    rows = list(table().values())
    for index in _library.engine().epsg_matching(words):
        row = rows[index]
        if row["status"] == "supported":
            west, south, east, north = row["area"]
            found.append({
                "code": row["code"], "name": row["name"],
                "method": row["method"], "accuracy": row["accuracy"],
                "area": row["area_name"], "west": west, "south": south,
                "east": east, "north": north,
                "source_crs": "EPSG:%d" % row["source_crs"],
                "target_crs": "EPSG:%d" % row["target_crs"]})
    try:
        import pandas
    except ImportError:
        return found
    return pandas.DataFrame(found, columns=list(keys))
