#!/usr/bin/python3
"""Maps laid out in many ways, and where their plot area and colour bar lie.

  make_findmap_fixtures.py                      the test fixtures, written here
  make_findmap_fixtures.py --bench DIR N [SEED] N maps from each renderer, for the bench

Renderers: matplotlib, gnuplot's png terminal (libgd, no anti-aliasing) and its
pngcairo terminal (anti-aliased). A manifest line per picture:

  file expect field(l t r b) bar(none | vertical/horizontal l t r b) values(first last)

with inclusive pixel rectangles of the plot's interior and of the bar's colours;
expect is "ok" or "refused" (no map, two bars). `values` are the thickness values of
the bar's first and last colour (its ends; a stepped bar's first and last band
centre), for a run whose scale comes from the pick.
Needs Debian's python3-matplotlib, python3-numpy, python3-pil and gnuplot-nox.
"""
import os
import random
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

CMAPS = ["jet", "viridis", "turbo", "plasma", "rainbow", "coolwarm", "cividis", "RdYlBu_r", "magma", "inferno"]


def field(nx, ny, rng):
    x, y = np.meshgrid(np.linspace(0, 1, nx), np.linspace(0, 1, ny))
    z = np.zeros_like(x)
    for _ in range(4):
        cx, cy, s, a = rng.random(), rng.random(), 0.15 + 0.3 * rng.random(), rng.random() * 2 - 1
        z += a * np.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (2 * s * s))
    z += 0.3 * np.sin(3 * x + 2 * y * rng.random())
    return x, y, z


def bbox_pixels(fig, ax, framed=True):
    """Inclusive pixel rectangle (left, top, right, bottom) of what an axes shows.
    The renderer snaps a frame's lines to the pixel nearest each edge; without the
    frame, the first row and column are the map's own."""
    h = fig.canvas.get_width_height()[1]
    bb = ax.get_window_extent()
    near = lambda v: int(np.floor(v + 0.5))  # noqa: E731
    inset = 1 if framed else 0
    return near(bb.x0) + inset, near(h - bb.y1) + inset, near(bb.x1) - 1, near(h - bb.y0) - 1


def mpl_map(path, o):
    """o: size, dpi, cmap, seed, kind (stepped/continuous), bar (right/left/bottom/top/none/two),
    box, ticks (in/out/none), bg, title, full, nomap; isolines (black contour lines with their
    labels), extend (the bar's triangles at both ends), shrink (the bar's length against the map's),
    grid (white grid lines over the map)."""
    dpi = o.get("dpi", 80)
    w, h = o.get("size", (320, 240))
    fig = plt.figure(figsize=(w / dpi, h / dpi), dpi=dpi)
    fig.patch.set_facecolor(o.get("bg", "white"))
    ax = fig.add_axes([0, 0, 1, 1]) if o.get("full") else fig.add_subplot(111)
    rng = np.random.default_rng(o.get("seed", 1))
    x, y, z = field(120, 90, rng)
    lo, hi = float(z.min()), float(z.max())
    if o.get("nomap"):
        ax.plot(x[0], z[0], x[0], z[-1])
        ax.set_facecolor(o.get("bg", "white"))
        mappable = None
    elif o.get("kind", "stepped") == "stepped":
        levels = np.linspace(lo, hi, 17)
        mappable = ax.contourf(x, y, z, levels=levels, cmap=o.get("cmap", "jet"))
        values = ((levels[0] + levels[1]) / 2, (levels[-2] + levels[-1]) / 2)
    else:
        mappable = ax.imshow(z, cmap=o.get("cmap", "viridis"), origin="lower", aspect="auto",
                             vmin=lo, vmax=hi, extent=(0, 1, 0, 1))
        values = (lo, hi)
    if o.get("isolines") and mappable is not None:
        cl = ax.contour(x, y, z, levels=np.linspace(lo, hi, 9)[1:-1], colors="k", linewidths=0.6)
        ax.clabel(cl, fontsize=5)
    if o.get("grid"):
        ax.grid(True, color="white", linewidth=0.5)
    bars = []
    where = o.get("bar", "right")
    if mappable is not None and where != "none":
        for loc in (["right", "left"] if where == "two" else [where]):
            bars.append((loc, fig.colorbar(mappable, ax=ax, location=loc, pad=0.06, shrink=o.get("shrink", 1.0),
                                           extend="both" if o.get("extend") else "neither")))
    if o.get("full"):
        ax.axis("off")
    if not o.get("box", True):
        for spine in ax.spines.values():
            spine.set_visible(False)
    ticks = o.get("ticks", "out")
    if ticks == "none":
        ax.set_xticks([])
        ax.set_yticks([])
    else:
        ax.tick_params(direction=ticks, labelsize=6)
    for _, cb in bars:
        cb.ax.tick_params(labelsize=6)
    if o.get("title", True) and not o.get("full"):
        ax.set_title("thickness, mm", fontsize=8)
        ax.set_xlabel("x, m", fontsize=7)
        ax.set_ylabel("y, m", fontsize=7)
    fig.canvas.draw()
    plot = (0, 0, w - 1, h - 1) if o.get("full") else bbox_pixels(fig, ax, o.get("box", True))
    bar = None
    if len(bars) == 1:
        loc, cb = bars[0]
        bar = ("vertical" if loc in ("right", "left") else "horizontal",) + bbox_pixels(fig, cb.ax)
    rgba = np.asarray(fig.canvas.buffer_rgba())
    plt.close(fig)
    Image.fromarray(rgba[:, :, :3].copy()).save(path)
    expect = "refused" if o.get("nomap") or where == "two" else "ok"
    return entry(path, expect, plot, bar, values if mappable is not None else (0, 1))


def border_at(a, predicted, axis, other):
    """The dark line nearest `predicted` (a row when axis is 0, a column when 1),
    tested along `other` (a range of the other coordinate)."""
    best = None
    for d in sorted(range(-3, 4), key=abs):
        p = predicted + d
        line = a[p, other] if axis == 0 else a[other, p]
        if (line.max(axis=1) < 90).mean() > 0.8:
            best = p
            break
    return best if best is not None else predicted


def gnuplot_map(path, o):
    """o: terminal (png/pngcairo), size, seed, kind, bar (right/left/bottom/none), ticks, bg, title."""
    w, h = o.get("size", (320, 240))
    r = random.Random(o.get("seed", 1))
    cx, cy, s = r.uniform(0.2, 0.8), r.uniform(0.2, 0.8), r.uniform(4, 10)
    where = o.get("bar", "right")
    pl, pr, pb, pt = 0.14, 0.80, 0.14, 0.88  # plot area in screen fractions
    if where == "left":
        pl, pr = 0.30, 0.94
    if where == "bottom":
        pl, pr, pb = 0.12, 0.94, 0.36
    box = {"right": ("vertical", 0.85, pb, 0.04, pt - pb), "left": ("vertical", 0.06, pb, 0.04, pt - pb),
           "bottom": ("horizontal", pl, 0.07, pr - pl, 0.05)}.get(where)
    lines = [
        "set terminal %s size %d,%d background '%s'" % (o.get("terminal", "png"), w, h, o.get("bg", "#ffffff")),
        "set output '%s'" % path,
        "set pm3d map", "set xrange [0:1]", "set yrange [0:1]", "set isosamples 80,80",
        "set lmargin at screen %g" % pl, "set rmargin at screen %g" % pr,
        "set bmargin at screen %g" % pb, "set tmargin at screen %g" % pt,
        "set tics %s" % o.get("ticks", "in"), "set tics font ',7'",
        "set palette rgbformulae %s" % r.choice(["33,13,10", "22,13,-31", "7,5,15", "30,31,32"]),
    ]
    if o.get("kind") == "stepped":
        lines.append("set palette maxcolors 16")
    if box:
        lines.append("set colorbox %s user origin screen %g,%g size screen %g,%g" % box)
    else:
        lines.append("unset colorbox")
    if o.get("title", True):
        lines += ["set title 'thickness' font ',8'", "set xlabel 'x'", "set ylabel 'y'"]
    lines.append("splot exp(-((x-%g)**2+(y-%g)**2)*%g)+0.3*sin(3*x) notitle" % (cx, cy, s))
    lines.append("print GPVAL_CB_MIN, GPVAL_CB_MAX")
    out = subprocess.run(["gnuplot"], input="\n".join(lines) + "\n", text=True, capture_output=True, check=True)
    cbmin, cbmax = (float(v) for v in out.stderr.split()[-2:])
    a = np.asarray(Image.open(path).convert("RGB")).astype(int)
    # The border lies on the screen fractions' pixels; find its exact rows and columns.
    xl, xr = int(round(pl * w)), int(round(pr * w))
    yt, yb = int(round(h - pt * h)), int(round(h - pb * h))
    mid_x, mid_y = np.arange((xl + xr) // 2 - 20, (xl + xr) // 2 + 20), np.arange((yt + yb) // 2 - 20, (yt + yb) // 2 + 20)
    xl, xr = border_at(a, xl, 1, mid_y), border_at(a, xr, 1, mid_y)
    yt, yb = border_at(a, yt, 0, mid_x), border_at(a, yb, 0, mid_x)
    plot = (xl + 1, yt + 1, xr - 1, yb - 1)
    bar = None
    if box:
        orient, bx, by, bw, bh = box
        bl, br = int(round(bx * w)), int(round((bx + bw) * w))
        bt, bbm = int(round(h - (by + bh) * h)), int(round(h - by * h))
        cxr, cyr = np.arange(bl + 2, br - 1), np.arange(bt + 2, bbm - 1)
        bl, br = border_at(a, bl, 1, cyr), border_at(a, br, 1, cyr)
        bt, bbm = border_at(a, bt, 0, cxr), border_at(a, bbm, 0, cxr)
        bar = (orient, bl + 1, bt + 1, br - 1, bbm - 1)
    if o.get("kind") == "stepped":
        step = (cbmax - cbmin) / 16
        values = (cbmin + step / 2, cbmax - step / 2)
    else:
        values = (cbmin, cbmax)
    return entry(path, "ok", plot, bar, values)


def entry(path, expect, plot, bar, values):
    return (path, expect, plot, bar, values)


def manifest_line(e, base):
    path, expect, plot, bar, values = e
    fields = [os.path.relpath(path, base), expect] + [str(v) for v in plot]
    fields += ["none", "0", "0", "0", "0"] if bar is None else [str(v) for v in bar]
    fields += ["%.6g" % v for v in values]
    return " ".join(fields)


def write_manifest(entries, out_dir):
    with open(os.path.join(out_dir, "manifest.txt"), "w") as m:
        m.write("# file expect field(l t r b) bar(orientation l t r b) values(first last)\n")
        for e in entries:
            m.write(manifest_line(e, out_dir) + "\n")


def test_fixtures(out_dir):
    d = lambda name: os.path.join(out_dir, name)  # noqa: E731
    entries = [
        mpl_map(d("mpl-white-box-out-right.png"), {"cmap": "jet", "seed": 1}),
        mpl_map(d("mpl-grey-in-left.png"), {"bg": "#C8C8C8", "ticks": "in", "bar": "left", "cmap": "viridis",
                                            "seed": 2}),
        mpl_map(d("mpl-nobox-below.png"), {"box": False, "bar": "bottom", "cmap": "turbo", "seed": 3,
                                           "kind": "continuous"}),
        mpl_map(d("mpl-full.png"), {"full": True, "bar": "none", "cmap": "plasma", "seed": 4}),
        mpl_map(d("mpl-no-map.png"), {"nomap": True, "bar": "none"}),
        mpl_map(d("mpl-two-bars.png"), {"bar": "two", "cmap": "coolwarm", "seed": 5}),
        gnuplot_map(d("gp-png-right.png"), {"terminal": "png", "seed": 6, "kind": "stepped"}),
        gnuplot_map(d("gp-cairo-grey-below.png"), {"terminal": "pngcairo", "seed": 7, "bar": "bottom",
                                                   "bg": "#D8D8D8", "ticks": "out"}),
    ]
    write_manifest(entries, out_dir)


def bench_maps(out_dir, n, seed=17):
    os.makedirs(out_dir, exist_ok=True)
    r = random.Random(seed)
    entries = []
    sizes = [(640, 400), (640, 480), (480, 360), (800, 600)]
    for i in range(n):
        o = {"size": sizes[i % len(sizes)], "seed": r.randrange(1 << 30), "cmap": CMAPS[i % len(CMAPS)],
             "kind": r.choice(["stepped", "continuous"]), "bar": r.choice(["right", "right", "left", "bottom"]),
             "box": r.random() > 0.25, "ticks": r.choice(["in", "out", "none"]),
             "bg": r.choice(["white", "white", "#C8C8C8", "#E5E5E5"]), "title": r.random() > 0.3}
        o["dpi"] = 100 if o["size"][0] >= 640 else 80
        o.update({"isolines": r.random() < 0.3, "extend": r.random() < 0.2, "grid": r.random() < 0.15,
                  "shrink": r.choice([1.0, 1.0, 0.8])})
        entries.append(mpl_map(os.path.join(out_dir, "mpl-%02d.png" % i), o))
    for terminal in ("png", "pngcairo"):
        for i in range(n):
            o = {"terminal": terminal, "size": sizes[i % len(sizes)], "seed": r.randrange(1 << 30),
                 "kind": r.choice(["stepped", "continuous"]), "bar": r.choice(["right", "right", "left", "bottom"]),
                 "ticks": r.choice(["in", "out"]), "bg": r.choice(["#ffffff", "#ffffff", "#d8d8d8"]),
                 "title": r.random() > 0.3}
            entries.append(gnuplot_map(os.path.join(out_dir, "gp-%s-%02d.png" % (terminal, i)), o))
    for e in list(entries):
        path = e[0]
        stem = os.path.basename(path)[:-4]
        jpg = os.path.join(out_dir, "jpeg85-%s.jpg" % stem.replace("-", "_"))
        Image.open(path).convert("RGB").save(jpg, quality=85)
        entries.append((jpg,) + e[1:])
    write_manifest(entries, out_dir)


if __name__ == "__main__":
    if len(sys.argv) in (4, 5) and sys.argv[1] == "--bench":
        bench_maps(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) == 5 else 17)
    else:
        test_fixtures(os.path.dirname(os.path.abspath(__file__)))
