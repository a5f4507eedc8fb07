#!/usr/bin/env bash
# Finding the map measured on generated maps: N maps from each of matplotlib,
# gnuplot's png terminal and its pngcairo terminal (layouts, backgrounds, frames,
# ticks, bars and titles drawn at random), with their true plot areas and bars.
#   bench/bench_find_map.sh [BUILD_DIR] [MAPS_PER_RENDERER] [SEED]
# First the finds against the truth and their time (bench_find_map); then the
# whole batch: one call with --field auto --pick-legend auto under accurate
# matching, against each map run on its hand-made set-up (the true plot area and
# a line along the bar's centre), the difference per node in bands (the scale's
# values are 0..15, one band apart).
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
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 tests/data/findmap/make_findmap_fixtures.py --bench "$work" "$maps" "$seed"
export QT_QPA_PLATFORM=offscreen
"$build/bench/bench_find_map" "$work/manifest.txt" 5

# The batch. The configuration's colours are replaced by each pick; its values stay.
{
  echo "[Scale]"
  for i in $(seq 0 15); do echo "Color$i=$((i * 1000))"; echo "Depth$i=$i"; done
  printf '[Grig]\nWidth=40\nHeight=30\nNodeSize=5\n[Field]\nLeft=0\nRight=1\nTop=0\nBottom=1\n'
} >"$work/job.cfg"
matching=(--match ciede2000 --tolerance 5)
mapfile -t ok < <(awk '!/^#/ && $2 == "ok" && $7 != "none" {print $1}' "$work/manifest.txt")
start=$(date +%s.%N)
(cd "$work" && "$OLDPWD/$cli" -q -j 1 -c job.cfg "${matching[@]}" --field auto --pick-legend auto \
  --output-dir auto "${ok[@]}") || echo "the batch refused some maps (status $?)"
end=$(date +%s.%N)
echo "batch of ${#ok[@]} maps in one call, one thread: $(echo "$end - $start" | bc) s"
refused=0
while read -r file expect l t r b orientation bl bt br bb _; do
  [[ $file == \#* || $expect != ok || $orientation == none ]] && continue
  if [[ $orientation == vertical ]]; then
    line="$(((bl + br) / 2)),$bb,$(((bl + br) / 2)),$bt"
  else
    line="$bl,$(((bt + bb) / 2)),$br,$(((bt + bb) / 2))"
  fi
  (cd "$work" && "$OLDPWD/$cli" -q -j 1 -c job.cfg "${matching[@]}" --field "$l,$t,$r,$b" --pick-legend "$line" \
    --output-dir hand "$file" 2>/dev/null) || refused=$((refused + 1))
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
for name in sorted(os.listdir(hand_dir)):
    auto = os.path.join(auto_dir, name)
    if not os.path.exists(auto):
        missing.append(name)
        continue
    a, h = values(auto), values(os.path.join(hand_dir, name))
    d = sorted(gap(x, y) for x, y in zip(a, h))
    p95s.append((d[int(0.95 * (len(d) - 1))], name))
within = sum(1 for p, _ in p95s if p <= 0.05)
print("maps within 0.05 band (p95 over nodes) of the hand-made set-up: %d of %d (%.1f%%); "
      "worst p95 %.3f band (%s); auto refused where the hand worked: %d" %
      (within, len(p95s), 100.0 * within / max(1, len(p95s)), max(p95s)[0] if p95s else 0,
       max(p95s)[1] if p95s else "-", len(missing)))
EOF
