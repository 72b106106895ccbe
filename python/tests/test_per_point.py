"""The nine per-point functions: checked keyword arguments, and how the
package finds its libraries."""

import os
import pathlib
import subprocess
import sys

import pytest

import tessaloc
from conftest import AGD66_GDA94, ANS, GRS80

GRID = dict(easting=273628.679, northing=5796305.617, zone=55, height=11.949,
            src_a=ANS[0], src_rf=ANS[1], dst_a=GRS80[0], dst_rf=GRS80[1],
            **dict(zip(("tx", "ty", "tz", "rx", "ry", "rz", "scale"),
                       AGD66_GDA94)))


def test_per_point_functions_are_the_c_functions(library):
    arguments = (0.0, 0.0, GRID["easting"], GRID["northing"], 55,
                 GRID["height"], *ANS, *GRS80, *AGD66_GDA94)
    for name in ("londd", "latdd", "eheight", "east", "north", "zone"):
        assert getattr(tessaloc, name)(**GRID) == \
            library.functions[name](*arguments)
    assert tessaloc.DD_Deg(-1.51) == -2 and tessaloc.DD_Min(-1.51) == 29
    # numpy numbers are numbers too.
    import numpy as np
    assert tessaloc.north(**dict(GRID, zone=np.int64(55),
                                 easting=np.float32(273628.679))) == \
        tessaloc.north(**dict(GRID, easting=float(np.float32(273628.679))))


# (keyword changed, exception, words of the message).
BAD = [
    (dict(zone=2**32 + 55), ValueError, "zone = 4294967351 does not fit"),
    (dict(zone=-2**31 - 1), ValueError, "does not fit in 32 bits"),
    (dict(zone=55.0), TypeError, "zone must be an integer, not float"),
    (dict(zone="55"), TypeError, "zone must be an integer, not str"),
    (dict(zone=True), TypeError, "zone must be an integer, not bool"),
    (dict(easting="273628.679"), TypeError, "easting must be a real number"),
    (dict(northing=None), TypeError, "northing must be a real number"),
    (dict(height=1j), TypeError, "height must be a real number"),
    (dict(tx=[1.0]), TypeError, "tx must be a real number"),
    (dict(scale=10**400), ValueError, "scale = "),
    (dict(northing=__import__("fractions").Fraction(1, 10**400)),
     ValueError, "underflows to 0"),
    (dict(dst_a=None), TypeError, "give both dst_a and dst_rf"),
    (dict(dst_rf=None), TypeError, "give both dst_a and dst_rf"),
]


@pytest.mark.parametrize("change,error,words", BAD)
def test_bad_arguments_raise_naming_the_keyword(change, error, words):
    for name in ("north", "zone", "londd"):
        with pytest.raises(error) as raised:
            getattr(tessaloc, name)(**dict(GRID, **change))
        assert words in str(raised.value)
    with pytest.raises(TypeError, match="angle"):
        tessaloc.DD_Sec("12.5")


def test_target_ellipsoid_defaults_to_the_source_as_a_whole():
    same = dict(GRID)
    del same["dst_a"], same["dst_rf"]
    assert tessaloc.north(**same) == tessaloc.north(
        **dict(same, dst_a=ANS[0], dst_rf=ANS[1]))


def run(code, cwd=None, **environment):
    env = {k: v for k, v in os.environ.items()
           if k not in ("TESSALOC_LIBRARY", "TESSALOC_LIBRARY_DIR")}
    # This package, wherever the child process runs.
    env["PYTHONPATH"] = str(pathlib.Path(tessaloc.__file__).parent.parent)
    env.update(environment)
    return subprocess.run([sys.executable, "-c", code], env=env, cwd=cwd,
                          capture_output=True, text=True, timeout=60)


LOOKUP = r"""
import sys, tessaloc
try:
    library = tessaloc.load(sys.argv[1]) if sys.argv[1] else tessaloc.library()
except FileNotFoundError as error:
    print("missing", error)
else:
    print(library.path, library.array_path, sep="\n")
"""

# (places that hold both libraries, whether load() names its directory, the
# place expected to be used): each place present beats every later one.
ORDER = [
    (("load", "variable", "package", "build", "system"), True, "load"),
    (("variable", "package", "build", "system"), False, "variable"),
    (("package", "build", "system"), False, "package"),
    (("build", "system"), False, "build"),
    (("system",), False, "system"),
    ((), False, None),
]


@pytest.mark.parametrize("present,explicit,expected", ORDER)
def test_the_libraries_are_found_in_order(library, tmp_path, present,
                                          explicit, expected):
    import ctypes.util
    import shutil
    if expected is None and ctypes.util.find_library("Tessaloc"):
        pytest.skip("libTessaloc is installed on this system's path")
    # A source tree of its own: python/tessaloc beside build/.
    package = tmp_path / "tree" / "python" / "tessaloc"
    shutil.copytree(pathlib.Path(tessaloc.__file__).parent, package,
                    ignore=shutil.ignore_patterns("lib", "__pycache__"))
    places = {"load": tmp_path / "load", "variable": tmp_path / "variable",
              "package": package / "lib", "build": tmp_path / "tree" / "build",
              "system": tmp_path / "system"}
    for name in present:
        places[name].mkdir(parents=True)
        for path in (library.path, library.array_path):
            file = pathlib.Path(path).name.split(".so")[0] + ".so.1"
            shutil.copyfile(path, places[name] / file)
    variable = {"TESSALOC_LIBRARY_DIR": str(places["variable"])} \
        if "variable" in present else {}
    found = subprocess.run(
        [sys.executable, "-c", LOOKUP,
         str(places["load"]) if explicit else ""],
        cwd=str(tmp_path), capture_output=True, text=True, timeout=60,
        env=dict({k: v for k, v in os.environ.items()
                  if not k.startswith(("TESSALOC_", "PYTHON"))},
                 PYTHONPATH=str(package.parent), PYTHONDONTWRITEBYTECODE="1",
                 LD_LIBRARY_PATH=str(places["system"]), **variable))
    assert found.returncode == 0, found.stderr
    lines = found.stdout.splitlines()
    if expected is None:
        # Every place is named, in order.
        message = lines[0]
        assert message.startswith("missing libTessaloc not found; tried ")
        order = ["inside the package: " + str(places["package"]),
                 "the build tree: " + str(places["build"]),
                 "the system's library path"]
        at = [message.index(words) for words in order]
        assert at == sorted(at), message
        return
    if expected == "system":
        # The dynamic loader's search: bare file names.
        assert lines == ["libTessaloc.so.1", "libTessalocArray.so.1"]
        return
    assert [pathlib.Path(line).parent for line in lines] == \
        [places[expected]] * 2, lines


def test_missing_libraries_name_what_was_tried(library, tmp_path):
    (tmp_path / "empty").mkdir()
    missing = run("import tessaloc; tessaloc.load(%r)" %
                  str(tmp_path / "empty"))
    assert "FileNotFoundError: libTessaloc not found; tried load(" in \
        missing.stderr and str(tmp_path / "empty") in missing.stderr
    with pytest.raises(FileNotFoundError) as raised:
        tessaloc.Library(str(tmp_path / "libTessaloc.so"))
    assert str(tmp_path / "libTessaloc.so") in str(raised.value)
    # The per-point library alone: arrays say what is missing.
    import shutil
    (tmp_path / "one").mkdir()
    shutil.copyfile(library.path, tmp_path / "one" / "libTessaloc.so")
    only = run("import tessaloc; tessaloc.load(%r); print(tessaloc.north("
               "longitude=147, latitude=-35, src_a=6378137, src_rf=298.25)); "
               "tessaloc.Transformation('GRS80', 'GRS80').from_grid(1., 1., 1)"
               % str(tmp_path / "one"), TESSALOC_LIBRARY_DIR="")
    assert only.stdout.strip() and \
        "libTessalocArray not found; tried load(" in only.stderr


CONVERT = r"""
import tessaloc
print(tessaloc.north(longitude=147, latitude=-35, src_a=6378137,
                     src_rf=298.25))
print(tessaloc.Transformation("GRS80", "GRS80").from_grid(
    [300000.0], [6000000.0], 55).converted[0])
"""


# (environment: {variable: what it names}, the words of the error, whether
# the per-point functions still run): an override that cannot be honoured
# is an error naming it, never a quiet fall back onto another copy.
OVERRIDES = [
    ({"TESSALOC_LIBRARY": "nonexistent/libTessaloc.so"},
     "libTessaloc not found; tried $TESSALOC_LIBRARY=", False),
    ({"TESSALOC_LIBRARY_DIR": "empty"},
     "libTessaloc not found; tried $TESSALOC_LIBRARY_DIR=", False),
    ({"TESSALOC_LIBRARY_DIR": "one"},
     "libTessalocArray not found; tried $TESSALOC_LIBRARY_DIR=", True),
    ({"TESSALOC_LIBRARY": "one/libTessaloc.so"},
     "libTessalocArray not found; tried $TESSALOC_LIBRARY=", True),
    ({"TESSALOC_LIBRARY": "both/libTessaloc.so"}, None, True),
    ({"TESSALOC_LIBRARY_DIR": "empty:both"}, None, True),
]


@pytest.mark.parametrize("environment,words,per_point", OVERRIDES)
def test_library_overrides_are_honoured_or_refused(library, tmp_path,
                                                   environment, words,
                                                   per_point):
    import shutil
    for folder, files in (("empty", ()), ("one", (library.path,)),
                          ("both", (library.path, library.array_path))):
        (tmp_path / folder).mkdir()
        for path in files:
            shutil.copyfile(path, tmp_path / folder / (
                pathlib.Path(path).name.split(".so")[0] + ".so"))
    # The package's own copy and the build tree stay where they are: a
    # working library is always at hand to fall back on.
    named = {k: os.pathsep.join(str(tmp_path / p) for p in v.split(":"))
             for k, v in environment.items()}
    ran = run(CONVERT, cwd=str(tmp_path), **named)
    lines = ran.stdout.split()
    if words is None:
        assert ran.returncode == 0, ran.stderr
        assert lines[1] == "True"
        return
    assert ran.returncode != 0
    assert "FileNotFoundError: " + words in ran.stderr, ran.stderr
    assert (tmp_path / list(environment.values())[0].split(":")[0]).name \
        in ran.stderr
    assert bool(lines) == per_point, ran.stdout


def test_libraries_of_two_builds_are_refused(library, tmp_path):
    # A libTessaloc of another build: the same file with another build
    # identifier (same length) beside this build's libTessalocArray.
    import shutil
    from tessaloc._library import _build_id
    ours = _build_id(library.cdll).encode()
    assert ours == _build_id(library.array_cdll).encode()
    other = ours[:-4] + bytes(reversed(ours[-4:])) \
        if ours[-4:] != ours[-4:][::-1] else ours[:-1] + b"x"
    data = pathlib.Path(library.path).read_bytes()
    assert data.count(ours + b"\0") == 1
    (tmp_path / "mixed").mkdir()
    (tmp_path / "mixed" / "libTessaloc.so").write_bytes(
        data.replace(ours + b"\0", other + b"\0"))
    shutil.copyfile(library.array_path,
                    tmp_path / "mixed" / "libTessalocArray.so")
    with pytest.raises(OSError) as raised:
        tessaloc.Library(str(tmp_path / "mixed"))
    message = str(raised.value)
    assert "come from two builds" in message
    assert other.decode() in message and ours.decode() in message
