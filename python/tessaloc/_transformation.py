"""Transformation: one datum shift (two ellipsoids and seven parameters)
applied to points through libTessalocArray: one point given as Python
numbers, and arrays, each in one call of the package's compiled engine.
The library checks every point and gives its status (tessaloc._statuses);
the inputs are prepared by tessaloc._arrays."""

import math

import numpy as np

from . import _arrays
from . import _data
from . import _epsg
from . import _library
from ._engine import CHECK_DOMAIN as _CHECK_DOMAIN
from ._engine import FIRST_FAILURE as _FIRST_FAILURE
from ._engine import INVERSE as _INVERSE
from ._engine import STRICT_AREA as _STRICT_AREA
from ._statuses import Result, conversion_error, index_of

CONVENTIONS = ("coordinate-frame", "position-vector")
_PARAMETERS = ("tx", "ty", "tz", "rx", "ry", "rz", "scale")
_SHIFT = _library.SHIFT
_real = _library._real


def _engine():
    loaded = _library._default or _library.library()
    return loaded.engine or loaded.require_engine()


class Transformation:
    """A datum shift: source and target ellipsoid and seven parameters.

        Transformation(source="ANS", target="GRS80",
                       helmert=(-117.808, -51.536, 137.784,
                                -0.303, -0.446, -0.234, -0.29))
        Transformation("EPSG:15979")

    source, target: a name of the ellipsoid table (tessaloc.ellipsoids()),
    a pair (a in metres, 1/f) or an Ellipsoid. helmert: tx, ty, tz (metres),
    rx, ry, rz (arc-seconds), scale (ppm); convention "coordinate-frame"
    (the library's own) or "position-vector" (rotations negated).

    reverse() gives the same operation run the other way, as pyproj runs a
    transformation from its target CRS to its source CRS: inverse is True,
    source and target are swapped (the ellipsoids the points are on before
    and after), helmert and shift stay the seven parameters of the forward
    operation, and the points are converted by its exact inverse.
    """

    # True for a reversed transformation (reverse()): the points go from
    # source to target by the exact inverse of the forward shift, whose
    # source ellipsoid is this one's target.
    inverse = False

    def __init__(self, source, target=None, helmert=(0.0,) * 7,
                 convention="coordinate-frame"):
        if isinstance(source, str) and target is None and \
                source.strip().upper().startswith("EPSG:"):
            self.__dict__.update(Transformation.from_epsg(source).__dict__)
            return
        if target is None:
            raise TypeError("Transformation needs a target ellipsoid (or "
                            "one 'EPSG:CODE')")
        if convention not in CONVENTIONS:
            raise ValueError("convention must be one of %s, not %r" %
                             (", ".join(CONVENTIONS), convention))
        try:
            values = tuple(helmert)
        except TypeError:
            raise TypeError("helmert must be seven numbers, not %r" %
                            (helmert,)) from None
        if len(values) != 7:
            raise ValueError("helmert must be seven numbers (tx, ty, tz, rx, "
                             "ry, rz, scale), got %d" % len(values))
        values = tuple(_real("helmert " + n, v)
                       for n, v in zip(_PARAMETERS, values))
        self.source = _data.ellipsoid(source, "source")
        self.target = _data.ellipsoid(target, "target")
        self.helmert = values
        self.convention = convention
        self.code = self.name = self.accuracy = self.area_of_use = None
        self.method = None
        self.inverse = False
        # The library's rule: finite ellipsoids a > 0, 1/f >= 1, finite
        # parameters.
        fault = _engine().shift_check(self._packed())
        if fault:
            raise ValueError("%s: %s" % (
                self._describe(), _engine().status_text(fault)))

    # -- what the library is given ------------------------------------------

    @property
    def shift(self):
        """The seven parameters in the library's coordinate-frame convention:
        tx, ty, tz (m), rx, ry, rz (arc-seconds), scale (ppm); for a reversed
        transformation those of the forward one, which it runs inverse."""
        tx, ty, tz, rx, ry, rz, scale = self.helmert
        if self.convention == "position-vector":
            rx, ry, rz = -rx, -ry, -rz
        return (tx, ty, tz, rx, ry, rz, scale)

    def _packed(self):
        """struct tessaloc_shift of the forward operation, packed (bytes),
        made once: a reversed transformation's target is the shift's
        source."""
        packed = self.__dict__.get("_shift_bytes")
        if packed is None:
            source, target = (self.target, self.source) if self.inverse \
                else (self.source, self.target)
            packed = self.__dict__["_shift_bytes"] = _SHIFT.pack(
                source.a, source.rf, target.a, target.rf, *self.shift)
        return packed

    def _flags(self, unchecked):
        """The request flags of a call: the domain check unless unchecked,
        and the exact inverse for a reversed transformation."""
        flags = 0 if unchecked else _CHECK_DOMAIN
        return flags | _INVERSE if self.inverse else flags

    def __getstate__(self):
        state = dict(self.__dict__)
        state.pop("_shift_bytes", None)
        state.setdefault("inverse", False)
        return state

    def __setstate__(self, state):
        self.__dict__.update(state)
        # Pickled before reversed transformations ran by the exact inverse.
        self.__dict__.setdefault("inverse", False)

    def __eq__(self, other):
        if not isinstance(other, Transformation):
            return NotImplemented
        return self.__getstate__() == other.__getstate__()

    def __hash__(self):
        return hash((self.source, self.target, self.shift, self.inverse))

    def _describe(self):
        return "Transformation(source=%r, target=%r, helmert=%r%s)" % (
            self.source.name or (self.source.a, self.source.rf),
            self.target.name or (self.target.a, self.target.rf), self.helmert,
            "" if self.convention == "coordinate-frame" else
            ", convention=%r" % self.convention)

    def __repr__(self):
        if self.code is not None:
            return "Transformation(%r)%s  # %s" % (
                "EPSG:%d" % self.code, ".reverse()" if self.inverse else "",
                self.name)
        if self.inverse:
            return self.reverse()._describe() + ".reverse()"
        return self._describe()

    def reverse(self):
        """The transformation in the other direction, by the exact inverse
        of the shift (X = R^T (X' - t) / s: the transposed rotation and the
        division by the scale), as PROJ applies an operation reversed: the
        points go from target to source. The result's source and target are
        this one's swapped, its helmert, convention and shift this one's,
        and inverse is flipped; a code's name becomes PROJ's "Inverse of
        ..." and its area of use is checked on the points as given.
        t.reverse().reverse() == t."""
        reverse = Transformation.__new__(Transformation)
        reverse.__dict__.update(self.__getstate__())
        reverse.source, reverse.target = self.target, self.source
        reverse.inverse = not self.inverse
        if self.name is None:
            pass
        elif not self.inverse:
            reverse.name = _INVERSE_OF + self.name
        elif self.name.startswith(_INVERSE_OF):
            reverse.name = self.name[len(_INVERSE_OF):]
        return reverse

    @classmethod
    def from_epsg(cls, code):
        """The EPSG transformation `code` (an integer or "EPSG:CODE") from the
        library's EPSG table; ValueError when unknown, deprecated or
        unsupported, saying which."""
        row = _epsg.supported(code)
        a, rf, target_a, target_rf, *parameters = row["shift"]
        t = cls.__new__(cls)
        t.source = _data.Ellipsoid(a, rf, row["source_ellipsoid"] or None)
        t.target = _data.Ellipsoid(target_a, target_rf,
                                   row["target_ellipsoid"] or None)
        t.helmert = tuple(parameters)
        t.convention = "coordinate-frame"
        t.code = row["code"]
        t.name = row["name"]
        t.method = row["method"]
        t.accuracy = row["accuracy"]
        t.area_of_use = _epsg.AreaOfUse(*row["area"], row["area_name"])
        t.inverse = False
        return t

    # -- conversions ---------------------------------------------------------

    def from_grid(self, easting, northing, zone, height=0.0, *, threads=1,
                  unchecked=False, errcheck=False, area=None,
                  strict_area=False):
        """Converts grid points (easting, northing in metres, zone) on the
        source ellipsoid's grid; see convert() for the arguments and the
        Result."""
        if area is None and not strict_area:
            flags = self._flags(unchecked)
        else:
            area, flags = self._area(area, strict_area, unchecked)
        if type(easting) is float and type(northing) is float and \
                type(zone) is int and type(height) is float:
            r = _engine().point(self._packed(), easting, northing, zone,
                                height, flags, area)
        elif type(easting) in _SCALARS and type(northing) in _SCALARS and \
                type(zone) in _SCALARS and type(height) in _SCALARS:
            r = _engine().point(
                self._packed(), _real("easting", easting),
                _real("northing", northing), _arrays.scalar_zone(zone),
                _real("height", height), flags, area)
        else:
            return self._arrays(False, (easting, northing, zone, height),
                                threads, flags, area, errcheck)
        if errcheck and not r.converted:
            raise conversion_error(_engine(), (), r.status, dict(
                easting=easting, northing=northing, zone=zone).get)
        return r

    def from_geographic(self, longitude, latitude, height=0.0, *, threads=1,
                        unchecked=False, errcheck=False, area=None,
                        strict_area=False):
        """Converts geographic points (degrees east, degrees north) on the
        source datum; see convert() for the arguments and the Result."""
        if area is None and not strict_area:
            flags = self._flags(unchecked)
        else:
            area, flags = self._area(area, strict_area, unchecked)
        if type(longitude) in _SCALARS and type(latitude) in _SCALARS and \
                type(height) in _SCALARS:
            r = _engine().point(
                self._packed(), _real("longitude", longitude),
                _real("latitude", latitude), None, _real("height", height),
                flags, area)
            if errcheck and not r.converted:
                raise conversion_error(_engine(), (), r.status, dict(
                    longitude=longitude, latitude=latitude).get)
            return r
        return self._arrays(True, (longitude, latitude, height), threads,
                            flags, area, errcheck)

    def convert(self, *, longitude=None, latitude=None, easting=None,
                northing=None, zone=None, height=0.0, threads=1,
                unchecked=False, errcheck=False, area=None,
                strict_area=False):
        """Converts points given geographically (longitude, latitude) or on
        the grid (easting, northing, zone): anything numpy broadcasts
        (scalars, lists, arrays, pandas Series, masked arrays). height:
        metres above the source ellipsoid. threads: 1 = the calling thread,
        0 = all cores, k = at most k.

        Returns a Result of arrays of the broadcast shape (numpy scalars for
        one point), with each point's status (Result.status). A point is
        not converted (NaN, zone 0, converted False) when the library's
        checks fail it: no usable source position (a zero or NaN
        coordinate, zone 0), a result that is not finite, and unless
        unchecked=True the domain (zone 1..76, easting 0..1 000 000 m,
        northing 0..20 000 000 m, longitude -180..360, latitude -90..90,
        in this order, and a converted latitude within -90..90).
        errcheck=True raises ConversionError naming the first such point
        and the library's reason instead.

        area: None, True for the transformation's own area of use (an EPSG
        code's), or (west, south, east, north) in degrees (west > east
        crosses the antimeridian), checked against the source position: a
        point outside is converted with its status saying so, or with
        strict_area=True not converted (as the command's --strict-area).

        Every converted value is bit for bit what the nine functions of
        libTessaloc return for the same arguments."""
        geographic = longitude is not None or latitude is not None
        grid = easting is not None or northing is not None or \
            zone is not None
        if geographic == grid:
            raise TypeError("give longitude and latitude, or easting, "
                            "northing and zone")
        if geographic:
            if longitude is None or latitude is None:
                raise TypeError("give both longitude and latitude")
            return self.from_geographic(longitude, latitude, height,
                                        threads=threads, unchecked=unchecked,
                                        errcheck=errcheck, area=area,
                                        strict_area=strict_area)
        if easting is None or northing is None or zone is None:
            raise TypeError("give easting, northing and zone")
        return self.from_grid(easting, northing, zone, height,
                              threads=threads, unchecked=unchecked,
                              errcheck=errcheck, area=area,
                              strict_area=strict_area)

    def _area(self, area, strict, unchecked):
        """(area as the engine takes it, flags) of the area options."""
        flags = self._flags(unchecked)
        if strict:
            flags |= _STRICT_AREA
        if area is True:
            if self.area_of_use is None:
                raise ValueError("area=True: %r has no area of use (give "
                                 "(west, south, east, north))" % self)
            area = self.area_of_use[:4]
        elif area is None:
            raise ValueError("strict_area=True needs an area")
        try:
            west, south, east, north = area
        except (TypeError, ValueError):
            raise TypeError("area must be True or (west, south, east, "
                            "north) in degrees, not %r" % (area,)) from None
        return tuple(_real("area " + name, value) for name, value in zip(
            ("west", "south", "east", "north"),
            (west, south, east, north))), flags

    def _arrays(self, geographic, inputs, threads, flags, area, errcheck):
        """Arrays through the engine: in place when they are 1-d aligned
        float64 (zone int32) arrays of one length with a zero or an array
        height, else prepared first."""
        if type(threads) is not int or not 0 <= threads < 2**32:
            threads = _arrays.threads_argument(threads)
        engine = _engine()
        height = inputs[-1]
        out = None
        if height.__class__ is float and height == 0.0 and \
                math.copysign(1.0, height) > 0:
            out = engine.convert(self._packed(), inputs[0], inputs[1],
                                 None if geographic else inputs[2], None,
                                 flags, threads, None, area)
        elif height.__class__ is np.ndarray:
            out = engine.convert(self._packed(), inputs[0], inputs[1],
                                 None if geographic else inputs[2], height,
                                 flags, threads, None, area)
        missing = None
        if out is None:
            arrays, shape, missing = _arrays.prepared(geographic, inputs)
            out = engine.convert(self._packed(), arrays[0], arrays[1],
                                 None if geographic else arrays[2],
                                 arrays[-1], flags, threads, shape, area)
        else:
            arrays, shape = inputs, inputs[0].shape
        result, first = out
        status = result.status
        if first >= 0 and errcheck:
            # Masked points are missing by the caller's word: reported by
            # the mask, not raised.
            if missing is not None:
                failed = (status.reshape(-1) >= _FIRST_FAILURE) & ~missing
                first = int(np.argmax(failed)) if failed.any() else -1
            if first >= 0:
                names = ("longitude", "latitude") if geographic else (
                    "easting", "northing", "zone")
                raise conversion_error(
                    engine, index_of(first, shape), status.reshape(-1)[first],
                    lambda name: np.broadcast_to(
                        arrays[names.index(name)], shape).reshape(-1)[first]
                    .item())
        if missing is not None:
            mask = missing.reshape(shape)
            result = Result(*(np.ma.masked_array(f, mask)
                              for f in result[:6]), result.converted)
        elif shape == ():
            # One point: numpy scalars, as from Python numbers.
            result = Result(*(f[()] for f in result))
            status = status[()]
        else:
            return result
        result.status = status
        return result

    # -- pandas --------------------------------------------------------------

    def from_grid_frame(self, frame, easting="easting", northing="northing",
                        zone="zone", height=None, **options):
        """from_grid on the columns of a pandas DataFrame (height: a column
        name, a number or None for 0); a DataFrame of the Result's fields
        with the frame's index."""
        return _arrays.frame(self.from_grid, frame,
                             (easting, northing, zone), height, options)

    def from_geographic_frame(self, frame, longitude="longitude",
                              latitude="latitude", height=None, **options):
        """from_geographic on the columns of a pandas DataFrame; see
        from_grid_frame."""
        return _arrays.frame(self.from_geographic, frame,
                             (longitude, latitude), height, options)


_SCALARS = frozenset((float, int))
# PROJ's name of an operation run reversed.
_INVERSE_OF = "Inverse of "
