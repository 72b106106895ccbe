#!/usr/bin/env bash
# Cross-builds libTessaloc.dll for 32-bit Windows with the test suite, and
# runs the tests under wine: the suite itself, a Windows host program that
# loads the DLL by name and calls it through stdcall pointers, and the checks
# of the DLL's export table, stdcall returns, code and version resource.
#   scripts/test-windows.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-windows"}
shift || true

bash "$root/scripts/install-deps.sh" base windows

# The same quiet, headless prefix as the toolchain file's emulator. Its
# first start takes a while; the server stays up for the whole run so that
# every test program starts quickly, and is stopped at the end.
mkdir -p "$build/wineprefix"
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEARCH=win32
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
wineserver -p
trap 'wineserver -k || true' EXIT
wineboot --init

cmake -S "$root" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" \
  -DTESSALOC_BUILD_TESTS=ON "$@"
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
