#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, address and undefined-behaviour sanitizers) in build-fuzz
# and runs each one: first over its kept regression inputs, then fuzzing from its seed corpus for a
# bounded time. Any crash, sanitizer report or broken property fails the run, and the input that
# caused it is left in build-fuzz/findings/.
#
#   scripts/fuzz.sh                        every harness, 30 seconds each
#   scripts/fuzz.sh --seconds 3600 cache-file   one harness for an hour
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=30
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    *) only+=("$1"); shift ;;
  esac
done

cxx=${FUZZ_CXX:-clang++-16}
cc=${FUZZ_CC:-clang-16}
# QUELT_WERROR=ON in the environment (CI) makes warnings errors here too.
cmake -S . -B build-fuzz -G Ninja -DQUELT_FUZZ=ON -DQUELT_BENCH=OFF -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUELT_WERROR="${QUELT_WERROR:-OFF}" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target quelt-fuzzers

harnesses=()
if [ "${#only[@]}" -gt 0 ]; then harnesses=("${only[@]}"); else
  for f in fuzz/*-fuzz.cpp; do n=$(basename "$f" -fuzz.cpp); harnesses+=("$n"); done
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
findings=build-fuzz/findings
mkdir -p "$findings"
failed=0
for name in "${harnesses[@]}"; do
  binary=build-fuzz/fuzz/$name-fuzz
  seeds=fuzz/corpus/$name
  regressions=fuzz/regressions/$name
  work=build-fuzz/corpus/$name  # what this run finds grows here, never in the checkout
  mkdir -p "$work"
  echo "== fuzz $name: ${seconds}s"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    "$binary" -runs=0 "$regressions" >/dev/null 2>"$findings/$name.regressions.log" ||
      { echo "fuzz $name: a kept regression input fails again"; cat "$findings/$name.regressions.log"; failed=1; continue; }
  fi
  if ! "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$findings/$name-" "$work" "$seeds" 2>"$findings/$name.log"; then
    echo "fuzz $name: finding, see below and $findings/"
    tail -n 60 "$findings/$name.log"
    failed=1
  else
    grep -E "stat::number_of_executed_units|cov:" "$findings/$name.log" | tail -n 2 || true
  fi
done
exit "$failed"
