#!/usr/bin/env bash
# Peak resident memory of the tessaloc command (/usr/bin/time -v) on piped
# inputs of valid points, of short garbage lines and of overlong lines, at
# 1, 15 and 64 threads, with the output read through a pipe. The budget is
# 64 MB and 4 MB per converting thread (threads never exceed the cores);
# the script fails when a run exceeds it.
#   bench/tool-memory.sh [bytes] [build-dir]     (default 2G, as head -c)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bytes=${1:-2G}
build=${2:-"$root/build-release"}
"$root/scripts/install-deps.sh" base tool-memory

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSALOC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tessaloc_tool >/dev/null
tool=$build/tools/tessaloc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One block of each kind, repeated up to the size.
awk 'BEGIN { srand(1); for (i = 0; i < 20000; i++)
  printf "%.3f %.3f 55 %.3f\n", 300000 + 400000 * rand(),
         5600000 + 700000 * rand(), -50 + 2050 * rand() }' > "$work/points"
(yes y || true) | head -c 1M > "$work/garbage"
{ (head -c $((3 << 20)) /dev/zero || true) | tr '\0' 7; echo; } > "$work/overlong"
repeat() { while cat "$1"; do :; done 2>/dev/null | head -c "$bytes"; }

cores=$(nproc)
status=0
printf '%-14s %8s %9s %9s %9s  %s\n' input threads "peak MB" "budget MB" seconds "exit"
for kind in points garbage overlong; do
  for threads in 1 15 64; do
    used=$((threads < cores ? threads : cores))
    budget=$((64 + 4 * used))
    set +e
    repeat "$work/$kind" |
      /usr/bin/time -v -o "$work/time" "$tool" --params "$root/examples/agd66-to-gda94.params" \
        --input grid --threads "$threads" 2>/dev/null | cat >/dev/null
    code=${PIPESTATUS[1]}
    set -e
    peak=$(awk -F: '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$work/time")
    seconds=$(awk '/Elapsed \(wall clock\)/ { n = split($NF, t, ":"); s = 0
      for (i = 1; i <= n; i++) s = s * 60 + t[i]; printf "%.1f", s }' "$work/time")
    printf '%-14s %8s %9s %9s %9s  %s\n' "$kind" "$threads" "$peak" "$budget" "$seconds" "$code"
    if awk -v p="$peak" -v b="$budget" 'BEGIN { exit !(p > b) }'; then status=1; fi
  done
done
exit $status
