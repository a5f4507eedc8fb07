#!/usr/bin/env bash
# The window with an 8000 x 6000 picture, builds side by side: for each build the
# median over RUNS of the time until the picture is shown, the overlay of a
# 2000 x 2000 grid and the masked pixels appear, and of the longest time the GUI
# thread is busy meanwhile (bench_window prints one run).
#   bench/bench_window.sh [BUILD_DIR [OTHER_BUILD_DIR ...]] [-r RUNS]
# Another commit is measured by building it in a second folder with this
# bench/bench_window.cpp added to it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=5
builds=()
while (($#)); do
  case $1 in
    -r) runs=$2; shift 2 ;;
    *) builds+=("$(cd "$1" && pwd)"); shift ;;
  esac
done
((${#builds[@]})) || builds=("$(cd "$here/../build" && pwd)")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
"${builds[0]}/bench/bench_window" "$work/map.png" > /dev/null 2>&1  # makes the picture
for ((i = 0; i < runs; i++)); do
  for b in "${builds[@]}"; do
    "$b/bench/bench_window" "$work/map.png" 2>/dev/null |
      sed -E "s/^(.{28}) +([0-9.]+) s +GUI thread busy at most +([0-9.]+) s\$/\1\t\2\t\3/; s|^|$b\t|"
  done
done > "$work/runs.txt"
# build, phase, seconds, busy seconds; medians per build and phase, in the order met
awk -F'\t' '
  function median(list,   n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  {
    phase = $2; sub(/ +$/, "", phase)
    key = $1 SUBSEP phase
    if (!(key in wall)) order[++count] = key
    wall[key] = wall[key] " " $3
    busy[key] = busy[key] " " $4
  }
  END {
    for (i = 1; i <= count; i++) {
      split(order[i], k, SUBSEP)
      if (k[1] != shown) { print k[1]; shown = k[1] }
      printf "  %-28s %7.3f s   GUI thread busy at most %6.3f s\n", k[2], median(wall[order[i]]), median(busy[order[i]])
    }
  }' "$work/runs.txt"
