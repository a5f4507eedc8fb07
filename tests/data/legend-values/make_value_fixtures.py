#!/usr/bin/python3
"""Maps whose colour bar carries number labels, and the numbers they stand for.

  make_value_fixtures.py                     the small test fixtures, written here
  make_value_fixtures.py --bench DIR N [SEED]   about 3 N maps from three renderers for the bench

Renderers: a drawing of its own (PIL: fonts, sizes, formats, blots and missing
labels under control), matplotlib (contourf and imshow colour bars) and gnuplot
(pm3d colour boxes, stepped with maxcolors). A manifest line per picture:

  file renderer kind scale orientation x1 y1 x2 y2 expect decimals values...

kind is stepped or smooth, scale linear or log; x1 y1 -> x2 y2 runs along the
bar's middle from the low end to the high end (exact ends as far as the renderer
tells, else where the bar's colours stop); expect is read or refuse; decimals is
the finest printed precision of the labels (digits after the point); values are
the N + 1 band edges of a stepped bar, or the values at the two ends of a smooth
one. Needs Debian's python3-matplotlib, python3-numpy, python3-pil, gnuplot-nox.
"""
import math
import os
import random
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib import colors as mcolors  # noqa: E402
from matplotlib import ticker  # noqa: E402
from PIL import Image, ImageDraw, ImageFont  # noqa: E402

FONTS = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
    "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
]
CMAPS = ["jet", "viridis", "turbo", "plasma", "rainbow", "coolwarm", "RdYlBu_r", "magma"]
MINUS = "\u2212"


def label_text(v, fmt, unicode_minus):
    if fmt == "int":
        s = "%d" % round(v)
    elif fmt == "exp":
        s = "%.1e" % v
    else:
        s = fmt % v
    if s.startswith("-") and all(c in "0." for c in s[1:]):
        s = s[1:]
    return s.replace("-", MINUS) if unicode_minus else s


def decimals_of(texts):
    """Digits after the point that the labels give: the finest label's, or with
    exponents the coarsest nonzero label's (1.0e+03 gives hundreds)."""
    places = []
    for t in texts:
        mant, _, exp = t.lower().partition("e")
        d = len(mant.partition(".")[2])
        if exp:
            if float(mant.replace(MINUS, "-")) == 0:
                continue
            d -= int(exp.replace(MINUS, "-"))
        places.append(d)
    exponents = any("e" in t.lower() for t in texts)
    return min(places) if exponents else max(places)


def field(w, h, seed):
    rng = np.random.default_rng(seed)
    x, y = np.meshgrid(np.linspace(0, 1, w), np.linspace(0, 1, h))
    z = np.zeros_like(x)
    for _ in range(4):
        cx, cy, s, a = rng.random(), rng.random(), 0.15 + 0.3 * rng.random(), rng.random() * 2 - 1
        z += a * np.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (2 * s * s))
    return (z - z.min()) / (z.max() - z.min())


def levels_for(rng, log, fmt="%g"):
    """Band edges of a bar: a nice start and step, or decades."""
    if fmt == "exp":
        n = rng.randint(5, 10)
        step = rng.choice([5e-4, 2e-3, 50.0, 250.0])
        first = rng.choice([0, 2])
        return [step * (k + first) for k in range(n + 1)]
    if fmt == "int":
        n = rng.randint(5, 12)
        start, step = rng.choice([0, -10, 20, 100, -3]), rng.choice([1, 2, 5, 10, 25])
        return [float(start + step * k) for k in range(n + 1)]
    if log:
        lo = rng.choice([-3, -2, -1])
        return [10.0 ** e for e in range(lo, lo + rng.choice([3, 4, 5]) + 1)]
    n = rng.randint(5, 12)
    start = rng.choice([0, 3, -5, 0.5, 100, -1.5, 20])
    step = rng.choice([0.25, 0.5, 1, 2, 5, 8 / 9, 0.1, 10, 1.5])
    return [start + step * k for k in range(n + 1)]


def pil_map(path, rng, kind, log, orientation, fmt, font, size, minus, blot=None, labels=True, quality=None,
            levels=None):
    """A map drawn here: field on the left or top, the bar, ticks and labels."""
    w, h = 640, 400
    img = Image.new("RGB", (w, h), "white")
    draw = ImageDraw.Draw(img)
    cmap = plt.get_cmap(rng.choice(CMAPS))
    edges = levels or levels_for(rng, log, fmt)
    n = len(edges) - 1
    fnt = ImageFont.truetype(font, size)
    if orientation == "vertical":
        bx0, bx1, by0, by1 = 470, 490, 40, 360
        plot = (30, 30, 430, 370)
    else:
        bx0, bx1, by0, by1 = 60, 580, 300, 318
        plot = (30, 20, 610, 270)
    z = field(plot[2] - plot[0], plot[3] - plot[1], rng.randrange(1 << 30))
    if kind == "stepped":
        zz = np.minimum(np.floor(z * n), n - 1) / max(n - 1, 1)
    else:
        zz = z
    rgb = (np.asarray(cmap(zz))[:, :, :3] * 255).astype(np.uint8)
    img.paste(Image.fromarray(rgb), (plot[0], plot[1]))
    length = (by1 - by0) if orientation == "vertical" else (bx1 - bx0)
    for i in range(length):
        f = (i + 0.5) / length
        c = min(int(f * n), n - 1) / max(n - 1, 1) if kind == "stepped" else f
        col = tuple(int(round(v * 255)) for v in cmap(c)[:3])
        if orientation == "vertical":
            draw.line([(bx0, by1 - 1 - i), (bx1 - 1, by1 - 1 - i)], fill=col)
        else:
            draw.line([(bx0 + i, by0), (bx0 + i, by1 - 1)], fill=col)
    draw.rectangle([bx0 - 1, by0 - 1, bx1, by1], outline="black")
    if kind == "stepped":
        ticks = [(k / n, edges[k]) for k in range(n + 1)]
        ends = (edges[0], edges[-1])
    elif log:
        ticks = [(k / n, edges[k]) for k in range(n + 1)]
        ends = (edges[0], edges[-1])
    else:
        lo, hi = edges[0] - 0.3 * (edges[1] - edges[0]), edges[-1] + 0.2 * (edges[1] - edges[0])
        ticks = [((v - lo) / (hi - lo), v) for v in edges]
        ends = (lo, hi)
    texts = []
    for k, (f, v) in enumerate(ticks):
        t = label_text(v, fmt, minus)
        texts.append(t)
        if not labels:
            continue
        if orientation == "vertical":
            y = by1 - f * length
            ty = int(round(y - 0.5))  # the pixel row whose middle is nearest y
            draw.line([(bx1 + 1, ty), (bx1 + 4, ty)], fill="black")
            draw.text((bx1 + 7, y), t, font=fnt, fill="black", anchor="lm")
            box = draw.textbbox((bx1 + 7, y), t, font=fnt, anchor="lm")
        else:
            x = bx0 + f * length
            tx = int(round(x - 0.5))
            draw.line([(tx, by1 + 1), (tx, by1 + 4)], fill="black")
            draw.text((x, by1 + 7), t, font=fnt, fill="black", anchor="mt")
            box = draw.textbbox((x, by1 + 7), t, font=fnt, anchor="mt")
        if blot == k:
            draw.rectangle([box[0] - 1, box[1] - 1, box[2] + 1, box[3] + 1], fill="white")
    # In pixel coordinates (a pixel's middle at its index): the bar's outer edges.
    if orientation == "vertical":
        line = ((bx0 + bx1 - 1) / 2, by1 - 0.5, (bx0 + bx1 - 1) / 2, by0 - 0.5)
    else:
        line = (bx0 - 0.5, (by0 + by1 - 1) / 2, bx1 - 0.5, (by0 + by1 - 1) / 2)
    save(img, path, quality)
    values = edges if kind == "stepped" else list(ends)
    return line, values, decimals_of(texts)


def save(img, path, quality):
    if quality:
        img.save(path, quality=quality)
    else:
        img.save(path)


def mpl_map(path, rng, kind, log, orientation, fmt, family, size, minus, quality=None, levels=None):
    dpi = 100
    fig = plt.figure(figsize=(6.4, 4.0), dpi=dpi)
    ax = fig.add_subplot(111)
    cmap = rng.choice(CMAPS)
    edges = levels if levels else levels_for(rng, log, fmt)
    z = field(120, 90, rng.randrange(1 << 30))
    x, y = np.meshgrid(np.linspace(0, 1, 120), np.linspace(0, 1, 90))
    if kind == "stepped" and not log:
        cs = ax.contourf(x, y, edges[0] + z * (edges[-1] - edges[0]), levels=edges, cmap=cmap)
        ends = None
    elif log:
        cs = ax.imshow(10 ** (math.log10(edges[0]) + z * (math.log10(edges[-1]) - math.log10(edges[0]))),
                       cmap=cmap, origin="lower", aspect="auto", norm=mcolors.LogNorm(edges[0], edges[-1]))
        ends = (edges[0], edges[-1])
    else:
        lo, hi = edges[0] - 0.3 * (edges[1] - edges[0]), edges[-1] + 0.2 * (edges[1] - edges[0])
        cs = ax.imshow(lo + z * (hi - lo), cmap=cmap, origin="lower", aspect="auto", vmin=lo, vmax=hi)
        ends = (lo, hi)
    cbar = fig.colorbar(cs, ax=ax, orientation=orientation, ticks=edges)
    texts = [label_text(v, fmt, minus) for v in edges]
    cbar.ax.yaxis.set_major_formatter(ticker.FixedFormatter(texts)) if orientation == "vertical" else \
        cbar.ax.xaxis.set_major_formatter(ticker.FixedFormatter(texts))
    cbar.ax.minorticks_off()
    for t in cbar.ax.get_yticklabels() + cbar.ax.get_xticklabels():
        t.set_fontsize(size * 72.0 / dpi)
        t.set_family(family)
    ax.tick_params(labelsize=7)
    fig.canvas.draw()
    hh = fig.canvas.get_width_height()[1]
    bb = cbar.ax.get_window_extent()
    if orientation == "vertical":
        cx = (bb.x0 + bb.x1) / 2 - 0.5
        line = (cx, hh - bb.y0 - 0.5, cx, hh - bb.y1 - 0.5)
    else:
        cy = hh - (bb.y0 + bb.y1) / 2 - 0.5
        line = (bb.x0 - 0.5, cy, bb.x1 - 0.5, cy)
    rgba = np.asarray(fig.canvas.buffer_rgba())
    plt.close(fig)
    save(Image.fromarray(rgba[:, :, :3].copy()), path, quality)
    return line, (edges if ends is None else list(ends)), decimals_of(texts)


def bar_ends(img, x, y, vertical):
    """Where the colours of the bar through (x, y) stop, along its length."""
    a = np.asarray(img).astype(int)

    def coloured(p):
        return p.max() - p.min() > 30 or (60 < p.mean() < 200)

    if vertical:
        col = a[:, x]
        top = y
        while top > 0 and coloured(col[top - 1]):
            top -= 1
        bot = y
        while bot + 1 < len(col) and coloured(col[bot + 1]):
            bot += 1
        return (x, bot + 0.5, x, top - 0.5)
    row = a[y]
    left = x
    while left > 0 and coloured(row[left - 1]):
        left -= 1
    right = x
    while right + 1 < len(row) and coloured(row[right + 1]):
        right += 1
    return (left - 0.5, y, right + 0.5, y)


def gnuplot_map(path, rng, kind, log, orientation, fmt, size, quality=None):
    edges = levels_for(rng, log, fmt)
    n = len(edges) - 1
    lo, hi = edges[0], edges[-1]
    pal = rng.choice(["rgbformulae 33,13,10", "rgbformulae 22,13,-31", "defined (0 'blue', 1 'cyan', 2 'yellow', 3 'red')"])
    gfmt = {"int": "%.0f", "exp": "%.1e"}.get(fmt, fmt)
    step = "" if log else "%r" % (edges[1] - edges[0])
    if orientation == "vertical":
        box = "set colorbox vertical user origin screen 0.85, 0.15 size screen 0.04, 0.7"
    else:
        box = "set colorbox horizontal user origin screen 0.15, 0.07 size screen 0.7, 0.05"
    script = "\n".join([
        "set terminal pngcairo size 640,400 font 'DejaVu Sans,%d'" % size,
        "set output '%s'" % (path if not quality else path + ".png"),
        "set view map", "set pm3d map", "set palette %s" % pal,
        "set palette maxcolors %d" % n if kind == "stepped" else "",
        "set logscale cb" if log else "",
        "set cbrange [%r:%r]" % (lo, hi),
        ("set cbtics (%s)" % ", ".join("%r" % v for v in edges)) if log else "set cbtics %r, %s, %r" % (lo, step, hi),
        "set format cb '%s'" % gfmt, box,
        "set rmargin at screen 0.8" if orientation == "vertical" else "set bmargin at screen 0.25",
        "set isosamples 60, 60", "set samples 60, 60", "unset key",
        "splot [0:1][0:1] %r + %r * (0.5 + 0.5 * sin(3*x + %r) * cos(2*y + %r)) with pm3d" % (
            (math.log10(lo), math.log10(hi) - math.log10(lo), rng.random(), rng.random()) if log else
            (lo, hi - lo, rng.random(), rng.random())),
    ])
    if log:
        script = script.replace("splot [0:1][0:1] %r" % math.log10(lo), "splot [0:1][0:1] 10**(%r" % math.log10(lo)) \
            .replace(" with pm3d", ") with pm3d")
    with tempfile.NamedTemporaryFile("w", suffix=".gp", delete=False) as f:
        f.write(script)
    subprocess.run(["gnuplot", f.name], check=True)
    os.remove(f.name)
    src = path if not quality else path + ".png"
    img = Image.open(src).convert("RGB")
    w, h = img.size
    if orientation == "vertical":
        line = bar_ends(img, int(w * 0.87), h // 2, True)
    else:
        line = bar_ends(img, w // 2, int(h * (1 - 0.095)), False)
    if quality:
        img.save(path, quality=quality)
        os.remove(src)
    texts = [label_text(v, fmt, False) for v in edges]
    values = edges if kind == "stepped" else [lo, hi]
    return line, values, decimals_of(texts)


def line_text(name, renderer, kind, log, orientation, line, expect, decimals, values):
    return " ".join([name, renderer, kind, "log" if log else "linear", orientation] +
                    ["%.2f" % v for v in line] + [expect, str(decimals)] + ["%r" % v for v in values])


def test_fixtures(out):
    rows = []
    cases = [
        # name, kind, log, orientation, format, font, size, minus, blot, labels, quality
        ("pil-stepped-v", "stepped", False, "vertical", "%.3f", 0, 11, False, None, True, None),
        ("pil-stepped-h", "stepped", False, "horizontal", "%g", 1, 12, True, None, True, None),
        ("pil-smooth-int", "smooth", False, "vertical", "int", 2, 14, True, None, True, None),
        ("pil-log", "smooth", True, "vertical", "%g", 3, 10, False, None, True, None),
        ("pil-exp-q60", "stepped", False, "vertical", "exp", 0, 13, False, None, True, 60),
        ("pil-blotted", "stepped", False, "vertical", "%.1f", 1, 9, False, 3, True, None),
        ("pil-no-labels", "stepped", False, "vertical", "%.1f", 0, 12, False, None, False, None),
    ]
    rng = random.Random(7)
    for name, kind, log, ori, fmt, font, size, minus, blot, labels, q in cases:
        f = name + (".jpg" if q else ".png")
        line, values, dec = pil_map(os.path.join(out, f), rng, kind, log, ori, fmt, FONTS[font], size, minus,
                                    blot, labels, q)
        rows.append(line_text(f, "pil", kind, log, ori, line, "read" if labels else "refuse", dec, values))
    line, values, dec = mpl_map(os.path.join(out, "mpl-stepped-v.png"), rng, "stepped", False, "vertical", "%.2f",
                                "DejaVu Serif", 10, True)
    rows.append(line_text("mpl-stepped-v.png", "matplotlib", "stepped", False, "vertical", line, "read", dec, values))
    # Negative numbers with the typeset minus.
    line, values, dec = pil_map(os.path.join(out, "pil-minus.png"), rng, "stepped", False, "horizontal", "%g",
                                FONTS[0], 12, True, levels=[-6 + 1.5 * k for k in range(7)])
    rows.append(line_text("pil-minus.png", "pil", "stepped", False, "horizontal", line, "read", dec, values))
    # A monospaced font's dotted zero, read as 8 in every label alike: refused.
    line, values, dec = mpl_map(os.path.join(out, "mpl-mono-zero.png"), rng, "stepped", False, "vertical", "%.3f",
                                "DejaVu Sans Mono", 13, False, levels=[0.005 * k for k in range(10)])
    rows.append(line_text("mpl-mono-zero.png", "matplotlib", "stepped", False, "vertical", line, "refuse", dec,
                          values))
    write_manifest(out, rows)


def write_manifest(out, rows):
    with open(os.path.join(out, "manifest.txt"), "w") as m:
        m.write("# file renderer kind scale orientation x1 y1 x2 y2 expect decimals values\n")
        for r in rows:
            m.write(r + "\n")


def bench_maps(out, n, seed):
    os.makedirs(out, exist_ok=True)
    rng = random.Random(seed)
    rows = []
    formats = ["%.3f", "%g", "int", "exp", "%.1f", "%.2f"]
    for i in range(n):
        kind = "stepped" if i % 3 != 2 else "smooth"
        log = i % 7 == 5
        ori = "vertical" if i % 4 != 3 else "horizontal"
        fmt = "%g" if log else rng.choice(formats)
        size = rng.randint(9, 14)
        minus = rng.random() < 0.5
        q = 60 if i % 5 == 4 else None
        ext = ".jpg" if q else ".png"
        blot = rng.randrange(4) if i % 6 == 1 else None
        name = "pil-%03d%s" % (i, ext)
        line, values, dec = pil_map(os.path.join(out, name), rng, kind, log, ori, fmt, FONTS[i % len(FONTS)],
                                    size if ori == "vertical" else min(size, 11), minus, blot, True, q)
        rows.append(line_text(name, "pil", kind, log, ori, line, "read", dec, values))
        name = "mpl-%03d%s" % (i, ext)
        mkind = "smooth" if log else kind  # matplotlib's logarithmic bar here is an image's
        line, values, dec = mpl_map(os.path.join(out, name), rng, mkind, log, ori, fmt,
                                    ["DejaVu Sans", "DejaVu Serif"][i % 2], size if ori == "vertical" else 9,
                                    minus, q)
        rows.append(line_text(name, "matplotlib", mkind, log, ori, line, "read", dec, values))
        name = "gnuplot-%03d%s" % (i, ext)
        line, values, dec = gnuplot_map(os.path.join(out, name), rng, kind, log, ori, fmt, 9 + i % 3, q)
        rows.append(line_text(name, "gnuplot", kind, log, ori, line, "read", dec, values))
    write_manifest(out, rows)


if __name__ == "__main__":
    if len(sys.argv) in (4, 5) and sys.argv[1] == "--bench":
        bench_maps(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) == 5 else 19)
    else:
        test_fixtures(os.path.dirname(os.path.abspath(__file__)))
