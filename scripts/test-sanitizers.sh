#!/usr/bin/env bash
# Builds and runs the test suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, every finding fatal. Optimised at -O1, as the
# sanitizers' authors advise: at -O0 the vector kernels, whose every SIMD
# operation is then a function call, ran about nine times slower than the
# portable path and took most of the run's time. The vector kernels are
# compiled at -O2 -g1 in this build (src/array/CMakeLists.txt), instrumented
# all the same: at -g the AVX-512 kernel alone took GCC 12 about 15 minutes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export TESSALOC_SKIP_POSTGRESQL=1
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$root/scripts/test.sh" "$root/build-sanitize" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DTESSALOC_SANITIZE=address,undefined
