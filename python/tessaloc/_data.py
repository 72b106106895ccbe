"""The package's data files: the ellipsoid table (ellipsoids.csv, the one the
tessaloc command is built from) and the EPSG transformation table
(epsg-transformations.csv). Both are installed inside the package
(tessaloc/data/); run from the source tree, the package reads the tree's
data/ directory."""

import collections
import csv
import functools
import pathlib

_PACKAGE = pathlib.Path(__file__).resolve().parent
_PLACES = (_PACKAGE / "data", _PACKAGE.parent.parent / "data")


def data_file(name):
    """Path of the data file `name`, or FileNotFoundError naming the places
    tried."""
    for place in _PLACES:
        if (place / name).is_file():
            return place / name
    raise FileNotFoundError("%s not found in %s" % (
        name, " or ".join(str(place) for place in _PLACES)))


Ellipsoid = collections.namedtuple("Ellipsoid", "a rf name")
Ellipsoid.__doc__ = """A reference ellipsoid: semi-major axis a (metres),
inverse flattening rf, and its name in the table (None when given by
value)."""


def _fold(text):
    """Lower case without spaces, '-' and '_': "Clarke 1866" == "clarke_1866",
    as the command compares ellipsoid names."""
    return "".join(c for c in text.lower() if c not in " -_")


@functools.lru_cache(maxsize=None)
def ellipsoids():
    """{name: Ellipsoid} of the ellipsoid table, in its order."""
    table = {}
    with open(data_file("ellipsoids.csv"), newline="", encoding="utf-8") as f:
        for row in csv.DictReader(f):
            table[row["name"]] = (Ellipsoid(float(row["a"]), float(row["rf"]),
                                            row["name"]), row["alias"])
    return {name: e for name, (e, _) in table.items()}, {
        _fold(key): e for name, (e, alias) in table.items()
        for key in (name, alias)}


def ellipsoid(value, role="ellipsoid"):
    """An Ellipsoid from a name of the table (case, spaces, '-' and '_'
    ignored), an Ellipsoid, or a pair (a, rf). `role` names the argument in
    errors."""
    if isinstance(value, Ellipsoid):
        a, rf, name = value
    elif isinstance(value, str):
        found = ellipsoids()[1].get(_fold(value))
        if found is None:
            raise ValueError("%s: unknown ellipsoid %r; known: %s" % (
                role, value, ", ".join(ellipsoids()[0])))
        return found
    else:
        try:
            a, rf = value
            a, rf = float(a), float(rf)
        except (TypeError, ValueError):
            raise TypeError("%s must be an ellipsoid name or a pair (a, rf), "
                            "not %r" % (role, value)) from None
        name = None
    # As the command: a positive semi-major axis, 1/f at least 1.
    if not (0 < a < float("inf")) or not (1 <= rf < float("inf")):
        raise ValueError("%s: a = %r m, 1/f = %r is not an ellipsoid (a > 0, "
                         "1/f >= 1, both finite)" % (role, a, rf))
    return Ellipsoid(float(a), float(rf), name)
