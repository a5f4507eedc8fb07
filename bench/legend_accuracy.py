#!/usr/bin/python3
"""Results of a picked legend against the truth: maps of the known field of
make_accuracy_fixtures.py with a colour bar below them, rendered by matplotlib,
calculated by zendrasolt-cli with the legend picked along the bar
(--pick-legend, --fill-values) under accurate matching.

  legend_accuracy.py [--cli PATH] [--keep DIR]

Stepped maps of 5, 9, 12, 24 and 32 bands (isolines over the map, PNG and JPEG at
quality 60): the bands the pick found against the true count, and the errors in
bands (the value distance between two neighbouring bands) with --fill-values at
the first and last band's centres; goal p95 <= 0.45, max <= 0.55. Smooth bars of
three colour maps: the errors in sixteenths of the range (accuracy.py's band of
a continuous map) with the picked legend and with the colour map's true 256
entries, and their difference; goal p95 within 0.01 and max within 0.05 of the
true legend's. All with --match ciede2000 --tolerance 5 (and --continuous for
the smooth bars). Needs Debian's python3-numpy and python3-matplotlib.
"""

import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib import cm  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_accuracy_fixtures as fx  # noqa: E402
from accuracy import parse, truth  # noqa: E402

MARGIN = 20      # white around the map
BAR_GAP = 24     # between the map and the bar
BAR_HEIGHT = 16
BAR_INSET = 40   # the bar is this much shorter than the map on each side
STEPPED = [(5, "jet"), (9, "viridis"), (12, "turbo"), (24, "plasma"), (32, "RdYlBu_r")]
SMOOTH = ["viridis", "jet", "magma"]


def render(path, kind, cmap_name, bands, quality=None):
    """The map at (MARGIN, MARGIN), W x H, and its colour bar below; returns the
    bar's line for the pick (low end to high end, along its middle) and a stepped
    map's true band colours."""
    width, height = fx.W + 2 * MARGIN, 420  # sizes whose hundredths are exact: whole pixels
    fig = plt.figure(figsize=(width / 100, height / 100), dpi=100)
    ax = fig.add_axes([MARGIN / width, 1 - (MARGIN + fx.H) / height, fx.W / width, fx.H / height])
    ax.set_axis_off()
    ax.set_xlim(0, fx.W)
    ax.set_ylim(fx.H, 0)
    bar_top = MARGIN + fx.H + BAR_GAP
    cax = fig.add_axes([(MARGIN + BAR_INSET) / width, 1 - (bar_top + BAR_HEIGHT) / height,
                        (fx.W - 2 * BAR_INSET) / width, BAR_HEIGHT / height])
    cmap = cm.get_cmap(cmap_name)
    if kind == "stepped":
        levels = np.linspace(fx.VMIN, fx.VMAX, bands + 1)
        levels[0] -= 1e-9
        levels[-1] += 1e-9
        cs = ax.contourf(fx.XS, fx.YS, fx.F, levels=levels, cmap=cmap)
        ax.contour(fx.XS, fx.YS, fx.F, levels=levels[1:-1], colors="0.3", linewidths=0.8)
        fig.colorbar(cs, cax=cax, orientation="horizontal")
        colours = [(np.array(c.get_facecolor()[0][:3]) * 255).round() for c in cs.collections]
    else:
        colours = None
        im = ax.imshow(fx.F, cmap=cmap, vmin=fx.VMIN, vmax=fx.VMAX, extent=(0, fx.W, fx.H, 0),
                       interpolation="nearest")
        fig.colorbar(im, cax=cax, orientation="horizontal")
    cax.tick_params(labelsize=7)
    kw = {"pil_kwargs": {"quality": quality}} if quality else {}
    fig.savefig(path, dpi=100, **kw)
    plt.close(fig)
    y = bar_top + BAR_HEIGHT // 2
    return (MARGIN + BAR_INSET - 6, y, MARGIN + fx.W - BAR_INSET + 6, y), colours


def config(path, colours=None, values=None):
    """Grid and field over the map; a scale when given (BGR integers as the window writes)."""
    lines = []
    if colours is not None:
        lines += ["[Scale]", f"Count={len(colours)}"]
        for n, (c, v) in enumerate(zip(colours, values)):
            r, g, b = (int(x) for x in c)
            lines += [f"Color{n}={r | g << 8 | b << 16}", f"Depth{n}={v:.6f}"]
    lines += ["[Grig]", f"Width={fx.GRID[0]}", f"Height={fx.GRID[1]}", f"NodeSize={fx.NODE_SIZE}",
              "[Field]", f"Left={MARGIN}", f"Right={MARGIN + fx.W - 1}", f"Top={MARGIN}",
              f"Bottom={MARGIN + fx.H - 1}"]
    with open(path, "w", newline="") as fh:
        fh.write("".join(line + "\r\n" for line in lines))


def run(cli, args):
    p = subprocess.run([cli, "-o", "-", "--match", "ciede2000", "--tolerance", "5"] + args,
                       capture_output=True)
    return p.returncode, p.stdout, p.stderr.decode(errors="replace").strip()


def errors(values, t, step):
    err = np.abs(values - t) / step
    ok = ~np.isnan(err)
    e = err[ok]
    return np.percentile(e, 95), e.max(), int(err.size - e.size)


def count_picked(cli, picture, line):
    p = subprocess.run([cli, "--pick-legend", ",".join(map(str, line)), "--print-legend", picture],
                       capture_output=True)
    return len(p.stdout.split()) if p.returncode == 0 else 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", default=os.path.join(HERE, "..", "build", "src", "cli", "zendrasolt-cli"))
    ap.add_argument("--keep", help="write the maps here and keep them")
    args = ap.parse_args()
    global fx_truth
    fx_truth = truth()
    failed = False
    work = args.keep or tempfile.mkdtemp()
    os.makedirs(work, exist_ok=True)
    cfg = os.path.join(work, "grid.cfg")
    config(cfg)
    print(f"{'map':28} {'bands':>5} {'found':>5} {'p95':>6} {'max':>6} {'nodata':>6} {'true p95':>8} "
          f"{'true max':>8}  goal")
    for bands, cmap_name in STEPPED:
        step = (fx.VMAX - fx.VMIN) / bands
        first, last = fx.VMIN + step / 2, fx.VMAX - step / 2
        for ext, quality in (("png", None), ("jpg", 60)):
            name = f"stepped{bands:02d}-{cmap_name}.{ext}"
            picture = os.path.join(work, name)
            line, colours = render(picture, "stepped", cmap_name, bands, quality)
            true_cfg = os.path.join(work, f"true-{bands}.cfg")
            config(true_cfg, colours, fx.VMIN + (np.arange(bands) + 0.5) * step)
            _, tout, _ = run(args.cli, ["-c", true_cfg, picture])
            tp95, tworst, _ = errors(parse(tout), fx_truth, step)
            found = count_picked(args.cli, picture, line)
            status, out, err = run(args.cli, ["-c", cfg, "--pick-legend", ",".join(map(str, line)),
                                              "--fill-values", f"{first:.6f},{last:.6f}", picture])
            if status != 0:
                print(f"{name:28} {bands:5d} {found:5d}  refused: {err}")
                failed = True
                continue
            p95, worst, nodata = errors(parse(out), fx_truth, step)
            ok = found == bands and p95 <= 0.45 and worst <= 0.55 and nodata == 0
            failed = failed or not ok
            print(f"{name:28} {bands:5d} {found:5d} {p95:6.3f} {worst:6.3f} {nodata:6d} {tp95:8.3f} {tworst:8.3f}  "
                  f"bands found, p95 <= 0.45, max <= 0.55: {'ok' if ok else 'FAILS'}")
    print()
    print(f"{'map':28} {'found':>5} {'p95':>6} {'max':>6} {'true p95':>8} {'true max':>8} {'dp95':>6} "
          f"{'dmax':>6}  goal")
    step = (fx.VMAX - fx.VMIN) / 15
    for cmap_name in SMOOTH:
        cmap = cm.get_cmap(cmap_name)
        true_cfg = os.path.join(work, f"true-{cmap_name}.cfg")
        lut = (cmap(np.arange(256) / 255.0)[:, :3] * 255).round().astype(np.uint8)
        config(true_cfg, lut, fx.VMIN + np.arange(256) / 255.0 * (fx.VMAX - fx.VMIN))
        for ext, quality in (("png", None), ("jpg", 60)):
            name = f"smooth-{cmap_name}.{ext}"
            picture = os.path.join(work, name)
            line, _ = render(picture, "continuous", cmap_name, 0, quality)
            found = count_picked(args.cli, picture, line)
            status, out, err = run(args.cli, ["-c", cfg, "--continuous", "--pick-legend",
                                              ",".join(map(str, line)), "--fill-values",
                                              f"{fx.VMIN:.6f},{fx.VMAX:.6f}", picture])
            tstatus, tout, terr = run(args.cli, ["-c", true_cfg, "--continuous", picture])
            if status != 0 or tstatus != 0:
                print(f"{name:28} {found:5d}  refused: {err or terr}")
                failed = True
                continue
            p95, worst, nodata = errors(parse(out), fx_truth, step)
            tp95, tworst, _ = errors(parse(tout), fx_truth, step)
            ok = p95 - tp95 <= 0.01 and worst - tworst <= 0.05 and nodata == 0
            failed = failed or not ok
            print(f"{name:28} {found:5d} {p95:6.3f} {worst:6.3f} {tp95:8.3f} {tworst:8.3f} {p95 - tp95:6.3f} "
                  f"{worst - tworst:6.3f}  within 0.01 / 0.05 of the true legend: {'ok' if ok else 'FAILS'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
