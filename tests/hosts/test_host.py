"""A Python host: loads libTessaloc through python/tessaloc.py (ctypes only)
and checks every row of the conversion table with keyword arguments, then
how the module finds the library.

Usage: test_host.py LIBRARY TABLE
Prints each failing check with its reference, then "N passed, N failed".
"""

import math
import os
import subprocess
import sys

import tessaloc

ARGUMENT_NAMES = ("longitude", "latitude", "easting", "northing", "zone",
                  "height", "src_a", "src_rf", "dst_a", "dst_rf", "tx", "ty",
                  "tz", "rx", "ry", "rz", "scale")


def table_rows(path):
    """(line number, function, expected, tolerance, arguments, reference)."""
    with open(path) as table:
        for number, line in enumerate(table, 1):
            fields, _, reference = line.partition("#")
            fields = fields.split()
            if fields:
                yield (number, fields[0], float(fields[1]), float(fields[2]),
                       [float(f) for f in fields[3:]], reference.strip())


def call(library, name, arguments):
    function = getattr(library, name)
    if len(arguments) == 1:
        return function(arguments[0])
    keywords = dict(zip(ARGUMENT_NAMES, arguments))
    keywords["zone"] = int(keywords["zone"])
    return function(**keywords)


def lookup_checks(path):
    """(description, ok) of how tessaloc finds and declares the library."""
    environment = dict(os.environ, TESSALOC_LIBRARY=path)
    found = subprocess.run(
        [sys.executable, "-c",
         "import tessaloc; print(tessaloc.find_library()); "
         "print(tessaloc.latdd(longitude=147, latitude=-35.5, src_a=6378137, "
         "src_rf=298.257222101))"],
        env=environment, capture_output=True, text=True).stdout.split()
    try:
        tessaloc.Library(path + ".missing")
        missing_raises = False
    except FileNotFoundError:
        missing_raises = True
    return [
        ("a path argument is used as given",
         tessaloc.find_library(path) == path),
        ("TESSALOC_LIBRARY names the library (got %r)" % found,
         found[:1] == [path] and abs(float(found[1]) + 35.5) < 1e-10),
        ("a missing library raises FileNotFoundError", missing_raises),
        ("zone() returns a Python int",
         isinstance(tessaloc.zone(src_a=1.0, src_rf=1.0), int)),
    ]


def main():
    library_path, table_path = sys.argv[1], sys.argv[2]
    library = tessaloc.load(library_path)
    passed = failed = 0
    for number, name, expected, tolerance, arguments, reference in (
            table_rows(table_path)):
        result = call(library, name, arguments)
        if math.isnan(expected):
            ok = math.isnan(result)
        else:
            ok = abs(result - expected) <= tolerance
        if ok:
            passed += 1
        else:
            failed += 1
            print("line %d: %s gave %.17g, expected %.17g within %g: %s" %
                  (number, name, result, expected, tolerance, reference),
                  file=sys.stderr)
    for description, ok in lookup_checks(library_path):
        if ok:
            passed += 1
        else:
            failed += 1
            print("library lookup: " + description, file=sys.stderr)
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
