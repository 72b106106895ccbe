#!/usr/bin/env bash
# Builds and runs the test suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, every finding fatal.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$root/scripts/test.sh" "$root/build-sanitize" \
  -DCMAKE_BUILD_TYPE=Debug -DTESSALOC_SANITIZE=address,undefined
