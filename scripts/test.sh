#!/usr/bin/env bash
# Builds and runs every test: the sources checked against clang-format, a normal build with warnings as errors, its Debian
# package checked, then an AddressSanitizer + UndefinedBehaviorSanitizer build,
# then each fuzz target for 30 seconds on its seeds (clang's libFuzzer, all
# targets at once).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=${ZS_JOBS:-$(nproc)}
scripts/check-format.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENDRASOLT_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
scripts/check-package.sh build

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZENDRASOLT_WERROR=ON \
  -DZENDRASOLT_SANITIZE=ON -DZENDRASOLT_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

scripts/fuzz.sh 30
