#!/usr/bin/env bash
# The batch case beside the large job: 32 copies of the large job's picture, once
# as one call with -j(cores), once as 32 calls of -j1 under xargs -P(cores). Prints
# the wall times (median of 3, taken in turn), the throughput ratio and the one
# call's peak memory.
# Usage: bench/batch_job.sh [BUILD_DIR] [COUNT]   (ZS_PEER_DIR: folder of make_large_job.py)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
count=${2:-32}
cli="$build/src/cli/zendrasolt-cli"
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The script that makes the large job lies beside the project (../shared/bench).
/usr/bin/python3 "${ZS_PEER_DIR:-$here/../../shared/bench}/make_large_job.py" large
mkdir pics
for i in $(seq -w 1 "$count"); do cp large.png "pics/p$i.png"; done

now() { date +%s.%N; }
one_call() { rm -rf out; "$cli" -q -c large.cfg -j "$cores" --force --output-dir out pics/*.png; }
many_calls() {
  rm -rf out; mkdir out
  printf '%s\0' pics/*.png | xargs -0 -P "$cores" -n 1 "$cli" -q -c large.cfg -j 1 --force --output-dir out
}
declare -a a b
for run in 1 2 3; do
  t0=$(now); one_call; t1=$(now); many_calls; t2=$(now)
  a+=("$(echo "$t1 - $t0" | bc)"); b+=("$(echo "$t2 - $t1" | bc)")
done
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
ma=$(median "${a[@]}"); mb=$(median "${b[@]}")
peak=$( { /usr/bin/time -f '%M' "$cli" -q -c large.cfg -j "$cores" --force --output-dir out pics/*.png; } 2>&1 | tail -1)
printf 'batch of %d pictures on %d cores\n' "$count" "$cores"
printf '  one call -j%d:         %6.2f s\n' "$cores" "$ma"
printf '  %d calls -j1, xargs -P%d: %6.2f s\n' "$count" "$cores" "$mb"
printf '  throughput, one call vs xargs: %.2f x   (goal >= 0.85 x; before: 0.14 x)\n' "$(echo "$mb / $ma" | bc -l)"
printf '  peak memory of the one call: %.0f MiB   (before: 104 MB)\n' "$(echo "$peak / 1024" | bc -l)"
