"""Reference ellipsoids: the table compiled into libTessalocArray (the one
the tessaloc command reads), looked up by the library's own rule, and
ellipsoids given by value, checked by the library's rule."""

import collections
import functools

from . import _library

Ellipsoid = collections.namedtuple("Ellipsoid", "a rf name")
Ellipsoid.__doc__ = """A reference ellipsoid: semi-major axis a (metres),
inverse flattening rf, and its name in the table (None when given by
value)."""


@functools.lru_cache(maxsize=None)
def ellipsoids():
    """{name: Ellipsoid} of the library's ellipsoid table, in its order."""
    return {name: Ellipsoid(a, rf, name)
            for name, _, _, a, rf, _ in _library.engine().ellipsoids()}


def _refused(a, rf, role):
    """The library's reason for refusing (a, rf) as the `role` ellipsoid of
    a shift, or None. The ellipsoid is checked in the slot of its role,
    beside the first ellipsoid of the library's table in the other."""
    engine = _library.engine()
    other = next(iter(ellipsoids().values()))
    if role == "target":
        shift = (other.a, other.rf, a, rf)
    else:
        shift = (a, rf, other.a, other.rf)
    fault = engine.shift_check(_library.SHIFT.pack(*shift, *(0.0,) * 7))
    return engine.status_text(fault) if fault else None


def ellipsoid(value, role="ellipsoid"):
    """An Ellipsoid from a name of the table (as the library compares them:
    case, spaces, '-' and '_' ignored), an Ellipsoid, or a pair (a, rf).
    `role` ("source", "target") names the argument in errors."""
    if isinstance(value, Ellipsoid):
        a, rf, name = value
    elif isinstance(value, str):
        found = _library.engine().ellipsoid_find(value)
        if found is None:
            raise ValueError("%s: unknown ellipsoid %r; known: %s" % (
                role, value, ", ".join(ellipsoids())))
        return ellipsoids()[found[0]]
    else:
        try:
            a, rf = value
            a, rf = float(a), float(rf)
        except (TypeError, ValueError):
            raise TypeError("%s must be an ellipsoid name or a pair (a, rf), "
                            "not %r" % (role, value)) from None
        name = None
    reason = _refused(float(a), float(rf), role)
    if reason is not None:
        raise ValueError("%s: a = %r m, 1/f = %r is not an ellipsoid: %s" % (
            role, a, rf, reason))
    return Ellipsoid(float(a), float(rf), name)
