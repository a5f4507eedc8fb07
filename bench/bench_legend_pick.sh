#!/usr/bin/env bash
# The legend pick measured on matplotlib maps: 12 stepped and 12 continuous maps
# (several colour maps, sizes and both bar orientations), each as PNG and JPEG at
# quality 70 and 50, 40 random drags per picture; then the same with drags that
# stop up to one cell short of the ends; then lines across the maps, which must
# all be refused; then the kinds of bar once read wrong (make_pick_cases.py:
# right, refused, wrong).
#   bench/bench_legend_pick.sh [BUILD_DIR] [MAPS_PER_KIND] [DRAGS] [SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
maps=${2:-12}
drags=${3:-40}
seed=${4:-13}
if ! /usr/bin/python3 -c "import matplotlib, numpy, PIL" 2>/dev/null; then
  echo "needs Debian's python3-matplotlib, python3-numpy and python3-pil (apt-get install them)" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 tests/data/legend/make_legend_fixtures.py --bench "$work" "$maps" "$seed"
export QT_QPA_PLATFORM=offscreen
echo "drags overshooting each end by -4 to +40 pixels:"
"$build/bench/bench_legend_pick" "$work/manifest.txt" "$drags" 1
echo "drags stopping 0 to 1 cell short of each end:"
"$build/bench/bench_legend_pick" "$work/manifest.txt" "$drags" 2 short
echo "lines across the maps instead of the bar (found: wrong picks):"
"$build/bench/bench_legend_pick" "$work/manifest.txt" "$drags" 3 plot
echo "the cases once read wrong (make_pick_cases.py --all), one pick along each bar's true line:"
/usr/bin/python3 tests/data/legend/make_pick_cases.py --all "$work/cases" "$seed"
"$build/bench/bench_legend_pick" "$work/cases/cases.txt" line | tail -1
