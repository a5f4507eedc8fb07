#!/usr/bin/env bash
# Builds and runs every test: the sources checked against clang-format and for
# functions over 120 lines, a normal build with warnings as errors and its Debian
# package checked, an AddressSanitizer
# + UndefinedBehaviorSanitizer build, a ThreadSanitizer build, then each fuzz
# target for 30 seconds on its seeds (clang's libFuzzer, all targets at once).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=${ZS_JOBS:-$(nproc)}
scripts/check-format.sh
scripts/check-function-length.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENDRASOLT_WERROR=ON -DZENDRASOLT_BENCH=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
scripts/check-package.sh build

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZENDRASOLT_WERROR=ON \
  -DZENDRASOLT_SANITIZE=ON -DZENDRASOLT_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

# ThreadSanitizer: every test without widgets (the calculation, the result file,
# the command line and its batches on several threads). Left out: the
# single-threaded number-text references, which share nothing, and the race of two
# processes for one result file (CliTest.ConcurrentRunsWithoutForceWriteOnce), a
# race of processes, not of threads, whose million-node runs took 50 of the
# stage's 60 s; the normal and sanitizer builds run both.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENDRASOLT_WERROR=ON \
  -DZENDRASOLT_TSAN=ON -DZENDRASOLT_BENCH=OFF
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -E '^(IndependentNumberText\.|CliTest\.ConcurrentRunsWithoutForceWriteOnce$)'

scripts/fuzz.sh 30
