# shellcheck shell=bash
# cluster.sh - the extensions built and installed, and a throwaway
# PostgreSQL cluster, for the tests and the benchmark; sourced by
# scripts/test-postgresql.sh and bench/postgresql-bench.sh:
#
#   . postgresql/cluster.sh
#   install_extensions "$PG_CONFIG" build-folder
#   cluster_start "$($PG_CONFIG --bindir)" [name=value postgres settings...]
#   psql ...        # PGHOST, PGPORT, PGUSER and PGDATABASE are set
#
# The cluster lives in a new temporary folder, listens only on a Unix socket
# in that folder on a free port, and is stopped and removed when the shell
# exits, whether the caller succeeds or fails. Run as root, the server runs
# as the unprivileged system user 'postgres' (or 'nobody' without one), who
# owns the folder; PostgreSQL refuses to run as root.

cluster_stop() {
  if [ -n "${CLUSTER_DIR:-}" ] && [ -d "$CLUSTER_DIR" ]; then
    if [ -f "$CLUSTER_DIR/data/postmaster.pid" ]; then
      cluster_as "$CLUSTER_BIN/pg_ctl" -D "$CLUSTER_DIR/data" -m immediate -w stop \
        >/dev/null 2>&1 || true
    fi
    rm -rf "$CLUSTER_DIR"
  fi
}

# Runs a command as the cluster's user, from the root folder: runuser
# keeps the caller's working folder, which that user may not be allowed to
# enter (root's home, a private checkout), and initdb and pg_ctl then fail
# or warn that they cannot find their own folder.
cluster_as() {
  if [ -n "${CLUSTER_USER:-}" ]; then
    (cd / && runuser -u "$CLUSTER_USER" -- "$@")
  else
    "$@"
  fi
}

# A TCP port nobody listens on, for the socket's name (the server opens no
# TCP socket).
cluster_free_port() {
  local port
  for port in $(shuf -i 20000-60000 -n 50); do
    if ! ss -Hltn "sport = :$port" 2>/dev/null | grep -q . &&
        [ ! -e "/tmp/.s.PGSQL.$port" ]; then
      echo "$port"
      return 0
    fi
  done
  echo "cluster: no free port found" >&2
  return 1
}

cluster_start() {
  CLUSTER_BIN=$1
  shift
  CLUSTER_USER=
  if [ "$(id -u)" -eq 0 ]; then
    if id postgres >/dev/null 2>&1; then CLUSTER_USER=postgres; else CLUSTER_USER=nobody; fi
  fi
  CLUSTER_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tessaloc-pg.XXXXXX")
  trap cluster_stop EXIT
  trap 'exit 130' INT TERM
  chmod 700 "$CLUSTER_DIR"
  [ -z "$CLUSTER_USER" ] || chown "$CLUSTER_USER" "$CLUSTER_DIR"
  PGPORT=$(cluster_free_port)
  cluster_as "$CLUSTER_BIN/initdb" -D "$CLUSTER_DIR/data" -U tessaloc_test \
    --auth=trust --encoding=UTF8 --locale=C >"$CLUSTER_DIR/initdb.log" 2>&1 ||
    { cat "$CLUSTER_DIR/initdb.log" >&2; return 1; }
  local settings=(-c listen_addresses= -c "unix_socket_directories=$CLUSTER_DIR"
    -c "port=$PGPORT" -c fsync=off -c full_page_writes=off
    -c synchronous_commit=off)
  local extra
  for extra in "$@"; do settings+=(-c "$extra"); done
  # Without LD_LIBRARY_PATH: the installed modules must find libTessaloc
  # on their own.
  cluster_as env -u LD_LIBRARY_PATH "$CLUSTER_BIN/pg_ctl" -D "$CLUSTER_DIR/data" -l "$CLUSTER_DIR/server.log" \
    -w -t 60 -o "${settings[*]}" start >/dev/null ||
    { cat "$CLUSTER_DIR/server.log" >&2; return 1; }
  export PGHOST=$CLUSTER_DIR PGPORT PGUSER=tessaloc_test PGDATABASE=postgres
}

# Builds libTessaloc and libTessalocArray in the build folder (CMake) and
# the extensions against them, and installs the extensions into the
# PostgreSQL that pg_config names (with sudo when its folders are not
# writable).
install_extensions() {
  local pg_config=$1 build=$2 here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  cmake -S "$here/.." -B "$build" -DTESSALOC_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target Tessaloc TessalocArray >/dev/null
  local sudo=()
  if [ "$(id -u)" -ne 0 ] && [ ! -w "$("$pg_config" --pkglibdir)" ]; then sudo=(sudo); fi
  make -s -C "$here" clean PG_CONFIG="$pg_config" TESSALOC_BUILD="$build"
  make -s -C "$here" PG_CONFIG="$pg_config" TESSALOC_BUILD="$build"
  "${sudo[@]}" make -s -C "$here" install PG_CONFIG="$pg_config" TESSALOC_BUILD="$build"
}
