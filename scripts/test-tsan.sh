#!/usr/bin/env bash
# Builds the concurrency test under ThreadSanitizer and runs it: many threads
# call all nine functions and the array engine (with threads of its own) at
# once, and any data race fails the run.
#   scripts/test-tsan.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-tsan"}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSALOC_SANITIZE=thread
cmake --build "$build" -j "$(nproc)" --target test_concurrency
"$build/tests/test_concurrency"
# The tessaloc command's reader, converting threads and writer, run by its
# tests (any report changes the command's exit status or standard error).
cmake --build "$build" -j "$(nproc)" --target tessaloc_tool test_tool test_tool_outputs
"$build/tests/tool/test_tool" && "$build/tests/tool/test_tool_outputs"
