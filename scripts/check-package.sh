#!/usr/bin/env bash
# Makes the Debian package from a built tree and checks what it installs: the
# programs run from the unpacked tree, the desktop entry, AppStream data and
# manual pages validate, the bash completion completes. As root it also installs
# the package with dpkg and apt-get, runs the tool from PATH and removes it.
# Usage: scripts/check-package.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=$(realpath "${1:-build}")
id=org.zendrasolt.Zendrasolt
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/zendrasolt_${version}_amd64.deb

rm -f "$deb"
(cd "$build" && cpack -G DEB >/dev/null)
[ -f "$deb" ] || { echo "no $deb"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root
dpkg-deb -x "$deb" "$root"
fail() { echo "check-package: $*" >&2; exit 1; }
for f in usr/bin/zendrasolt usr/bin/zendrasolt-cli \
         usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/$id.svg \
         usr/share/icons/hicolor/48x48/apps/$id.png usr/share/icons/hicolor/256x256/apps/$id.png \
         usr/share/man/man1/zendrasolt.1.gz usr/share/man/man1/zendrasolt-cli.1.gz \
         usr/share/man/man5/zendrasolt.cfg.5.gz usr/share/doc/zendrasolt/examples/Zendrasolt.cfg \
         usr/share/bash-completion/completions/zendrasolt-cli; do
  [ -e "$root/$f" ] || fail "the package lacks /$f"
done
for size in 48 256; do
  file "$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png" | grep -q "PNG image data, $size x $size" ||
    fail "the ${size} px icon is not ${size} x ${size}"
done

# The programs run from the unpacked tree.
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$tmp/runtime HOME=$tmp/home
mkdir -m 700 "$XDG_RUNTIME_DIR" "$HOME"
[ "$("$root/usr/bin/zendrasolt-cli" --version)" = "zendrasolt-cli $version" ] || fail "zendrasolt-cli --version"
[ "$("$root/usr/bin/zendrasolt" --version)" = "zendrasolt $version" ] || fail "zendrasolt --version"
cp tests/data/cli-map.png tests/data/cli-map.cfg "$HOME"
(cd "$HOME" && "$root/usr/bin/zendrasolt-cli" -q -c cli-map.cfg cli-map.png && cmp cli-map.txt "$src/tests/data/cli-map.txt") ||
  fail "zendrasolt-cli gives another result"
# The legend's numbers are read through the Tesseract module the package installs.
cp tests/data/legend-values/pil-stepped-v.png "$HOME"
(cd "$HOME" && "$root/usr/bin/zendrasolt-cli" -q -c cli-map.cfg --pick-legend 479,359,479,39 --print-legend \
  --read-legend-values pil-stepped-v.png | grep -q "0.625") || fail "zendrasolt-cli --read-legend-values"
# The window with a picture, as the desktop entry starts it, is still up after 3 s.
status=0
(cd "$HOME" && timeout 3 "$root/usr/bin/zendrasolt" cli-map.png) || status=$?
[ "$status" -eq 124 ] || fail "the window ended with status $status"

# The desktop files and manual pages.
desktop-file-validate "$root/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >/dev/null
for page in "$root"/usr/share/man/man1/*.1.gz "$root"/usr/share/man/man5/*.5.gz; do
  warnings=$(MANWIDTH=80 man -l -Tutf8 "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
  warnings=$(zcat "$page" | groff -ww -z -man 2>&1)
  [ -z "$warnings" ] || fail "groff $page: $warnings"
done
# The command-line tool's exit status in its own section, once.
[ "$(MANWIDTH=80 man -l "$root/usr/share/man/man1/zendrasolt-cli.1.gz" 2>/dev/null | col -bx | grep -ci "exit status")" -eq 1 ] ||
  fail "the manual page of zendrasolt-cli does not list the exit status once"

# The bash completion: options from --help, pictures, configuration files for -c,
# any file for -o,
# directories for --output-dir.
mkdir "$tmp/comp" "$tmp/comp/results"
touch "$tmp/comp/"{a.png,b.TIF,job.cfg,notes.txt}
completions() {
  (cd "$tmp/comp" && PATH="$root/usr/bin:$PATH" bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    source "$0"
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _zendrasolt_cli zendrasolt-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    printf "%s\n" "${COMPREPLY[@]}" | sort | xargs' "$root/usr/share/bash-completion/completions/zendrasolt-cli" "$@")
}
expect() {
  local want=$1; shift
  local got; got=$(completions "$@")
  [ "$got" = "$want" ] || fail "completing '$*': '$got', not '$want'"
}
[ -f /usr/share/bash-completion/bash_completion ] || fail "bash-completion is not installed"
expect "--output --output-dir" zendrasolt-cli --outp
expect "--force" zendrasolt-cli a.png --forc
expect "a.png b.TIF results" zendrasolt-cli ""
expect "job.cfg results" zendrasolt-cli -c ""
expect "a.png b.TIF job.cfg notes.txt results" zendrasolt-cli -o ""
expect "results" zendrasolt-cli --output-dir ""
expect "" zendrasolt-cli --jobs ""
expect "ciede2000 rgb" zendrasolt-cli --match ""
expect "ciede2000" zendrasolt-cli --match=c
expect "csv tsv" zendrasolt-cli --format ""
expect "csv" zendrasolt-cli --format=c
expect "auto" zendrasolt-cli --field ""  # or the edges, which are no words
expect "auto" zendrasolt-cli --pick-legend=a
for option in --tolerance --no-data --grid --node-size --decimals --fill-values --bar-range; do
  expect "" zendrasolt-cli "$option" ""
done
touch "$tmp/comp/"{c.jpg,d.jpeg}
expect "a.png c.jpg d.jpeg results" zendrasolt-cli --preview ""
expect "results" zendrasolt-cli --output-dir=r

# Installed as a user would: dpkg, then apt-get for what it lacks; removed again.
if [ "$(id -u)" -ne 0 ]; then
  echo "check-package: not root, so the package is not installed into the system"
elif dpkg-query -W -f='${Status}' zendrasolt 2>/dev/null | grep -q "install ok installed"; then
  echo "check-package: zendrasolt is installed already, so the package is not installed over it"
else
  trap 'dpkg -r zendrasolt >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
  dpkg -i "$deb" >/dev/null || true  # what is missing comes with the next line
  DEBIAN_FRONTEND=noninteractive apt-get install -f -y -q >/dev/null
  [ "$(command -v zendrasolt-cli)" = /usr/bin/zendrasolt-cli ] || fail "zendrasolt-cli is not on PATH"
  (cd "$HOME" && zendrasolt-cli --help >/dev/null) || fail "zendrasolt-cli --help from PATH"
  man -w zendrasolt-cli >/dev/null || fail "man cannot find zendrasolt-cli"
  man -w 5 zendrasolt.cfg >/dev/null || fail "man cannot find zendrasolt.cfg(5)"
  [ -f /usr/share/doc/zendrasolt/examples/Zendrasolt.cfg ] || fail "the sample configuration is not installed"
  dpkg -r zendrasolt >/dev/null
  ! dpkg-query -W -f='${Status}' zendrasolt 2>/dev/null | grep -q "install ok installed" || fail "dpkg -r left it"
fi
echo "check-package: $deb is fine"
