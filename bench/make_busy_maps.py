#!/usr/bin/python3
"""Maps with much drawn over them, whose set-up is right all the same: dense black
or white isolines with their labels, grid lines, markers and text over the map,
saved as PNG and as JPEG at quality 60 and 85. For the check of the whole in
bench/bench_set_up.sh: the share of the field's pixels far from every scale
colour that a right set-up reaches.

  make_busy_maps.py DIR N [SEED]

Writes DIR/manifest.txt in make_findmap_fixtures.py's format.
Needs Debian's python3-matplotlib, python3-numpy and python3-pil.
"""
import os
import random
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "data", "findmap"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "data", "legend"))
from make_findmap_fixtures import bbox_pixels, entry, write_manifest  # noqa: E402
from make_legend_fixtures import field  # noqa: E402

CMAPS = ["jet", "viridis", "turbo", "plasma", "coolwarm", "RdYlBu_r", "magma", "Spectral_r"]


def busy_map(path, r, k):
    w, h = r.choice([(640, 480), (800, 600), (720, 540)])
    dpi = 100
    fig = plt.figure(figsize=(w / dpi, h / dpi), dpi=dpi)
    ax = fig.add_subplot(111)
    x, y, z = field(160, 120, np.random.default_rng(k))
    lo, hi = float(z.min()), float(z.max())
    bands = r.choice([8, 10, 12, 16, 20])
    levels = np.linspace(lo, hi, bands + 1)
    cs = ax.contourf(x, y, z, levels=levels, cmap=r.choice(CMAPS))
    ink = r.choice(["k", "w", "0.3"])
    lines = ax.contour(x, y, z, levels=levels[1:-1], colors=ink, linewidths=r.choice([0.5, 0.8, 1.2]))
    ax.clabel(lines, fontsize=r.choice([6, 8, 10]), fmt="%.2f")
    if r.random() < 0.5:
        ax.grid(True, color=r.choice(["white", "black"]), linewidth=0.6)
    if r.random() < 0.5:
        px, py = np.random.default_rng(k + 1).uniform(0.05, 0.95, (2, 30))
        ax.plot(px, py, "k^", markersize=4)
    if r.random() < 0.5:
        ax.text(0.5, 0.9, "station A", transform=ax.transAxes, fontsize=9, ha="center")
    cb = fig.colorbar(cs, ax=ax, location=r.choice(["right", "left", "bottom"]), pad=0.08)
    ax.set_title("thickness, mm", fontsize=10)
    fig.canvas.draw()
    plot = bbox_pixels(fig, ax)
    orientation = "vertical" if cb.orientation == "vertical" else "horizontal"
    bar = (orientation,) + bbox_pixels(fig, cb.ax)
    rgba = np.asarray(fig.canvas.buffer_rgba())
    plt.close(fig)
    Image.fromarray(rgba[:, :, :3].copy()).save(path)
    step = (hi - lo) / bands
    return entry(path, "ok", plot, bar, (lo + step / 2, hi - step / 2))


def main():
    out, n = sys.argv[1], int(sys.argv[2])
    r = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 5)
    os.makedirs(out, exist_ok=True)
    entries = []
    for k in range(n):
        png = os.path.join(out, "busy-%02d.png" % k)
        e = busy_map(png, r, k)
        entries.append(e)
        for quality in (85, 60):
            jpg = os.path.join(out, "busyjpeg%d-%02d.jpg" % (quality, k))
            Image.open(png).convert("RGB").save(jpg, quality=quality)
            entries.append((jpg,) + e[1:])
    write_manifest(entries, out)


if __name__ == "__main__":
    main()
