#!/usr/bin/env bash
# Throughput of the tessaloc command against PROJ's cct on the same file of
# grid points and the same pipeline: AGD66 / AMG zone 55 grid to GDA94 /
# MGA zone 55 grid with EPSG:15979 (coordinate frame), easting, northing
# and height out. Builds the project in Release, installs proj-bin when
# missing (scripts/install-deps.sh), and prints points per second, the
# ratios to cct and of all cores to one thread (each the fastest of three
# runs; every run on standard error). Targets: one thread >= 10 x cct, all
# cores >= 0.6 x cores x one thread. Plain POSIX awk.
#   bench/tool-throughput.sh [points] [build-dir]     (default 1000000)
# TESSALOC_BENCH_CORE picks the core of the pinned runs (default: the last);
# TESSALOC_BENCH_CORES a taskset list for the all-cores run (default: every
# core), on a machine that others share.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
points=${1:-1000000}
build=${2:-"$root/build-release"}
"$root/scripts/install-deps.sh" base peers  # proj-bin for cct, only when missing

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSALOC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tessaloc_tool >/dev/null
tool=$build/tools/tessaloc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Points inside zone 55 (so that both keep zone 55), heights from -50 to 2000 m, space-separated
# (cct reads whitespace only): easting northing zone height.
awk -v n="$points" 'BEGIN { srand(1); print "# easting northing zone height";
  for (i = 0; i < n; i++)
    printf "%.3f %.3f 55 %.3f\n", 300000 + 400000 * rand(),
           5600000 + 700000 * rand(), -50 + 2050 * rand() }' > "$work/points.txt"

pipeline=(+proj=pipeline
  +step +inv +proj=utm +zone=55 +south +ellps=aust_SA
  +step +proj=cart +ellps=aust_SA
  +step +proj=helmert +x=-117.808 +y=-51.536 +z=137.784
        +rx=-0.303 +ry=-0.446 +rz=-0.234 +s=-0.29 +convention=coordinate_frame
  +step +inv +proj=cart +ellps=GRS80
  +step +proj=utm +zone=55 +south +ellps=GRS80)

# timed LABEL OUTPUT COMMAND...: runs the command three times with standard output
# to OUTPUT and prints the seconds of the fastest run (other work on the
# machine only ever slows a run down); every run's seconds go to standard
# error, for the spread.
timed() {
  local label=$1 out=$2 start end best= all=
  shift 2
  for _ in 1 2 3; do
    start=$(date +%s%N)
    "$@" > "$out"
    end=$(date +%s%N)
    all+=" $(awk -v d=$((end - start)) 'BEGIN { printf "%.3f", d / 1e9 }')"
    if [[ -z $best ]] || ((end - start < best)); then best=$((end - start)); fi
  done
  echo "  $label runs (s):$all" >&2
  awk -v d="$best" 'BEGIN { printf "%.4f\n", d / 1e9 }'
}
load=$(cut -d" " -f1 /proc/loadavg)
# The two single-thread runs share one core: on a virtual machine whose cores
# run at different speeds, that compares the programs, not the cores.
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "${TESSALOC_BENCH_CORE:-$(($(nproc) - 1))}"); fi
cct_s=$(timed cct "$work/cct.txt" "${pin[@]}" cct -c 1,2,4,3 -d 4 "${pipeline[@]}" "$work/points.txt")
args=(--params "$root/examples/agd66-to-gda94.params" --input grid --output grid)
one_s=$(timed "tessaloc --threads 1" "$work/one.csv" "${pin[@]}" "$tool" "${args[@]}" --threads 1 "$work/points.txt")
cores=$(nproc)
all_pin=()
if [[ -n ${TESSALOC_BENCH_CORES:-} ]]; then
  all_pin=(taskset -c "$TESSALOC_BENCH_CORES")
  cores=$("${all_pin[@]}" nproc)
fi
all_s=$(timed "tessaloc, $cores cores" "$work/all.csv" "${all_pin[@]}" "$tool" "${args[@]}" "$work/points.txt")

# Same points, same answers: largest difference to cct in metres.
cmp -s "$work/one.csv" "$work/all.csv" || { echo "thread counts disagree" >&2; exit 1; }
awk -F, 'NR == FNR { if (FNR > 1) { e[FNR] = $1; n[FNR] = $2 } next }
  FNR > 1 && /^ / { split($0, c, " "); d = c[1] - e[FNR]; if (d < 0) d = -d; if (d > m) m = d
            d = c[2] - n[FNR]; if (d < 0) d = -d; if (d > m) m = d; rows++ }
  END { printf "%d rows, largest difference to cct: %.4f m\n", rows, m
        exit !(rows > 0 && m < 0.002) }' \
  "$work/one.csv" "$work/cct.txt"

echo "load average before the runs: $load (other work on the machine)"
awk -v n="$points" -v c="$cct_s" -v o="$one_s" -v a="$all_s" -v t="$cores" 'BEGIN {
  printf "%-28s %10s %14s %8s\n", "run (" n " grid points)", "seconds", "points/s", "vs cct"
  printf "%-28s %10.3f %14.0f %8.1f\n", "PROJ cct", c, n / c, 1
  printf "%-28s %10.3f %14.0f %8.1f\n", "tessaloc --threads 1", o, n / o, c / o
  printf "%-28s %10.3f %14.0f %8.1f\n", "tessaloc (" t " threads)", a, n / a, c / a
  printf "all cores / one thread: %.1f = %.2f x the %d cores\n", o / a, o / a / t, t }'
