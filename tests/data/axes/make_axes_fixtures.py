#!/ usr / bin / python3
"""Maps whose axes carry the plate's coordinates, and where their field lies.

  make_axes_fixtures.py          the test fixtures, written here
  make_axes_fixtures.py DIR      the same maps and more (other sizes, fonts), for measuring

A manifest line per picture:

  file expect field(l t r b) x(left right) y(top bottom)

with the inclusive pixel rectangle of the map (the image drawn inside the axes'
frame) and the axes' values at its outer pixel edges; expect is "ok" or
"refused" (axes without numbers, a multiplier written apart
from the labels).
Needs Debian's python3-matplotlib and python3-numpy.
"""
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import matplotlib.ticker  # noqa: E402
import numpy as np  # noqa: E402


def surface(nx, ny, seed):
    rng = np.random.default_rng(seed)
    x, y = np.meshgrid(np.linspace(0, 1, nx), np.linspace(0, 1, ny))
    z = np.zeros_like(x)
    for _ in range(5):
        cx, cy, s, a = rng.uniform(0, 1), rng.uniform(0, 1), rng.uniform(0.15, 0.4), rng.uniform(-1, 1)
        z += a * np.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (2 * s * s))
    return z


def field_pixels(fig, ax):
    """Inclusive pixel rectangle inside the axes' frame (the frame snapped to the
    pixel nearest each edge)."""
    h = fig.canvas.get_width_height()[1]
    bb = ax.get_window_extent()
    near = lambda v: int(np.floor(v + 0.5))  # noqa: E731
    return near(bb.x0) + 1, near(h - bb.y1) + 1, near(bb.x1) - 1, near(h - bb.y0) - 1


def make(path, o):
    """o: size, dpi, extent (x0 x1 y0 y1), seed, font, xtop (x ticks above), ylog, xlog, noticks, levels,
    barleft (the bar on the left, its labels facing the map; the y axis on the right), xlabel, ylabel
    (the axes' titles), xinvert (x falling to the right), yinvert (y growing down the picture), barbelow
    (the bar under the map, its labels under it), noxticks (no x numbers), left (the axes' left edge, a
    share of the width: the y labels cut by the picture's edge), comma (decimal commas)."""
    plt.rcParams["font.family"] = o.get("font", "DejaVu Sans")
    dpi = o.get("dpi", 100)
    w, h = o.get("size", (640, 480))
    fig = plt.figure(figsize=(w / dpi, h / dpi), dpi=dpi)
    ax = fig.add_subplot(111)
    x0, x1, y0, y1 = o["extent"]
    z = surface(160, 120, o.get("seed", 1))
    cmap = plt.get_cmap(o.get("cmap", "viridis"), o.get("levels", 12))
    if o.get("ylog") or o.get("xlog"):
        along = lambda a, b, n, log: np.logspace(np.log10(a), np.log10(b), n) if log else np.linspace(a, b, n)  # noqa: E731
        xs = along(x0, x1, z.shape[1] + 1, o.get("xlog"))
        ys = along(y0, y1, z.shape[0] + 1, o.get("ylog"))
        im = ax.pcolormesh(xs, ys, z, cmap=cmap)
        if o.get("ylog"):
            ax.set_yscale("log")
        if o.get("xlog"):
            ax.set_xscale("log")
        ax.set_xlim(x0, x1)
        ax.set_ylim(y0, y1)
    else:
        im = ax.imshow(z, extent=[x0, x1, y0, y1], origin="lower", aspect="auto", cmap=cmap,
                       interpolation="nearest")
    if o.get("comma"):
        comma = matplotlib.ticker.FuncFormatter(lambda v, _: ("%.1f" % v).replace(".", ","))
        ax.xaxis.set_major_formatter(comma)
        ax.yaxis.set_major_formatter(comma)
    if o.get("xtop"):
        ax.xaxis.tick_top()
    if o.get("xinvert"):
        ax.invert_xaxis()
    if o.get("yinvert"):
        ax.invert_yaxis()
    if o.get("xlabel"):
        ax.set_xlabel(o["xlabel"])
    if o.get("ylabel"):
        ax.set_ylabel(o["ylabel"])
    if o.get("noticks"):
        ax.set_xticks([])
        ax.set_yticks([])
    if o.get("noxticks"):
        ax.set_xticks([])
    if o.get("barbelow"):
        fig.colorbar(im, ax=ax, location="bottom")
    elif o.get("barleft"):
#The bar left of the map with its labels facing it, the y axis on the right.
        cbar = fig.colorbar(im, ax=ax, location="left")
        cbar.ax.yaxis.set_ticks_position("right")
        ax.yaxis.tick_right()
    else:
        fig.colorbar(im, ax=ax)
    if o.get("left"):
        fig.subplots_adjust(left=o["left"])
    fig.canvas.draw()
    field = field_pixels(fig, ax)
    fig.savefig(path, dpi=dpi)
    plt.close(fig)
    return field


FIXTURES = [
    ("mpl-0-1000-0-500.png", "ok", dict(extent=(0, 1000, 0, 500))),
    ("mpl-decimals-top.png", "ok", dict(extent=(-1.5, 1.5, 0.0, 2.0), xtop=True, seed=2, cmap="plasma",
                                        size=(560, 420), font="DejaVu Serif")),
    ("mpl-bar-left-facing.png", "ok", dict(extent=(0, 300, -40, 40), barleft=True, seed=5, cmap="jet")),
    ("mpl-log-y.png", "ok", dict(extent=(0, 100, 1, 1000), ylog=True, seed=3)),
    ("mpl-no-numbers.png", "refused", dict(extent=(0, 1, 0, 1), noticks=True, seed=4)),
#Labels 0 to 2 and 0 to 3 with the multipliers 1e6 and 1e-5 written apart.
    ("mpl-multiplier.png", "refused", dict(extent=(0, 2e6, 0, 3e-5), seed=6)),
    ("mpl-multiplier-top.png", "refused", dict(extent=(0, 1000, 0, 3e-5), xtop=True, seed=7)),
#x falling to the right, y growing down the picture, both titled.
    ("mpl-titled-reversed.png", "ok", dict(extent=(0, 300, 0, 200), xinvert=True, yinvert=True, seed=8,
                                           xlabel="Distance (km)", ylabel="Depth, m")),
    ("mpl-log-x.png", "ok", dict(extent=(1, 1000, 0, 50), xlog=True, seed=9)),
#No x numbers: the labels under the bar below the map are the bar's.
    ("mpl-bar-below-no-x.png", "refused", dict(extent=(0, 1, 0, 1), barbelow=True, noxticks=True, seed=10)),
#The y labels 1200 to 1800 cut by the picture's left edge to 200 to 800.
    ("mpl-cut-y.png", "refused", dict(extent=(0, 1, 1200, 1800), left=0.055, seed=11)),
#Decimal commas, whose tails reach below the x labels' boxes (no multiplier there).
    ("mpl-comma.png", "ok", dict(extent=(0, 1, 0, 1), comma=True, seed=12, font="DejaVu Serif", dpi=130,
                                 size=(832, 624))),
]


def more(out):
    """Maps for measuring: other sizes, fonts, ranges and the y axis's side."""
    rows = []
    ranges = [(0, 1200, 0, 800), (-50, 50, -20, 20), (0, 2.5, 0, 1.0), (100, 400, 1000, 1600), (0, 10, 0, 10)]
    fonts = ["DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"]
    sizes = [(640, 480), (800, 600), (500, 400)]
    n = 0
    for r in ranges:
        for f in fonts:
            for s in sizes:
                n += 1
                name = "axes-%02d.png" % n
                o = dict(extent=r, font=f, size=s, seed=n, cmap=["viridis", "jet", "plasma"][n % 3])
                rows.append((name, "ok", make(os.path.join(out, name), o), r))
    return rows


def manifest_line(name, expect, field, e, o=None):
    x0, x1, y0, y1 = e
    if o and o.get("xinvert"):
        x0, x1 = x1, x0
    if o and o.get("yinvert"):
        y0, y1 = y1, y0
    return "%s %s %d %d %d %d %s %s %s %s\n" % ((name, expect) + tuple(field) + tuple(map(repr, (x0, x1, y1, y0))))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    lines = []
    for name, expect, o in FIXTURES:
        lines.append(manifest_line(name, expect, make(os.path.join(out, name), o), o["extent"], o))
    if len(sys.argv) > 1:
        for name, expect, field, e in more(out):
            lines.append(manifest_line(name, expect, field, e))
    with open(os.path.join(out, "manifest.txt"), "w") as m:
        m.writelines(lines)


if __name__ == "__main__":
    main()
