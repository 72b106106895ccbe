#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) over the library sources, the
# fuzz targets and the tessaloc command, with the compile commands of a
# plain build. Fails on any warning.
#   scripts/clang-tidy.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-tidy"}
bash "$root/scripts/install-deps.sh" clang
cmake -S "$root" -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DTESSALOC_BUILD_TESTS=OFF >/dev/null
cd "$root"
find src fuzz tools -name '*.cpp' -print0 | sort -z |
  xargs -0 -n 1 -P "$(nproc)" clang-tidy --quiet -p "$build"
echo "clang-tidy: clean"
