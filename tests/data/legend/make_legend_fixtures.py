#!/usr/bin/python3
"""Thickness maps with a colour bar, and where their bar lies.

  make_legend_fixtures.py                 the small test fixtures, written here
  make_legend_fixtures.py --bench DIR N [SEED]   N maps per kind for the legend bench
  make_legend_fixtures.py --bands DIR [SEED]     maps of 5, 9, 12, 24 and 32 bands and
                                                 smooth bars, for bench/legend_accuracy.py

A manifest line per picture gives the file, its encoding, the kind of bar, its
orientation, the bar's interior (left top right bottom, inclusive pixels), the
plot's rectangle, the bar's true ends from its low end to its high end (x y x y,
picture coordinates with pixel (x, y)'s centre at (x, y)), the number of colours
and the colours from the low end to the high end: one per band of a stepped bar,
the colour map's 256 entries for a smooth one.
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


def bar_ends(fig, cax, orientation):
    """The bar's low and high end, at the middle of its width, in picture coordinates."""
    h = fig.canvas.get_width_height()[1]
    bb = cax.get_window_extent()
    if orientation == "vertical":
        x = (bb.x0 + bb.x1) / 2 - 0.5
        return (x, h - bb.y0 - 0.5, x, h - bb.y1 - 0.5)
    y = h - (bb.y0 + bb.y1) / 2 - 0.5
    return (bb.x0 - 0.5, y, bb.x1 - 0.5, y)


def make_map(path_stem, kind, cmap, size, dpi, orientation, seed, antialiased=True, bands=16,
             qualities=(70, 50), isolines=False, snap=True):
    rng = random.Random(seed)
    nrng = np.random.default_rng(seed)
    fig = plt.figure(figsize=(size[0] / dpi, size[1] / dpi), dpi=dpi)
    ax = fig.add_subplot(111)
    x, y, z = field(120, 90, nrng)
    lo, hi = float(z.min()), float(z.max())
    if kind == "stepped":
        levels = np.linspace(lo, hi, bands + 1)
        cs = ax.contourf(x, y, z, levels=levels, cmap=cmap, antialiased=antialiased)
        if isolines:
            ax.contour(x, y, z, levels=levels[1:-1], colors="k", linewidths=0.6)
        cbar = fig.colorbar(cs, ax=ax, orientation=orientation)
        colours = [to_hex(c.get_facecolor()[0]) for c in cs.collections]
    else:
        im = ax.imshow(z, cmap=cmap, origin="lower", aspect="auto", vmin=lo, vmax=hi)
        cbar = fig.colorbar(im, ax=ax, orientation=orientation)
        cm = plt.get_cmap(cmap)
        colours = [to_hex(cm(k)) for k in range(cm.N)]
    # Unsnapped, the frame's middle lies exactly on the bar's true ends.
    cbar.outline.set_snap(snap)
    ax.set_title("thickness, mm", fontsize=8)
    ax.tick_params(labelsize=6)
    cbar.ax.tick_params(labelsize=6)
    fig.canvas.draw()
    bar = bbox_pixels(fig, cbar.ax)
    plot = bbox_pixels(fig, ax)
    ends = bar_ends(fig, cbar.ax, orientation)
    rgba = np.asarray(fig.canvas.buffer_rgba())
    plt.close(fig)
    img = Image.fromarray(rgba[:, :, :3].copy())
    files = []
    png = path_stem + ".png"
    img.save(png)
    files.append((png, "png"))
    for q in qualities:
        jpg = "%s-q%d.jpg" % (path_stem, q)
        img.save(jpg, quality=q)
        files.append((jpg, "q%d" % q))
    return [(f, enc, kind, orientation, bar, plot, ends, colours) for f, enc in files]


def manifest_line(entry, base):
    f, enc, kind, orientation, bar, plot, ends, colours = entry
    return " ".join([os.path.relpath(f, base), enc, kind, orientation] + [str(v) for v in bar] +
                    [str(v) for v in plot] + ["%.2f" % v for v in ends] + [str(len(colours))] + colours)


def write_manifest(entries, out_dir):
    with open(os.path.join(out_dir, "manifest.txt"), "w") as m:
        m.write("# file encoding kind orientation bar(l t r b) plot(l t r b) ends(x y x y) count colours\n")
        for e in entries:
            m.write(manifest_line(e, out_dir) + "\n")


def test_fixtures(out_dir):
    entries = []
    entries += make_map(os.path.join(out_dir, "stepped"), "stepped", "jet", (240, 180), 60, "vertical", 1,
                        snap=False)
    entries += make_map(os.path.join(out_dir, "stepped-h"), "stepped", "viridis", (240, 180), 60, "horizontal", 2,
                        snap=False)
    entries += make_map(os.path.join(out_dir, "continuous"), "continuous", "turbo", (240, 180), 60, "vertical", 3,
                        snap=False)
    # The tests use the PNG and the quality 50 JPEG; drop the rest to stay small.
    keep = []
    for e in entries:
        if e[1] == "q70":
            os.remove(e[0])
        else:
            keep.append(e)
    # Other counts: bars below the map with isolines over it, JPEG at quality 60,
    # a vertical one, and smooth bars of two more colour maps.
    for bands, cmap, orientation, seed in ((2, "coolwarm", "horizontal", 4), (5, "jet", "horizontal", 5),
                                           (9, "viridis", "horizontal", 6), (24, "turbo", "horizontal", 7),
                                           (12, "plasma", "vertical", 8)):
        stem = os.path.join(out_dir, "bands%d" % bands)
        keep += make_map(stem, "stepped", cmap, (240, 180), 60, orientation, seed, bands=bands,
                         qualities=(60,) if bands in (9, 24) else (), isolines=True, snap=False)
    for cmap, orientation, seed in (("viridis", "horizontal", 9), ("magma", "vertical", 10)):
        keep += make_map(os.path.join(out_dir, "smooth-" + cmap), "continuous", cmap, (240, 180), 60,
                         orientation, seed, qualities=(60,) if cmap == "viridis" else (), snap=False)
    write_manifest(keep, out_dir)


def band_maps(out_dir, seed=21):
    """Maps of 640 x 480 with the bar below the map and isolines over it, as PNG and
    JPEG at quality 60: 5, 9, 12, 24 and 32 bands of several colour maps, and smooth
    bars of three."""
    os.makedirs(out_dir, exist_ok=True)
    rng = random.Random(seed)
    entries = []
    for bands, cmap in ((5, "jet"), (9, "viridis"), (12, "turbo"), (24, "plasma"), (32, "RdYlBu_r")):
        stem = os.path.join(out_dir, "bands%02d-%s" % (bands, cmap))
        entries += make_map(stem, "stepped", cmap, (640, 480), 100, "horizontal", rng.randrange(1 << 30),
                            bands=bands, qualities=(60,), isolines=True)
    for cmap in ("viridis", "jet", "magma"):
        entries += make_map(os.path.join(out_dir, "smooth-" + cmap), "continuous", cmap, (640, 480), 100,
                            "horizontal", rng.randrange(1 << 30), qualities=(60,))
    write_manifest(entries, out_dir)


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
    if len(sys.argv) in (3, 4) and sys.argv[1] == "--bands":
        band_maps(sys.argv[2], int(sys.argv[3]) if len(sys.argv) == 4 else 21)
    elif len(sys.argv) in (4, 5) and sys.argv[1] == "--bench":
        bench_maps(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) == 5 else 13)
    else:
        test_fixtures(os.path.dirname(os.path.abspath(__file__)))
