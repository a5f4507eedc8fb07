#!/usr/bin/python3
"""Bars that legend picks have read wrong, with their truth: black-to-white and
near-white bands, many short bands, smooth bars with pale or dark ends, resampled
pictures, extended ends, dark, grey and light-grey figures, short bars and
legends of separate keys.

  make_pick_cases.py                    the small test fixtures, into cases/ here
  make_pick_cases.py --all DIR [SEED]   every kind at several sizes, for tuning

The manifest (cases.txt) has make_legend_fixtures.py's columns; its kind is
"stepped", "continuous" or "keys" (swatches with gaps between them, one colour
each), and the ends are those of the bar's rectangle (a stepped bar's extended
ends, its triangles, lie beyond them and are not among its colours).
Needs Debian's python3-matplotlib, python3-numpy and python3-pil.
"""
import os
import random
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib.patches import Rectangle  # noqa: E402
from PIL import Image  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_legend_fixtures import bar_ends, bbox_pixels, field, to_hex  # noqa: E402


def render(stem, kind, cmap, bands=16, size=(480, 360), dpi=80, orientation="vertical", seed=1,
           extend="neither", style=None, face=None, resample=None, quality=None, comma=False,
           shrink=1.0, aspect=20):
    """One figure; returns its manifest entry (file, encoding, kind, orientation,
    bar, plot, ends, colours)."""
    nrng = np.random.default_rng(seed)
    with plt.style.context(style or "default"):
        fig = plt.figure(figsize=(size[0] / dpi, size[1] / dpi), dpi=dpi)
        if face:
            fig.set_facecolor(face)
        ax = fig.add_subplot(111)
        if face:
            ax.set_facecolor(face)
        x, y, z = field(120, 90, nrng)
        lo, hi = float(z.min()), float(z.max())
        cm = plt.get_cmap(cmap)
        if kind in ("stepped", "keys"):
            levels = np.linspace(lo, hi, bands + 1)
            cs = ax.contourf(x, y, z, levels=levels, cmap=cm, extend=extend if kind == "stepped" else "neither")
            colours = [to_hex(c.get_facecolor()[0]) for c in cs.collections]
            if extend in ("min", "both") and kind == "stepped":
                colours = colours[1:]
            if extend in ("max", "both") and kind == "stepped":
                colours = colours[:-1]
        else:
            im = ax.imshow(z, cmap=cm, origin="lower", aspect="auto", vmin=lo, vmax=hi)
            colours = [to_hex(cm(k)) for k in range(cm.N)]
        ax.tick_params(labelsize=7)
        if comma:
            ax.xaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(lambda v, _: ("%.1f" % v).replace(".", ",")))
        if kind == "keys":
            handles = [Rectangle((0, 0), 1, 1, fc=c) for c in colours]
            labels = ["(%.1f, %.1f]" % (levels[i], levels[i + 1]) for i in range(bands)]
            leg = ax.legend(handles[::-1], labels[::-1], loc="center left", bbox_to_anchor=(1.02, 0.5),
                            fontsize=7, frameon=False)
            fig.subplots_adjust(right=0.72)
            fig.canvas.draw()
            h = fig.canvas.get_width_height()[1]
            boxes = [p.get_window_extent() for p in leg.get_patches()][::-1]  # low key first: the bottom
            x0 = sum((b.x0 + b.x1) / 2 for b in boxes) / len(boxes) - 0.5
            ends = (x0, h - boxes[0].y0 - 0.5, x0, h - boxes[-1].y1 - 0.5)
            bl, bt = int(np.ceil(min(b.x0 for b in boxes))), int(np.ceil(h - boxes[-1].y1))
            br, bb = int(np.floor(max(b.x1 for b in boxes))) - 1, int(np.floor(h - boxes[0].y0)) - 1
            bar = (bl, bt, br, bb)
        else:
            mappable = cs if kind == "stepped" else im
            cbar = fig.colorbar(mappable, ax=ax, orientation=orientation, shrink=shrink, aspect=aspect)
            cbar.ax.tick_params(labelsize=7)
            if comma:
                cbar.ax.yaxis.set_major_formatter(
                    matplotlib.ticker.FuncFormatter(lambda v, _: ("%.2f" % v).replace(".", ",")))
            cbar.outline.set_snap(False)
            fig.canvas.draw()
            bar = bbox_pixels(fig, cbar.ax)
            ends = bar_ends(fig, cbar.ax, orientation)
        plot = bbox_pixels(fig, ax)
        rgba = np.asarray(fig.canvas.buffer_rgba())
        plt.close(fig)
    img = Image.fromarray(rgba[:, :, :3].copy())
    encoding = "png"
    if resample:
        factor, name = resample
        filt = {"lanczos": Image.LANCZOS, "bicubic": Image.BICUBIC, "bilinear": Image.BILINEAR}[name]
        img = img.resize((round(img.width * factor), round(img.height * factor)), filt)
        sx, sy = img.width / rgba.shape[1], img.height / rgba.shape[0]
        ends = ((ends[0] + 0.5) * sx - 0.5, (ends[1] + 0.5) * sy - 0.5, (ends[2] + 0.5) * sx - 0.5,
                (ends[3] + 0.5) * sy - 0.5)
        bar = (int(bar[0] * sx), int(bar[1] * sy), int(bar[2] * sx), int(bar[3] * sy))
        plot = (int(plot[0] * sx), int(plot[1] * sy), int(plot[2] * sx), int(plot[3] * sy))
        encoding = "%s%.1f" % (name, factor)
    if quality:
        path = stem + ".jpg"
        img.save(path, quality=quality)
        encoding += "-q%d" % quality
    else:
        path = stem + ".png"
        img.save(path)
    return (path, encoding, kind, orientation, bar, plot, ends, colours)


def manifest_line(entry, base):
    f, enc, kind, orientation, bar, plot, ends, colours = entry
    return " ".join([os.path.relpath(f, base), enc, kind, orientation] + [str(v) for v in bar] +
                    [str(v) for v in plot] + ["%.2f" % v for v in ends] + [str(len(colours))] + colours)


def write_manifest(entries, out_dir):
    with open(os.path.join(out_dir, "cases.txt"), "w") as m:
        m.write("# file encoding kind orientation bar(l t r b) plot(l t r b) ends(x y x y) count colours\n")
        for e in entries:
            m.write(manifest_line(e, out_dir) + "\n")


# The cases seen wrong, each small: (name, kind, cmap, options).
CASES = [
    ("gray8", "stepped", "gray", dict(bands=8)),
    ("gray8-h", "stepped", "gray_r", dict(bands=8, orientation="horizontal")),
    ("blues10", "stepped", "Blues", dict(bands=10)),
    ("ylorrd8-comma", "stepped", "YlOrRd", dict(bands=8, comma=True)),
    ("rdylbu32", "stepped", "RdYlBu_r", dict(bands=32, size=(640, 480), dpi=100)),
    ("viridis60", "stepped", "viridis", dict(bands=60, size=(640, 480), dpi=100)),
    ("jet100", "stepped", "jet", dict(bands=100, size=(800, 600), dpi=100)),
    ("smooth-greys", "continuous", "Greys", dict()),
    ("smooth-gray", "continuous", "gray", dict(orientation="horizontal")),
    ("smooth-hot", "continuous", "hot", dict()),
    ("smooth-cubehelix", "continuous", "cubehelix", dict()),
    ("jet16-lanczos0.7", "stepped", "jet", dict(size=(640, 480), dpi=100, resample=(0.7, "lanczos"))),
    ("viridis16-bicubic1.3", "stepped", "viridis", dict(resample=(1.3, "bicubic"))),
    ("extend-both-h", "stepped", "viridis", dict(bands=10, orientation="horizontal", extend="both")),
    ("dark-h", "stepped", "plasma", dict(bands=12, orientation="horizontal", style="dark_background")),
    ("dark-smooth", "continuous", "viridis", dict(style="dark_background")),
    ("grey-face", "stepped", "turbo", dict(bands=9, face="#E5E5E5")),
    ("dark-face", "stepped", "viridis", dict(bands=7, face="#303030", orientation="horizontal")),
    ("short-h", "stepped", "jet", dict(bands=6, size=(260, 240), dpi=60, orientation="horizontal", shrink=0.8,
                                       aspect=5)),
    ("keys6", "keys", "viridis", dict(bands=6)),
    ("jet16-q75", "stepped", "jet", dict(quality=75)),
]


def test_cases(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    entries = [render(os.path.join(out_dir, name), kind, cmap, seed=i + 1, **opts)
               for i, (name, kind, cmap, opts) in enumerate(CASES)]
    write_manifest(entries, out_dir)


def all_cases(out_dir, seed):
    """Every case at three sizes and with JPEG at 60 and 90, for tuning."""
    os.makedirs(out_dir, exist_ok=True)
    rng = random.Random(seed)
    entries = []
    sizes = [((480, 360), 80), ((640, 480), 100), ((320, 240), 60)]
    for name, kind, cmap, opts in CASES:
        for (size, dpi) in sizes:
            for quality in (None, 60, 90):
                o = dict(opts, size=size, dpi=dpi, quality=quality)
                if name in ("jet100", "rdylbu32", "viridis60") and size[0] < 480:
                    continue
                stem = os.path.join(out_dir, "%s-%d%s" % (name, size[0], "-q%d" % quality if quality else ""))
                entries.append(render(stem, kind, cmap, seed=rng.randrange(1 << 30), **o))
    write_manifest(entries, out_dir)


if __name__ == "__main__":
    if len(sys.argv) in (3, 4) and sys.argv[1] == "--all":
        all_cases(sys.argv[2], int(sys.argv[3]) if len(sys.argv) == 4 else 5)
    else:
        test_cases(os.path.join(os.path.dirname(os.path.abspath(__file__)), "cases"))
