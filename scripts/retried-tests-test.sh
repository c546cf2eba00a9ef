#!/usr/bin/env bash
# Checks retried-tests.sh against ctest's own words for a run with one retry: a test that passed on
# its second run, one that failed twice, one that timed out once, and tests that passed at once.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/ctest.log" <<'LOG'
Test project /build
    Start 1: Flaky.Once
1/5 Test #1: Flaky.Once ...........................***Failed    0.13 sec
first-fail

    Start 1: Flaky.Once
    Test #1: Flaky.Once ...........................   Passed    0.05 sec
2/5 Test #2: Good.Always ..........................   Passed    0.01 sec
3/5 Test #3: Cases/Bad.Always/0 ...................***Failed    0.02 sec
    Test #3: Cases/Bad.Always/0 ...................***Failed    0.01 sec
4/5 Test #4: widget-host-browser ..................***Timeout 600.01 sec
    Test #4: widget-host-browser ..................   Passed   40.00 sec
5/5 Test #5: Other.Good ...........................   Passed    0.01 sec
LOG
printf '3:Cases/Bad.Always/0\n' >"$work/LastTestsFailed.log"

expected='== needed a retry: 3 test(s); each is a fault to find
  Flaky.Once (passed on retry)
  Cases/Bad.Always/0 (failed again)
  widget-host-browser (passed on retry)'
actual=$(bash "$here/retried-tests.sh" "$work/ctest.log" "$work/LastTestsFailed.log")
[ "$actual" = "$expected" ] || { printf 'expected:\n%s\nactual:\n%s\n' "$expected" "$actual"; exit 1; }

# A run where everything passed at once prints nothing.
grep -v '\*\*\*' "$work/ctest.log" >"$work/clean.log"
[ -z "$(bash "$here/retried-tests.sh" "$work/clean.log")" ] || { echo "a clean run printed a retry block"; exit 1; }
echo "retried-tests: ok"
