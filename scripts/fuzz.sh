#!/usr/bin/env bash
# Builds the fuzz targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (every finding fatal) and runs each for a
# bounded time. Fails on the first finding; the input that caused it is
# written to <build>/artifacts/.
#   scripts/fuzz.sh [seconds-per-target] [build-dir]
# CI runs 60 s each (the default); a long run: scripts/fuzz.sh 3600
# FUZZ_JOBS=n runs n fuzzing processes per target in parallel (-fork=n).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${2:-"$root/build-fuzz"}
parallel=()
if [ "${FUZZ_JOBS:-1}" -gt 1 ]; then parallel=(-fork="$FUZZ_JOBS"); fi
bash "$root/scripts/install-deps.sh" clang
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSALOC_FUZZ=ON -DTESSALOC_SANITIZE=address,undefined \
  -DTESSALOC_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target fuzz_conversion fuzz_dms fuzz_array
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/artifacts"
for target in conversion dms array; do
  # New inputs go to a working corpus in the build tree (the first
  # directory); the committed seeds and regression inputs are read, never
  # written.
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  seeds=("$root/fuzz/corpus/$target")
  if [ -d "$root/fuzz/regressions/$target" ]; then
    seeds+=("$root/fuzz/regressions/$target")
  fi
  echo "== fuzz_$target for ${seconds} s"
  "$build/fuzz/fuzz_$target" "$corpus" "${seeds[@]}" \
    ${parallel[@]+"${parallel[@]}"} \
    -dict="$root/fuzz/$target.dict" -max_total_time="$seconds" \
    -max_len=256 -use_value_profile=1 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/${target}-"
done
