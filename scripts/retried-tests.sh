#!/usr/bin/env bash
# Prints every test that failed at least once in a ctest run with `--repeat until-pass:N`, from
# ctest's own output (each attempt prints "Test #N: name ....***Failed" or "***Timeout"), and
# whether it passed on a later attempt. Each is a fault to find, in the product or in the test.
#
#   bash scripts/retried-tests.sh CTEST_OUTPUT [LastTestsFailed.log]
set -euo pipefail
output=$1
failed_log=${2:-}
mapfile -t retried < <(sed -nE 's/.*Test +#[0-9]+: ([^ ]+) \.+ *\*\*\*.*/\1/p' "$output" | awk '!seen[$0]++')
[ "${#retried[@]}" -gt 0 ] || exit 0
echo "== needed a retry: ${#retried[@]} test(s); each is a fault to find"
for name in "${retried[@]}"; do
  if [ -n "$failed_log" ] && [ -f "$failed_log" ] && cut -d: -f2- "$failed_log" | grep -qxF -- "$name"; then
    echo "  $name (failed again)"
  else
    echo "  $name (passed on retry)"
  fi
done
