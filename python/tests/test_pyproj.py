"""Agreement with PROJ (through pyproj) on the same pipelines, within the
accuracy the C peer tests state: grid to grid 5 um in easting and 1.03 mm in
northing (the projection series' own truncation), geographic 2e-11 degree
in latitude, 1e-12 degree in longitude and 2 um in height."""

import numpy as np
import pytest

from conftest import AGD66_GDA94, ANS, GRS80, grid_points

import pyproj  # noqa: E402


def helmert(shift):
    # PROJ's exact position-vector rotation with the angles negated is the
    # library's coordinate-frame product.
    tx, ty, tz, rx, ry, rz, scale = shift
    return ("+step +proj=helmert +x=%r +y=%r +z=%r +rx=%r +ry=%r +rz=%r +s=%r "
            "+convention=position_vector +exact" % (tx, ty, tz, -rx, -ry, -rz,
                                                   scale))


def grid_pipeline(zone, source, target, shift):
    return ("+proj=pipeline +step +inv +proj=utm +zone=%d +south +a=%r +rf=%r "
            "+step +proj=cart +a=%r +rf=%r %s +step +inv +proj=cart +a=%r "
            "+rf=%r +step +proj=utm +zone=%d +south +a=%r +rf=%r" % (
                zone, *source, *source, helmert(shift), *target, zone,
                *target))


def test_grid_to_grid_agrees_with_proj(agd66):
    e, n, z, h, _, _ = grid_points(4000, seed=11)
    r = agd66.from_grid(e, n, z, h)
    assert r.converted.all()
    for zone in np.unique(z):
        same = (z == zone) & (r.zone == zone)
        transformer = pyproj.Transformer.from_pipeline(
            grid_pipeline(int(zone), ANS, GRS80, AGD66_GDA94))
        pe, pn, ph = transformer.transform(e[same], n[same], h[same])
        assert np.max(np.abs(r.easting[same] - pe)) < 5e-6
        assert np.max(np.abs(r.northing[same] - pn)) < 1.03e-3
        assert np.max(np.abs(r.height[same] - ph)) < 2e-6


@pytest.mark.parametrize("shift", [
    AGD66_GDA94, (598.1, 73.7, 418.2, 202.0, 45.0, -2455.0, 6.7)])
def test_geographic_agrees_with_proj(agd66, shift):
    import tessaloc
    t = tessaloc.Transformation(ANS, GRS80, shift)
    rng = np.random.default_rng(3)
    lon = rng.uniform(-179.0, 359.0, 5000)
    lat = rng.uniform(-89.0, 89.0, 5000)
    h = rng.uniform(-1000.0, 10000.0, 5000)
    r = t.from_geographic(lon, lat, h)
    pipeline = ("+proj=pipeline +step +proj=unitconvert +xy_in=deg "
                "+xy_out=rad +step +proj=cart +a=%r +rf=%r %s +step +inv "
                "+proj=cart +a=%r +rf=%r +step +proj=unitconvert +xy_in=rad "
                "+xy_out=deg" % (*ANS, helmert(shift), *GRS80))
    plon, plat, ph = pyproj.Transformer.from_pipeline(pipeline).transform(
        lon, lat, h)
    assert r.converted.all()
    difference = (r.longitude - plon + 180.0) % 360.0 - 180.0
    assert np.max(np.abs(difference)) < 1e-12
    assert np.max(np.abs(r.latitude - plat)) < 2e-11
    assert np.max(np.abs(r.height - ph)) < 2e-6
