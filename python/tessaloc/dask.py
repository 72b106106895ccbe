"""Dask: conversions of dask arrays and dask DataFrames, block by block, one
conversion per block yielding all seven outputs.

    import tessaloc, tessaloc.dask
    t = tessaloc.Transformation("EPSG:15979")
    r = tessaloc.dask.from_grid(t, easting, northing, zone)   # dask arrays
    r.northing.compute()

Each block is converted by Transformation.convert on the worker that holds
it (the Transformation travels pickled); its outputs come back as one
stacked block of five float64 rows, a zone row and a converted row, which
the Result's dask arrays slice lazily. Computing several of them together
(dask.compute(r.easting, r.northing)) runs each block's conversion once.
"""

import dask.array as da
import numpy as np

from ._statuses import Result

_FIELDS = Result._fields


def _block(*blocks, transformation, geographic, options):
    if geographic:
        r = transformation.from_geographic(*blocks, **options)
    else:
        r = transformation.from_grid(*blocks, **options)
    # float64 holds every int32 zone and 0/1 exactly.
    return np.stack([np.asarray(v, np.float64) for v in r])


def _convert(transformation, inputs, geographic, options):
    arrays = [da.asarray(a) for a in inputs]
    arrays = da.broadcast_arrays(*arrays)
    arrays = da.core.unify_chunks(*[x for a in arrays
                                    for x in (a, tuple(range(a.ndim)))])[1]
    ndim = arrays[0].ndim
    stacked = da.map_blocks(
        _block, *arrays, transformation=transformation,
        geographic=geographic, options=options, dtype=np.float64,
        new_axis=0, chunks=((len(_FIELDS),),) + arrays[0].chunks,
        meta=np.empty((0,) * (ndim + 1), np.float64))
    outputs = [stacked[k] for k in range(5)]
    # One task a block each (a slice and a cast would be two).
    for row, dtype in ((5, np.int32), (6, np.bool_)):
        outputs.append(da.map_blocks(_row, stacked, row=row, out=dtype,
                                     drop_axis=0, dtype=dtype,
                                     meta=np.empty((0,) * ndim, dtype)))
    return Result(*outputs)


def _row(block, row, out):
    return block[row].astype(out)


def from_grid(transformation, easting, northing, zone, height=0.0,
              **options):
    """Transformation.from_grid on dask arrays (or anything dask.array can
    wrap): a Result of lazy dask arrays. options: threads (per block;
    default 1, the worker's own thread), unchecked. errcheck raises when
    the block holding the point is computed."""
    return _convert(transformation, (easting, northing, zone, height), False,
                    options)


def from_geographic(transformation, longitude, latitude, height=0.0,
                    **options):
    """Transformation.from_geographic on dask arrays; see from_grid."""
    return _convert(transformation, (longitude, latitude, height), True,
                    options)


def _partition(frame, transformation, geographic, columns, height, options):
    if geographic:
        return transformation.from_geographic_frame(
            frame, *columns, height=height, **options)
    return transformation.from_grid_frame(frame, *columns, height=height,
                                          **options)


def _meta(index):
    import pandas
    return pandas.DataFrame({
        **{name: pandas.Series([], dtype=np.float64) for name in _FIELDS[:5]},
        "zone": pandas.Series([], dtype=np.int32),
        "converted": pandas.Series([], dtype=bool)}, index=index)


def from_grid_frame(frame, transformation, easting="easting",
                    northing="northing", zone="zone", height=None, **options):
    """Transformation.from_grid_frame on each partition of a dask DataFrame:
    a dask DataFrame of the results with the input's index and
    divisions."""
    return frame.map_partitions(
        _partition, transformation, False, (easting, northing, zone), height,
        options, meta=_meta(frame._meta.index))


def from_geographic_frame(frame, transformation, longitude="longitude",
                          latitude="latitude", height=None, **options):
    """Transformation.from_geographic_frame on each partition of a dask
    DataFrame; see from_grid_frame."""
    return frame.map_partitions(
        _partition, transformation, True, (longitude, latitude), height,
        options, meta=_meta(frame._meta.index))
