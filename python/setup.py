"""Build step of the tessaloc package (the metadata is in pyproject.toml):
compiles the package's module over libTessalocArray (tessaloc._engine,
from tessaloc/_engine.c with the repository's include/tessaloc_array.h,
Python's headers and numpy's) and, when a built libTessaloc is at hand,
copies the two shared libraries into the package, so that the installed
package needs neither the source tree nor a library on the system's path.
The module makes the wheel one of its platform (cp311-cp311-linux_x86_64,
say), not py3-none-any.

The libraries are taken from the directories of $TESSALOC_LIBRARY_DIR when
it is set (separated by os.pathsep), else from the repository's CMake build
tree (build/ and build/src/array/) when it holds them; without either
the package is built without them and finds them at run time (see
tessaloc.load)."""

import glob
import os
import pathlib
import shutil

import numpy
from setuptools import Extension, setup
from setuptools.command.build_py import build_py

HERE = pathlib.Path(__file__).resolve().parent
LIBRARIES = ("libTessaloc", "libTessalocArray")


def library_files(directory):
    """The unversioned shared-library files of both libraries in directory
    (their targets when they are symbolic links)."""
    found = []
    for name in LIBRARIES:
        for pattern in (name + ".so", name + ".dylib", name + ".dll"):
            for path in glob.glob(str(directory / pattern)):
                found.append(pathlib.Path(path))
    return found


class BuildWithLibraries(build_py):
    def run(self):
        super().run()
        package = pathlib.Path(self.build_lib) / "tessaloc"
        directories = [pathlib.Path(d) for d in os.environ.get(
            "TESSALOC_LIBRARY_DIR", "").split(os.pathsep) if d] or [
                HERE.parent / "build", HERE.parent / "build" / "src" / "array"]
        libraries = [f for d in directories for f in library_files(d)]
        if libraries:
            (package / "lib").mkdir(parents=True, exist_ok=True)
            for path in libraries:
                # Resolved: a copy of the file, not of a symbolic link.
                shutil.copyfile(path.resolve(), package / "lib" / path.name)
                self.announce("tessaloc: bundled %s" % path, 2)


INCLUDE = HERE.parent / "include"
if not (INCLUDE / "tessaloc_array.h").is_file():
    raise SystemExit("tessaloc: no %s; build the package from the "
                     "repository's python/ folder" % (
                         INCLUDE / "tessaloc_array.h"))

setup(
    cmdclass={"build_py": BuildWithLibraries},
    ext_modules=[Extension(
        "tessaloc._engine", ["tessaloc/_engine.c"],
        include_dirs=[str(INCLUDE), numpy.get_include()],
        extra_compile_args=["-ffp-contract=off"])],
)
