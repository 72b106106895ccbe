#!/usr/bin/env bash
# Builds libTessaloc with its tests and runs them all: CTest (the C and C++
# suites, the peer comparisons, the command, the Python package), then the
# PostgreSQL extensions against a throwaway server (scripts/test-postgresql.sh,
# which installs them into the system PostgreSQL: root or sudo).
#   scripts/test.sh [build-dir] [extra cmake arguments...]
# TESSALOC_SKIP_POSTGRESQL=1 leaves the server out (the sanitizer run does:
# the server is not instrumented).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
shift || true
"$root/scripts/install-deps.sh" base peers trigonometry python
cmake -S "$root" -B "$build" -DTESSALOC_BUILD_TESTS=ON "$@"
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
# The WebAssembly build, the npm package and the converter page in headless
# Chromium (scripts/test-web.sh).
"$root/scripts/test-web.sh" "$build"
if [ "${TESSALOC_SKIP_POSTGRESQL:-0}" != 1 ]; then
  "$root/scripts/test-postgresql.sh"
fi
