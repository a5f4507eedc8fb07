#!/usr/bin/env bash
# Whole-process times of the large job (a 4000 x 3000 PNG, grid 1000 x 1000, node
# size 10) beside their yardsticks; each pair is run in turn, medians of RUNS:
#   the command line on one thread and on all cores against the numpy peer;
#   a 1 x 1 grid run, which is little more than reading the picture, against a
#   program that only loads the picture with QImage and converts it to RGB888.
# Usage: bench/large_job.sh [BUILD_DIR] [RUNS]
#   (ZS_PEER_DIR: folder of make_large_job.py and numpy_peer.py)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-5}
cli="$build/src/cli/zendrasolt-cli"
load="$build/bench/qimage_load"
# The peer's scripts lie beside the project (../shared/bench).
peer_dir=${ZS_PEER_DIR:-$here/../../shared/bench}
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
/usr/bin/python3 "$peer_dir/make_large_job.py" large

now() { date +%s.%N; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

cli_one() { "$cli" -q -j 1 -c large.cfg --force -o out.txt large.png; }
cli_all() { "$cli" -q -j "$cores" -c large.cfg --force -o out.txt large.png; }
cli_read() { "$cli" -q -j "$cores" -c large.cfg --grid 1x1 --force -o out.txt large.png; }
cli_read_one() { "$cli" -q -j 1 -c large.cfg --grid 1x1 --force -o out.txt large.png; }
peer() { /usr/bin/python3 "$peer_dir/numpy_peer.py" large.png large.cfg peer.txt; }
qimage() { "$load" large.png >/dev/null; }

# Runs functions A and B in turn RUNS times; prints their median wall seconds.
pair() {
  local -a ta=() tb=()
  local t0 t1 t2
  for ((i = 0; i < runs; i++)); do
    t0=$(now); "$1"; t1=$(now); "$2"; t2=$(now)
    ta+=("$(echo "$t1 - $t0" | bc)"); tb+=("$(echo "$t2 - $t1" | bc)")
  done
  echo "$(median "${ta[@]}") $(median "${tb[@]}")"
}

printf 'large job: 4000 x 3000 PNG, grid 1000 x 1000, node size 10; whole processes, medians of %d runs in turn\n' "$runs"
read -r a b < <(pair cli_one peer)
printf '  zendrasolt-cli -j1          %7.3f s   numpy peer       %7.3f s   %5.1f x faster   (goal >= 12 x)\n' \
  "$a" "$b" "$(echo "$b / $a" | bc -l)"
read -r a b < <(pair cli_all peer)
printf '  zendrasolt-cli -j%-3d        %7.3f s   numpy peer       %7.3f s   %5.1f x faster   (goal >= 25 x)\n' \
  "$cores" "$a" "$b" "$(echo "$b / $a" | bc -l)"
read -r a b < <(pair cli_read qimage)
printf '  1 x 1 grid -j%-3d            %7.3f s   QImage + RGB888  %7.3f s   %5.2f x the time (goal <= 0.4 x)\n' \
  "$cores" "$a" "$b" "$(echo "$a / $b" | bc -l)"
read -r a b < <(pair cli_read_one qimage)
printf '  1 x 1 grid -j1              %7.3f s   QImage + RGB888  %7.3f s   %5.2f x the time\n' \
  "$a" "$b" "$(echo "$a / $b" | bc -l)"
