#!/usr/bin/env bash
# tessaloc.from_grid beside PostGIS's ST_Transform on one table of AGD66 /
# AMG zone 55 points (EPSG:20255) converted to GDA94 / MGA zone 55
# (EPSG:28355), in one throwaway cluster:
#
#   bench/postgresql-bench.sh [rows (1000000)] [repeats (5)]
#
# 1. Agreement: every point through both, the largest difference in mm
#    (PROJ must use the same seven-parameter transformation, EPSG:15979).
#    tessaloc.transform(geom, 28355) beside ST_Transform(geom, 28355), both
#    choosing the transformation per point: the largest difference, and the
#    points more than 1.05 mm apart.
# 2. One backend (max_parallel_workers_per_gather = 0), pinned to one core:
#    tessaloc.from_grid, tessaloc.grid_to_grid (geometry in and out),
#    tessaloc.transform (geometry, and the row of x, y, z) and ST_Transform
#    between two registered SRIDs and from EPSG:20255 to EPSG:28355, each
#    reading one result per row into a sum, interleaved round by round; the
#    bare scan for reference. The target of tessaloc.transform(geom, 28355):
#    at most 0.5 x ST_Transform(geom, 28355).
# 3. The parallel plan of tessaloc.from_grid with 0, 1, 2 and 4 workers.
# Times are the median of the repeats, with their min and max.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rows=${1:-1000000}
repeats=${2:-5}
[[ $rows =~ ^[0-9]+$ && $repeats =~ ^[0-9]+$ ]] || { echo "usage: $0 [rows] [repeats]" >&2; exit 2; }
"$root/scripts/install-deps.sh" base postgresql
PG_CONFIG=${PG_CONFIG:-/usr/lib/postgresql/15/bin/pg_config}
. "$root/postgresql/cluster.sh"
install_extensions "$PG_CONFIG" "$root/build-postgresql"

# The server and its workers on five cores (4 workers and the leader), the
# idlest five over one second, unless BENCH_CORES names them (e.g. 2-6);
# the one-backend runs pin their backend to the first of them.
cores=$(nproc)
idlest_cores() {
  local a b
  a=$(grep '^cpu[0-9]' /proc/stat)
  sleep 1
  b=$(grep '^cpu[0-9]' /proc/stat)
  paste <(echo "$a") <(echo "$b") | awk -v n="$1" '
    { k = NF / 2; idle = ($(k + 5) + $(k + 6)) - ($5 + $6); print idle, substr($1, 4) }' |
    sort -k1,1nr | head -n "$1" | awk '{print $2}' | sort -n | paste -sd, -
}
if [ -n "${BENCH_CORES:-}" ]; then
  server_cores=$BENCH_CORES
else
  server_cores=$(idlest_cores $((cores < 5 ? cores : 5)))
fi
backend_core=${server_cores%%[-,]*}
cluster_start "$("$PG_CONFIG" --bindir)" shared_buffers=512MB max_worker_processes=8 \
  max_parallel_workers=8 jit=off
server_pid=$(head -1 "$PGHOST/data/postmaster.pid")
taskset -a -cp "$server_cores" "$server_pid" >/dev/null

q() { psql -X -q -v ON_ERROR_STOP=1 -At "$@"; }

# Two SRIDs of our own for the same grids, with EPSG:15979 as +towgs84 (in
# the position-vector convention +towgs84 takes: the rotations negated), so
# that PROJ has exactly one way from one to the other. With EPSG:20255 and
# EPSG:28355 PROJ picks, point by point, the most accurate of eight
# candidate transformations whose area holds the point.
q <<SQL
CREATE EXTENSION tessaloc_postgis CASCADE;
INSERT INTO spatial_ref_sys (srid, proj4text) VALUES
  (920255, '+proj=utm +zone=55 +south +ellps=aust_SA +towgs84=-117.808,-51.536,137.784,0.303,0.446,0.234,-0.29 +units=m +no_defs +type=crs'),
  (928355, '+proj=utm +zone=55 +south +ellps=GRS80 +towgs84=0,0,0,0,0,0,0 +units=m +no_defs +type=crs');
-- Points spread over AMG zone 55 from Queensland to Tasmania, height 0
-- (ST_Transform of a 2D point keeps a zero height through the shift).
CREATE TABLE amg55 AS
  SELECT k AS id, e, n, 0::float8 AS h, ST_SetSRID(ST_MakePoint(e, n), 20255) AS geom,
         ST_SetSRID(ST_MakePoint(e, n), 920255) AS geom_15979
  FROM (SELECT k, 300000 + random() * 400000 AS e, 5200000 + random() * 1800000 AS n
        FROM generate_series(1, $rows) k) s;
ALTER TABLE amg55 SET (parallel_workers = 4);
VACUUM ANALYZE amg55;
CREATE TABLE epsg_15979 AS SELECT tessaloc.epsg_shift(15979) AS shift;
SQL

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $cores cores, load average $(cut -d' ' -f1-3 /proc/loadavg); server on cores $server_cores, one-backend runs on core $backend_core"
echo "versions: $(q -c 'SELECT version()' | cut -d, -f1); PostGIS $(q -c 'SELECT postgis_lib_version()'); PROJ $(q -c 'SELECT postgis_proj_version()')"
echo "rows: $rows, repeats: $repeats"

# 1. Agreement over every row, in millimetres. Points whose converted
# longitude leaves zone 55 are reported by the library in their own zone;
# they are counted and left out.
echo "agreement with tessaloc.from_grid(..., tessaloc.epsg_shift(15979)), mm:"
for target in "geom_15979, 928355:ST_Transform to SRIDs 920255 -> 928355 (EPSG:15979 only)" \
              "geom, 28355:ST_Transform EPSG:20255 -> EPSG:28355 (PROJ's choice)"; do
  q -F ' ' <<SQL | awk -v what="${target#*:}" '{printf "  %-58s max |dE| %9.3f, max |dN| %9.3f over %d rows (%d in another zone left out)\n", what, $1, $2, $3, $4}'
SELECT max(abs(ST_X(t) - (r).easting)) FILTER (WHERE (r).zone = 55) * 1000,
       max(abs(ST_Y(t) - (r).northing)) FILTER (WHERE (r).zone = 55) * 1000,
       count(*) FILTER (WHERE (r).zone = 55), count(*) FILTER (WHERE (r).zone <> 55)
FROM (SELECT ST_Transform(${target%%:*}) AS t, tessaloc.from_grid(e, n, 55, h, tessaloc.epsg_shift(15979)) AS r
      FROM amg55 OFFSET 0) s;
SQL
done
if command -v projinfo >/dev/null; then
  echo "  PROJ's pipeline for SRIDs 920255 -> 928355 (projinfo on their proj4text):"
  projinfo -q -o PROJ -s "$(q -c 'SELECT proj4text FROM spatial_ref_sys WHERE srid = 920255')" \
    -t "$(q -c 'SELECT proj4text FROM spatial_ref_sys WHERE srid = 928355')" 2>/dev/null | sed 's/^/    /'
  echo "  PROJ's candidates for EPSG:20255 -> EPSG:28355 (projinfo):"
  projinfo -s EPSG:20255 -t EPSG:28355 --spatial-test intersects --summary 2>/dev/null |
    sed -n '2,$p' | sed 's/^/    /'
fi
# CRS to CRS, each side choosing the transformation per point.
echo "agreement of tessaloc.transform(geom, 28355) with ST_Transform(geom, 28355), mm:"
q -F ' ' <<SQL | awk '{printf "  max |dE| %9.3f, max |dN| %9.3f over %d rows; %d rows more than 1.05 mm apart\n", $1, $2, $3, $4}'
SELECT max(abs(ST_X(t) - ST_X(u))) * 1000, max(abs(ST_Y(t) - ST_Y(u))) * 1000, count(*),
       count(*) FILTER (WHERE sqrt((ST_X(t) - ST_X(u)) ^ 2 + (ST_Y(t) - ST_Y(u)) ^ 2) > 1.05e-3)
FROM (SELECT ST_Transform(geom, 28355) AS t, tessaloc.transform(geom, 28355) AS u FROM amg55 OFFSET 0) s;
SQL
echo "  transformations tessaloc.transform chose:"
q -F '|' <<SQL | awk -F '|' '{printf "    EPSG:%-6s %-30s %7d rows\n", $1, $2, $3}'
SELECT (r).transformation, coalesce(c.name, ''), count(*)
FROM (SELECT tessaloc.transform(e, n, h, 20255, 28355) AS r FROM amg55) s
LEFT JOIN tessaloc.epsg_transformation c ON c.code = (r).transformation
GROUP BY 1, 2 ORDER BY 3 DESC;
SQL
# Which operation ST_Transform(geom, 28355) used, point by point: the rows
# of every tenth id that one of the AGD66 -> GDA94 seven-parameter shifts
# reproduces within 1 mm (the lowest code where several do; "none": a
# grid or another path).
echo "  operations ST_Transform(geom, 28355) used (rows of every tenth id within 1 mm of that EPSG shift):"
q -F '|' <<SQL | awk -F '|' '{printf "    EPSG:%-6s %-30s %7d rows\n", $1, $2, $3}'
WITH t AS (SELECT id, e, n, h, ST_Transform(geom, 28355) AS g FROM amg55 WHERE id % 10 = 0),
c AS (SELECT code, name FROM tessaloc.epsg_transformation
      WHERE status = 'supported' AND source_crs = 4202 AND target_crs = 4283),
m AS (SELECT t.id, (SELECT min(c.code) FROM c
        WHERE abs(ST_X(t.g) - (tessaloc.from_grid(t.e, t.n, 55, t.h, tessaloc.epsg_shift(c.code))).easting) < 1e-3
          AND abs(ST_Y(t.g) - (tessaloc.from_grid(t.e, t.n, 55, t.h, tessaloc.epsg_shift(c.code))).northing) < 1e-3) AS code
      FROM t)
SELECT coalesce(m.code::text, 'none'), coalesce(c.name, 'of the seven-parameter shifts'), count(*)
FROM m LEFT JOIN c USING (code) GROUP BY 1, 2 ORDER BY 3 DESC;
SQL

# Runs the queries (one a line of the here-string in $2) $repeats times in
# one session after a warm-up, interleaved round by round, and prints for
# each its median, min and max time in ms. $1 = workers allowed;
# $3 = pin (the backend to one core) or nopin.
timed() {
  local workers=$1 pin=$3
  local -a queries
  mapfile -t queries <<<"$2"
  {
    echo "SET max_parallel_workers_per_gather = $workers;"
    if [ "$pin" = pin ]; then
      echo "SELECT pg_backend_pid() AS backend \\gset"
      echo "\\setenv BACKEND :backend"
      echo "\\! taskset -cp $backend_core \$BACKEND >/dev/null"
    fi
    printf '%s;\n' "${queries[@]}"
    echo "\\timing on"
    for _ in $(seq "$repeats"); do printf '%s;\n' "${queries[@]}"; done
  } | psql -X -q -v ON_ERROR_STOP=1 -At 2>&1 | sed -n 's/^Time: \([0-9.]*\) ms.*/\1/p' |
    awk -v n="${#queries[@]}" '
      { t[(NR - 1) % n, int((NR - 1) / n)] = $1; r = int((NR - 1) / n) + 1 }
      END {
        for (q = 0; q < n; ++q) {
          m = 0
          for (i = 0; i < r; ++i) v[++m] = t[q, i]
          for (i = 1; i <= m; ++i) for (j = i + 1; j <= m; ++j) if (v[j] < v[i]) { x = v[i]; v[i] = v[j]; v[j] = x }
          printf "%.0f %.0f %.0f\n", v[int((m + 1) / 2)], v[1], v[m]
        }
      }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

from_grid="SELECT sum((tessaloc.from_grid(e, n, 55, h, tessaloc.epsg_shift(15979))).northing) FROM amg55"
labels=("ST_Transform(geom_15979, 928355), EPSG:15979 only"
        "ST_Transform(geom, 28355), PROJ's choice"
        "tessaloc.from_grid(e, n, 55, h, tessaloc.epsg_shift(15979))"
        "tessaloc.from_grid(e, n, 55, h, shift of a joined table)"
        "tessaloc.from_grid(e, n, 55, h, (SELECT shift FROM table))"
        "tessaloc.grid_to_grid(geom, 55, epsg_shift(15979), 28355)"
        "tessaloc.transform(geom, 28355), the library's choice"
        "tessaloc.transform(e, n, h, 20255, 28355), a row"
        "the scan and the sum alone")
one_backend_queries="SELECT sum(ST_Y(ST_Transform(geom_15979, 928355))) FROM amg55
SELECT sum(ST_Y(ST_Transform(geom, 28355))) FROM amg55
$from_grid
SELECT sum((tessaloc.from_grid(e, n, 55, h, s.shift)).northing) FROM amg55, epsg_15979 s
SELECT sum((tessaloc.from_grid(e, n, 55, h, (SELECT shift FROM epsg_15979))).northing) FROM amg55
SELECT sum(ST_Y(tessaloc.grid_to_grid(geom, 55, tessaloc.epsg_shift(15979), 28355))) FROM amg55
SELECT sum(ST_Y(tessaloc.transform(geom, 28355))) FROM amg55
SELECT sum((tessaloc.transform(e, n, h, 20255, 28355)).y) FROM amg55
SELECT sum(n) FROM amg55"

echo "one backend on one core, max_parallel_workers_per_gather = 0 (ms: median, min-max; ratio to the first line):"
mapfile -t results < <(timed 0 "$one_backend_queries" pin)
read -r base _ <<<"${results[0]}"
for k in "${!labels[@]}"; do
  read -r t lo hi <<<"${results[$k]}"
  printf '  %-60s %6s ms (%s-%s)  %s x\n' "${labels[$k]}" "$t" "$lo" "$hi" "$(ratio "$t" "$base")"
done

read -r st_choice _ <<<"${results[1]}"
read -r transform _ <<<"${results[6]}"
echo "tessaloc.transform(geom, 28355) / ST_Transform(geom, 28355): $(ratio "$transform" "$st_choice") (target: at most 0.5)"

echo "parallel plan of tessaloc.from_grid (ms: median, min-max; speed-up):"
for workers in 0 1 2 4; do
  read -r t lo hi < <(timed "$workers" "$from_grid" nopin)
  [ "$workers" -eq 0 ] && t0=$t
  printf '  workers %d: %6s ms (%s-%s)  %s x\n' "$workers" "$t" "$lo" "$hi" "$(ratio "$t0" "$t")"
done
echo "plan with 4 workers:"
psql -X -q -At -c "SET max_parallel_workers_per_gather = 4" \
  -c "EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF) $from_grid" | grep -E 'Gather|Workers' | sed 's/^/  /'
