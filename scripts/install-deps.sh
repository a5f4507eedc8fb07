#!/usr/bin/env bash
# Installs Debian's packages that building, testing and running need.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-image-formats-plugins libgl-dev
  libgtest-dev libgmock-dev
  libdeflate-dev libisal-dev
  # only the benchmarks (-DZENDRASOLT_BENCH=ON, as scripts/test.sh builds them)
  libbenchmark-dev libspng-dev libpng-dev zlib1g-dev
  libtesseract-dev tesseract-ocr-eng
  xvfb xauth
  dpkg-dev file librsvg2-bin help2man man-db groff-base bsdextrautils bash-completion
  desktop-file-utils appstream parallel
  python3-numpy
  clang libclang-rt-14-dev clang-format universal-ctags
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
