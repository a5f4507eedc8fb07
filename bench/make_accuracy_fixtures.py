#!/usr/bin/python3
"""Renders thickness maps of a known smooth field with matplotlib, for measuring how
near the calculated values come to the field.

  make_accuracy_fixtures.py [OUTDIR]   (default: bench/data/accuracy beside this script)

Writes for each case NAME.png (or NAME.jpg) 400 x 300 and NAME.cfg: the scale, grid
40 x 30 with node size 5 over the whole picture, the table layout. The field itself
is FIELD below; accuracy.py takes the truth from it. Needs Debian's python3-numpy and
python3-matplotlib.
"""

import os
import sys

import numpy as np
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib import cm  # noqa: E402

W, H = 400, 300
GRID = (40, 30)
NODE_SIZE = 5


def FIELD(x, y):
    """Thickness in mm at picture coordinates (pixel centres at x + 0.5, y + 0.5)."""
    return (2.5 + 1.2 * np.sin(x / 70.0) * np.cos(y / 55.0)
            + 0.6 * np.exp(-((x - 260.0) ** 2 + (y - 120.0) ** 2) / 3000.0))


def field_grid():
    y, x = np.mgrid[0:H, 0:W].astype(np.float64)
    return FIELD(x + 0.5, y + 0.5)


F = field_grid()
VMIN, VMAX = float(F.min()), float(F.max())
BANDS = 16


def stepped_scale(cmap):
    """Band k of 16 between VMIN and VMAX: its colour and its middle value."""
    colours = (cmap((np.arange(BANDS) + 0.5) / BANDS)[:, :3] * 255).round().astype(np.uint8)
    step = (VMAX - VMIN) / BANDS
    values = VMIN + (np.arange(BANDS) + 0.5) * step
    return colours, values, step


def continuous_scale(cmap):
    """16 samples of the colour map from VMIN to VMAX."""
    colours = (cmap(np.arange(16) / 15.0)[:, :3] * 255).round().astype(np.uint8)
    step = (VMAX - VMIN) / 15
    values = VMIN + np.arange(16) * step
    return colours, values, step


def figure():
    fig = plt.figure(figsize=(W / 100, H / 100), dpi=100)
    ax = fig.add_axes([0, 0, 1, 1])
    ax.set_axis_off()
    ax.set_xlim(0, W)
    ax.set_ylim(H, 0)
    return fig, ax


def save(fig, path, **kw):
    fig.savefig(path, dpi=100, **kw)
    plt.close(fig)


XS, YS = np.meshgrid(np.arange(W) + 0.5, np.arange(H) + 0.5)


def stepped(path, colours, lines=None, labels=False, antialiased=True, **save_kw):
    fig, ax = figure()
    levels = np.linspace(VMIN, VMAX, BANDS + 1)
    levels[0] -= 1e-9
    levels[-1] += 1e-9
    ax.contourf(XS, YS, F, levels=levels, colors=[tuple(c / 255.0) for c in colours], antialiased=antialiased)
    if lines:
        cs = ax.contour(XS, YS, F, levels=levels[1:-1], colors=lines, linewidths=1.0)
        if labels:
            ax.clabel(cs, cs.levels[::2], inline=True, fontsize=7, fmt="%.2f")
    save(fig, path, **save_kw)


def continuous(path, cmap, lines=None, labels=False):
    fig, ax = figure()
    ax.imshow(F, cmap=cmap, vmin=VMIN, vmax=VMAX, extent=(0, W, H, 0), interpolation="nearest")
    if lines:
        cs = ax.contour(XS, YS, F, levels=np.linspace(VMIN, VMAX, 9)[1:-1], colors=lines, linewidths=1.0)
        if labels:
            ax.clabel(cs, inline=True, fontsize=7, fmt="%.2f")
    save(fig, path)


def crisp(path, colours):
    levels = np.clip(((F - VMIN) / (VMAX - VMIN) * BANDS).astype(int), 0, BANDS - 1)
    plt.imsave(path, colours[levels])


def write_cfg(path, colours, values):
    lines = ["[Scale]"]
    for n in range(16):
        r, g, b = (int(c) for c in colours[n])
        lines += [f"Color{n}={r | g << 8 | b << 16}", f"Depth{n}={values[n]:.6f}"]
    lines += ["[Grig]", f"Width={GRID[0]}", f"Height={GRID[1]}", f"NodeSize={NODE_SIZE}",
              "[Field]", "Left=0", f"Right={W - 1}", "Top=0", f"Bottom={H - 1}"]
    with open(path, "w", newline="") as fh:
        fh.write("".join(line + "\r\n" for line in lines))


# name, picture extension, kind (stepped or continuous), colour map
CASES = [
    ("stepped-grey-isolines", "png", "stepped", "jet"),
    ("stepped-black-isolines-labels", "png", "stepped", "jet"),
    ("stepped-jpeg70", "jpg", "stepped", "jet"),
    ("stepped-grey-isolines-jpeg70", "jpg", "stepped", "jet"),
    ("continuous-viridis", "png", "continuous", "viridis"),
    ("continuous-jet", "png", "continuous", "jet"),
    ("continuous-jet-isolines-labels", "png", "continuous", "jet"),
    ("crisp-stepped", "png", "stepped", "viridis"),
]


def scale_of(kind, cmap_name):
    cmap = cm.get_cmap(cmap_name)
    return stepped_scale(cmap) if kind == "stepped" else continuous_scale(cmap)


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    for name, ext, kind, cmap_name in CASES:
        colours, values, _ = scale_of(kind, cmap_name)
        path = os.path.join(outdir, f"{name}.{ext}")
        if name == "stepped-grey-isolines":
            stepped(path, colours, lines="0.5")
        elif name == "stepped-black-isolines-labels":
            stepped(path, colours, lines="k", labels=True)
        elif name == "stepped-jpeg70":
            stepped(path, colours, pil_kwargs={"quality": 70})
        elif name == "stepped-grey-isolines-jpeg70":
            stepped(path, colours, lines="0.5", pil_kwargs={"quality": 70})
        elif name == "continuous-viridis" or name == "continuous-jet":
            continuous(path, cmap_name)
        elif name == "continuous-jet-isolines-labels":
            continuous(path, cmap_name, lines="k", labels=True)
        elif name == "crisp-stepped":
            crisp(path, colours)
        write_cfg(os.path.join(outdir, f"{name}.cfg"), colours, values)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "accuracy"))
