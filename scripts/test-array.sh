#!/usr/bin/env bash
# A smoke run of the array engine's benchmark on a built tree (timings on
# shared machines are not judged): it must find PROJ agreeing with the
# engine on every point, and run one thread and all cores.
#   scripts/test-array.sh [build-dir]     (default build/, as scripts/test.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
"$build/bench/array_benchmark" --points 20000 --repetitions 1
"$build/bench/array_benchmark" --scaling --points 200000 --repetitions 1
