#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each for SECONDS
# (default 30), all at once, on a copy of its seeds in fuzz/corpus/<target>/ (and
# with fuzz/<target>.dict when there is one), so that the repository is left as
# it is. Prints each target's executions and
# coverage; fails when a target finds a crash, a leak or a sanitizer report,
# whose input is kept in the run's folder (printed).
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
jobs=${ZS_JOBS:-$(nproc)}

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DZENDRASOLT_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target zs_fuzz

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then  # every target built
  for program in build-fuzz/fuzz/fuzz_*; do
    [ -f "$program" ] && [ -x "$program" ] && targets+=("$(basename "$program")")
  done
fi
run=$(mktemp -d /tmp/zs-fuzz-XXXXXX)
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$run/$t/corpus"
  [ -d "fuzz/corpus/$t" ] && cp -r "fuzz/corpus/$t/." "$run/$t/corpus/"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  # Qt's platform plugin is not needed; -rss_limit_mb leaves room for the largest
  # picture's decoding under AddressSanitizer.
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "build-fuzz/fuzz/$t" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=30 -print_final_stats=1 \
    "${dict[@]}" -artifact_prefix="$run/$t/" "$run/$t/corpus" >"$run/$t/log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$run/$t/log" | tail -1 || true)
    echo "$t: ${line:-no summary}"
  else
    status=1
    echo "$t: FAILED; log and input in $run/$t/"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$run/$t/log" | head -20 || true
  fi
done
[ $status -eq 0 ] && rm -rf "$run"
exit $status
