"""What a conversion gives: the Result, each point's status with the reason
libTessalocArray gives for it, and ConversionError."""

import collections


class Result(collections.namedtuple(
        "Result", "longitude latitude height easting northing zone "
                  "converted")):
    """The converted points: longitude and latitude (degrees) and ellipsoidal
    height (metres) on the target datum, easting and northing (metres) and
    zone of its 6-degree grid, and whether each point was converted. Arrays
    of the inputs' broadcast shape (float64, zone int32, converted bool); a
    point that was not converted holds NaN, zone 0.

    status (an attribute, not a field): the library's status of each point
    (uint8; below 16 converted), whose reason tessaloc.status_text gives."""


class ConversionError(ValueError):
    """A point could not be converted (raised with errcheck=True). index is
    the first such point's index in the broadcast shape, status its status
    (tessaloc.status_text gives the reason the message holds)."""

    def __init__(self, message, index, status=None):
        super().__init__(message)
        self.index = index
        self.status = status

    def __reduce__(self):
        # Pickled and copied with its message and index (the default
        # reduction calls the class with args alone, without the index).
        return type(self), (self.args[0], self.index, self.status), \
            self.__dict__


def status_text(status):
    """The reason the library gives for a status (the command prints the
    same), e.g. status_text(17) == "zone outside 1..76"."""
    from . import _library
    return _library.engine().status_text(int(status))


def index_of(flat, shape):
    """The index in shape of the flat index flat, as errcheck names it."""
    if len(shape) == 0:
        return ()
    if len(shape) == 1:
        return int(flat)
    import numpy as np
    return tuple(int(i) for i in np.unravel_index(flat, shape))


def conversion_error(engine, index, status, value_of):
    """The ConversionError of the point at index with status; value_of(name)
    gives the point's input `name` (for the bound a status names)."""
    from ._engine import INPUT_OF_STATUS
    status = int(status)
    message = "point %s: %s" % (index, engine.status_text(status))
    name = INPUT_OF_STATUS.get(status)
    if name is not None:
        message += " (%s = %r)" % (name, value_of(name))
    return ConversionError(message, index, status)
