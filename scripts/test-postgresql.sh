#!/usr/bin/env bash
# Builds libTessaloc and the PostgreSQL extensions tessaloc and
# tessaloc_postgis, installs them into the PostgreSQL that pg_config names,
# and runs their tests against a throwaway cluster of that PostgreSQL.
#   scripts/test-postgresql.sh [pytest arguments...]
# PG_CONFIG (default: PostgreSQL 15's) picks the server. Installing into the
# server's own folders needs root (or sudo) on a system PostgreSQL.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" base postgresql
PG_CONFIG=${PG_CONFIG:-/usr/lib/postgresql/15/bin/pg_config}
build="$root/build-postgresql"

cmake -S "$root" -B "$build" -DTESSALOC_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target Tessaloc TessalocArray
sudo=()
if [ "$(id -u)" -ne 0 ] && [ ! -w "$("$PG_CONFIG" --pkglibdir)" ]; then sudo=(sudo); fi
make -s -C "$root/postgresql" clean PG_CONFIG="$PG_CONFIG" TESSALOC_BUILD="$build"
make -s -C "$root/postgresql" PG_CONFIG="$PG_CONFIG" TESSALOC_BUILD="$build"
"${sudo[@]}" make -s -C "$root/postgresql" install PG_CONFIG="$PG_CONFIG" TESSALOC_BUILD="$build"

. "$root/postgresql/cluster.sh"
cluster_start "$("$PG_CONFIG" --bindir)"
export TESSALOC_LIBRARY="$build/libTessaloc.so"
# The server reads the installed copies; the test must not run from a
# folder the server's user cannot see, so pytest's cache stays off.
/usr/bin/python3 -m pytest -p no:cacheprovider -q "$root/postgresql/test" "$@"
