#!/usr/bin/env bash
# Finding the map measured on generated maps: N maps from each of matplotlib,
# gnuplot's png terminal and its pngcairo terminal (layouts, backgrounds, frames,
# ticks, bars and titles drawn at random), with their true plot areas and bars.
#   bench/bench_find_map.sh [BUILD_DIR] [MAPS_PER_RENDERER] [SEED]
# First the finds against the truth and their time (bench_find_map); then the
# whole batch: one call with --field auto --pick-legend auto under accurate
# matching and no configuration, against each map run on its hand-made set-up
# (the true plot area and a line along the bar's centre), the difference per node
# in bands of the picked legend (a smooth bar: in 15ths of its range).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
maps=${2:-20}
seed=${3:-17}
if ! /usr/bin/python3 -c "import matplotlib, numpy, PIL" 2>/dev/null || ! command -v gnuplot >/dev/null; then
  echo "needs Debian's python3-matplotlib, python3-numpy, python3-pil and gnuplot-nox (apt-get install them)" >&2
  exit 2
fi
cli=$build/src/cli/zendrasolt-cli
work=$(mktemp -d)
# ZS_BENCH_KEEP=1 keeps the maps and results (the folder is named at the end).
[[ -n ${ZS_BENCH_KEEP:-} ]] || trap 'rm -rf "$work"' EXIT
/usr/bin/python3 tests/data/findmap/make_findmap_fixtures.py --bench "$work" "$maps" "$seed"
export QT_QPA_PLATFORM=offscreen
"$build/bench/bench_find_map" "$work/manifest.txt" 5

# The batch, without a configuration: the scale wholly from each picture's pick,
# its values 0..1000 from the first entry to the last; the grid given.
job=(-q -j 1 --grid 40x30 --node-size 5 --fill-values 0,1000 --match ciede2000 --tolerance 5)
mapfile -t ok < <(awk '!/^#/ && $2 == "ok" && $7 != "none" {print $1}' "$work/manifest.txt")
start=$(date +%s.%N)
(cd "$work" && "$OLDPWD/$cli" "${job[@]}" --field auto --pick-legend auto --output-dir auto "${ok[@]}" 2>/dev/null) ||
  echo "the batch refused some maps (status $?)"
end=$(date +%s.%N)
echo "batch of ${#ok[@]} maps in one call, one thread: $(echo "$end - $start" | bc) s"
refused=0
mkdir -p "$work/hand"
while read -r file expect l t r b orientation bl bt br bb _; do
  [[ $file == \#* || $expect != ok || $orientation == none ]] && continue
  if [[ $orientation == vertical ]]; then
    line="$(((bl + br) / 2)),$bb,$(((bl + br) / 2)),$bt"
  else
    line="$bl,$(((bt + bb) / 2)),$br,$(((bt + bb) / 2))"
  fi
  if (cd "$work" && "$OLDPWD/$cli" "${job[@]}" --field "$l,$t,$r,$b" --pick-legend "$line" --output-dir hand \
    "$file" 2>/dev/null); then
    # The pick's entries: a band is 1000 / (entries - 1).
    (cd "$work" && "$OLDPWD/$cli" --pick-legend "$line" --print-legend "$file" | wc -l) \
      >"$work/hand/${file%.*}.entries"
  else
    refused=$((refused + 1))
  fi
done <"$work/manifest.txt"
echo "hand-made set-ups whose legend line the pick refuses (left out): $refused"
/usr/bin/python3 - "$work" <<'EOF'
import math, os, sys
work = sys.argv[1]
def gap(x, y):  # nodes without data on both sides agree
    if math.isnan(x) or math.isnan(y):
        return 0.0 if math.isnan(x) and math.isnan(y) else math.inf
    return abs(x - y)
hand_dir, auto_dir = os.path.join(work, "hand"), os.path.join(work, "auto")
def values(path):
    with open(path) as f:
        return [float(v) for v in f.read().split()]
p95s, missing = [], []
for name in sorted(n for n in os.listdir(hand_dir) if n.endswith(".txt")):
    with open(os.path.join(hand_dir, name[:-4] + ".entries")) as f:
        # A smooth bar (many entries) counts in 16ths of its range, as the default scale.
        band = 1000.0 / (min(int(f.read()), 16) - 1)
    auto = os.path.join(auto_dir, name)
    if not os.path.exists(auto):
        missing.append(name)
        continue
    a, h = values(auto), values(os.path.join(hand_dir, name))
    d = sorted(gap(x, y) / band for x, y in zip(a, h))
    p95s.append((d[int(0.95 * (len(d) - 1))], name))
if os.environ.get("ZS_BENCH_VERBOSE"):
    for p, name in sorted(p95s, reverse=True):
        if p > 0.05:
            print("  %s: p95 %.3f band" % (name, p))
groups = {}
for p, name in p95s:
    groups.setdefault(name.rsplit("-", 1)[0], []).append((p, name))
print("maps within 0.05 band (p95 over nodes) of the hand-made set-up; auto refused where the hand worked: %d"
      % len(missing))
for group, items in sorted(groups.items()):
    within = sum(1 for p, _ in items if p <= 0.05)
    worst = max(items)
    print("  %-12s %3d of %3d (%5.1f%%), worst p95 %.3f band (%s)" %
          (group, within, len(items), 100.0 * within / len(items), worst[0], worst[1]))
EOF
[[ -z ${ZS_BENCH_KEEP:-} ]] || echo "maps and results in $work"
