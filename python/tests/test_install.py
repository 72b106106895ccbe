"""The package installed as users install it: pip in a virtual environment
that sees Debian's numpy (--system-site-packages, offline, no build
isolation), and cmake --install into a prefix; each converts from outside
the source tree with the libraries copied inside the package."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

SOURCE = pathlib.Path(__file__).resolve().parent.parent.parent
CHECK = r"""
import pathlib, sys, tessaloc
package = pathlib.Path(tessaloc.__file__).parent
library = tessaloc.library()
assert pathlib.Path(library.path).parent == package / "lib", library.path
assert pathlib.Path(library.array_path).parent == package / "lib"
assert list(package.glob("_engine.*"))
t = tessaloc.Transformation("ANS", "GRS80", (-117.808, -51.536, 137.784,
                                             -0.303, -0.446, -0.234, -0.29))
r = t.from_grid([273628.679], [5796305.617], [55], height=11.949)
print(repr(float(r.northing[0])), tessaloc.north(
    easting=273628.679, northing=5796305.617, zone=55, height=11.949,
    src_a=6378160, src_rf=298.25, dst_a=6378137, dst_rf=298.257222101,
    tx=-117.808, ty=-51.536, tz=137.784, rx=-0.303, ry=-0.446, rz=-0.234,
    scale=-0.29))
"""


def build_tree():
    build = os.environ.get("TESSALOC_BUILD_DIR") or str(SOURCE / "build")
    if not (pathlib.Path(build) / "CMakeCache.txt").is_file():
        pytest.fail("no CMake build tree at %s (set TESSALOC_BUILD_DIR)" %
                    build)
    return pathlib.Path(build)


def clean_environment(**extra):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("TESSALOC_", "PYTHON", "PIP_"))}
    env.update(extra)
    return env


def check(python, cwd, env):
    run = subprocess.run([str(python), "-c", CHECK], cwd=cwd, env=env,
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    array, point = run.stdout.split()
    assert float(array) == float(point)


def test_pip_install_into_a_virtual_environment(tmp_path):
    build = build_tree()
    # A copy of the package's sources and the header its module is built
    # with, so that pip's in-tree build writes nothing into the source tree.
    shutil.copytree(SOURCE / "python", tmp_path / "src" / "python",
                    ignore=shutil.ignore_patterns("build", "*.egg-info",
                                                  "__pycache__", "tests"))
    shutil.copytree(SOURCE / "include", tmp_path / "src" / "include")
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages",
                    str(tmp_path / "env")], check=True, timeout=300)
    libraries = os.pathsep.join(str(p)
                                for p in (build, build / "src" / "array"))
    pip = subprocess.run(
        [str(tmp_path / "env" / "bin" / "pip"), "install", "--no-index",
         "--no-build-isolation", "--no-cache-dir", "-q",
         str(tmp_path / "src" / "python")],
        env=clean_environment(TESSALOC_LIBRARY_DIR=libraries),
        capture_output=True, text=True, timeout=300)
    assert pip.returncode == 0, pip.stdout + pip.stderr
    check(tmp_path / "env" / "bin" / "python", tmp_path, clean_environment())
    version = subprocess.run(
        [str(tmp_path / "env" / "bin" / "python"), "-c",
         "import importlib.metadata, tessaloc; print(tessaloc.__version__, "
         "importlib.metadata.version('tessaloc'))"], cwd=tmp_path,
        env=clean_environment(), capture_output=True, text=True, timeout=60)
    assert version.stdout.split() == ["1.0.0.1"] * 2, version.stderr
    # The wheel holds a compiled module and the libraries: it is tagged for
    # this interpreter and platform, not py3-none-any.
    wheel = subprocess.run(
        [str(tmp_path / "env" / "bin" / "pip"), "wheel", "--no-index",
         "--no-build-isolation", "--no-deps", "--no-cache-dir", "-q", "-w",
         str(tmp_path / "wheels"), str(tmp_path / "src" / "python")],
        env=clean_environment(TESSALOC_LIBRARY_DIR=libraries),
        capture_output=True, text=True, timeout=300)
    assert wheel.returncode == 0, wheel.stdout + wheel.stderr
    import sysconfig
    names = [p.name for p in (tmp_path / "wheels").glob("*.whl")]
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    tag = "cp%d%d" % sys.version_info[:2]
    assert names == ["tessaloc-1.0.0.1-%s-%s-%s.whl" % (tag, tag, platform)], \
        names


def test_cmake_install_into_a_prefix(tmp_path):
    # CTest hands over the prefix its install test made (one cmake --install
    # of the build tree at a time); run by hand, this test installs its own.
    prefix = os.environ.get("TESSALOC_INSTALLED_PREFIX")
    if not prefix:
        prefix = tmp_path / "prefix"
        subprocess.run(["cmake", "--install", str(build_tree()), "--prefix",
                        str(prefix)], check=True, timeout=300,
                       capture_output=True)
    packages = list(pathlib.Path(prefix).glob(
        "lib*/python3*/site-packages/tessaloc/__init__.py"))
    assert len(packages) == 1, packages
    check(sys.executable, tmp_path,
          clean_environment(PYTHONPATH=str(packages[0].parent.parent)))
