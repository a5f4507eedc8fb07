#!/usr/bin/env bash
# Makes the Debian package and installs it, through sudo when not root (root needs
# no sudo, which a bare Debian does not have).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
(cd build && cpack -G DEB >/dev/null)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
deb=$(ls build/zendrasolt_*.deb | tail -n 1)
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "./$deb"
echo "installed $deb; remove it with: ${sudo:+sudo }apt-get remove zendrasolt"
