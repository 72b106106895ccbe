"""Coordinate reference systems by EPSG code: the CRS table compiled into
libTessalocArray, and Transformer, shaped like pyproj's, whose conversions
choose the transformation for each point as PROJ does and report it."""

import collections
import functools
import math
import operator

import numpy as np

from . import _arrays, _library
from ._engine import CRS_ALWAYS_XY as _ALWAYS_XY
from ._engine import CRS_STRICT_AREA as _STRICT_AREA
from ._engine import CRS_UNCHECKED as _UNCHECKED
from ._engine import FIRST_FAILURE as _FIRST_FAILURE
from ._statuses import ConversionError, index_of

_KINDS = {1: "projected", 2: "geographic 2D", 3: "geographic 3D"}

CrsInfo = collections.namedtuple(
    "CrsInfo", "code name kind base zone false_northing north_first datum "
               "datum_name a rf area_name west south east north")
CrsInfo.__doc__ = """One CRS of the library's table: EPSG code and name,
kind ("projected", "geographic 2D", "geographic 3D"), the geographic 2D CRS
it rests on, its zone and false northing (m; projected only, else 0),
whether EPSG's axis order puts northing or latitude first, its datum (EPSG
code and name), ellipsoid (semi-major axis a in metres, inverse flattening
rf) and area of use (name, box in degrees; west > east crosses the
antimeridian)."""

Candidate = collections.namedtuple("Candidate", "code reversed")
Candidate.__doc__ = """A transformation a Transformer may use: EPSG code
(0 for none, two CRSs on one geographic CRS) and whether it is applied from
its target to its source (the exact inverse)."""


class CrsResult(collections.namedtuple(
        "CrsResult", "x y z transformation status")):
    """What Transformer.convert gives: x, y in the target CRS's axis order
    (easting/longitude first with always_xy=True), z the height (metres;
    the shifted one for a geographic 3D target, else the input's), the EPSG
    code of the transformation that moved each point (0 for none) and the
    library's status of each point (below 16 converted: 0, or 1 outside
    every candidate's area of use; tessaloc.status_text gives the reason).
    A point not converted holds NaN and code 0. Arrays (float64, codes
    int32, status uint8) of the inputs' broadcast shape, or Python numbers
    for one point given as numbers."""

    @property
    def converted(self):
        """Whether each point was converted (status below 16)."""
        return np.asarray(self.status) < _FIRST_FAILURE


def _engine():
    loaded = _library.library()
    return loaded.engine or loaded.require_engine()


@functools.lru_cache(maxsize=None)
def _table():
    return {row[0]: CrsInfo(row[0], row[2], _KINDS.get(row[1], str(row[1])),
                            *row[3:]) for row in _engine().crs_table()}


def crs_code(crs):
    """The EPSG code of "EPSG:N", N, "N" or an object with to_epsg() (a
    pyproj.CRS); TypeError or ValueError otherwise."""
    if isinstance(crs, CrsInfo):
        return crs.code
    if isinstance(crs, str):
        text = crs.strip()
        if text.upper().startswith("EPSG:"):
            text = text[5:].strip()
        if not text.isdigit():
            raise ValueError("%r is not an EPSG code (EPSG:CODE or an "
                             "integer)" % crs)
        code = int(text)
    elif isinstance(crs, bool):
        raise TypeError("a CRS is an EPSG code ('EPSG:CODE' or an "
                        "integer), not bool")
    elif hasattr(crs, "to_epsg"):
        code = crs.to_epsg()
        if code is None:
            raise ValueError("%s has no EPSG code" % crs)
    else:
        try:
            code = operator.index(crs)
        except TypeError:
            raise TypeError("a CRS is an EPSG code ('EPSG:CODE' or an "
                            "integer), not %s" % type(crs).__name__) from None
    if not 0 < code < 2**31:
        raise ValueError("EPSG:%d is not a CRS of the table" % code)
    return code


def crs_info(crs):
    """The CrsInfo of a CRS of the library's table ("EPSG:N", N or "N");
    ValueError for a code outside it."""
    code = crs_code(crs)
    info = _table().get(code)
    if info is None:
        raise ValueError("EPSG:%d is not a CRS of the table "
                         "(tessaloc.list_crs() lists them)" % code)
    return info


def crs_version():
    """The EPSG dataset version the CRS table was generated from."""
    return _engine().crs_version()


def list_crs(*words):
    """The CRSs of the library's table whose name, datum or area of use
    contains each of the words (ASCII letters compared without case, as
    tessaloc.transformations), all of them when no word is given: a pandas
    DataFrame with the columns code, name, kind, zone, datum, area (the
    tessaloc command's --list-crs; zone 0 for a geographic CRS) and base,
    false_northing, north_first, west, south, east, north, when pandas is
    installed, else a list of dicts with those keys."""
    for word in words:
        if not isinstance(word, str):
            raise TypeError("list_crs() takes words (str), not %s" %
                            type(word).__name__)
    keys = ("code", "name", "kind", "zone", "datum", "area", "base",
            "false_northing", "north_first", "west", "south", "east", "north")
    found = []
    table = list(_table().values())
    for index in _engine().crs_matching(words):
        c = table[index]
        found.append({
            "code": c.code, "name": c.name, "kind": c.kind,
            "zone": c.zone, "datum": c.datum_name,
            "area": c.area_name, "base": c.base,
            "false_northing": c.false_northing,
            "north_first": bool(c.north_first), "west": c.west,
            "south": c.south, "east": c.east, "north": c.north})
    try:
        import pandas
    except ImportError:
        return found
    return pandas.DataFrame(found, columns=list(keys))


# How transform gives back each output: as its input came (pyproj's rule).
_FLOAT, _LIST, _TUPLE, _ARRAY = range(4)


def _kind(value):
    if isinstance(value, list):
        return _LIST
    if isinstance(value, tuple):
        return _TUPLE
    if np.ndim(value) == 0:
        return _FLOAT
    return _ARRAY


def _back(kind, array, mask):
    if kind == _LIST:
        return array.tolist()
    if kind == _TUPLE:
        return tuple(array.tolist()) if array.ndim else array.item()
    if array.ndim == 0 and kind == _FLOAT:
        return array.item()
    if mask is not None:
        return np.ma.masked_array(array, mask)
    return array


_NUMBERS = (float, int)


class Transformer:
    """Converts points from one CRS of the library's table to another, with
    the transformation chosen for each point as PROJ's proj_trans chooses it
    after proj_create_crs_to_crs (docs/crs.md), as pyproj's Transformer:

        >>> t = tessaloc.Transformer.from_crs("EPSG:20255", "EPSG:28355",
        ...                                   always_xy=True)
        >>> t.transform(273628.679, 5796305.617)
        (273740.73..., 5796490.36...)
        >>> r = t.convert(273628.679, 5796305.617)
        >>> r.transformation, r.status
        (1460, 0)
    """

    def __init__(self, crs_from, crs_to, *, always_xy=False,
                 transformation=None, strict_area=False, unchecked=False):
        source, target = crs_info(crs_from), crs_info(crs_to)
        fixed = 0
        if transformation is not None:
            fixed = crs_code(transformation)
        self._options = dict(always_xy=bool(always_xy),
                             transformation=fixed or None,
                             strict_area=bool(strict_area),
                             unchecked=bool(unchecked))
        self.source_crs, self.target_crs = source, target
        self._operation = _engine().crs_operation(source.code, target.code,
                                                  fixed)
        self._flags = ((_ALWAYS_XY if always_xy else 0) |
                       (_STRICT_AREA if strict_area else 0) |
                       (_UNCHECKED if unchecked else 0))

    @classmethod
    def from_crs(cls, crs_from, crs_to, *, always_xy=False,
                 transformation=None, strict_area=False, unchecked=False):
        """The Transformer from crs_from to crs_to: EPSG codes of the table
        ("EPSG:N", N, "N", or a pyproj.CRS with an EPSG code).

        always_xy: easting/longitude first in and out; else EPSG's axis
            order (latitude first for EPSG:4326, as pyproj).
        transformation: an EPSG code to use for every point in place of the
            per-point choice (forwards or reversed as it joins the two base
            CRSs; a concatenated operation's code too).
        strict_area: a point outside every candidate's area of use is not
            converted (by default it is, with the candidate PROJ falls back
            on, and status 1).
        unchecked: no easting and 3.5-degree zone checks of projected CRSs.

        ValueError, with the library's reason, for a code outside the table
        or two CRSs that no transformation of the table joins."""
        return cls(crs_from, crs_to, always_xy=always_xy,
                   transformation=transformation,
                   strict_area=strict_area, unchecked=unchecked)

    @property
    def candidates(self):
        """The transformations the Transformer chooses from, in PROJ's
        order: a tuple of Candidate(code, reversed)."""
        return tuple(Candidate(*c) for c in self._operation.candidates())

    def __repr__(self):
        extra = "".join(", %s=%r" % (k, v) for k, v in self._options.items()
                        if v)
        return "Transformer.from_crs('EPSG:%d', 'EPSG:%d'%s)" % (
            self.source_crs.code, self.target_crs.code, extra)

    def __reduce__(self):
        options = dict(self._options)
        return _rebuild, (self.source_crs.code, self.target_crs.code,
                          options)

    def transform(self, xx, yy, zz=None, errcheck=False):
        """The points (xx, yy[, zz]) in the target CRS, as pyproj's
        Transformer.transform gives them: (x, y) or, with zz, (x, y, z),
        each output of the kind of its input (float, list, tuple or numpy
        array of the inputs' broadcast shape). A point that is not
        converted gives inf, as pyproj does for a point PROJ cannot
        convert; errcheck=True raises tessaloc.ConversionError (a
        ValueError) naming the first instead."""
        return self._run(xx, yy, zz, errcheck, math.inf, False)

    def convert(self, xx, yy, zz=None, errcheck=False):
        """Every result of the points (xx, yy[, zz]): a CrsResult (x, y, z,
        transformation, status). z is the height in metres (0 in, when zz
        is None). A point that is not converted holds NaN and code 0;
        errcheck=True raises tessaloc.ConversionError for the first."""
        return self._run(xx, yy, zz, errcheck, None, True)

    def _run(self, xx, yy, zz, errcheck, failed, full):
        op = self._operation
        if type(xx) in _NUMBERS and type(yy) in _NUMBERS and \
                (zz is None or type(zz) in _NUMBERS):
            # One point of Python numbers: no numpy on the way.
            x, y, z, code, status = op.point(xx, yy, zz, self._flags, failed)
            if errcheck and status >= _FIRST_FAILURE:
                raise self._error((), status, (xx, yy, zz))
            if full:
                return CrsResult(x, y, z, code, status)
            return (x, y) if zz is None else (x, y, z)
        given = (xx, yy) if zz is None else (xx, yy, zz)
        names = ("xx", "yy", "zz")
        kinds = [_kind(v) for v in given]
        if all(type(v) is np.ndarray for v in given) and \
                len({v.shape for v in given}) == 1 and all(
                    v.dtype == np.float64 and v.flags.c_contiguous and
                    v.flags.aligned and v.dtype.isnative for v in given):
            # Arrays the library reads in place.
            arrays, shape, mask = list(given), given[0].shape, None
        else:
            arrays, shape, mask = self._prepared(given, names)
        if len(arrays) == 2:
            arrays.append(None)
        x, y, z, codes, status, first = op.convert(
            arrays[0], arrays[1], arrays[2], self._flags, failed, full,
            shape)
        if errcheck and first >= 0 and (mask is None or not mask.reshape(
                -1)[first]):
            raise self._error(index_of(first, shape), status.reshape(-1)[
                first], given)
        if errcheck and mask is not None:
            flat = status.reshape(-1) >= _FIRST_FAILURE
            flat &= ~mask.reshape(-1)
            if flat.any():
                i = int(np.argmax(flat))
                raise self._error(index_of(i, shape), status.reshape(-1)[i],
                                  given)
        if full:
            if shape == ():
                return CrsResult(x.item(), y.item(), z.item(),
                                 int(codes.item()), int(status.item()))
            if mask is not None:
                return CrsResult(*(np.ma.masked_array(a, mask)
                                   for a in (x, y, z, codes, status)))
            return CrsResult(x, y, z, codes, status)
        outputs = [x, y] if zz is None else [x, y, z]
        return tuple(_back(k, a, mask) for k, a in zip(kinds, outputs))

    @staticmethod
    def _prepared(given, names):
        """The inputs as contiguous float64 arrays of their broadcast shape,
        masked entries (numpy masked arrays) as NaN; the shape and the mask
        (or None)."""
        masks = [np.ma.getmaskarray(v) for v in given
                 if isinstance(v, np.ma.MaskedArray)]
        values = [np.ma.getdata(v) if isinstance(v, np.ma.MaskedArray)
                  else v for v in given]
        arrays = [_arrays._float_array(n, v) for n, v in zip(names, values)]
        try:
            shape = np.broadcast_shapes(*(a.shape for a in arrays))
        except ValueError:
            raise ValueError("shapes do not broadcast to one shape: %s" % (
                ", ".join("%s %s" % (n, a.shape)
                          for n, a in zip(names, arrays)))) from None
        mask = None
        if masks:
            mask = np.zeros(shape, np.bool_)
            for m in masks:
                mask |= m
        arrays = [np.array(np.broadcast_to(a, shape), dtype=np.float64,
                           order="C")
                  if a.shape != shape or not a.flags.c_contiguous or
                  not a.flags.aligned or not a.dtype.isnative else a
                  for a in arrays]
        if mask is not None:
            arrays[0] = np.where(mask, np.nan, arrays[0])
        return arrays, shape, mask

    def _error(self, index, status, given):
        message = "point %s: %s" % (index, _engine().status_text(int(status)))
        return ConversionError(message, index, int(status))


def _rebuild(source, target, options):
    return Transformer(source, target, **options)
