#!/usr/bin/python3
"""Maps laid out in many ways, and where their plot area and colour bar lie.

  make_findmap_fixtures.py [DIR]                the test fixtures, written here (or in DIR)
  make_findmap_fixtures.py --bench DIR N [SEED] N maps from each renderer, for the bench

Renderers: matplotlib, gnuplot's png terminal (libgd, no anti-aliasing) and its
pngcairo terminal (anti-aliased); for the bench also "mplx", matplotlib layouts that
were once read wrong or refused (see bench_maps). A manifest line per picture:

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

# The smooth random field of the legend fixtures.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "legend"))
from make_legend_fixtures import field  # noqa: E402

CMAPS = ["jet", "viridis", "turbo", "plasma", "rainbow", "coolwarm", "cividis", "RdYlBu_r", "magma", "inferno"]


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
    grid (white grid lines over the map), ramp ("x" or "y": the value that coordinate, a map
    striped as a bar is)."""
    if o.get("style"):
        with plt.style.context(o["style"]):
            return mpl_map(path, dict(o, style=None))
    if o.get("panels"):
        return mpl_panels(path, o)
    dpi = o.get("dpi", 80)
    w, h = o.get("size", (320, 240))
    fig = plt.figure(figsize=(w / dpi, h / dpi), dpi=dpi)
    fig.patch.set_facecolor(o.get("bg", "white"))
    # "edge": the map against the picture's top and right edges, the bar against its left.
    ax = (fig.add_axes([0, 0, 1, 1]) if o.get("full") else fig.add_axes([0.2, 0.1, 0.8, 0.9]) if o.get("edge")
          else fig.add_subplot(111))
    rng = np.random.default_rng(o.get("seed", 1))
    x, y, z = field(120, 90, rng)
    if o.get("ramp"):
        z = x if o["ramp"] == "x" else y
    lo, hi = float(z.min()), float(z.max())
    if o.get("nomap"):
        ax.plot(x[0], z[0], x[0], z[-1])
        ax.set_facecolor(o.get("bg", "white"))
        mappable = None
    elif o.get("kind", "stepped") == "stepped":
        levels = np.linspace(lo, hi, o.get("bands", 16) + 1)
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
            if o.get("edge"):  # the bar against the picture's left edge
                cax = fig.add_axes([0.0, 0.15, 0.05, 0.7])
                bars.append((loc, fig.colorbar(mappable, cax=cax)))
                continue
            bars.append((loc, fig.colorbar(mappable, ax=ax, location=loc, pad=0.06, shrink=o.get("shrink", 1.0),
                                           aspect=o.get("aspect", 20),
                                           extend="both" if o.get("extend") else "neither")))
    if o.get("full"):
        ax.axis("off")
    if not o.get("box", True):
        for spine in ax.spines.values():
            spine.set_visible(False)
    if o.get("yright"):
        ax.yaxis.tick_right()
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


def mpl_panels(path, o):
    """o["panels"] = (rows, columns) maps of one size, one bar beside them all when o["bar"]."""
    rows, cols = o["panels"]
    w, h = o.get("size", (320, 240))
    fig, axs = plt.subplots(rows, cols, figsize=(w / 80, h / 80), dpi=80)
    for i, ax in enumerate(np.atleast_1d(axs).ravel()):
        x, y, z = field(60, 45, np.random.default_rng(o.get("seed", 1) + (i if o.get("differ") else 0)))
        m = ax.contourf(x, y, z, levels=10, cmap=o.get("cmap", "viridis"))
        ax.tick_params(labelsize=5)
    if o.get("bar"):
        fig.colorbar(m, ax=list(np.atleast_1d(axs).ravel()))
    fig.canvas.draw()
    rgba = np.asarray(fig.canvas.buffer_rgba())
    plt.close(fig)
    Image.fromarray(rgba[:, :, :3].copy()).save(path)
    return entry(path, "refused", (0, 0, 0, 0), None, (0, 1))


def noise_jpeg(path):
    """Random grey noise saved as a JPEG of quality 75: no map."""
    g = np.random.default_rng(5).integers(0, 256, (96, 128), dtype=np.uint8)
    Image.fromarray(np.stack([g] * 3, -1)).save(path, quality=75)
    return entry(path, "refused", (0, 0, 0, 0), None, (0, 1))


def border_at(a, predicted, axis, other, outward):
    """The dark line nearest `predicted` (a row when axis is 0, a column when 1),
    tested along `other` (a range of the other coordinate); the outermost of
    several (outward: -1 towards smaller coordinates, +1 towards larger), since a
    map's own dark edge may lie against the border inside it."""
    for d in range(3, -4, -1):
        p = predicted + outward * d
        line = a[p, other] if axis == 0 else a[other, p]
        if (line.max(axis=1) < 90).mean() > 0.8:
            return p
    return predicted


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
    xl, xr = border_at(a, xl, 1, mid_y, -1), border_at(a, xr, 1, mid_y, 1)
    yt, yb = border_at(a, yt, 0, mid_x, -1), border_at(a, yb, 0, mid_x, 1)
    plot = (xl + 1, yt + 1, xr - 1, yb - 1)
    bar = None
    if box:
        orient, bx, by, bw, bh = box
        bl, br = int(round(bx * w)), int(round((bx + bw) * w))
        bt, bbm = int(round(h - (by + bh) * h)), int(round(h - by * h))
        cxr, cyr = np.arange(bl + 2, br - 1), np.arange(bt + 2, bbm - 1)
        bl, br = border_at(a, bl, 1, cyr, -1), border_at(a, br, 1, cyr, 1)
        bt, bbm = border_at(a, bt, 0, cxr, -1), border_at(a, bbm, 0, cxr, 1)
        bar = (orient, bl + 1, bt + 1, br - 1, bbm - 1)
    if o.get("kind") == "stepped":
        step = (cbmax - cbmin) / 16
        values = (cbmin + step / 2, cbmax - step / 2)
    else:
        values = (cbmin, cbmax)
    return entry(path, "ok", plot, bar, values)


def drawn_map(path, o):
    """A map drawn pixel by pixel, as a program of its own might: o: size, seed, bg (an RGB
    triple), frame (0..2 lines, grey level), bar (right/left/bottom/top), bar frame, steps
    (0: smooth), labels. The truth is exact."""
    from PIL import ImageDraw
    w, h = o.get("size", (640, 400))
    r = random.Random(o.get("seed", 1))
    bg = o.get("bg", (255, 255, 255))
    img = Image.new("RGB", (w, h), bg)
    d = ImageDraw.Draw(img)
    where = o.get("bar", "right")
    bw = r.randint(12, 30)
    ml, mt = r.randint(40, 80), r.randint(25, 50)
    mr, mb = w - r.randint(40, 70) - (bw + 40 if where in ("right", "left") else 0), h - r.randint(30, 50)
    mb -= bw + 40 if where in ("bottom", "top") else 0
    if where == "left":
        ml, mr = ml + bw + 40, mr + bw + 40
    if where == "top":
        mt, mb = mt + bw + 40, mb + bw + 40
    cmap = plt.get_cmap(o.get("cmap", "viridis"))
    steps = o.get("steps", 0)
    def colour(t):
        if steps:
            t = (np.floor(t * steps).clip(0, steps - 1) + 0.5) / steps
        return (np.asarray(cmap(t))[..., :3] * 255).round().astype(np.uint8)
    _, _, z = field(mr - ml + 1, mb - mt + 1, np.random.default_rng(o.get("seed", 1)))
    z = (z - z.min()) / (z.max() - z.min())
    a = np.array(img)
    a[mt:mb + 1, ml:mr + 1] = colour(z)
    frame, grey = o.get("frame", 1), o.get("grey", 0)
    for k in range(1, frame + 1):
        a[mt - k, ml - k:mr + k + 1] = grey
        a[mb + k, ml - k:mr + k + 1] = grey
        a[mt - k:mb + k + 1, ml - k] = grey
        a[mt - k:mb + k + 1, mr + k] = grey
    if where in ("right", "left"):
        bl = mr + 30 if where == "right" else ml - 30 - bw
        bbox = (bl, mt, bl + bw - 1, mb)
        t = np.linspace(1, 0, mb - mt + 1)[:, None].repeat(bw, axis=1)
    else:
        bt = mb + 30 if where == "bottom" else mt - 30 - bw
        bbox = (ml, bt, mr, bt + bw - 1)
        t = np.linspace(0, 1, mr - ml + 1)[None, :].repeat(bw, axis=0)
    a[bbox[1]:bbox[3] + 1, bbox[0]:bbox[2] + 1] = colour(t)
    if o.get("barframe", True):
        l, tp, rt, bt_ = bbox
        a[tp - 1, l - 1:rt + 2] = grey
        a[bt_ + 1, l - 1:rt + 2] = grey
        a[tp - 1:bt_ + 2, l - 1] = grey
        a[tp - 1:bt_ + 2, rt + 1] = grey
    img = Image.fromarray(a)
    d = ImageDraw.Draw(img)
    ink = tuple(255 - v for v in bg) if sum(bg) < 300 else (0, 0, 0)
    if o.get("labels", True):
        d.text(((ml + mr) // 2 - 30, max(2, mt - 20)), "thickness, mm", fill=ink)
        for k in range(5):
            x = ml + (mr - ml) * k // 4
            d.text((x - 6, mb + frame + 4), "%.1f" % (k / 4), fill=ink)
            d.line([(x, mb + frame), (x, mb + frame + 3)], fill=ink)
    img.save(path)
    bar = ("vertical" if where in ("right", "left") else "horizontal",) + bbox
    values = ((0.5 / steps, 1 - 0.5 / steps) if steps else (0.0, 1.0))
    return entry(path, "ok", (ml, mt, mr, mb), bar, values)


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
        # Maps without a frame whose edge is white or near it in places: the field
        # is the whole map, not the part the background does not reach.
        mpl_map(d("mpl-nobox-white-edge-left.png"), {"box": False, "yright": True, "bar": "left", "cmap": "Greys",
                                                     "seed": 11, "kind": "continuous"}),
        mpl_map(d("mpl-nobox-white-edge-right.png"), {"box": False, "cmap": "Purples", "seed": 25}),
        mpl_map(d("mpl-nobox-pale-edge-right.png"), {"box": False, "cmap": "Blues", "seed": 22}),
        # White grid lines over the map (a style like R's), a bar of three bands.
        mpl_map(d("mpl-ggplot-below.png"), {"style": "ggplot", "bar": "bottom", "kind": "continuous", "seed": 8}),
        mpl_map(d("mpl-three-bands-below.png"), {"bar": "bottom", "bands": 3, "seed": 10, "cmap": "viridis"}),
        # A short bar below a wide map; a map and bar reaching the picture's edges
        # on a grey page, the grey under 40 % of the border.
        mpl_map(d("mpl-short-bar-below.png"), {"bar": "bottom", "shrink": 0.22, "aspect": 4, "size": (480, 240),
                                               "seed": 50}),
        mpl_map(d("mpl-grey-edges-left.png"), {"edge": True, "box": False, "bar": "left", "bg": "#E0E0E0",
                                               "kind": "continuous", "cmap": "Blues", "seed": 51, "title": False,
                                               "ticks": "none"}),
        # Maps whose value changes one way only, every row or column of one colour
        # as a bar's: maps all the same, being large both ways.
        mpl_map(d("mpl-ramp-y-right.png"), {"ramp": "y", "bands": 8, "cmap": "viridis"}),
        mpl_map(d("mpl-ramp-x-top.png"), {"ramp": "x", "bar": "top", "bands": 8, "cmap": "plasma"}),
        mpl_map(d("mpl-ramp-y-below.png"), {"ramp": "y", "bar": "bottom", "cmap": "turbo", "ticks": "in"}),
        # Noise through JPEG: a fine pattern, refused.
        noise_jpeg(d("noise-q75.jpg")),
        # Panels of one size: refused, naming them (test_map_finder's panel table).
        mpl_map(d("mpl-facets-one-bar.png"), {"panels": (1, 2), "bar": True, "differ": True}),
        mpl_map(d("mpl-nine-maps.png"), {"panels": (3, 3), "bar": False, "size": (320, 320)}),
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
    for i in range(n):
        o = {"size": sizes[i % len(sizes)], "seed": r.randrange(1 << 30), "cmap": CMAPS[(i + 3) % len(CMAPS)],
             "bg": r.choice([(255, 255, 255), (255, 255, 255), (200, 200, 200), (0, 0, 0), (40, 40, 40)]),
             "frame": r.choice([0, 1, 1, 2]), "bar": r.choice(["right", "left", "bottom", "top"]),
             "barframe": r.random() > 0.4, "steps": r.choice([0, 0, 9, 16, 24]), "labels": r.random() > 0.3}
        o["grey"] = r.choice([0, 96, 160]) if o["bg"][0] > 100 else r.choice([255, 160])
        entries.append(drawn_map(os.path.join(out_dir, "drawn-%02d.png" % i), o))
    # Layouts that took a wrong field or no bar once, drawn after the others so
    # that those stay as they were: frameless maps with pale edges, styles with
    # grid lines or a dark page, short bars, a map and bar at the picture's
    # edges, and panels of one size (to be refused).
    pale = ["Greys", "Blues", "Purples", "hot_r", "YlOrRd"]
    for i in range(max(1, n // 2)):
        o = {"size": sizes[i % len(sizes)], "seed": r.randrange(1 << 30), "cmap": pale[i % len(pale)],
             "kind": r.choice(["stepped", "continuous"]), "bar": r.choice(["right", "left", "bottom"]),
             "box": False, "yright": r.random() < 0.5, "dpi": 100}
        kind = i % 5
        if kind == 1:
            o.update({"style": r.choice(["ggplot", "dark_background"]), "cmap": CMAPS[i % len(CMAPS)], "box": True})
        elif kind == 2:
            o.update({"bar": "bottom", "shrink": 0.25, "aspect": 5, "bands": r.choice([3, 5, 16])})
        elif kind == 3:
            o.update({"edge": True, "bar": "left", "bg": "#E0E0E0", "title": False, "ticks": "none"})
        elif kind == 4:
            o.update({"panels": r.choice([(1, 2), (2, 1), (3, 3)]), "bar": r.random() < 0.7, "differ": True})
        entries.append(mpl_map(os.path.join(out_dir, "mplx-%02d.png" % i), o))
    for e in list(entries):
        path = e[0]
        stem = os.path.basename(path)[:-4]
        jpg = os.path.join(out_dir, "jpeg85-%s.jpg" % stem.replace("-", "_"))
        Image.open(path).convert("RGB").save(jpg, quality=85)
        entries.append((jpg,) + e[1:])
        if os.environ.get("ZS_JPEG60"):
            jpg = os.path.join(out_dir, "jpeg60-%s.jpg" % stem.replace("-", "_"))
            Image.open(path).convert("RGB").save(jpg, quality=60)
            entries.append((jpg,) + e[1:])
    write_manifest(entries, out_dir)


if __name__ == "__main__":
    if len(sys.argv) in (4, 5) and sys.argv[1] == "--bench":
        bench_maps(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) == 5 else 17)
    else:
        test_fixtures(sys.argv[1] if len(sys.argv) == 2 else os.path.dirname(os.path.abspath(__file__)))
