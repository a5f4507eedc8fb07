#!/usr/bin/python3
"""Makes the corpus: maps from several plotting programs, each with its exact truth.

    corpus.py plan OUTDIR [--split tune|measure|all] [--seed N] [--count-per-program N] [--programs a,b]
    corpus.py render JOBFILE        (one map; make_corpus.sh runs these in parallel)
    corpus.py finish OUTDIR          (index.json and a summary of the maps kept and dropped)

Each map is drawn twice by its program: once as it is, and once as a "probe" with the
same layout whose map and bar are one pure colour (#ff00ff) and without isolines or
labels over the map. The probe's rectangles of that colour are the field and the bar,
to the pixel, as the program laid them out; the frame, ticks or lines that cover the
map's edge pixels are left out because they are not that colour. The real picture is
then checked against the truth (its field's pixels against the colours the function
gives, each band's middle against the band's colour); a map that fails is dropped.
"""

import argparse
import hashlib
import json
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import corpus_truth as ct  # noqa: E402

PROBE = "#ff00ff"
PROBE_EXT = "#00ffff"
PROGRAMS = ["matplotlib", "gnuplot", "octave", "gmt", "ggplot2", "pgfplots"]
# Programs kept out of the corpus and of all tuning, to measure on figures the readers
# have never seen: only made when --programs names them.
HOLDOUT = ["asymptote"]

# --- colour maps ------------------------------------------------------------------

CMAPS = ["viridis", "plasma", "jet", "turbo", "coolwarm", "RdYlBu_r", "YlOrRd", "cividis",
         "Greys", "gray", "hot", "cubehelix", "Blues", "bw8", "inferno", "RdYlGn_r"]
GREYISH = {"Greys", "gray", "hot", "cubehelix", "Blues", "bw8"}


def cmap_colours(name, n, ends):
    """n colours of a colour map: at band middles, or from end to end when `ends`
    (so that the first and last bands take the map's extreme colours)."""
    import matplotlib

    if name == "bw8":
        return [ct.rgb_hex((255 * k / (n - 1),) * 3) for k in range(n)]
    cm = matplotlib.colormaps[name]
    pos = [k / (n - 1) for k in range(n)] if ends else [(k + 0.5) / n for k in range(n)]
    return [ct.rgb_hex([255 * c for c in cm(p)[:3]]) for p in pos]


# --- label texts ------------------------------------------------------------------


def label_text(value, fmt):
    if fmt == "sci":
        return "%.1e" % value
    if fmt == "unit":
        return ("%g mm" % value).replace("-", "\u2212")
    if fmt == "comma":
        return ("%.1f" % value).replace(".", ",")
    if fmt == "minus":
        return ("%g" % value).replace("-", "\u2212")
    if fmt in ("%.1f", "%.2f", "%.3f"):
        return fmt % value
    return "%g" % value


def nice_range(rng, fmt, n):
    """(vmin, step) so that edges vmin + k * step print exactly in `fmt`."""
    if fmt == "%.3f":
        return 0.0, rng.choice([1.0, 0.5]) / n if n in (2, 4, 5, 8, 10, 20) else 0.001 * rng.choice([5, 10, 25])
    if fmt == "%.2f":
        return rng.choice([0.0, 0.5]), rng.choice([0.05, 0.25, 0.1])
    if fmt in ("%.1f", "comma"):
        return rng.choice([0.0, 1.0, 2.5]), rng.choice([0.5, 0.2, 1.5, 0.1])
    if fmt == "sci":
        return 0.0, rng.choice([2.5e-4, 5e-3, 2e5])
    if fmt == "minus":
        step = rng.choice([1, 2, 5, 10])
        return -step * (n // 2), step
    if fmt == "unit":
        return rng.choice([0, 2]), rng.choice([1, 2, 5])
    return rng.choice([0, 10, 100, -20]), rng.choice([1, 2, 5, 10, 25])


# --- the map's axes ----------------------------------------------------------------

AXIS_RANGES = [(0, 300), (-50, 50), (1200, 1800), (0, 0.004), (0, 25), (-1, 1), (100, 250)]
LOG_RANGES = [(1, 1000), (0.1, 100), (10, 100000), (0.01, 10)]
X_TITLES = ["Distance (mm)", "x (mm)", "Easting (km)", "Position [mm]", "Width (cm)"]
Y_TITLES = ["Height (mm)", "y (mm)", "Northing (km)", "Depth [mm]", "Length (cm)"]
# Programs whose figures get a logarithmic axis now and then, and the programs that
# draw it through their own logarithmic transform rather than ticks placed along a
# linear one (gnuplot's images and asymptote's hand-drawn axes).
LOG_AXES = {"matplotlib", "gnuplot", "asymptote"}
OWN_LOG = {"matplotlib"}
# Tick texts as each program prints its numbers by default: every text with the same
# decimals ("fixed") or the shortest form ("short"); the minus sign drawn.
TICK_STYLE = {"matplotlib": ("fixed", "\u2212"), "gnuplot": ("short", "-"), "octave": ("short", "-"),
              "gmt": ("short", "-"), "ggplot2": ("fixed", "-"), "pgfplots": ("short", "\u2212"),
              "asymptote": ("short", "\u2212")}
# The most intervals between an axis's ticks, as each program spaces them by default
# (0 .. 1: ggplot2 by 0.25, Octave by 0.1, the others by 0.2).
MOST_TICKS = {"ggplot2": 4, "octave": 10}
# Where a program's axes numbers are drawn with a frame of the kind ("box", "right"):
# the axes that carry numbers.
NUMBERED = {"box": ("x", "y"), "right": ("y",), "none": ()}


def axes_recipe(seed, program, index, r, lay):
    """The axes' variant, drawn from its own random sequence so that the rest of the
    map's choices (and the seed's existing maps) stay as they were."""
    rng = random.Random("%d-%s-axes-%d" % (seed, program, index))
    a = {"x": {"range": (0, 1), "scale": "linear", "title": None, "side": "bottom"},
         "y": {"range": (0, 1), "scale": "linear", "title": None, "side": "left", "down": False},
         "fmt": "plain"}
    simple = index in (0, 1) or lay != "single" or r["frame"] != "box"
    for key in ("x", "y"):
        if rng.random() < 0.4:
            a[key]["range"] = rng.choice(AXIS_RANGES)
    if rng.random() < 0.15:
        a["y"]["down"] = True
    if program in LOG_AXES and rng.random() < 0.15:
        key = rng.choice(["x", "y"])
        a[key]["scale"] = "log"
        a[key]["range"] = rng.choice(LOG_RANGES)
    if rng.random() < 0.2:
        a["x"]["title"] = rng.choice(X_TITLES)
        a["y"]["title"] = rng.choice(Y_TITLES)
    x = rng.random()
    if x < 0.06:
        a["fmt"] = "comma"
    elif x < 0.12:
        a["fmt"] = "sci"
    top = rng.random() < 0.12
    right = rng.random() < 0.12
    if simple:  # the simplest figures, figures without both axes and those of several panels keep 0 .. 1
        a = {"x": {"range": (0, 1), "scale": "linear", "title": None, "side": "bottom"},
             "y": {"range": (0, 1), "scale": "linear", "title": None, "side": "left", "down": False}, "fmt": "plain"}
        if r["frame"] == "right":
            a["y"]["side"] = "right"
        return a
    if top and r["side"] != "top":
        a["x"]["side"] = "top"
    if right and r["side"] != "right":
        a["y"]["side"] = "right"
    return a


def nice_step(span, most):
    """The smallest step of 1, 2, 2.5 or 5 times a power of ten giving at most `most` intervals."""
    k = math.floor(math.log10(span / most)) - 1
    while True:
        for m in (1, 2, 2.5, 5):
            step = m * 10 ** k
            if span / step <= most + 1e-9:
                return step
        k += 1


def decimals_of(values):
    for d in range(0, 9):
        if all(abs(round(v, d) - v) <= 1e-9 * max(1.0, abs(v)) for v in values):
            return d
    return 9


def tick_texts(values, program, fmt):
    style, minus = TICK_STYLE[program]
    d = decimals_of(values)
    out = []
    for v in values:
        if fmt == "sci":
            t = "%.1e" % v
        elif style == "fixed" or fmt == "comma":
            t = "%.*f" % (d, v)
        else:
            t = "%.*f" % (d, v)
            if "." in t:
                t = t.rstrip("0").rstrip(".")
        if t.lstrip("-") in ("0", "0.0e+00") or float(t.replace(",", ".")) == 0:
            t = t.lstrip("-")
        if fmt == "comma":
            t = t.replace(".", ",")
        out.append(minus + t[1:] if t.startswith("-") else t)
    return out


def axis_ticks(program, axis, length, fontpx, fmt, horizontal):
    """[[value, text]] of an axis's labelled ticks and the values of its unlabelled
    (minor) ticks, spaced so that the texts do not touch."""
    lo, hi = sorted(axis["range"])
    if axis["scale"] == "log":
        k0, k1 = round(math.log10(lo)), round(math.log10(hi))
        every = 1
        while horizontal and (k1 - k0) / every > length / (4.5 * fontpx):
            every += 1
        values = [10.0 ** k for k in range(k0, k1 + 1, every)]
        texts = ["%g" % v for v in values]
        minor = [m * 10.0 ** k for k in range(k0, k1) for m in range(2, 10)] if every == 1 else []
        return [[v, t] for v, t in zip(values, texts)], minor
    span = hi - lo
    most = MOST_TICKS.get(program, 8)
    while True:
        step = nice_step(span, most)
        first = math.ceil(lo / step - 1e-9)
        values = [round((first + k) * step, 12) for k in range(int(math.floor(hi / step + 1e-9)) - first + 1)]
        texts = tick_texts(values, program, fmt)
        need = (0.62 * fontpx * max(len(t) for t in texts) + 14) if horizontal else 2.2 * fontpx
        if length / max(1, len(values) - 1) >= need or most <= 2:
            return [[v, t] for v, t in zip(values, texts)], []
        most -= 1


def plan_axes(job, a):
    """The job's "axes": per axis its values at the plot area's boundaries (x: left,
    right; y: bottom, top), scale, ticks (value, text) and title, and whether the
    program draws it along a linear 0 .. 1 coordinate with the ticks placed by us."""
    program = job["program"]
    fl, ft, fw, fh = job["field_nominal"]
    numbered = NUMBERED[job["frame"]] if job["layout"] in ("single", "subplot", "nobar") else ()
    if program == "ggplot2" and job["frame"] == "right" and numbered:
        numbered = ("x", "y")  # its classic theme keeps the x axis's numbers below
    out = {"fmt": a["fmt"], "numbered": list(numbered)}
    for key, length in (("x", fw), ("y", fh)):
        ax = a[key]
        lo, hi = ax["range"]
        ends = [lo, hi]
        if key == "y" and ax["down"]:
            ends = [hi, lo]  # the value at the bottom is the largest
        ticks, minor = axis_ticks(program, ax, length, job["fontpx"], a["fmt"], key == "x")
        own = ax["scale"] == "linear" or program in OWN_LOG
        out[key] = {"ends": ends, "scale": ax["scale"], "ticks": ticks, "minor": minor, "title": ax["title"],
                    "side": ax["side"], "coordinate": "data" if own else "unit",
                    "numbered": key in numbered}
    if program == "ggplot2" and job["frame"] != "none":
        # ggplot2's themes title the axes with the aesthetics' names unless told otherwise
        out["x"]["title"] = out["x"]["title"] or "x"
        out["y"]["title"] = out["y"]["title"] or "y"
    return out


# --- planning ---------------------------------------------------------------------

SUPPORT = {
    # sides the program draws a bar on with its labels outside; extension triangles;
    # filled contours; overlay labels
    "matplotlib": {"sides": ["right", "left", "top", "bottom"], "extend": True},
    "gnuplot": {"sides": ["right", "right", "bottom"], "extend": False},
    "octave": {"sides": ["right", "left", "top", "bottom"], "extend": False},
    "gmt": {"sides": ["right", "left", "top", "bottom"], "extend": True},
    "ggplot2": {"sides": ["right", "left", "top", "bottom"], "extend": False},
    "pgfplots": {"sides": ["right", "left", "top", "bottom"], "extend": False},
    "asymptote": {"sides": ["right", "left", "top", "bottom"], "extend": False},
}


def split_of(name):
    """A stable third of the maps is for tuning, the rest for measuring."""
    return "tune" if int(hashlib.sha1(name.encode()).hexdigest()[:8], 16) % 3 == 0 else "measure"


def recipe(rng, program, index):
    """One map's variant choices."""
    sup = SUPPORT[program]
    r = {}
    r["kind"] = rng.choice(["stepped", "stepped", "smooth"])
    r["scale"] = "linear"
    r["breaks"] = "even"
    if r["kind"] == "smooth":
        r["scale"] = rng.choice(["linear", "linear", "log"])
        r["n"] = 0
    else:
        r["n"] = rng.choice([2, 3, 5, 6, 7, 8, 8, 9, 10, 10, 12, 16, 16, 20, 32, 60, 100])
        if rng.random() < 0.12:
            r["breaks"] = "uneven"
        elif rng.random() < 0.08:
            r["scale"] = "log"
    r["cmap"] = rng.choice(CMAPS)
    if r["cmap"] == "bw8":
        r["kind"], r["n"], r["scale"], r["breaks"] = "stepped", 8, "linear", "even"
    r["ends"] = r["cmap"] in GREYISH or rng.random() < 0.3
    r["side"] = rng.choice(sup["sides"])
    r["bar_length"] = rng.choice([1.0, 1.0, 0.8, 0.6])
    r["bar_thick"] = rng.choice([12, 16, 20, 25, 30, 8, 6])
    r["short_bar"] = r["side"] == "bottom" and rng.random() < 0.3
    r["font"] = rng.choice(["sans", "serif", "mono"])
    r["fontpx"] = rng.choice([12, 13, 14, 16, 18])
    r["fmt"] = rng.choice(["%g", "%g", "%.1f", "%.2f", "%.3f", "sci", "unit", "comma", "minus"])
    r["bg"] = rng.choice(["white", "white", "white", "lightgrey", "dark"])
    r["frame"] = rng.choice(["box", "box", "box", "none", "right"])
    r["render"] = rng.choice(["image", "contour"])
    r["isolines"] = rng.random() < 0.2
    r["maplabels"] = rng.random() < 0.15
    r["extend"] = sup["extend"] and r["kind"] == "stepped" and rng.random() < 0.2
    r["size"] = rng.choice([(640, 480), (800, 600), (560, 420), (900, 640), (700, 560)])
    r["post"] = None
    x = rng.random()
    if x < 0.12:
        r["post"] = {"jpeg": rng.choice([60, 70, 80, 90])}
    elif x < 0.2:
        r["post"] = {"scale": rng.choice([0.7, 1.3])}
    if index == 0:  # the simplest figure of each program
        r.update(kind="stepped", n=8, scale="linear", breaks="even", cmap="viridis", side="right", bar_length=1.0,
                 bar_thick=20, short_bar=False, font="sans", fontpx=13, fmt="%.3f", bg="white", frame="box",
                 isolines=False, maplabels=False, extend=False, post=None, size=(640, 480))
    if index == 1:
        r.update(kind="smooth", n=0, scale="linear", cmap="viridis", side="right", bar_length=1.0, bar_thick=20,
                 short_bar=False, font="sans", fontpx=13, fmt="%g", bg="white", frame="box", post=None)
    if r["scale"] == "log" and r["fmt"] in ("comma", "minus", "sci", "%.3f", "%.2f"):
        r["fmt"] = "%g"
    return r


def ticks_and_edges(rng, r):
    """Edges, band values, value range and labels (position in colour coordinate, text, value)."""
    fmt = r["fmt"]
    if r["kind"] == "stepped":
        n = r["n"]
        if r["breaks"] == "uneven":
            edges = rng.choice([[2, 3, 5, 8, 12], [0, 1, 2, 5, 10, 20, 50], [0, 0.5, 1, 2, 4, 8]])
            n = r["n"] = len(edges) - 1
            fmt = r["fmt"] = "%g"
        elif r["scale"] == "log":
            lo = rng.choice([0.01, 0.1, 1])
            per = rng.choice([1, 2])
            n = r["n"] = per * rng.choice([3, 4])
            edges = [lo * 10 ** (k / per) for k in range(n + 1)]
            fmt = r["fmt"] = "%g"
        else:
            vmin, step = nice_range(rng, fmt, n)
            edges = [vmin + k * step for k in range(n + 1)]
        if r["scale"] == "log":
            values = [math.sqrt(edges[k] * edges[k + 1]) for k in range(n)]
        else:
            values = [(edges[k] + edges[k + 1]) / 2 for k in range(n)]
        every = max(1, math.ceil((n + 1) / 11))
        if n >= 60:
            every = 10
        elif n >= 30:
            every = 4 if n % 4 == 0 else 5
        ticks = [[k, label_text(edges[k], fmt), edges[k]] for k in range(0, n + 1, every)]
        if r["scale"] == "log" and r["breaks"] == "even":
            ticks = [[k, "%g" % edges[k], edges[k]] for k in range(0, n + 1) if k % (n // 3 if n % 3 == 0 else 1) == 0]
            ticks = [[k, "%g" % float("%.3g" % edges[k]), edges[k]] for k in range(0, n + 1) if abs(math.log10(edges[k]) - round(math.log10(edges[k]))) < 1e-9]
        return edges, values, edges[0], edges[-1], [0.0, float(n)], ticks
    if r["scale"] == "log":
        lo = rng.choice([0.1, 0.01, 1])
        decades = rng.choice([2, 3])
        hi = lo * 10 ** decades
        ticks = [[math.log10(lo * 10 ** k), "%g" % (lo * 10 ** k), lo * 10 ** k] for k in range(decades + 1)]
        return None, None, lo, hi, [math.log10(lo), math.log10(hi)], ticks
    nt = rng.choice([5, 6, 9, 11])
    vmin, step = nice_range(rng, fmt, nt - 1)
    vals = [vmin + k * step for k in range(nt)]
    lo, hi = vals[0], vals[-1]
    if rng.random() < 0.3:  # labels that stop short of the bar's ends
        lo, hi = vals[0] - step * 0.4, vals[-1] + step * 0.3
    ticks = [[v, label_text(v, fmt), v] for v in vals]
    return None, None, lo, hi, [lo, hi], ticks


BACKGROUNDS = {"white": ("#ffffff", "#000000"), "lightgrey": ("#e0e0e0", "#000000"), "dark": ("#262626", "#f0f0f0")}


def layout(rng, r, a):
    """Nominal rectangles (left, top, width, height in pixels) of the field and the bar,
    with room for the axes' numbers and titles `a` asks for."""
    W, H = r["size"]
    side = r["side"]
    thick = r["bar_thick"]
    gap = rng.choice([10, 15, 20, 30])
    lab = 90 if r["fmt"] in ("sci", "unit", "%.3f") else 70
    axis = 60 if r["frame"] != "none" else 20
    top_m, bot_m = 30, (45 if r["frame"] != "none" else 20)
    wide = max(len(t) for _, t in a["y"]["ticks"]) if a["y"]["ticks"] else 0
    if a["y"]["side"] == "left" and wide > 5:
        axis += 8 * (wide - 5)
    if a["x"]["title"] and a["x"]["side"] == "bottom":
        bot_m += 22
    if a["x"]["side"] == "top":
        top_m += 22 if not a["x"]["title"] else 44
    if a["y"]["title"] and a["y"]["side"] == "left":
        axis += 24
    right_m = 0
    if a["y"]["side"] == "right" and r["frame"] == "box":
        right_m = 30 + 8 * wide + (24 if a["y"]["title"] else 0)
    if side in ("right", "left"):
        fw = W - axis - gap - thick - lab - 20 - right_m
        fh = H - top_m - bot_m
        fl = axis if side == "right" else 20 + lab + thick + gap + (axis - 20)
        ft = top_m
        bl = fl + fw + gap if side == "right" else 20 + lab
        blen = int(fh * r["bar_length"])
        bar = [bl, ft + (fh - blen) // 2, thick, blen]
    else:
        fw = W - axis - 40 - right_m
        fh = H - top_m - bot_m - gap - thick - 40
        fl = axis
        ft = top_m if side == "bottom" else top_m + 40 + thick + gap
        blen = int(fw * r["bar_length"])
        if r["short_bar"]:
            blen, thick = 180, 36
            fh = H - top_m - bot_m - gap - thick - 40
            ft = top_m
        bt = ft + fh + bot_m - 20 + gap if side == "bottom" else top_m + 40
        bar = [fl + (fw - blen) // 2, bt, blen, thick]
    return [fl, ft, fw, fh], bar


def plan(args):
    out = os.path.abspath(args.outdir)
    jobdir = os.path.join(out, ".work", "jobs")
    os.makedirs(jobdir, exist_ok=True)
    programs = args.programs.split(",") if args.programs else PROGRAMS
    names = []
    for program in programs:
        rng = random.Random("%d-%s" % (args.seed, program))
        for i in range(args.count_per_program):
            r = recipe(rng, program, i)
            lay = "single"
            if program in ("matplotlib", "gnuplot") and i >= args.count_per_program - 2:
                lay = "subplot"  # the map beside a line plot: one clear map still
                r["side"] = "right"
            if program == "ggplot2" and i >= args.count_per_program - 3:
                # a legend of separate keys, each labelled with its interval
                r.update(kind="stepped", scale="linear", breaks="even", n=rng.choice([4, 5, 6, 8]), fmt="%g",
                         side=rng.choice(["right", "left"]), extend=False, keys=True, bar_length=1.0)
                if r["cmap"] == "bw8":
                    r["cmap"] = "viridis"
            job = build_job(rng, program, i, r, lay, args.seed)
            names.append(job)
        for j, lay in enumerate(LAYOUTS[program]):
            r = recipe(rng, program, 99)
            r.update(post=None, side="right", short_bar=False, bar_length=1.0, extend=False)
            job = build_job(rng, program, args.count_per_program + j, r, lay, args.seed)
            names.append(job)
    rng = random.Random("%d-noise" % args.seed)
    for i, kind in enumerate(["noise", "photo", "noise-jpeg", "photo"]):
        job = {"name": "synthetic-%03d-%s" % (i, kind.split("-")[0]), "program": "synthetic", "layout": kind,
                "seed": rng.randrange(1 << 30), "expect": "refuse", "readable": False, "tags": [kind],
                "size": rng.choice([(640, 480), (800, 600)])}
        job["split"] = split_of(job["name"])
        names.append(job)
    kept = 0
    for job in names:
        if args.split != "all" and job["split"] != args.split:
            continue
        job["outdir"] = out
        with open(os.path.join(jobdir, job["name"] + ".json"), "w") as f:
            json.dump(job, f)
        kept += 1
    print("planned %d maps in %s" % (kept, jobdir))


def fitting_ticks(ticks, r, bar):
    """Every other label left out until the labels fit along the bar without touching
    (an end label kept); (ticks, whether they are readable)."""
    vertical = r["side"] in ("left", "right")
    length = bar[3] if vertical else bar[2]

    def fits(ts):
        if len(ts) < 2:
            return True
        span = length * (ts[1][0] - ts[0][0]) / (ts[-1][0] - ts[0][0]) if ts[-1][0] != ts[0][0] else 0
        span = length / (len(ts) - 1) * 0.999 if span == 0 else span
        need = 1.3 * r["fontpx"] if vertical else 0.65 * r["fontpx"] * max(len(t[1]) for t in ts) + 8
        return span >= need

    while not fits(ticks) and len(ticks) > 3:
        ticks = ticks[::2]
    return ticks, fits(ticks) and len(ticks) >= 2


LAYOUTS = {"matplotlib": ["facet2", "grid9", "nobar", "twobars"], "gnuplot": ["facet2", "grid9", "nobar", "twobars"],
           "octave": ["facet2", "grid9", "nobar", "twobars"], "gmt": ["nobar"], "ggplot2": ["facet2", "grid9", "nobar"],
           "pgfplots": ["facet2", "nobar"], "asymptote": ["facet2", "grid9", "nobar", "twobars"]}


def build_job(rng, program, i, r, lay, seed):
    edges, values, vmin, vmax, crange, ticks = ticks_and_edges(rng, r)
    n = r["n"]
    if r["kind"] == "stepped":
        colours = cmap_colours(r["cmap"], n, r["ends"])
    else:
        colours = cmap_colours(r["cmap"], 256, True) if r["cmap"] != "bw8" else None
    bg, fg = BACKGROUNDS[r["bg"]]
    a = axes_recipe(seed, program, i, r, lay)
    for key, length in (("x", 0.6 * r["size"][0]), ("y", 0.6 * r["size"][1])):  # the texts' width, for the margins
        a[key]["ticks"] = axis_ticks(program, a[key], length, r["fontpx"], a["fmt"], key == "x")[0]
    field, bar = layout(rng, r, a)
    if r.get("keys"):
        ticks = [[k + 0.5, ("[%g, %g]" if k == 0 else "(%g, %g]") % (edges[k], edges[k + 1]), values[k]]
                 for k in range(n)]
    if lay == "subplot":  # a line plot takes the left part of the field's place
        fl, ft, fw, fh = field
        shift = fw // 2 + 30
        field = [fl + shift, ft, fw - shift, fh]
    tags = [r["kind"], r["scale"], "n%d" % n if n else "smooth", r["cmap"], "bar-" + r["side"], "font-" + r["font"],
            "fmt-" + r["fmt"], "bg-" + r["bg"], "frame-" + r["frame"], r["render"]]
    for key in ("isolines", "maplabels", "extend", "short_bar"):
        if r[key]:
            tags.append(key.replace("_", "-"))
    if r["breaks"] == "uneven":
        tags.append("uneven-breaks")
    if r["bar_thick"] <= 8:
        tags.append("thin-bar")
    if r.get("keys"):
        tags.append("separate-keys")
    if r["post"]:
        tags.append("jpeg-q%d" % r["post"]["jpeg"] if "jpeg" in r["post"] else "resample-%g" % r["post"]["scale"])
    if lay != "single":
        tags.append(lay)
    short = "-".join(t for t in [lay if lay != "single" else None, "keys" if r.get("keys") else None, r["kind"],
                                 "n%d" % n if n else None,
                                 r["cmap"], r["side"]] if t)
    name = "%s-%03d-%s" % (program, i, short)
    ticks, readable = fitting_ticks(ticks, r, bar)
    function = ct.make_function(rng, vmin, vmax, r["scale"])
    job = {
        "name": name, "program": program, "split": split_of(name), "layout": lay, "tags": tags,
        "expect": "read" if lay in ("single", "subplot") else "refuse",
        "readable": readable,
        "size": list(r["size"]), "dpi": 100, "field_nominal": field, "bar_nominal": bar,
        "side": r["side"], "orientation": "vertical" if r["side"] in ("left", "right") else "horizontal",
        "kind": r["kind"], "scale": r["scale"], "n": n, "edges": edges, "band_values": values,
        "colours": colours, "cmap": r["cmap"], "crange": crange, "ticks": ticks,
        "font": r["font"], "fontpx": r["fontpx"], "bg": bg, "fg": fg, "frame": r["frame"],
        "render": r["render"], "isolines": r["isolines"], "maplabels": r["maplabels"], "extend": r["extend"],
        "post": r["post"], "function": function, "seed": rng.randrange(1 << 30), "keys": bool(r.get("keys")),
    }
    job["axes"] = plan_axes(job, a)
    for key in ("x", "y"):
        ax = job["axes"][key]
        if ax["scale"] == "log":
            tags.append("log-" + key)
        if ax["title"] and not (program == "ggplot2" and ax["title"] in ("x", "y")):
            tags.append("title-" + key)
        if ax["numbered"] and ax["side"] in ("top", "right") and not (key == "y" and job["frame"] == "right"):
            tags.append("ticks-" + ax["side"])
        if [float(v) for v in ax["ends"]] != ([0.0, 1.0]):
            tags.append("range-%s-%g-%g" % (key, ax["ends"][0], ax["ends"][1]))
    if job["axes"]["y"]["ends"][0] > job["axes"]["y"]["ends"][1]:
        tags.append("y-down")
    if job["axes"]["fmt"] != "plain":
        tags.append("axes-" + job["axes"]["fmt"])
    return job


# --- data for the programs --------------------------------------------------------


def colour_coordinate(job, f):
    """The value(s) f in the coordinate the program colours by: the band index space
    of a stepped map (band k spans k..k+1, linear in the scale's coordinate within
    it), the scale's coordinate of a smooth one."""
    if job["kind"] == "stepped":
        e = ct.to_scale(np.asarray(job["edges"], dtype=float), job["scale"])
        x = ct.to_scale(f, job["scale"])
        k = ct.band_of(e, x)
        return k + np.clip((x - e[k]) / (e[k + 1] - e[k]), 0, 1)
    return ct.to_scale(f, job["scale"])


def write_data(job, work):
    """The map's data for the program: cells (ny x nx, first row at the top), the values
    at the cells' corners ((ny+1) x (nx+1)) for filled contours, and isolines."""
    fl, ft, fw, fh = job["field_nominal"]
    cell = 8 if job["program"] == "pgfplots" else 4  # TeX's memory holds about 10000 cells
    nx = max(8, min(200, fw // cell))
    ny = max(8, min(200, fh // cell))
    u = (np.arange(nx) + 0.5) / nx
    v = (np.arange(ny) + 0.5) / ny
    U, V = np.meshgrid(u, v)
    fun = job["function"]
    c = colour_coordinate(job, ct.function_value(fun, U, V))
    if job["kind"] == "stepped":
        cells = np.floor(np.clip(c, 0, job["n"] - 1e-9)) + 0.5
    else:
        cells = c
    Uc, Vc = np.meshgrid(np.linspace(0, 1, nx + 1), np.linspace(0, 1, ny + 1))
    corners = colour_coordinate(job, ct.function_value(fun, Uc, Vc))
    np.savetxt(os.path.join(work, "cells.txt"), cells, fmt="%.6f")
    np.savetxt(os.path.join(work, "corners.txt"), corners, fmt="%.6f")
    job["data_n"] = [nx, ny]
    lines = isolines(job, corners) if job["isolines"] else []
    with open(os.path.join(work, "isolines.txt"), "w") as f:
        for seg in lines:  # x y with y up, a blank line between lines
            for x, y in seg:
                f.write("%.5f %.5f\n" % (x, y))
            f.write("\n")
    job["isoline_segments"] = lines
    return cells, corners


def isolines(job, corners):
    """Isolines at a few band edges (or values), in u and y-up coordinates."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    ny, nx = corners.shape
    X, Y = np.meshgrid(np.linspace(0, 1, nx), np.linspace(1, 0, ny))
    c0, c1 = job["crange"]
    levels = list(np.linspace(c0, c1, 6)[1:-1])
    fig = plt.figure()
    cs = plt.contour(X, Y, corners, levels=levels)
    segs = [s.tolist() for level in cs.allsegs for s in level if len(s) > 3]
    plt.close(fig)
    return segs


# --- rendering --------------------------------------------------------------------


def run(cmd, cwd, timeout=120, env=None):
    p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout,
                       env=env, text=True)
    if p.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (cmd[0], p.returncode, p.stdout[-1500:]))
    return p.stdout


def renderer(program):
    import importlib

    modules = {"matplotlib": "mpl", "gnuplot": "gp", "octave": "octave_fig", "gmt": "gmt_fig", "ggplot2": "ggplot",
               "pgfplots": "pgf", "asymptote": "asy_fig"}
    return importlib.import_module("programs." + modules[program])


def load_rgb(path):
    from PIL import Image

    return np.asarray(Image.open(path).convert("RGB")).astype(np.int16)


def probe_rects(probe_png, job):
    """The field and bar rectangles (L, T, R, B inclusive) in the probe picture."""
    import scipy.ndimage as ndi

    img = load_rgb(probe_png)
    want = np.array(ct.hex_rgb(PROBE))
    mask = np.all(np.abs(img - want) <= 3, axis=2)
    lab, count = ndi.label(mask)
    if count == 0:
        raise RuntimeError("probe: no map colour found")
    sizes = ndi.sum(mask, lab, range(1, count + 1))
    big = int(np.argmax(sizes)) + 1

    def bbox(m):
        ys, xs = np.nonzero(m)
        return [int(xs.min()), int(ys.min()), int(xs.max()), int(ys.max())], len(xs)

    def check(rect, filled, what, need):
        area = (rect[2] - rect[0] + 1) * (rect[3] - rect[1] + 1)
        if filled < need * area:
            raise RuntimeError("probe: the %s %s is not a rectangle (%.1f %% filled)" % (what, rect, 100 * filled / area))

    field, filled = bbox(lab == big)
    check(field, filled, "field", 0.97)
    if job["layout"] == "nobar":
        return field, None, img.shape
    # the bar: every other pixel of the probe's colour (tick marks across a thin bar cut it in pieces), but for
    # slivers of the map beside the field, cut off it by a frame line drawn a pixel inside the map's edge
    rest = mask & (lab != big)
    L, T, R, B = field
    for k, (sy, sx) in enumerate(ndi.find_objects(lab), start=1):
        if k != big and sx.start >= L - 3 and sx.stop - 1 <= R + 3 and sy.start >= T - 3 and sy.stop - 1 <= B + 3:
            rest &= lab != k
    if rest.sum() < 40:
        raise RuntimeError("probe: no bar found")
    bar, filled = bbox(rest)
    check(bar, filled, "bar", 0.6 if job.get("keys") else 0.9)
    return field, bar, img.shape


def expected_field_colours(job, truth, xs, ys):
    """The colours the truth gives at pixel centres (xs, ys)."""
    L, T, R, B = truth["field"]
    u = (xs + 0.5 - L) / (R - L + 1)
    v = (ys + 0.5 - T) / (B - T + 1)
    f = ct.function_value(job["function"], u, v)
    if job["kind"] == "stepped":
        k = ct.band_of(ct.to_scale(np.asarray(job["edges"]), job["scale"]), ct.to_scale(f, job["scale"]))
        return [[job["colours"][i]] for i in k]
    c0, c1 = job["crange"]
    pos = (ct.to_scale(f, job["scale"]) - c0) / (c1 - c0)
    stops = job["colours"]
    out = []
    for p in pos:  # the program may take the nearest stop or interpolate: both are right
        i = min(len(stops) - 1, max(0, int(p * (len(stops) - 1))))
        out.append([stops[i], stops[min(len(stops) - 1, i + 1)]])
    return out


def verify(job, truth, png):
    """Checks the real picture against the truth; raises on a mismatch."""
    img = load_rgb(png)
    L, T, R, B = truth["field"]
    rng = np.random.default_rng(1)
    # interior points, away from band edges by a data cell: most must show the truth's colour
    cw = (R - L + 1) / job["data_n"][0]
    xs = rng.uniform(L + 2, R - 2, 1500)
    ys = rng.uniform(T + 2, B - 2, 1500)
    exp = expected_field_colours(job, truth, xs, ys)
    tol = 6 if not truth.get("post") else 40
    ok = 0
    checked = 0
    for x, y, cands in zip(xs, ys, exp):
        # skip points whose neighbourhood (a cell) holds another expected colour
        near = expected_field_colours(job, truth, np.array([x - cw, x + cw, x, x]), np.array([y, y, y - cw, y + cw]))
        if job["kind"] == "stepped" and any(n[0] != cands[0] for n in near):
            continue
        checked += 1
        px = img[int(y), int(x)]
        if min(ct.colour_distance(tuple(px), c) for c in cands) <= (tol if job["kind"] == "stepped" else tol + 10):
            ok += 1
    need = 0.75 if (job["isolines"] or job["maplabels"]) else 0.9
    if checked < 25 or ok < need * checked:
        raise RuntimeError("field colours: %d of %d points match" % (ok, checked))
    # the edges: the outermost rows and columns are map colours
    for name, line in (("left", img[T:B + 1, L]), ("right", img[T:B + 1, R]), ("top", img[T, L:R + 1]),
                       ("bottom", img[B, L:R + 1])):
        if not truth.get("post") and not on_map(job, line):
            raise RuntimeError("field's %s edge is not map colours" % name)
    if truth["bar"] is None:
        return
    bL, bT, bR, bB = truth["bar"]["rect"]
    if job["kind"] == "stepped":
        n = job["n"]
        for k, band in enumerate(truth["bands"]):
            if truth["bar"]["orientation"] == "vertical":
                y = bB - (k + 0.5) * (bB - bT + 1) / n
                px = img[int(round(y)), (bL + bR) // 2]
            else:
                x = bL + (k + 0.5) * (bR - bL + 1) / n
                px = img[(bT + bB) // 2, int(x)]
            length = max(bB - bT + 1, bR - bL + 1) / n
            if ct.colour_distance(tuple(px), band["colour"]) > (tol if length >= 6 else 60):
                raise RuntimeError("bar band %d is %s, not %s" % (k, ct.rgb_hex(px), band["colour"]))


def on_map(job, line):
    """Whether most pixels of a row or column are map colours."""
    pal = np.array([ct.hex_rgb(c) for c in job["colours"]])
    d = np.abs(line[:, None, :] - pal[None, :, :]).max(axis=2).min(axis=1)
    return np.mean(d <= (8 if job["kind"] == "stepped" else 14)) >= (0.6 if job["isolines"] or job["maplabels"] else 0.85)


def make_truth(job, field, bar, size):
    t = {k: job[k] for k in ("name", "program", "split", "layout", "tags", "expect", "readable", "kind", "scale",
                              "function")}
    t["size"] = [int(size[1]), int(size[0])]
    t["field"] = field
    t["post"] = job.get("post")
    t["bar"] = None
    if bar is not None:
        t["bar"] = {"rect": bar, "side": job["side"], "orientation": job["orientation"]}
    t["band_count"] = job["n"] if job["kind"] == "stepped" else None
    if job["kind"] == "stepped":
        t["edges"] = job["edges"]
        t["bands"] = [{"colour": c, "low": job["edges"][k], "high": job["edges"][k + 1], "value": job["band_values"][k]}
                      for k, c in enumerate(job["colours"])]
    else:
        t["range"] = [job["function"]["vmin"], job["function"]["vmax"]]
        t["stops"] = job["colours"]
        t["bands"] = None
    t["labels"] = [{"text": text, "value": value} for _, text, value in job["ticks"]]
    t["labels_readable"] = job["readable"]
    t["legend"] = "keys" if job.get("keys") else "bar"
    t["data_cell_px"] = None
    return t


# --- the axes' truth ---------------------------------------------------------------

# Where the plot area (the data limits' rectangle) lies in the picture: at the pixels
# the program was told (matplotlib, gnuplot, Octave and asymptote place it at given
# pixels); of the size it was told, centred on the probe's field (GMT and pgfplots
# crop the figure, so only the size is known, and the frame covers the field's
# outermost pixels alike on both sides); or where a probe without the frame shows the
# map's colour, to a fraction of a pixel from the blend of its edge pixels (ggplot2
# lays the panel out itself).
PLACED = {"matplotlib", "gnuplot", "octave", "asymptote"}
AXES_CHECK_PX = 2.0  # the most a tick mark or frame line may lie off the truth before the map is dropped
SIZED = {"gmt", "pgfplots"}
OPEN_PROBE = {"ggplot2"}


def plot_area(job, field, open_probe_png):
    """[left, top, right, bottom] of the plot area, pixel edges (pixel i spans i .. i + 1)."""
    fl, ft, fw, fh = job["field_nominal"]
    if job["program"] in PLACED:
        return [float(fl), float(ft), float(fl + fw), float(ft + fh)]
    if job["program"] in SIZED:
        L, T, R, B = field
        cx, cy = (L + R + 1) / 2.0, (T + B + 1) / 2.0
        return [cx - fw / 2.0, cy - fh / 2.0, cx + fw / 2.0, cy + fh / 2.0]
    img = load_rgb(open_probe_png).astype(float)
    probe = np.array(ct.hex_rgb(PROBE), dtype=float)
    bg = np.array(ct.hex_rgb(job["bg"]), dtype=float)
    mask = np.all(np.abs(img - probe) <= 3, axis=2)
    import scipy.ndimage as ndi

    lab, count = ndi.label(mask)
    if count == 0:
        raise RuntimeError("open probe: no map colour found")
    big = int(np.argmax(ndi.sum(mask, lab, range(1, count + 1)))) + 1
    ys, xs = np.nonzero(lab == big)
    L, T, R, B = int(xs.min()), int(ys.min()), int(xs.max()), int(ys.max())

    H, W = mask.shape

    def cover(pixels):  # the share of the map's colour blended into the pixels beyond an edge
        d = probe - bg
        return float(np.clip(((pixels - bg) @ d) / (d @ d), 0, 1).mean())

    rows, cols = slice(T + 2, B - 1), slice(L + 2, R - 1)
    return [L - (cover(img[rows, L - 1]) if L > 0 else 0), T - (cover(img[T - 1, cols]) if T > 0 else 0),
            R + 1 + (cover(img[rows, R + 1]) if R + 1 < W else 0), B + 1 + (cover(img[B + 1, cols]) if B + 1 < H else 0)]


def axes_truth(job, field, plot):
    """The truth's "axes": per axis the values at the plot area's boundaries and at
    the field's (x: left pixel edge, one past the right; y: top edge, one past the
    bottom), scale, direction, ticks, title, and whether its numbers can be read."""
    axes = job["axes"]
    if job["layout"] not in ("single", "subplot") or field is None:
        return {"readable": False, "why": "no single map (%s)" % job["layout"], "x": None, "y": None}
    out = {"readable": bool(axes["x"]["numbered"] and axes["y"]["numbered"]), "fmt": axes["fmt"]}
    for key, (p0, p1), (f0, f1) in (("x", (plot[0], plot[2]), (field[0], field[2] + 1)),
                                    ("y", (plot[1], plot[3]), (field[1], field[3] + 1))):
        a = axes[key]
        lo, hi = a["ends"]  # x: left, right; y: bottom, top
        limits = [lo, hi] if key == "x" else [hi, lo]
        t = {"readable": bool(a["numbered"]), "scale": a["scale"], "plot_px": [p0, p1], "limits": limits}
        t["field"] = [float(v) for v in ct.axis_value(t, [f0, f1])]
        if key == "x":
            t["direction"] = "right" if limits[1] > limits[0] else "left"
        else:
            t["direction"] = "up" if limits[0] > limits[1] else "down"
        t["side"] = a["side"] if a["numbered"] else None
        t["ticks"] = [{"text": text, "value": v} for v, text in a["ticks"]] if a["numbered"] else []
        t["title"] = a["title"] if a["numbered"] or job["program"] == "ggplot2" else None
        out[key] = t
    if not out["readable"]:
        out["why"] = "frame-%s: %s without numbers" % (job["frame"], " and ".join(
            k for k in ("x", "y") if not axes[k]["numbered"]))
    return out


def check_ticks(job, truth, png):
    """Where the tick marks are in the real picture against where the truth puts
    their values: per numbered axis the ticks found and the largest offset (px)."""
    img = load_rgb(png).astype(int)
    bg = np.array(ct.hex_rgb(job["bg"]))
    result = {}
    for key in ("x", "y"):
        a = truth["axes"].get(key)
        if not a or not a["readable"]:
            continue
        p0, p1 = a["plot_px"]
        lo_px, hi_px = int(math.floor(min(p0, p1))) - 2, int(math.ceil(max(p0, p1))) + 2
        ax = truth["axes"]["x" if key == "y" else "y"]["plot_px"]
        if key == "x":  # a row just outside the frame, across the tick marks
            at = int(max(ax) + 2) if a["side"] == "bottom" else int(min(ax) - 3)
            line = img[at, lo_px:hi_px]
        else:
            at = int(min(ax) - 3) if a["side"] == "left" else int(max(ax) + 2)
            line = img[lo_px:hi_px, at]
        amount = np.abs(line - bg).max(axis=1)
        ink = amount > 40
        runs, start = [], None
        for i, v in enumerate(list(ink) + [False]):
            if v and start is None:
                start = i
            elif not v and start is not None:  # the run's middle, its pixels weighted by their ink
                w = amount[max(0, start - 1):i + 1].astype(float)
                runs.append(lo_px + float((np.arange(max(0, start - 1), i + 1) + 0.5) @ w / w.sum()))
                start = None
        offs = []
        for tick in a["ticks"]:
            want = position_of(a, tick["value"])
            near = [r - want for r in runs if abs(r - want) <= 3.5]
            if near:
                offs.append(min(near, key=abs))
        result[key] = {"ticks": len(a["ticks"]), "found": len(offs),
                       "max_px": round(max((abs(o) for o in offs), default=0.0), 2),
                       "mean_px": round(float(np.mean(offs)), 2) if offs else None}
    return result


def check_frame(job, truth, probe_png):
    """Where the frame's lines are in the probe (map colour inside, the background
    outside) against the plot area's boundaries: per side the offset (px) of the line's
    middle, its pixels weighted by how near they are to the frame's colour."""
    img = load_rgb(probe_png).astype(float)
    fg = np.array(ct.hex_rgb(job["fg"]), dtype=float)
    bg = np.array(ct.hex_rgb(job["bg"]), dtype=float)
    L, T, R, B = (truth["axes"]["x"]["plot_px"][0], truth["axes"]["y"]["plot_px"][0], truth["axes"]["x"]["plot_px"][1],
                  truth["axes"]["y"]["plot_px"][1])
    full = max(1.0, float(np.abs(bg - fg).max()))
    out = {}
    for side, at, along in (("left", L, (T, B)), ("right", R, (T, B)), ("top", T, (L, R)), ("bottom", B, (L, R))):
        a0, a1 = along
        picks = np.linspace(a0 + 0.25 * (a1 - a0), a0 + 0.75 * (a1 - a0), 15).astype(int)
        lo = int(math.floor(at)) - 4
        idx = np.arange(lo, lo + 9)
        if lo < 0 or lo + 9 > (img.shape[1] if side in ("left", "right") else img.shape[0]):
            continue
        prof = img[np.ix_(picks, idx)] if side in ("left", "right") else img[np.ix_(idx, picks)].transpose(1, 0, 2)
        w = np.clip(1 - np.abs(prof - fg).max(axis=2) / full, 0, 1)
        w = np.where(w > 0.15, w, 0).sum(axis=0)
        if w.sum() < 5:
            continue
        out[side] = round(float((idx + 0.5) @ w / w.sum() - at), 2)
    return out


def position_of(axis, value):
    """The pixel coordinate of a value on an axis of the truth."""
    p0, p1 = axis["plot_px"]
    a, b = axis["limits"]
    if axis["scale"] == "log":
        t = (math.log10(value) - math.log10(a)) / (math.log10(b) - math.log10(a))
    else:
        t = (value - a) / (b - a)
    return p0 + t * (p1 - p0)


def scale_rect(rect, s):
    """A rectangle's fully covered pixels after scaling the picture by s."""
    L, T, R, B = rect
    return [int(math.ceil(L * s - 1e-6)), int(math.ceil(T * s - 1e-6)), int(math.floor((R + 1) * s + 1e-6)) - 1,
            int(math.floor((B + 1) * s + 1e-6)) - 1]


def post_process(job, truth, src, dest):
    from PIL import Image

    im = Image.open(src).convert("RGB")
    post = job.get("post")
    if post and "scale" in post:
        s = post["scale"]
        im = im.resize((round(im.width * s), round(im.height * s)), Image.BICUBIC)
        sx = im.width / truth["size"][0]
        truth["field"] = scale_rect(truth["field"], sx)
        if truth["bar"]:
            truth["bar"]["rect"] = scale_rect(truth["bar"]["rect"], sx)
        truth["size"] = [im.width, im.height]
        truth["data_cell_px"] = truth["data_cell_px"] * sx
        axes = truth.get("axes") or {}
        for key, (i0, i1) in (("x", (0, 2)), ("y", (1, 3))):
            if axes.get(key):  # the same transform, in the scaled picture's pixels
                axes[key]["plot_px"] = [p * sx for p in axes[key]["plot_px"]]
                f = truth["field"]
                axes[key]["field"] = [float(v) for v in ct.axis_value(axes[key], [f[i0], f[i1] + 1])]
    if post and "jpeg" in post:
        im.save(dest, "JPEG", quality=post["jpeg"])
    else:
        im.save(dest, "PNG")


def render_one(jobfile):
    with open(jobfile) as f:
        job = json.load(f)
    out = job["outdir"]
    ext = ".jpg" if job.get("post") and "jpeg" in job["post"] else ".png"
    failed = os.path.join(out, ".work", "failed")
    os.makedirs(failed, exist_ok=True)
    work = tempfile.mkdtemp(prefix="zs-corpus-")
    try:
        if job["program"] == "synthetic":
            synthetic(job, os.path.join(out, job["name"] + ".png"))
            truth = {k: job[k] for k in ("name", "program", "split", "layout", "tags", "expect", "readable")}
            truth.update(size=list(job["size"]), field=None, bar=None, labels_readable=False,
                         axes={"readable": False, "why": "no map", "x": None, "y": None})
            with open(os.path.join(out, job["name"] + ".json"), "w") as f:
                json.dump(truth, f, indent=1)
            return
        write_data(job, work)
        mod = renderer(job["program"])
        real = os.path.join(work, "real.png")
        if job["layout"] in ("single", "subplot", "nobar"):
            probe = os.path.join(work, "probe.png")
            mod.render(job, work, probe, probe=True)
            field, bar, shape = probe_rects(probe, job)
            opened = None
            if job["program"] in OPEN_PROBE:
                opened = os.path.join(work, "open.png")
                mod.render(job, work, opened, probe="open")
            plot = plot_area(job, field, opened)
        else:
            field, bar, shape, plot = None, None, None, None
        mod.render(job, work, real, probe=False)
        if shape is None:
            shape = load_rgb(real).shape
        truth = make_truth(job, field, bar, shape)
        truth["axes"] = axes_truth(job, field, plot)
        if truth["axes"]["x"]:
            truth["axes"]["tick_check"] = check_ticks(job, truth, real)
            if job["frame"] == "box":
                truth["axes"]["frame_check"] = check_frame(job, truth, probe)
            worst = max([c["max_px"] for c in truth["axes"]["tick_check"].values()] +
                        [abs(v) for v in truth["axes"].get("frame_check", {}).values()] + [0])
            if worst > AXES_CHECK_PX:  # the program drew its axes elsewhere than the truth puts them
                raise RuntimeError("axes: ticks or frame drawn %.1f px from where the truth puts them" % worst)
        if field is not None:
            truth["data_cell_px"] = max((field[2] - field[0] + 1) / job["data_n"][0],
                                        (field[3] - field[1] + 1) / job["data_n"][1])
            verify(job, truth, real)
        post_process(job, truth, real, os.path.join(out, job["name"] + ext))
        with open(os.path.join(out, job["name"] + ".json"), "w") as f:
            json.dump(truth, f, indent=1)
    except Exception as e:  # a map whose truth cannot be made exact is dropped, with the reason
        with open(os.path.join(failed, job["name"] + ".txt"), "w") as f:
            f.write("%s: %s\n" % (type(e).__name__, e))
        for kept in ("real.png", "probe.png"):  # kept to see why
            if os.path.exists(os.path.join(work, kept)):
                shutil.copy(os.path.join(work, kept), os.path.join(failed, job["name"] + "." + kept))
        for e2 in (".png", ".jpg", ".json"):
            if os.path.exists(os.path.join(out, job["name"] + e2)):
                os.remove(os.path.join(out, job["name"] + e2))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def synthetic(job, dest):
    """Pictures without a map: noise, and a smooth photo-like texture."""
    from PIL import Image, ImageFilter

    rng = np.random.default_rng(job["seed"])
    W, H = job["size"]
    if job["layout"].startswith("noise"):
        a = rng.integers(0, 256, (H, W, 3), dtype=np.uint8)
    else:
        small = rng.uniform(0, 255, (H // 16, W // 16, 3)).astype(np.uint8)
        a = np.asarray(Image.fromarray(small).resize((W, H), Image.BICUBIC).filter(ImageFilter.GaussianBlur(3)))
        a = np.clip(a + rng.normal(0, 6, a.shape), 0, 255).astype(np.uint8)
    im = Image.fromarray(a)
    if job["layout"].endswith("jpeg"):
        buf = dest[:-4] + ".tmp.jpg"
        im.save(buf, "JPEG", quality=70)
        im = Image.open(buf).convert("RGB")
        os.remove(buf)
    im.save(dest)


def finish(args):
    out = os.path.abspath(args.outdir)
    maps = []
    for name in sorted(os.listdir(out)):
        if name.endswith(".json") and name != "index.json":
            with open(os.path.join(out, name)) as f:
                t = json.load(f)
            pic = [p for p in (t["name"] + ".png", t["name"] + ".jpg") if os.path.exists(os.path.join(out, p))]
            if pic:
                maps.append({"name": t["name"], "picture": pic[0], "program": t["program"], "split": t["split"],
                             "expect": t["expect"]})
    with open(os.path.join(out, "index.json"), "w") as f:
        json.dump(maps, f, indent=1)
    failed = os.path.join(out, ".work", "failed")
    dropped = sorted(d for d in os.listdir(failed) if d.endswith(".txt")) if os.path.isdir(failed) else []
    by = {}
    for m in maps:
        by.setdefault(m["program"], [0, 0])[0] += 1
    for d in dropped:
        by.setdefault(d.split("-")[0], [0, 0])[1] += 1
    for p, (k, d) in sorted(by.items()):
        print("%-11s %4d maps, %3d dropped" % (p, k, d))
    print("%d maps in %s (%d dropped; reasons in %s)" % (len(maps), out, len(dropped), failed))
    for d in dropped[:40]:
        with open(os.path.join(failed, d)) as f:
            print("  dropped %s: %s" % (d[:-4], f.read().strip()[:300]))
    print("\n".join(axes_check_summary(out, maps)))


def axes_check_summary(out, maps):
    """Per program: how far the tick marks and frame lines drawn lie from where the
    axes' truth puts them (px)."""
    by = {}
    for m in maps:
        with open(os.path.join(out, m["name"] + ".json")) as f:
            axes = json.load(f).get("axes") or {}
        s = by.setdefault(m["program"], {"maps": 0, "readable": 0, "ticks": 0, "found": 0, "offs": [], "frame": []})
        s["maps"] += 1
        s["readable"] += bool(axes.get("readable"))
        for c in (axes.get("tick_check") or {}).values():
            s["ticks"] += c["ticks"]
            s["found"] += c["found"]
            if c["found"]:
                s["offs"].append(c["max_px"])
        s["frame"] += [abs(v) for v in (axes.get("frame_check") or {}).values()]
    lines = ["axes' truth against the picture: tick marks found / ticks, the worst tick of an axis (median, max px),",
             "frame lines' middle off the plot area's boundary (median, max px)"]
    for p, s in sorted(by.items()):
        if p == "synthetic":
            continue
        offs, fr = s["offs"], s["frame"]
        lines.append("%-11s %3d maps, %3d with readable axes; ticks %4d / %4d, worst %s; frame %s" % (
            p, s["maps"], s["readable"], s["found"], s["ticks"],
            "%.2f, %.2f" % (np.median(offs), max(offs)) if offs else "-",
            "%.2f, %.2f" % (np.median(fr), max(fr)) if fr else "-"))
    return lines


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="cmd", required=True)
    p = sub.add_parser("plan")
    p.add_argument("outdir")
    p.add_argument("--split", choices=["tune", "measure", "all"], default="all")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--count-per-program", type=int, default=36)
    p.add_argument("--programs", default="")
    r = sub.add_parser("render")
    r.add_argument("job", nargs="+")
    f = sub.add_parser("finish")
    f.add_argument("outdir")
    a = ap.parse_args()
    if a.cmd == "plan":
        plan(a)
    elif a.cmd == "render":
        for s in a.job:
            render_one(s)
    else:
        finish(a)


if __name__ == "__main__":
    main()
