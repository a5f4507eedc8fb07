#!/usr/bin/env bash
# Fails when a function under src/ is longer than the limit (120 lines by default),
# naming each one. Universal-ctags gives every function's first and last line (called
# by its own name: "ctags" may be another program's alternative).
set -euo pipefail
cd "$(dirname "$0")/.."
limit=${1:-120}
long=$(git ls-files -z 'src/*.cpp' 'src/*.h' |
  xargs -0 ctags-universal -f - --languages=C++ --kinds-C++=f --fields=+ne |
  awk -F'\t' -v limit="$limit" '{
    line = ""; end = ""
    for (i = 4; i <= NF; i++) {
      if ($i ~ /^line:/) line = substr($i, 6)
      if ($i ~ /^end:/) end = substr($i, 5)
    }
    if (line != "" && end != "" && end - line + 1 > limit)
      printf "%s:%s: %s is %d lines\n", $2, line, $1, end - line + 1
  }')
if [ -n "$long" ]; then
  echo "functions longer than $limit lines:" >&2
  echo "$long" >&2
  exit 1
fi
echo "function length: none over $limit lines"
