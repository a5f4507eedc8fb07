#!/usr/bin/python3
"""Speed of accurate matching beside the program's own calculation, measured side by
side in one run with zendrasolt-cli.

  matching_speed.py LARGE [--cli PATH] [--jobs N] [--repeat K]

LARGE is the stem of the large job written by make_large_job.py (LARGE.png and
LARGE.cfg). A 640 x 400 JPEG of a stepped map with isolines and labels is rendered
here. Each mode runs K times, interleaved with the others; the medians are printed
with their ratio to today's (large job) and the extra seconds (JPEG). Needs Debian's
python3-numpy and python3-matplotlib.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib import cm  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

MODES = [
    ("today", []),
    ("ciede2000", ["--match", "ciede2000"]),
    ("ciede2000 + tolerance", ["--match", "ciede2000", "--tolerance", "5"]),
    ("continuous + tolerance", ["--continuous", "--tolerance", "5"]),
    ("+ quality file", ["--match", "ciede2000", "--tolerance", "5", "--quality"]),
]


def make_jpeg(stem):
    w, h = 640, 400
    y, x = np.mgrid[0:h, 0:w] + 0.5
    f = 2.5 + 1.2 * np.sin(x / 110.0) * np.cos(y / 75.0)
    colours = (cm.get_cmap("jet")((np.arange(16) + 0.5) / 16)[:, :3] * 255).round().astype(np.uint8)
    levels = np.linspace(f.min(), f.max(), 17)
    levels[0] -= 1e-9
    levels[-1] += 1e-9
    fig = plt.figure(figsize=(w / 100, h / 100), dpi=100)
    ax = fig.add_axes([0, 0, 1, 1])
    ax.set_axis_off()
    ax.set_xlim(0, w)
    ax.set_ylim(h, 0)
    ax.contourf(x, y, f, levels=levels, colors=[tuple(c / 255.0) for c in colours])
    cs = ax.contour(x, y, f, levels=levels[1:-1], colors="k", linewidths=1.0)
    ax.clabel(cs, cs.levels[::2], inline=True, fontsize=7, fmt="%.2f")
    fig.savefig(stem + ".jpg", dpi=100, pil_kwargs={"quality": 70})
    plt.close(fig)
    step = (f.max() - f.min()) / 16
    lines = ["[Scale]"]
    for n in range(16):
        r, g, b = (int(c) for c in colours[n])
        lines += [f"Color{n}={r | g << 8 | b << 16}", f"Depth{n}={f.min() + (n + 0.5) * step:.6f}"]
    lines += ["[Grig]", "Width=160", "Height=100", "NodeSize=5",
              "[Field]", "Left=0", f"Right={w - 1}", "Top=0", f"Bottom={h - 1}"]
    with open(stem + ".cfg", "w", newline="") as fh:
        fh.write("".join(line + "\r\n" for line in lines))
    return stem + ".jpg", stem + ".cfg"


def timed(cli, jobs, picture, cfg, extra, out):
    start = time.perf_counter()
    subprocess.run([cli, "-q", "--force", "-j", str(jobs), "-c", cfg, "-o", out, *extra, picture], check=True)
    return time.perf_counter() - start


def distinct_colours(picture):
    import matplotlib.image as mpimg
    a = mpimg.imread(picture)[:, :, :3]
    a = (a * 255).round().astype(np.uint32) if a.dtype.kind == "f" else a.astype(np.uint32)
    return len(np.unique(a[:, :, 0] | a[:, :, 1] << 8 | a[:, :, 2] << 16))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("large")
    ap.add_argument("--cli", default=os.path.join(HERE, "..", "build", "src", "cli", "zendrasolt-cli"))
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as work:
        jpeg = make_jpeg(os.path.join(work, "map640"))
        jobs = [("large job 4000x3000, grid 1000x1000", (args.large + ".png", args.large + ".cfg")),
                ("JPEG 640x400, grid 160x100", jpeg)]
        for title, (picture, cfg) in jobs:
            times = {name: [] for name, _ in MODES}
            for _ in range(args.repeat):
                for name, extra in MODES:
                    times[name].append(timed(args.cli, args.jobs, picture, cfg, extra, os.path.join(work, "out.txt")))
            base = statistics.median(times["today"])
            print(f"{title} ({distinct_colours(picture)} distinct colours), -j {args.jobs}, "
                  f"median of {args.repeat}:")
            for name, _ in MODES:
                t = statistics.median(times[name])
                print(f"  {name:24} {t:7.3f} s  ratio {t / base:5.2f}  extra {t - base:+.3f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
