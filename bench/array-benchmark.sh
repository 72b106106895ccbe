#!/usr/bin/env bash
# The array engine beside PROJ's proj_trans_generic, one thread pinned to one
# core, then its scaling on every core. Builds the project in Release
# (installs what is missing with scripts/install-deps.sh) and runs
# bench/array_benchmark twice:
#   - pinned with taskset to one core (CPU, default the last one this
#     process may use): ns per point of the engine and of PROJ on the same
#     points, their ratios, and what the engine costs beyond its kernel;
#   - on all cores: threads = 0 against threads = 1 on SCALING_POINTS points.
#   bench/array-benchmark.sh [points] [build-dir]   (default 131072)
# SCALING_POINTS (default 10000000) and REPETITIONS (default 11, 5 for the
# scaling run) set the sizes; TESSALOC_ARRAY_ISA picks a narrower kernel.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
points=${1:-131072}
build=${2:-"$root/build-release"}
"$root/scripts/install-deps.sh" base peers

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSALOC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target array_benchmark >/dev/null
bench=$build/bench/array_benchmark

cpu=${CPU:-$(taskset -cp $$ | sed 's/.*: *//; s/.*[,-]//')}
echo "== one thread, pinned to CPU $cpu ($(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'))"
taskset -c "$cpu" "$bench" --points "$points" --repetitions "${REPETITIONS:-11}"
echo "== all cores"
"$bench" --scaling --points "${SCALING_POINTS:-10000000}" --repetitions "${SCALING_REPETITIONS:-5}"
