#!/usr/bin/env bash
# Compares every conversion result of this checkout's libTessaloc with those
# of the library built from an earlier commit, over a million realistic
# calls plus degenerate ones, and prints the largest differences.
#   scripts/compare-outputs.sh REFERENCE-COMMIT [points]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:?usage: scripts/compare-outputs.sh REFERENCE-COMMIT [points]}
points=${2:-1000000}
ref="$root/build-reference"
rm -rf "$ref/src"
mkdir -p "$ref/src"
git -C "$root" archive "$rev" | tar -x -C "$ref/src"
cmake -S "$ref/src" -B "$ref/build" -DTESSALOC_BUILD_TESTS=OFF >/dev/null
cmake --build "$ref/build" -j "$(nproc)" --target Tessaloc >/dev/null
cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target Tessaloc compare_libraries >/dev/null
"$root/build/bench/compare_libraries" "$ref/build/libTessaloc.so" \
  "$root/build/libTessaloc.so" "$points"
