#!/usr/bin/env bash
# Peak memory (maximum resident set size, /usr/bin/time -v) of the command line
# reading the largest picture of each kind, with a 1 x 1 grid, so that the figure
# is the reading's: the table of the README.
# Usage: bench/memory_peaks.sh [BUILD_DIR] [SIDE]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
side=${2:-10000}
cli="$build/src/cli/zendrasolt-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$build/bench/make_large_pictures" "$work" "$side"
cp "$here/../tests/data/cli-map.cfg" "$work/job.cfg"
sed -i -e 's/^Width=.*/Width=1/' -e 's/^Height=.*/Height=1/' "$work/job.cfg"
buffer=$((side * side * 3))
printf '%-28s %10s %12s %14s %8s\n' picture "file MB" "peak MB" "over buffer" seconds
for picture in "$work"/*.png "$work"/*.jpg "$work"/*.tiff "$work"/*.bmp; do
  log="$work/time.txt"
  /usr/bin/time -v "$cli" -q -j "$(nproc)" -c "$work/job.cfg" --force -o "$work/out.txt" "$picture" 2>"$log"
  kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$log")
  seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$log")
  size=$(stat -c %s "$picture")
  printf '%-28s %10.1f %12.0f %14.0f %8s\n' "$(basename "$picture")" "$(echo "$size / 1000000" | bc -l)" \
    "$(echo "$kb * 1024 / 1000000" | bc -l)" "$(echo "($kb * 1024 - $buffer) / 1000000" | bc -l)" "$seconds"
done
