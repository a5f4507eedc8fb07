#!/usr/bin/python3
"""Thickness maps with a colour bar, and where their bar lies.

  make_legend_fixtures.py                 the small test fixtures, written here
  make_legend_fixtures.py --bench DIR N [SEED]   N maps per kind for the legend bench

Each map is written as PNG and as JPEG at quality 70 and 50; a manifest line per
picture gives the bar's interior (left top right bottom, inclusive pixels), the
bar's orientation, the plot's rectangle and the 16 true legend colours from the
low end of the bar to the high end.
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

CMAPS = ["jet", "viridis", "turbo", "plasma", "rainbow", "coolwarm", "nipy_spectral", "cividis", "RdYlBu_r", "magma"]


def field(nx, ny, rng):
    x, y = np.meshgrid(np.linspace(0, 1, nx), np.linspace(0, 1, ny))
    z = np.zeros_like(x)
    for _ in range(4):
        cx, cy, s, a = rng.random(), rng.random(), 0.15 + 0.3 * rng.random(), rng.random() * 2 - 1
        z += a * np.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (2 * s * s))
    z += 0.3 * np.sin(3 * x + 2 * y * rng.random())
    return x, y, z


def to_hex(rgba):
    r, g, b = (int(round(float(c) * 255)) for c in rgba[:3])
    return "#%02X%02X%02X" % (r, g, b)


def bbox_pixels(fig, ax):
    """Inclusive pixel rectangle (left, top, right, bottom) inside an axes' box."""
    h = fig.canvas.get_width_height()[1]
    bb = ax.get_window_extent()
    left, right = int(np.ceil(bb.x0)), int(np.floor(bb.x1)) - 1
    top, bottom = int(np.ceil(h - bb.y1)), int(np.floor(h - bb.y0)) - 1
    return left, top, right, bottom


def make_map(path_stem, kind, cmap, size, dpi, orientation, seed, antialiased=True):
    rng = random.Random(seed)
    nrng = np.random.default_rng(seed)
    fig = plt.figure(figsize=(size[0] / dpi, size[1] / dpi), dpi=dpi)
    ax = fig.add_subplot(111)
    x, y, z = field(120, 90, nrng)
    lo, hi = float(z.min()), float(z.max())
    if kind == "stepped":
        levels = np.linspace(lo, hi, 17)
        cs = ax.contourf(x, y, z, levels=levels, cmap=cmap, antialiased=antialiased)
        cbar = fig.colorbar(cs, ax=ax, orientation=orientation)
        colours = [to_hex(c.get_facecolor()[0]) for c in cs.collections]
    else:
        im = ax.imshow(z, cmap=cmap, origin="lower", aspect="auto", vmin=lo, vmax=hi)
        cbar = fig.colorbar(im, ax=ax, orientation=orientation)
        cm = plt.get_cmap(cmap)
        colours = [to_hex(cm(k / 15.0)) for k in range(16)]
    ax.set_title("thickness, mm", fontsize=8)
    ax.tick_params(labelsize=6)
    cbar.ax.tick_params(labelsize=6)
    fig.canvas.draw()
    bar = bbox_pixels(fig, cbar.ax)
    plot = bbox_pixels(fig, ax)
    rgba = np.asarray(fig.canvas.buffer_rgba())
    plt.close(fig)
    img = Image.fromarray(rgba[:, :, :3].copy())
    files = []
    png = path_stem + ".png"
    img.save(png)
    files.append((png, "png"))
    for q in (70, 50):
        jpg = "%s-q%d.jpg" % (path_stem, q)
        img.save(jpg, quality=q)
        files.append((jpg, "q%d" % q))
    return [(f, enc, kind, orientation, bar, plot, colours) for f, enc in files]


def manifest_line(entry, base):
    f, enc, kind, orientation, bar, plot, colours = entry
    return " ".join([os.path.relpath(f, base), enc, kind, orientation] + [str(v) for v in bar] +
                    [str(v) for v in plot] + colours)


def write_manifest(entries, out_dir):
    with open(os.path.join(out_dir, "manifest.txt"), "w") as m:
        m.write("# file encoding kind orientation bar(l t r b) plot(l t r b) 16 colours low to high\n")
        for e in entries:
            m.write(manifest_line(e, out_dir) + "\n")


def test_fixtures(out_dir):
    entries = []
    entries += make_map(os.path.join(out_dir, "stepped"), "stepped", "jet", (240, 180), 60, "vertical", 1)
    entries += make_map(os.path.join(out_dir, "stepped-h"), "stepped", "viridis", (240, 180), 60, "horizontal", 2)
    entries += make_map(os.path.join(out_dir, "continuous"), "continuous", "turbo", (240, 180), 60, "vertical", 3)
    # The tests use the PNG and the quality 50 JPEG; drop the rest to stay small.
    keep = []
    for e in entries:
        if e[1] == "q70":
            os.remove(e[0])
        else:
            keep.append(e)
    write_manifest(keep, out_dir)


def bench_maps(out_dir, n, seed=13):
    os.makedirs(out_dir, exist_ok=True)
    rng = random.Random(seed)
    entries = []
    sizes = [((640, 480), 100), ((480, 360), 80), ((800, 600), 100), ((320, 240), 60)]
    for kind in ("stepped", "continuous"):
        for i in range(n):
            size, dpi = sizes[i % len(sizes)]
            cmap = CMAPS[(i + (kind == "continuous")) % len(CMAPS)]
            orientation = "vertical" if i % 3 != 2 else "horizontal"
            stem = os.path.join(out_dir, "%s-%02d-%s" % (kind, i, cmap))
            entries += make_map(stem, kind, cmap, size, dpi, orientation, rng.randrange(1 << 30),
                                antialiased=(i % 2 == 0))
    write_manifest(entries, out_dir)


if __name__ == "__main__":
    if len(sys.argv) in (4, 5) and sys.argv[1] == "--bench":
        bench_maps(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) == 5 else 13)
    else:
        test_fixtures(os.path.dirname(os.path.abspath(__file__)))
