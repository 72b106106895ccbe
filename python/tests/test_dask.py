"""tessaloc.dask: block by block, one conversion per block, the same bits as
a local run; on a distributed.LocalCluster of two worker processes.
Debian's python3-dask and python3-distributed come with the python group of
scripts/dependencies.txt: a missing one fails the run, never skips it."""

import numpy as np
import pytest

import tessaloc
from conftest import grid_points

import dask.array as da  # noqa: E402
import dask.dataframe as dd  # noqa: E402
import dask  # noqa: E402
import pandas  # noqa: E402

import tessaloc.dask  # noqa: E402


def same(a, b):
    return a.dtype == b.dtype and a.shape == b.shape and \
        np.array_equal(a, b, equal_nan=True)


@pytest.fixture(scope="module")
def data():
    e, n, z, h, lon, lat = grid_points(3000, seed=7)
    e[5], z[7] = 0.0, 99  # points that are not converted stay so
    return e, n, z, h, lon, lat


def test_blocks_give_the_local_result_with_one_conversion_each(agd66, data,
                                                               monkeypatch):
    e, n, z, h, lon, lat = data
    de = da.from_array(e.reshape(30, 100), chunks=(7, 40))
    r = tessaloc.dask.from_grid(agd66, de, n.reshape(30, 100),
                                da.from_array(z.reshape(30, 100), chunks=10),
                                h.reshape(30, 100))
    local = agd66.from_grid(e.reshape(30, 100), n.reshape(30, 100),
                            z.reshape(30, 100), h.reshape(30, 100))
    calls = []
    convert = tessaloc.Transformation._arrays

    def counted(self, *args):
        calls.append(1)
        return convert(self, *args)

    monkeypatch.setattr(tessaloc.Transformation, "_arrays", counted)
    computed = dask.compute(*r, scheduler="sync")
    assert all(same(a, b) for a, b in zip(computed, local))
    assert len(calls) == r.northing.npartitions
    geographic = tessaloc.dask.from_geographic(
        agd66, da.from_array(lon, chunks=500), lat, 250.0)
    assert same(geographic.latitude.compute(),
                agd66.from_geographic(lon, lat, 250.0).latitude)


def test_dask_dataframes_partition_by_partition(agd66, data):
    e, n, z, h, lon, lat = data
    frame = pandas.DataFrame({"E": e, "N": n, "Z": z, "h": h},
                             index=np.arange(len(e)) * 3)
    ddf = dd.from_pandas(frame, npartitions=5)
    out = tessaloc.dask.from_grid_frame(ddf, agd66, easting="E",
                                        northing="N", zone="Z", height="h")
    assert out.npartitions == 5 and list(out.columns) == list(
        tessaloc.Result._fields)
    pandas.testing.assert_frame_equal(
        out.compute(), agd66.from_grid_frame(frame, "E", "N", "Z", "h"))


def test_a_local_cluster_of_two_processes_gives_the_local_bits(agd66, data,
                                                               tmp_path):
    import distributed
    e, n, z, h, lon, lat = data
    local = agd66.from_grid(e, n, z, h)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1,
                                  processes=True, dashboard_address=None,
                                  silence_logs=40,
                                  local_directory=tmp_path) as cluster, \
            distributed.Client(cluster) as client:
        r = tessaloc.dask.from_grid(agd66, da.from_array(e, chunks=400), n,
                                    da.from_array(z, chunks=400), h)
        computed = client.compute(list(r), sync=True)
        assert all(same(a, b) for a, b in zip(computed, local))
        # Two worker processes, and the blocks computed in them.
        pids = client.run(lambda: __import__("os").getpid())
        assert len(set(pids.values())) == 2
        persisted = client.persist(r.northing)
        distributed.wait(persisted)
        holders = {w for ws in client.who_has(persisted).values() for w in ws}
        assert holders and holders <= set(pids)
        frame = dd.from_pandas(pandas.DataFrame({"easting": e, "northing": n,
                                                 "zone": z}), npartitions=4)
        out = client.compute(tessaloc.dask.from_grid_frame(frame, agd66),
                             sync=True)
        assert same(out["northing"].to_numpy(),
                    agd66.from_grid(e, n, z).northing)
        # A worker's ConversionError reaches the client whole: its type,
        # message and index (within the block, z[7] = 99 in the first).
        checked = tessaloc.dask.from_grid(
            agd66, da.from_array(e[6:], chunks=400), n[6:],
            da.from_array(z[6:], chunks=400), errcheck=True)
        with pytest.raises(tessaloc.ConversionError) as raised:
            client.compute(checked.northing, sync=True)
        assert raised.value.index == 1
        assert str(raised.value) == "point 1: zone outside 1..76 (zone = 99)"
