#!/usr/bin/env bash
# Builds libTessaloc with its tests and runs them all: CTest (the C and C++
# suites, the peer comparisons, the command, the Python package), then the
# PostgreSQL extensions against a throwaway server (scripts/test-postgresql.sh,
# which installs them into the system PostgreSQL: root or sudo). Every
# Debian package the run needs is installed first (scripts/install-deps.sh).
# The last line gives each suite's count; the run fails when a suite failed
# or ran no test.
#   scripts/test.sh [build-dir] [extra cmake arguments...]
# TESSALOC_SKIP_POSTGRESQL=1 leaves the server out (the sanitizer run does:
# the server is not instrumented), and says so in the last line. JOBS sets
# the parallel jobs (default: all cores).
#   scripts/test.sh --summary CTEST_OUTPUT CTEST_LOG [POSTGRESQL_OUTPUT]
# prints that line, and fails as the run would, from saved output: CTest's
# (ctest's standard output, and Testing/Temporary/LastTest.log of its build)
# and scripts/test-postgresql.sh's (none: the server was left out).
set -euo pipefail

# pytest's closing line ("12 passed, 1 skipped, 2 warnings in 0.53s", with
# or without its ===) as "passed skipped failed", errors counted as failed.
PYTEST_COUNTS='
  function closing(line) {
    return line ~ / in [0-9.]+s( \(.*\))?( =+)?$/ &&
           line ~ /[0-9]+ (passed|failed|skipped|errors?)|no tests ran/
  }
  function add(line,    n, i, w) {
    n = split(line, w, /[ ,=]+/)
    for (i = 2; i <= n; ++i) {
      if (w[i] == "passed") passed += w[i - 1]
      else if (w[i] == "skipped") skipped += w[i - 1]
      else if (w[i] ~ /^(failed|errors?)$/) failed += w[i - 1]
    }
  }'

# The suites' counts from saved output (see the header), as one line; the
# status is the run's: 1 when a suite failed or ran no test.
summary() {
  local ctest_output=$1 ctest_log=$2 postgresql_output=${3:-}
  local status=0 line c python pg
  [ -f "$ctest_log" ] || ctest_log=/dev/null  # CTest stopped before a test
  # CTest's result lines ("12/152 Test #12: name ....   Passed    0.1 sec",
  # "***Failed", "***Skipped", "***Not Run"): tests named python_* are the
  # Python suite, all others the C/C++ one.
  read -r -a c < <(awk '
    /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / {
      python = ($4 ~ /^python_/)
      if (/ Passed +[0-9.]+ sec/) ++passed[python]
      else if (/\*\*\*Skipped/) ++skipped[python]
      else ++failed[python]
    }
    END {
      print passed[0] + 0, skipped[0] + 0, failed[0] + 0,
            passed[1] + 0, skipped[1] + 0, failed[1] + 0
    }' "$ctest_output")
  line="C/C++ ${c[0]} passed"
  [ "${c[1]}" -eq 0 ] || line+=", ${c[1]} skipped"
  [ "${c[2]}" -eq 0 ] || { line+=", ${c[2]} FAILED"; status=1; }
  if [ $((c[0] + c[1] + c[2])) -eq 0 ]; then
    line+=": no test ran"
    status=1
  fi

  # The Python suite: pytest's own counts in the output of each python_*
  # test (CTest's log holds every test's output).
  read -r -a python < <(awk "$PYTEST_COUNTS"'
    /^[0-9]+\/[0-9]+ Test: / { name = $3; last = "" }
    name ~ /^python_/ && closing($0) { last = $0 }
    /^"[^"]*" end time:/ { if (last != "") add(last); name = last = "" }
    END { print passed + 0, skipped + 0, failed + 0 }' "$ctest_log")
  local runs=$((c[3] + c[4] + c[5]))
  line+="; Python ${python[0]} passed"
  [ "${python[1]}" -eq 0 ] || line+=", ${python[1]} skipped"
  [ "${python[2]}" -eq 0 ] || { line+=", ${python[2]} FAILED"; status=1; }
  line+=" ($runs CTest tests"
  [ "${c[5]}" -eq 0 ] || { line+=", ${c[5]} FAILED"; status=1; }
  [ "${c[4]}" -eq 0 ] || line+=", ${c[4]} skipped"
  line+=")"
  if [ "$runs" -eq 0 ] || [ "${python[0]}" -eq 0 ]; then
    line+=": no Python test ran"
    status=1
  fi

  if [ -z "$postgresql_output" ]; then
    line+="; PostgreSQL not run (TESSALOC_SKIP_POSTGRESQL=1)"
  else
    read -r -a pg < <(awk "$PYTEST_COUNTS"'
      closing($0) { last = $0 }
      END { if (last != "") add(last); print passed + 0, skipped + 0, failed + 0 }' \
      "$postgresql_output")
    line+="; PostgreSQL ${pg[0]} passed"
    [ "${pg[1]}" -eq 0 ] || line+=", ${pg[1]} skipped"
    [ "${pg[2]}" -eq 0 ] || { line+=", ${pg[2]} FAILED"; status=1; }
    if [ "${pg[0]}" -eq 0 ]; then
      line+=": no PostgreSQL test ran"
      status=1
    fi
  fi
  echo "tests: $line"
  return $status
}

# Each skipped CTest test with its reason: the line its output gives after
# GoogleTest's "Skipped" or after "Skipped:".
skipped_reasons() {
  local ctest_output=$1 ctest_log=$2 name
  [ -f "$ctest_log" ] || ctest_log=/dev/null
  awk '/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: .*\*\*\*Skipped/ { print $4 }' \
    "$ctest_output" | while read -r name; do
    awk -v name="$name" '
      /^[0-9]+\/[0-9]+ Test: / { inside = ($3 == name); next }
      !inside { next }
      after { reason = $0; exit }
      /: Skipped$/ { after = 1 }
      /^Skipped: / { reason = substr($0, 10); exit }
      END { print "skipped: " name ": " (reason != "" ? reason : "no reason given") }' \
      "$ctest_log"
  done
}

if [ "${1:-}" = --summary ]; then
  shift
  skipped_reasons "$1" "$2"
  summary "$@"
  exit
fi

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
shift || true
jobs=${JOBS:-$(nproc)}
groups=(base peers trigonometry python)
postgresql=1
[ "${TESSALOC_SKIP_POSTGRESQL:-0}" = 1 ] && postgresql=0
[ $postgresql = 0 ] || groups+=(postgresql)
"$root/scripts/install-deps.sh" "${groups[@]}"
cmake -S "$root" -B "$build" -DTESSALOC_BUILD_TESTS=ON "$@"
cmake --build "$build" -j "$jobs"
# A build that registers no Python test has lost its interpreter: fail here,
# before the rest runs.
registered=$(ctest --test-dir "$build" -N)
if ! grep -q ': python_' <<<"$registered"; then
  echo "test.sh: no Python test is registered in $build (no python3 found)" >&2
  exit 1
fi
logs="$build/test-logs"
mkdir -p "$logs"
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" |
  tee "$logs/ctest.txt" || status=1
# The WebAssembly build, the npm package and the converter page in headless
# Chromium (scripts/test-web.sh); its result is the line after the summary.
web=0
"$root/scripts/test-web.sh" "$build" 2>&1 | tee "$logs/web.txt" || web=1
outputs=("$logs/ctest.txt" "$build/Testing/Temporary/LastTest.log")
if [ $postgresql = 1 ]; then
  "$root/scripts/test-postgresql.sh" 2>&1 | tee "$logs/postgresql.txt" || status=1
  outputs+=("$logs/postgresql.txt")
fi
echo
skipped_reasons "${outputs[@]:0:2}"
summary "${outputs[@]}" || status=1
if [ $web = 0 ]; then
  echo "web: passed (scripts/test-web.sh; $logs/web.txt)"
else
  echo "web: FAILED (scripts/test-web.sh; $logs/web.txt)"
  status=1
fi
exit $status
