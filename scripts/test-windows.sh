#!/usr/bin/env bash
# Cross-builds libTessaloc.dll for 32-bit and for 64-bit Windows with the
# test suite, and runs the tests of each under wine: the suite itself, a
# Windows host program that loads the DLL by name and calls it through
# function pointers (stdcall on 32-bit Windows), the checks of the DLL's
# machine type, export table, calling convention, code and version resource,
# and the table of results that must be the Linux build's bit for bit. At the
# end the two DLLs' tables are compared with each other too.
#   scripts/test-windows.sh [build-dir] [extra cmake arguments...]
# The 32-bit build goes to build-dir (default build-windows), the 64-bit one
# to build-dir64. JOBS sets the parallel jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-windows"}
shift || true
jobs=${JOBS:-$(nproc)}

bash "$root/scripts/install-deps.sh" base windows

# Debian's wine64 package keeps the 64-bit loader out of the PATH.
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
unset DISPLAY
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
servers=()
trap 'for p in "${servers[@]}"; do WINEPREFIX=$p wineserver -k || true; done' EXIT

# windows_build BUILD-DIR TOOLCHAIN WINEARCH LOADER [cmake arguments...]
# The same quiet, headless prefix as the toolchain file's emulator. Its
# first start takes a while; the server stays up for the whole run so that
# every test program starts quickly, and is stopped at the end.
windows_build() {
  local dir=$1 toolchain=$2 arch=$3 loader=$4
  shift 4
  mkdir -p "$dir/wineprefix"
  export WINEPREFIX="$dir/wineprefix" WINEARCH=$arch
  servers+=("$WINEPREFIX")
  wineserver -p
  "$loader" wineboot --init
  cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" \
    -DTESSALOC_BUILD_TESTS=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
}

windows_build "$build" toolchain-i686-w64-mingw32.cmake win32 wine "$@"
windows_build "${build}64" toolchain-x86_64-w64-mingw32.cmake win64 "$wine64" "$@"

# Both DLLs' tables equal the native build's; here they meet directly.
for table in "$build"/tests/platforms/*_table.txt; do
  cmp "$table" "${build}64/tests/platforms/${table##*/}"
  echo "test-windows: 32-bit and 64-bit DLLs agree bit for bit on $(wc -l <"$table") lines of ${table##*/}"
done
