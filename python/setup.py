"""Build step of the tessaloc package (the metadata is in pyproject.toml):
copies into the built package the data files of the source tree (data/ of
the repository) and, when a built libTessaloc is at hand, the two shared
libraries, so that the installed package needs neither the source tree nor
a library on the system's path.

The libraries are taken from the directories of $TESSALOC_LIBRARY_DIR when
it is set (separated by os.pathsep), else from the repository's CMake build
tree (build/ and build/src/array/) when it holds them; without either
the package is built without them and finds them at run time (see
tessaloc.load)."""

import glob
import os
import pathlib
import shutil

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = pathlib.Path(__file__).resolve().parent
DATA = ("ellipsoids.csv", "epsg-transformations.csv")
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


class BuildWithData(build_py):
    def run(self):
        super().run()
        package = pathlib.Path(self.build_lib) / "tessaloc"
        (package / "data").mkdir(parents=True, exist_ok=True)
        for name in DATA:
            source = HERE.parent / "data" / name
            if source.is_file():
                shutil.copyfile(source, package / "data" / name)
            elif not (HERE / "tessaloc" / "data" / name).is_file():
                self.announce("tessaloc: no %s to install" % source, 2)
        directories = [pathlib.Path(d) for d in os.environ.get(
            "TESSALOC_LIBRARY_DIR", "").split(os.pathsep) if d] or [
                HERE.parent / "build", HERE.parent / "build" / "src" / "array"]
        libraries = [f for d in directories for f in library_files(d)]
        if libraries:
            (package / "lib").mkdir(exist_ok=True)
            for path in libraries:
                # Resolved: a copy of the file, not of a symbolic link.
                shutil.copyfile(path.resolve(), package / "lib" / path.name)
                self.announce("tessaloc: bundled %s" % path, 2)


setup(cmdclass={"build_py": BuildWithData})
