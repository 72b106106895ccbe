#!/usr/bin/env bash
# Cross-builds libTessaloc for 64-bit ARM Linux (aarch64) with the test suite
# and runs the tests under qemu-user with Debian's aarch64 libraries: the
# suite itself (GoogleTest built from Debian's sources for aarch64), the host
# program loading the library by name, the command's tests, the check that
# the machine code holds no fused multiply-add, and the table of results that
# must be the x86-64 build's bit for bit. PROJ and GeographicLib, which the
# peer tests need, are not cross-built: those tests run in the native build.
#   scripts/test-arm.sh [build-dir] [extra cmake arguments...]
# JOBS sets the parallel jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-arm"}
shift || true
jobs=${JOBS:-$(nproc)}

bash "$root/scripts/install-deps.sh" base arm

cmake -S "$root" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-aarch64-linux-gnu.cmake" \
  -DTESSALOC_BUILD_TESTS=ON "$@"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600
