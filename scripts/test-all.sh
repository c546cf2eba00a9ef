#!/usr/bin/env bash
# Sets up everything and runs every test: unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the whole suite (unit, end-to-end against real PulseAudio
# and PipeWire, node and headless Chromium) on the normal build, the fuzzers and the package.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --tests
if [ -f package-lock.json ]; then npm ci --no-audit --no-fund; fi

jobs=$(nproc)

echo "== the house style (clang-format)"
bash scripts/check-format.sh

echo "== unit tests under address and undefined-behaviour sanitizers"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUELT_SANITIZE=ON -DQUELT_BENCH=OFF -DQUELT_WERROR=ON
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize -L unit --output-on-failure -j "$jobs"

echo "== unit tests under the thread sanitizer"
# Its own build: the thread sanitizer cannot share a process with the address sanitizer. The
# suppressions name only places inside libraries built without it (the file says why for each).
cmake -S . -B build-tsan -G Ninja -DQUELT_TSAN=ON -DQUELT_BENCH=OFF -DQUELT_WERROR=ON
cmake --build build-tsan -j "$jobs"
# One test is left to the other builds: it sets curl's one-second stall limit against a paced
# server, and the sanitizer's slowdown alone takes it past that limit. A failure is run once more,
# as in the whole suite below.
TSAN_OPTIONS="suppressions=$PWD/scripts/tsan-suppressions.txt halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan -L unit --output-on-failure -j "$jobs" --repeat until-pass:2 \
  -E '^HttpEngine\.QueuedRequestsWaitWhileTheirRefreshMovesOn$'

echo "== every test on the normal build"
cmake -S . -B build -G Ninja -DQUELT_WERROR=ON
cmake --build build -j "$jobs"
echo "== the README's main command, started and checked"
bash scripts/demo.sh --smoke
echo "== every test"
# A test that fails is run once more before the run fails: the end-to-end and browser tests
# drive real servers and a real browser on a 2-core machine; a second failure is a real one.
# Every test that needed the second run is named at the end: each is a fault to find.
ctest_log=build/Testing/test-all-ctest.log
mkdir -p build/Testing
rm -f build/Testing/Temporary/LastTestsFailed.log  # a stale one would name tests of an older run
status=0
ctest --test-dir build --output-on-failure -j "$jobs" --repeat until-pass:2 2>&1 | tee "$ctest_log" || status=$?
bash scripts/retried-tests.sh "$ctest_log" build/Testing/Temporary/LastTestsFailed.log
[ "$status" -eq 0 ] || exit "$status"
echo "== every fuzzer over its kept findings, then 30 seconds of fuzzing each"
QUELT_WERROR=ON bash scripts/fuzz.sh --seconds "${QUELT_FUZZ_SECONDS:-30}"
echo "== the Debian package, installed apart from the build tree"
bash scripts/package-test.sh build
