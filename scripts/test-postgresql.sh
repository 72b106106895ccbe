#!/usr/bin/env bash
# Builds libTessaloc and the PostgreSQL extensions tessaloc and
# tessaloc_postgis, installs them into the PostgreSQL that pg_config names,
# and runs their tests against a throwaway cluster of that PostgreSQL.
#   scripts/test-postgresql.sh [pytest arguments...]
# PG_CONFIG (default: PostgreSQL 15's) picks the server. Installing into a
# system PostgreSQL's folders needs root (or sudo).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" base postgresql
PG_CONFIG=${PG_CONFIG:-/usr/lib/postgresql/15/bin/pg_config}
build="$root/build-postgresql"

. "$root/postgresql/cluster.sh"
install_extensions "$PG_CONFIG" "$build"
cluster_start "$("$PG_CONFIG" --bindir)"
export TESSALOC_LIBRARY="$build/libTessaloc.so"
export TESSALOC_ARRAY_LIBRARY="$build/src/array/libTessalocArray.so"
/usr/bin/python3 -m pytest -p no:cacheprovider -q "$root/postgresql/test" "$@"
