#!/usr/bin/env bash
# The legend's numbers read on generated maps from three renderers (a drawing of
# the fixture script's own, matplotlib, gnuplot): about 3 N maps of stepped,
# smooth and logarithmic bars, both orientations, label fonts 9 to 14 px, formats
# %.3f, %g, integers, exponents and the typeset minus, some JPEG at quality 60 and
# some with a label blotted out. Everything runs on one core (taskset -c 0).
#   bench/legend_values.sh [BUILD_DIR] [N] [SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
n=${2:-30}
seed=${3:-19}
if ! /usr/bin/python3 -c "import matplotlib, numpy, PIL" 2>/dev/null || ! command -v gnuplot >/dev/null; then
  echo "needs Debian's python3-matplotlib, python3-numpy, python3-pil and gnuplot-nox (apt-get install them)" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 tests/data/legend-values/make_value_fixtures.py --bench "$work" "$n" "$seed"
export QT_QPA_PLATFORM=offscreen
mkdir "$work/true"
echo "the reading and fit alone, on the manifest's bar (bench_legend_values):"
taskset -c 0 "$build/bench/bench_legend_values" "$work"
echo
echo "the same on the bar that the pick locates, the truth at the pick's places:"
taskset -c 0 "$build/bench/bench_legend_values" "$work" --pick "$work/true"
echo
echo "end to end through zendrasolt-cli; results against the true legend's at the pick's places:"
taskset -c 0 /usr/bin/python3 bench/legend_values.py --cli "$build/src/cli/zendrasolt-cli" --true-scales "$work/true" "$work"
