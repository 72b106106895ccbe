#!/usr/bin/python3
"""Speed of the tessaloc Python package beside pyproj, in one run.

One million AGD66 grid points of zone 55 (ANS ellipsoid) converted to GDA94
(EPSG:15979) grid coordinates. pyproj runs the equivalent PROJ pipeline
(inverse UTM, cart, exact Helmert, inverse cart, UTM), the string that
bench/benchmark.cpp builds. Measured, each the median of --repeat samples
with the spread (min..max), and each ratio tessaloc / pyproj of medians:

  1. the per-call cost on one core (--cpu): one point given as Python
     floats (t.from_grid(273853.09, 5796659.32, 55)) against
     Transformer.transform on two Python floats (pyproj 3.4 has no
     transform_point), and 10, 100 and 1000 points in float64 arrays
     (zone int32) against Transformer.transform on the same points (no
     height on either side; ours returns all six quantities and checks
     every point's domain);
  2. from_grid(threads=1) against Transformer.transform on the whole set,
     both pinned to one core;
  3. from_grid(threads=0) on every core the process may use, its speed-up
     over threads=1 and that as a share of the core count; beside both,
     the library's plain array call alone on outputs allocated once (how
     the engine itself scales on the machine at the time);
  4. the same set on a distributed.LocalCluster (worker processes, one
     thread each), timed from submission to the gathered result, and with
     the data and the results kept in the workers' memory.

Run with Debian's interpreter from the source tree after a build:
  /usr/bin/python3 bench/python-bench.py [--points N] [--repeat R] [--cpu N]
      [--workers W] [--calls C] [--no-dask]
The package is imported from $PYTHONPATH when set, else from the build
tree's copy (build/python, with its compiled module), and finds the build
tree's libraries (or $TESSALOC_LIBRARY_DIR). Every result is checked against pyproj first
(easting 5 um, northing 1.03 mm).
"""

import argparse
import os
import pathlib
import platform
import statistics
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
if not os.environ.get("PYTHONPATH"):
    sys.path.insert(0, str(ROOT / "build" / "python"))

import numpy as np  # noqa: E402
import pyproj  # noqa: E402

import tessaloc  # noqa: E402

ANS = (6378160.0, 298.25)
GRS80 = (6378137.0, 298.257222101)
SHIFT = (-117.808, -51.536, 137.784, -0.303, -0.446, -0.234, -0.29)
ZONE = 55


def pipeline(zone):
    """bench/benchmark.cpp's PROJ pipeline: PROJ's exact position-vector
    rotation with the angles negated is the library's coordinate frame."""
    tx, ty, tz, rx, ry, rz, s = SHIFT
    return (
        "+proj=pipeline +step +inv +proj=utm +zone=%d +south +a=%.17g "
        "+rf=%.17g +step +proj=cart +a=%.17g +rf=%.17g +step +proj=helmert "
        "+x=%.17g +y=%.17g +z=%.17g +rx=%.17g +ry=%.17g +rz=%.17g +s=%.17g "
        "+convention=position_vector +exact +step +inv +proj=cart +a=%.17g "
        "+rf=%.17g +step +proj=utm +zone=%d +south +a=%.17g +rf=%.17g" % (
            zone, *ANS, *ANS, tx, ty, tz, -rx, -ry, -rz, s, *GRS80, zone,
            *GRS80))


def points(count):
    """Zone-55 grid points on the ANS, within 2.6 degrees of the central
    meridian, latitudes -44 to -10, heights 0 to 2000 m."""
    rng = np.random.default_rng(20240601)
    lon = 147.0 + rng.uniform(-2.6, 2.6, count)
    lat = rng.uniform(-44.0, -10.0, count)
    tm = pyproj.Proj(proj="utm", zone=ZONE, south=True, a=ANS[0], rf=ANS[1])
    easting, northing = tm(lon, lat)
    return (np.ascontiguousarray(easting), np.ascontiguousarray(northing),
            np.full(count, ZONE, np.int32), rng.uniform(0.0, 2000.0, count))


def timed(function, repeat, inner=1):
    """Median, min and max seconds of one call of function (inner calls a
    sample), after one call untimed: the first call of a phase pays for
    what the phase before left cold (on a VM that hands freed memory back
    to its host, refaulting the outputs can triple a million-point call)."""
    function()
    samples = []
    for _ in range(repeat):
        start = time.perf_counter()
        for _ in range(inner):
            function()
        samples.append((time.perf_counter() - start) / inner)
    return statistics.median(samples), min(samples), max(samples)


def show(label, stats, unit=1.0, suffix="s"):
    median, low, high = (v * unit for v in stats)
    print("  %-46s %10.4g %s  (%.4g..%.4g)" % (label, median, suffix, low,
                                                high))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--points", type=int, default=1000000)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--cpu", type=int, default=None,
                        help="core for the one-thread runs (default: the "
                             "first core this process may use)")
    parser.add_argument("--workers", type=int, default=None,
                        help="LocalCluster worker processes (default: "
                             "min(4, cores))")
    parser.add_argument("--calls", type=int, default=20000,
                        help="calls a sample of the one- and ten-point "
                             "timings")
    parser.add_argument("--chunk", type=int, default=None,
                        help="points a Dask block (default: two blocks a "
                             "worker)")
    parser.add_argument("--no-dask", action="store_true")
    args = parser.parse_args()

    cores = sorted(os.sched_getaffinity(0))
    cpu = cores[0] if args.cpu is None else args.cpu
    cpu_model = next((line.split(":", 1)[1].strip() for line in
                      open("/proc/cpuinfo") if line.startswith("model name")),
                     platform.processor())
    print("machine: %s, %d cores usable; Python %s, numpy %s, pyproj %s "
          "(PROJ %s)" % (cpu_model, len(cores), platform.python_version(),
                         np.__version__, pyproj.__version__,
                         pyproj.proj_version_str))
    library = tessaloc.library()
    print("libraries: %s, %s" % (library.path, library.array_path))

    e, n, z, h = points(args.points)
    t = tessaloc.Transformation("EPSG:15979")
    assert (t.source.a, t.source.rf, t.target.a, t.target.rf) == ANS + GRS80
    assert t.shift == SHIFT
    transformer = pyproj.Transformer.from_pipeline(pipeline(ZONE))

    # Agreement first: a benchmark of wrong results measures nothing.
    r = t.from_grid(e, n, z, h, threads=1)
    pe, pn, _ = transformer.transform(e, n, h)
    assert r.converted.all() and (r.zone == ZONE).all()
    de, dn = np.max(np.abs(r.easting - pe)), np.max(np.abs(r.northing - pn))
    assert de < 5e-6 and dn < 1.03e-3, (de, dn)
    print("agreement with pyproj: easting %.2g m, northing %.2g m" % (de, dn))

    os.sched_setaffinity(0, {cpu})
    print("calls on a few points, pinned to core %d (microseconds a call):"
          % cpu)
    calls = args.calls
    point = (273853.09, 5796659.32, 55)
    ratios = {}

    def beside(label, ours, theirs):
        show(label + ": tessaloc", ours, 1e6, "us")
        show(label + ": pyproj transform", theirs, 1e6, "us")
        ratios[label] = ours[0] / theirs[0]
        print("  %-46s %10.2f" % ("ratio tessaloc / pyproj", ratios[label]))

    beside("1 point, Python floats",
           timed(lambda: t.from_grid(*point), args.repeat, calls),
           timed(lambda: transformer.transform(point[0], point[1]),
                 args.repeat, calls))
    for count in (10, 100, 1000):
        few = (e[:count].copy(), n[:count].copy(), z[:count].copy())
        inner = max(1, calls * 10 // (count + 40))
        beside("%d points, float64 arrays" % count,
               timed(lambda: t.from_grid(*few), args.repeat, inner),
               timed(lambda: transformer.transform(few[0], few[1]),
                     args.repeat, inner))

    print("%d points, pinned to core %d:" % (args.points, cpu))
    ours = timed(lambda: t.from_grid(e, n, z, h, threads=1), args.repeat)
    theirs = timed(lambda: transformer.transform(e, n, h), args.repeat)
    show("tessaloc from_grid(threads=1)", ours)
    show("pyproj Transformer.transform", theirs)
    print("  %-46s %10.2f x" % ("speed-up over pyproj", theirs[0] / ours[0]))

    # The library call alone, outputs allocated once: what the package
    # adds to it, and how the engine itself scales on this machine now.
    def engine(threads):
        count = len(e)
        outputs = np.empty((5, count))
        zone, converted = np.empty(count, np.int32), np.empty(count, np.uint8)
        row = outputs.ctypes.data
        shift = t._packed()  # struct tessaloc_shift

        def call():
            library.convert_array(
                shift, count, None, None, e.ctypes.data, n.ctypes.data,
                z.ctypes.data, h.ctypes.data, row, row + 8 * count,
                row + 16 * count, row + 24 * count, row + 32 * count,
                zone.ctypes.data, converted.ctypes.data, threads)
        return timed(call, args.repeat)

    bare = engine(1)
    show("engine alone, threads=1 (outputs reused)", bare)

    os.sched_setaffinity(0, set(cores))
    print("%d points, all %d cores:" % (args.points, len(cores)))
    every = timed(lambda: t.from_grid(e, n, z, h, threads=0), args.repeat)
    show("tessaloc from_grid(threads=0)", every)
    speedup = ours[0] / every[0]
    print("  %-46s %10.2f x  (%.2f of %d cores)" % (
        "speed-up over threads=1", speedup, speedup / len(cores),
        len(cores)))
    print("  %-46s %10.2f x" % ("threads=0 over pyproj (one core)",
                                theirs[0] / every[0]))
    bare_every = engine(0)
    show("engine alone, threads=0", bare_every)
    print("  %-46s %10.2f x  (%.2f of %d cores)" % (
        "engine's speed-up over threads=1", bare[0] / bare_every[0],
        bare[0] / bare_every[0] / len(cores), len(cores)))

    if not args.no_dask:
        import dask.array as da
        import distributed
        from tessaloc import dask as tessaloc_dask
        workers = args.workers or min(4, len(cores))
        # Dask's worker folders in a temporary folder, removed afterwards
        # (else dask-worker-space stays in the system's temporary folder).
        with tempfile.TemporaryDirectory() as space, \
                distributed.LocalCluster(
                    n_workers=workers, threads_per_worker=1, processes=True,
                    dashboard_address=None, silence_logs=40,
                    local_directory=space) as cluster, \
                distributed.Client(cluster) as client:
            chunk = args.chunk or max(1, args.points // (2 * workers))
            de_, dn_, dz_, dh_ = (client.scatter(a) for a in (e, n, z, h))

            def run():
                arrays = [da.from_delayed(x, a.shape, a.dtype).rechunk(chunk)
                          for x, a in zip((de_, dn_, dz_, dh_), (e, n, z, h))]
                result = tessaloc_dask.from_grid(t, *arrays)
                return client.compute([result.easting, result.northing],
                                      sync=True)

            got = run()
            assert np.array_equal(got[1], r.northing)
            cluster_time = timed(run, args.repeat)

            # The data already in the workers' memory, the results kept
            # there: the conversion itself, spread over the processes.
            resident = client.persist([
                da.from_array(a, chunks=chunk) for a in (e, n, z, h)])
            distributed.wait(resident)

            def run_resident():
                result = tessaloc_dask.from_grid(t, *resident)
                kept = client.persist(list(result))
                distributed.wait(kept)
                del kept

            run_resident()
            resident_time = timed(run_resident, args.repeat)
        print("distributed.LocalCluster, %d worker processes, blocks of %d:"
              % (workers, chunk))
        show("from submission to gathered easting, northing", cluster_time)
        print("  %-46s %10.3g points/s" % ("throughput",
                                           args.points / cluster_time[0]))
        show("data and results kept on the workers", resident_time)
        print("  %-46s %10.3g points/s" % ("throughput",
                                           args.points / resident_time[0]))


if __name__ == "__main__":
    main()
