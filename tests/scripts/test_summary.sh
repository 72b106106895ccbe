#!/usr/bin/env bash
# scripts/test.sh's last line and status from saved output: each suite's
# count, and a failure whenever a suite failed or ran no test (the Python
# tests left out by a build without Python, a PostgreSQL run that collected
# nothing or stopped before pytest).
#   tests/scripts/test_summary.sh scripts/test.sh
set -uo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# CTest's standard output and its log, for two C/C++ tests (one skipped by
# GoogleTest) and two Python ones.
cat >"$work/ctest" <<'END'
        Start  1: Grid.Table
  1/4 Test  #1: Grid.Table ......................   Passed    0.01 sec
  2/4 Test  #2: Engine.Wide.avx512 ..............***Skipped   0.01 sec
  3/4 Test  #3: python_test_arrays ..............   Passed    1.55 sec
  4/4 Test  #4: python_benchmark_runs ...........   Passed    3.36 sec

100% tests passed, 0 tests failed out of 4
END
cat >"$work/log" <<'END'
2/4 Testing: Engine.Wide.avx512
2/4 Test: Engine.Wide.avx512
Output:
----------------------------------------------------------
[ RUN      ] Engine.Wide
/src/test_engine.cpp:55: Skipped
avx512: not on this processor
[  SKIPPED ] Engine.Wide (0 ms)
<end of output>
"Engine.Wide.avx512" end time: Dec 31 07:15 UTC
3/4 Testing: python_test_arrays
3/4 Test: python_test_arrays
Output:
----------------------------------------------------------
.......s
69 passed, 1 skipped, 2 warnings in 1.00s
<end of output>
"python_test_arrays" end time: Dec 31 07:15 UTC
4/4 Testing: python_benchmark_runs
4/4 Test: python_benchmark_runs
Output:
----------------------------------------------------------
engine alone, threads=1 ... passed in 0.5s of 12 runs
<end of output>
"python_benchmark_runs" end time: Dec 31 07:15 UTC
END
grep -v 'python_' "$work/ctest" >"$work/ctest-without-python"
sed 's/#1: Grid.Table \(\.*\)   Passed/#1: Grid.Table \1***Failed /' "$work/ctest" >"$work/ctest-failed"
printf '....\n45 passed in 3.21s\n' >"$work/pg-passed"
printf '\nno tests ran in 0.01s\n' >"$work/pg-none"
printf '=== 1 failed, 44 passed in 3.00s ===\n' >"$work/pg-failed"
printf '==== 2 errors in 0.20s ====\n' >"$work/pg-errors"
printf 'cluster.sh: initdb failed\n' >"$work/pg-stopped"

failures=0
check() {  # check STATUS LINE ARGS...: the status and the last line
  local status=$1 expected=$2 output actual
  shift 2
  output=$(bash "$script" --summary "$@")
  actual=$?
  if [ "$actual" != "$status" ] || [ "$(tail -n 1 <<<"$output")" != "$expected" ]; then
    echo "FAILED: --summary ${*##*/}: status $actual, output:"
    echo "$output"
    echo "expected status $status and: $expected"
    failures=$((failures + 1))
  fi
}
check 0 "tests: C/C++ 1 passed, 1 skipped; Python 69 passed, 1 skipped (2 CTest tests); PostgreSQL 45 passed" \
  "$work/ctest" "$work/log" "$work/pg-passed"
check 0 "tests: C/C++ 1 passed, 1 skipped; Python 69 passed, 1 skipped (2 CTest tests); PostgreSQL not run (TESSALOC_SKIP_POSTGRESQL=1)" \
  "$work/ctest" "$work/log"
check 1 "tests: C/C++ 1 passed, 1 skipped; Python 69 passed, 1 skipped (0 CTest tests): no Python test ran; PostgreSQL 45 passed" \
  "$work/ctest-without-python" "$work/log" "$work/pg-passed"
check 1 "tests: C/C++ 0 passed, 1 skipped, 1 FAILED; Python 69 passed, 1 skipped (2 CTest tests); PostgreSQL 45 passed" \
  "$work/ctest-failed" "$work/log" "$work/pg-passed"
check 1 "tests: C/C++ 1 passed, 1 skipped; Python 69 passed, 1 skipped (2 CTest tests); PostgreSQL 0 passed: no PostgreSQL test ran" \
  "$work/ctest" "$work/log" "$work/pg-none"
check 1 "tests: C/C++ 1 passed, 1 skipped; Python 69 passed, 1 skipped (2 CTest tests); PostgreSQL 44 passed, 1 FAILED" \
  "$work/ctest" "$work/log" "$work/pg-failed"
check 1 "tests: C/C++ 1 passed, 1 skipped; Python 69 passed, 1 skipped (2 CTest tests); PostgreSQL 0 passed, 2 FAILED: no PostgreSQL test ran" \
  "$work/ctest" "$work/log" "$work/pg-errors"
check 1 "tests: C/C++ 1 passed, 1 skipped; Python 69 passed, 1 skipped (2 CTest tests); PostgreSQL 0 passed: no PostgreSQL test ran" \
  "$work/ctest" "$work/log" "$work/pg-stopped"
# A skipped test's reason comes before the line.
reason=$(bash "$script" --summary "$work/ctest" "$work/log" | head -n 1)
if [ "$reason" != "skipped: Engine.Wide.avx512: avx512: not on this processor" ]; then
  echo "FAILED: the skipped test's reason: $reason"
  failures=$((failures + 1))
fi
[ $failures -eq 0 ] && echo "all summaries as expected"
exit $((failures > 0))
