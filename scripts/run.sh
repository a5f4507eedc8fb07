#!/usr/bin/env bash
# Builds the program, runs the command-line tool on the sample picture, and
# starts the window in the examples folder (where it keeps Zendrasolt.cfg).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target zendrasolt zendrasolt-cli
cd examples
../build/src/cli/zendrasolt-cli --force -o sample.txt sample.png
echo "sample.png -> examples/sample.txt: $(wc -l < sample.txt) lines"
exec ../build/src/gui/zendrasolt
