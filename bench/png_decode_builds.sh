#!/usr/bin/env bash
# The fast PNG reader of several builds side by side: bench_png_decode of each
# build in turn, ROUNDS times, on one picture; for each build the median of each
# fast-reader line (its best of RUNS runs) and its ratio to the first build's.
#   bench/png_decode_builds.sh PICTURE.png BUILD_DIR [OTHER_BUILD_DIR ...] [-r ROUNDS]
# A bench_png_decode binary may stand for a build (a copy kept from before a change).
set -euo pipefail
rounds=5
picture=$1
shift
programs=()
while (($#)); do
  case $1 in
    -r) rounds=$2; shift 2 ;;
    *) if [ -d "$1" ]; then programs+=("$(cd "$1" && pwd)/bench/bench_png_decode"); else programs+=("$1"); fi
       shift ;;
  esac
done
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for ((i = 0; i < rounds; i++)); do
  for p in "${programs[@]}"; do
    "$p" "$picture" 7 2>/dev/null | sed -nE "s/^  (fast reader, [^ ]+ threads?, [^0-9]+[a-zA-Z]) +([0-9.]+) s.*/\1\t\2/p" |
      sed "s|^|$p\t|"
  done
done > "$work/runs.txt"
awk -F'\t' '
  { key = $1 SUBSEP $2; v[key, ++n[key]] = $3; if (!(($2) in seenLine)) { seenLine[$2] = 1; lines[++nl] = $2 }
    if (!(($1) in seenProg)) { seenProg[$1] = 1; progs[++np] = $1 } }
  function median(key,   i, j, t, m) {
    m = n[key]
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (v[key, j] < v[key, i]) { t = v[key, i]; v[key, i] = v[key, j]; v[key, j] = t }
    return m % 2 ? v[key, (m + 1) / 2] : (v[key, m / 2] + v[key, m / 2 + 1]) / 2
  }
  END {
    for (l = 1; l <= nl; l++) {
      printf "%s\n", lines[l]
      base = median(progs[1] SUBSEP lines[l])
      for (p = 1; p <= np; p++) { m = median(progs[p] SUBSEP lines[l]); printf "  %-60s %8.4f s  %5.3f x\n", progs[p], m, m / base }
    }
  }' "$work/runs.txt"
