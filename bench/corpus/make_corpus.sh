#!/bin/sh
# Makes the corpus: maps from six plotting programs with their exact truth.
#   bench/corpus/make_corpus.sh OUTDIR [--split tune|measure|all] [--seed N] [--count-per-program N]
#                               [--programs matplotlib,gnuplot,...] [-j N] [--no-install]
# Installs the plotting programs that are missing (apt-get, with sudo when not root), then
# plans the maps, draws them in parallel and writes OUTDIR/index.json. See README.md here.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { echo "usage: $0 OUTDIR [--split tune|measure|all] [--seed N] [--count-per-program N]" >&2; exit 2; }
out=$1
shift
jobs=$(($(nproc) > 12 ? 12 : $(nproc)))
install=1
plan_args=""
while [ $# -gt 0 ]; do
  case $1 in
    -j) jobs=$2; shift 2 ;;
    --no-install) install=0; shift ;;
    --split | --seed | --count-per-program | --programs) plan_args="$plan_args $1 $2"; shift 2 ;;
    *) echo "$0: unknown option $1" >&2; exit 2 ;;
  esac
done

# Debian packages of the programs, each with a file that shows it is there.
need="python3-matplotlib:/usr/lib/python3/dist-packages/matplotlib python3-scipy:/usr/lib/python3/dist-packages/scipy
python3-pil:/usr/lib/python3/dist-packages/PIL gnuplot-nox:/usr/bin/gnuplot gmt:/usr/bin/gmt
gmt-gshhg-low:/usr/share/gmt-gshhg r-cran-ggplot2:/usr/lib/R/site-library/ggplot2 octave:/usr/bin/octave
texlive-pictures:/usr/share/texlive/texmf-dist/tex/latex/pgfplots texlive-latex-extra:/usr/share/texlive/texmf-dist/tex/latex/standalone
poppler-utils:/usr/bin/pdftoppm asymptote:/usr/bin/asy imagemagick:/usr/bin/convert xvfb:/usr/bin/xvfb-run fonts-dejavu-core:/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
fonts-freefont-ttf:/usr/share/fonts/truetype/freefont/FreeSans.ttf"
missing=""
for pair in $need; do
  pkg=${pair%%:*}
  [ -e "${pair#*:}" ] || missing="$missing $pkg"
done
if [ -n "$missing" ] && [ $install = 1 ]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  echo "installing:$missing" >&2
  $sudo apt-get install -y --no-install-recommends $missing >&2
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/.work"
# shellcheck disable=SC2086
/usr/bin/python3 "$here/corpus.py" plan "$out" $plan_args
find "$out/.work/jobs" -name '*.json' | sort | xargs -P "$jobs" -n 4 /usr/bin/python3 "$here/corpus.py" render
/usr/bin/python3 "$here/corpus.py" finish "$out"
