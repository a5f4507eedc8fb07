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


def layout(rng, r):
    """Nominal rectangles (left, top, width, height in pixels) of the field and the bar."""
    W, H = r["size"]
    side = r["side"]
    thick = r["bar_thick"]
    gap = rng.choice([10, 15, 20, 30])
    lab = 90 if r["fmt"] in ("sci", "unit", "%.3f") else 70
    axis = 60 if r["frame"] != "none" else 20
    top_m, bot_m = 30, (45 if r["frame"] != "none" else 20)
    if side in ("right", "left"):
        fw = W - axis - gap - thick - lab - 20
        fh = H - top_m - bot_m
        fl = axis if side == "right" else 20 + lab + thick + gap + (axis - 20)
        ft = top_m
        bl = fl + fw + gap if side == "right" else 20 + lab
        blen = int(fh * r["bar_length"])
        bar = [bl, ft + (fh - blen) // 2, thick, blen]
    else:
        fw = W - axis - 40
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
            job = build_job(rng, program, i, r, lay)
            names.append(job)
        for j, lay in enumerate(LAYOUTS[program]):
            r = recipe(rng, program, 99)
            r.update(post=None, side="right", short_bar=False, bar_length=1.0, extend=False)
            job = build_job(rng, program, args.count_per_program + j, r, lay)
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


def build_job(rng, program, i, r, lay):
    edges, values, vmin, vmax, crange, ticks = ticks_and_edges(rng, r)
    n = r["n"]
    if r["kind"] == "stepped":
        colours = cmap_colours(r["cmap"], n, r["ends"])
    else:
        colours = cmap_colours(r["cmap"], 256, True) if r["cmap"] != "bw8" else None
    bg, fg = BACKGROUNDS[r["bg"]]
    field, bar = layout(rng, r)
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
    # the bar: every other pixel of the probe's colour (tick marks across a thin bar cut it in pieces)
    rest = mask & (lab != big)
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
            truth.update(size=list(job["size"]), field=None, bar=None, labels_readable=False)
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
        else:
            field, bar, shape = None, None, None
        mod.render(job, work, real, probe=False)
        if shape is None:
            shape = load_rgb(real).shape
        truth = make_truth(job, field, bar, shape)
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
