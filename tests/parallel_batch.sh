#!/usr/bin/env bash
# The README's batch line: GNU parallel runs the command-line tool once per
# picture (local jobs here; --sshlogin spreads the same line over machines), and
# each result equals the one of a single run. The jobs make the missing output
# folder at the same time.
# Usage: parallel_batch.sh ZENDRASOLT_CLI DATA_DIR
set -euo pipefail
cli=$(realpath "$1")
data=$(realpath "$2")
if ! parallel --version 2>/dev/null | grep -q "GNU parallel"; then
  echo "GNU parallel is not installed: skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$data/cli-map.cfg" job.cfg
for n in 1 2 3; do cp "$data/cli-map.png" "scan-$n.png"; done
parallel -j3 "$cli" -q -j 1 -c job.cfg --output-dir out ::: *.png
for n in 1 2 3; do
  cmp "out/scan-$n.txt" "$data/cli-map.txt"
done
[ "$(ls out | wc -l)" -eq 3 ]
