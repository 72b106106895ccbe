#!/usr/bin/env bash
# Throughput of the tessaloc command beside its peers, all from one run on
# the same file of grid points and the same pipeline: AGD66 / AMG zone 55
# grid to GDA94 / MGA zone 55 grid with EPSG:15979 (coordinate frame),
# easting, northing and height out.
#
#   one thread      tessaloc --threads 1, pinned to one core, beside PROJ's
#                   cct on the same core (cct timed on the first tenth of
#                   the points, at most 400 000, and scaled to all of them:
#                   its start-up, timed on no points, counted once)
#   all threads     tessaloc on every core, standard output sent to a file
#   all threads -o  the same run with -o onto that same file
#   I/O floor       cat input > copy plus cat output > copy, same sizes,
#                   same disk
#
# Each run is repeated (rounds interleaved, so that a burst of other work on
# the machine hits every figure alike); the fastest run of each is the
# figure, and every run's seconds are printed for the spread. Builds the
# project in Release and installs proj-bin when missing
# (scripts/install-deps.sh). Targets: one thread >= 30 x cct; all threads
# with -o <= 1.25 x all threads to standard output, and <= the larger of
# 1.5 x the I/O floor and one thread / (0.6 x cores). Plain POSIX awk.
#   bench/tool-throughput.sh [points] [build-dir] [rounds]
#                                         (default 4000000, build-release, 5)
# TESSALOC_BENCH_CORE picks the core of the pinned runs (default: the last);
# TESSALOC_BENCH_CORES a taskset list for the all-cores runs (default: every
# core), on a machine that others share; TESSALOC_BENCH_DIR the folder of
# the files (default: a new one under $TMPDIR, or /tmp), which sets the disk.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
points=${1:-4000000}
build=${2:-"$root/build-release"}
rounds=${3:-5}
"$root/scripts/install-deps.sh" base peers  # proj-bin for cct, only when missing

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSALOC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target tessaloc_tool >/dev/null
tool=$build/tools/tessaloc
work=$(mktemp -d "${TESSALOC_BENCH_DIR:-${TMPDIR:-/tmp}}/tool-throughput.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Points inside zone 55 (so that both keep zone 55), heights from -50 to
# 2000 m, space-separated (cct reads whitespace only): easting northing
# zone height.
awk -v n="$points" 'BEGIN { srand(1); print "# easting northing zone height";
  for (i = 0; i < n; i++)
    printf "%.3f %.3f 55 %.3f\n", 300000 + 400000 * rand(),
           5600000 + 700000 * rand(), -50 + 2050 * rand() }' > "$work/points.txt"
cct_points=$((points / 10 < 400000 ? points / 10 : 400000))
((cct_points > 0)) || cct_points=$points
head -n $((cct_points + 1)) "$work/points.txt" > "$work/cct-points.txt"
head -n 1 "$work/points.txt" > "$work/no-points.txt"

pipeline=(+proj=pipeline
  +step +inv +proj=utm +zone=55 +south +ellps=aust_SA
  +step +proj=cart +ellps=aust_SA
  +step +proj=helmert +x=-117.808 +y=-51.536 +z=137.784
        +rx=-0.303 +ry=-0.446 +rz=-0.234 +s=-0.29 +convention=coordinate_frame
  +step +inv +proj=cart +ellps=GRS80
  +step +proj=utm +zone=55 +south +ellps=GRS80)

pin=()
all_pin=()
cores=$(nproc)
if command -v taskset >/dev/null; then
  pin=(taskset -c "${TESSALOC_BENCH_CORE:-$(($(nproc) - 1))}")
  if [[ -n ${TESSALOC_BENCH_CORES:-} ]]; then
    all_pin=(taskset -c "$TESSALOC_BENCH_CORES")
    cores=$("${all_pin[@]}" nproc)
  fi
fi
args=(--params "$root/examples/agd66-to-gda94.params" --input grid --output grid)

# seconds OUTPUT COMMAND...: the wall time of one run, standard output to
# OUTPUT (opened, and an older file of that name truncated, inside the
# timed span, as -o replaces it inside its span).
seconds() {
  local out=$1 start end
  shift
  start=$(date +%s%N)
  "$@" > "$out"
  end=$(date +%s%N)
  awk -v d=$((end - start)) 'BEGIN { printf "%.4f", d / 1e9 }'
}
declare -A runs=()
add() { runs[$1]+=" $2"; }
load_before=$(cut -d" " -f1 /proc/loadavg)
for ((round = 1; round <= rounds; round++)); do
  add cct "$(seconds "$work/cct.txt" "${pin[@]}" cct -c 1,2,4,3 -d 4 "${pipeline[@]}" "$work/cct-points.txt")"
  add cct_start "$(seconds /dev/null "${pin[@]}" cct -c 1,2,4,3 -d 4 "${pipeline[@]}" "$work/no-points.txt")"
  add one "$(seconds "$work/one.csv" "${pin[@]}" "$tool" "${args[@]}" --threads 1 "$work/points.txt")"
  add stdout "$(seconds "$work/out.csv" "${all_pin[@]}" "$tool" "${args[@]}" "$work/points.txt")"
  add dash_o "$(seconds /dev/null "${all_pin[@]}" "$tool" "${args[@]}" -o "$work/out.csv" "$work/points.txt")"
  add cat_in "$(seconds "$work/copy-in" cat "$work/points.txt")"
  add cat_out "$(seconds "$work/copy-out" cat "$work/out.csv")"
done
load_after=$(cut -d" " -f1 /proc/loadavg)

# Same points, same answers: every kind of run writes the same bytes, and
# they are within 2 mm of cct's.
"$tool" "${args[@]}" "$work/points.txt" > "$work/stdout.csv"
for f in one.csv stdout.csv; do
  cmp -s "$work/$f" "$work/out.csv" || { echo "$f and the -o output differ" >&2; exit 1; }
done
awk -F, 'NR == FNR { if (FNR > 1) { e[FNR] = $1; n[FNR] = $2 } next }
  FNR > 1 && /^ / { split($0, c, " "); d = c[1] - e[FNR]; if (d < 0) d = -d; if (d > m) m = d
            d = c[2] - n[FNR]; if (d < 0) d = -d; if (d > m) m = d; rows++ }
  END { printf "%d rows beside cct, largest difference: %.4f m\n", rows, m
        exit !(rows > 0 && m < 0.002) }' \
  "$work/one.csv" "$work/cct.txt"

echo "$(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores;" \
  "$("$tool" --version), PROJ $(proj 2>&1 | head -n1 | sed 's/^Rel\. //; s/,.*//'); load average $load_before before, $load_after after"
echo "files in $(df -P "$work" | awk 'NR == 2 { print $1 }'): input $(wc -c < "$work/points.txt") bytes, output $(wc -c < "$work/out.csv") bytes"
awk -v n="$points" -v cn="$cct_points" -v cores="$cores" -v rounds="$rounds" \
    -v cct="${runs[cct]}" -v cs="${runs[cct_start]}" -v one="${runs[one]}" -v so="${runs[stdout]}" -v o="${runs[dash_o]}" \
    -v ci="${runs[cat_in]}" -v co="${runs[cat_out]}" '
  function best(list,   a, k, i, m) { k = split(list, a, " "); m = a[1]
    for (i = 2; i <= k; i++) if (a[i] + 0 < m + 0) m = a[i]; return m }
  function worst(list,   a, k, i, m) { k = split(list, a, " "); m = a[1]
    for (i = 2; i <= k; i++) if (a[i] + 0 > m + 0) m = a[i]; return m }
  function row(label, list, scale, peer) {
    printf "%-34s %8.3f %8.3f %12.0f   %s\n", label, best(list) * scale, worst(list) * scale,
           n / (best(list) * scale), peer }
  BEGIN {
    # cct on all the points: its start-up once, and its time per point on
    # the first points times all of them.
    s = n / cn; st = best(cs); c = st + (best(cct) - st) * s
    t1 = best(one); ts = best(so); to = best(o)
    fl = best(ci) + best(co)
    printf "%d grid points, fastest and slowest of %d runs each (seconds)\n", n, rounds
    printf "%-34s %8s %8s %12s   %s\n", "run", "fastest", "slowest", "points/s", "ratio"
    printf "%-34s %8.3f %8.3f %12.0f   %s\n", "PROJ cct (" cn " points, scaled)", c,
           st + (worst(cct) - st) * s, n / c, sprintf("start-up %.3f s, once", st)
    row("tessaloc --threads 1", one, 1, sprintf("%.1f x cct (target >= 30)", c / t1))
    row("tessaloc, " cores " threads, > file", so, 1, sprintf("%.1f x one thread = %.2f x the %d cores", t1 / ts, t1 / ts / cores, cores))
    row("tessaloc, " cores " threads, -o file", o, 1, sprintf("%.2f x > file (target <= 1.25)", to / ts))
    printf "%-34s %8.3f %8s %12s   %s\n", "I/O floor: cat in + cat out", fl, "", "",
           sprintf("-o takes %.2f x it; %.2f x one thread / (0.6 x cores)", to / fl, to / (t1 / (0.6 * cores)))
    printf "  target for -o: <= %.3f s, the larger of 1.5 x the floor (%.3f) and one thread / (0.6 x cores) (%.3f)\n",
           (1.5 * fl > t1 / (0.6 * cores) ? 1.5 * fl : t1 / (0.6 * cores)), 1.5 * fl, t1 / (0.6 * cores)
    printf "every run (s): cct%s (%d points); cct start-up%s; one%s; > file%s; -o%s; cat in%s; cat out%s\n",
           cct, cn, cs, one, so, o, ci, co }'
