#!/usr/bin/env bash
# The whole set-up (field, bar, bands, numbers, check) on generated maps, and the
# check of the whole measured on right and wrong set-ups.
#   bench/bench_set_up.sh [BUILD_DIR] [MAPS] [SEED]
# Two sets: busy maps (make_busy_maps.py: dense isolines and their labels, grid
# lines, markers, JPEG 85 and 60), on which the check's limit was chosen, and the
# map finder's bench maps (matplotlib, gnuplot png and pngcairo, maps drawn pixel
# by pixel, JPEG 85 and 60), measured with it. Then the whole set-up's time with
# the legend's numbers read, on the 800 x 600 busy maps, one core, and beside it
# with the axes read too (--axes auto): the axes' cost is the difference.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
maps=${2:-20}
seed=${3:-17}
if ! /usr/bin/python3 -c "import matplotlib, numpy, PIL" 2>/dev/null || ! command -v gnuplot >/dev/null; then
  echo "needs Debian's python3-matplotlib, python3-numpy, python3-pil and gnuplot-nox (apt-get install them)" >&2
  exit 2
fi
work=$(mktemp -d)
[[ -n ${ZS_BENCH_KEEP:-} ]] || trap 'rm -rf "$work"' EXIT
/usr/bin/python3 bench/make_busy_maps.py "$work/busy" "$maps" "$seed"
/usr/bin/python3 tests/data/findmap/make_findmap_fixtures.py --bench "$work/finder" "$maps" "$seed" >/dev/null
export QT_QPA_PLATFORM=offscreen OMP_THREAD_LIMIT=1
one_core=(taskset -c "$(($(nproc) - 1))")
echo "== busy maps (the limit chosen on these)"
"${one_core[@]}" "$build/bench/bench_set_up" "$work/busy/manifest.txt" 1 | sed -n '/^share/,$p'
echo "== the map finder's bench maps (measured)"
"${one_core[@]}" "$build/bench/bench_set_up" "$work/finder/manifest.txt" 1 | sed -n '/^share/,$p'
echo "== 800 x 600, with the legend's numbers, one core"
/usr/bin/python3 - "$work/busy" <<'PY' >"$work/busy/m800.txt"
import sys
from PIL import Image
d = sys.argv[1]
for line in open(d + "/manifest.txt"):
    f = line.split()[0]
    if not line.startswith("#") and f.endswith(".png") and Image.open(d + "/" + f).size == (800, 600):
        print(line.strip())
PY
"${one_core[@]}" "$build/bench/bench_set_up" "$work/busy/m800.txt" 5 --numbers | grep 'whole set-up'
echo "== the same with the axes read too, one core"
"${one_core[@]}" "$build/bench/bench_set_up" "$work/busy/m800.txt" 5 --numbers --axes >"$work/axes.txt"
grep 'whole set-up' "$work/axes.txt"
echo "    axes read on $(grep -c ' axes axes:' "$work/axes.txt") of $(grep -c ' s$' "$work/axes.txt") maps"
[[ -z ${ZS_BENCH_KEEP:-} ]] || echo "maps in $work"
