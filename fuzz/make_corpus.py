#!/usr/bin/env python3
"""Writes the seed corpus and the dictionaries of the fuzz targets.

Each conversion seed is the 132-byte argument block in argument order
(little-endian: four doubles, the 32-bit zone, twelve doubles); each DMS
seed is one little-endian double; each array seed is a shift, five bytes of
threads, input and output masks, count and flags, and points (fuzz_array.cpp
gives the layout). Run from anywhere; rewrites
fuzz/corpus/*/ and fuzz/*.dict in place.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

GRS80 = (6378137.0, 298.257222101)
ANS = (6378160.0, 298.25)
WGS84 = (6378137.0, 298.257223563)
# Published seven-parameter set (coordinate frame): metres, arc-seconds, ppm.
OSGB = (-446.448, 125.157, -542.060, 0.1502, 0.2470, 0.8421, 20.4894)
ZERO = (0.0,) * 7


def conversion(lon=0.0, lat=0.0, e=0.0, n=0.0, zone=0, h=0.0,
               src=GRS80, dst=GRS80, shift=ZERO):
    return struct.pack("<4di12d", lon, lat, e, n, zone, h, *src, *dst, *shift)


CONVERSION = {
    "no_position": conversion(),
    "geographic_datum_shift": conversion(147.5, -35.25, h=100.0, src=GRS80,
                                         dst=ANS, shift=(-117.808, -51.536,
                                         137.784, 0.303, 0.446, 0.234, -0.29)),
    "grid_zone55": conversion(e=320000.0, n=6100000.0, zone=55, h=50.0,
                              src=ANS, dst=GRS80),
    "grid_zone31_true_longitude": conversion(e=500000.0, n=15000000.0,
                                             zone=31),
    "geographic_30_east": conversion(30.0, 45.0, h=10.0),
    "geographic_90_east": conversion(90.0, -10.0),
    "geographic_minus_90": conversion(-90.0, -10.0),
    "zone_boundary_144": conversion(144.0, -35.0),
    "both_forms_given": conversion(151.0, -33.0, 334000.0, 6300000.0, 56,
                                   h=20.0, src=WGS84, dst=ANS),
    "published_vector_osgb": conversion(-2.15, 52.3, h=24.7, src=WGS84,
                                        dst=(6377563.396, 299.3249646),
                                        shift=OSGB),
    "polar_axis": conversion(10.0, 10.0, src=(0.0, 298.257222101),
                             shift=(0.0, 0.0, 6356752.3, 0.0, 0.0, 0.0, 0.0)),
    "geocentric_pass_through": conversion(120.0, 30.0, h=6371000.0,
                                          src=(0.0, 298.25), dst=(0.0, 298.25)),
    "zone_int32_min": conversion(e=400000.0, n=5000000.0, zone=-2**31),
    "zone_int32_max": conversion(e=400000.0, n=5000000.0, zone=2**31 - 1),
    "nan_height": conversion(147.0, -35.0, h=math.nan),
    "infinite_longitude": conversion(math.inf, -35.0),
    "zero_inverse_flattening": conversion(147.0, -35.0, src=(6378137.0, 0.0)),
}

DMS = {
    "half_degree": 12.5,
    "negative_half": -35.5,
    "minus_half": -0.5,
    "minus_1_51": -1.51,
    "large_half": 2.0**31 - 0.5,
    "int32_low": -2.0**31,
    "below_int32": -2.0**31 - 1.0,
    "tiny_negative": -1e-17,
    "tiny_positive": 1e-300,
    "whole_minute_inexact": 30.0 + 1.0 / 60.0,
    "integral_2_52": 2.0**52 + 1.0,
    "nan": math.nan,
    "infinity": math.inf,
}

# Values worth splicing into any argument.
DOUBLES = [0.0, -0.0, math.nan, math.inf, -math.inf, 5e-324, 2.2250738585072014e-308,
           1.7976931348623157e308, 1.0, -1.0, 90.0, -90.0, 180.0, 270.0, 144.0,
           6.0, -6.0, -2.0**-54, 2.0**31, -2.0**31, 9999.9999,
           500000.0, 10000000.0, 6378137.0, 298.257222101, 1e6, -1e6]
ZONES = [0, -1, 1, 31, 55, 60, 61, 76, 2**31 - 1, -2**31]


def array(shift_args, points, threads=1, inputs=0x3F, outputs=0x7F, count=None,
          flags=0):
    """An array seed: shift_args = (src, dst, seven), points = [(lon, lat, e,
    n, zone, h), ...]."""
    src, dst, seven = shift_args
    head = struct.pack("<11d", *src, *dst, *seven)
    count = len(points) if count is None else count
    head += bytes([threads, inputs, outputs, count, flags])
    return head + b"".join(struct.pack("<4did", *p) for p in points)


AGD66_GDA94 = (ANS, GRS80, (-117.808, -51.536, 137.784, -0.303, -0.446,
                            -0.234, -0.29))
MIXED_POINTS = [(0.0, 0.0, 273628.679, 5796305.617, 55, 11.949),
                (147.5, -35.25, 0.0, 0.0, 0, 100.0),
                (0.0, 0.0, 0.0, 0.0, 0, 0.0),
                (math.nan, -35.0, 300000.0, 6e6, 55, 5.0),
                (147.0, math.inf, 0.0, 0.0, 0, 5.0),
                (0.0, 0.0, 300000.0, 6e6, -2**31, math.nan)]

RULE_BOOK_POINTS = [(140.0, -45.0, 150.0, -30.0, 0, 0.0),
                    (145.0, -35.0, 0.0, 0.0, 0, 10.0),
                    (400.0, -35.0, 0.0, 0.0, 0, 0.0),
                    (155.0, -35.0, 0.0, 0.0, 0, 0.0),
                    (505.0, -35.0, 0.0, 0.0, 0, 0.0),
                    (0.0, 0.0, -1.0, 6e6, 55, 0.0),
                    (0.0, 0.0, 300000.0, 6e6, 77, 0.0),
                    (0.0, 0.0, 1e308, 6e6, 55, 0.0),
                    (145.0, -35.0, 0.0, 0.0, 0, math.nan)] + MIXED_POINTS

ARRAY = {
    "mixed_points": array(AGD66_GDA94, MIXED_POINTS),
    "many_points_all_cores": array(AGD66_GDA94, MIXED_POINTS, threads=0,
                                   count=79),
    "threads_started": array(AGD66_GDA94, MIXED_POINTS, threads=3, count=7,
                             flags=0xF0),
    "null_inputs_and_outputs": array(AGD66_GDA94, MIXED_POINTS, inputs=0x1C,
                                     outputs=0x28),
    "null_shift": array(AGD66_GDA94, MIXED_POINTS, flags=1),
    "no_points": array(AGD66_GDA94, [], count=0),
    # The rule book's call: domain check, strict area of use (the first
    # point's four numbers: 140..150 E, 45..30 S), points in and out of both.
    "checked_strict_area": array(AGD66_GDA94, RULE_BOOK_POINTS, count=16,
                                 flags=0x0E),
    "checked_outside_area": array(AGD66_GDA94, RULE_BOOK_POINTS, count=16,
                                  threads=2, flags=0x0A),
    "refused_shift": array(((6378160.0, 0.0), GRS80, ZERO), MIXED_POINTS,
                           flags=0x02),
}


def write_dir(name, seeds):
    path = os.path.join(HERE, "corpus", name)
    os.makedirs(path, exist_ok=True)
    for old in os.listdir(path):
        os.remove(os.path.join(path, old))
    for key, data in seeds.items():
        with open(os.path.join(path, key), "wb") as out:
            out.write(data)


def token(data):
    return '"' + "".join("\\x%02x" % b for b in data) + '"'


def main():
    write_dir("conversion", CONVERSION)
    write_dir("dms", {k: struct.pack("<d", v) for k, v in DMS.items()})
    write_dir("array", ARRAY)
    doubles = [token(struct.pack("<d", v)) for v in DOUBLES]
    zones = [token(struct.pack("<i", z)) for z in ZONES]
    with open(os.path.join(HERE, "conversion.dict"), "w") as out:
        out.write("# Doubles and zones worth splicing into the arguments.\n")
        out.write("\n".join(doubles + zones) + "\n")
    with open(os.path.join(HERE, "array.dict"), "w") as out:
        out.write("# Doubles and zones worth splicing into the shift and the points.\n")
        out.write("\n".join(doubles + zones) + "\n")
    with open(os.path.join(HERE, "dms.dict"), "w") as out:
        out.write("# Angles worth splicing into the input.\n")
        out.write("\n".join(doubles) + "\n")


if __name__ == "__main__":
    main()
