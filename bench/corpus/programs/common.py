"""What every program's renderer shares: the panels of a layout, colours, fonts and texts."""

import os

import numpy as np

PROBE = "#ff00ff"
PROBE_EXT = "#00ffff"

FONTS = {"sans": "DejaVu Sans", "serif": "DejaVu Serif", "mono": "DejaVu Sans Mono"}


def panels(job):
    """[(panel rect, bar rect or None, mirrored data)] in pixels (left, top, width, height),
    top-left origin, for the job's layout."""
    fl, ft, fw, fh = job["field_nominal"]
    bar = job["bar_nominal"]
    lay = job["layout"]
    if lay in ("single", "subplot"):
        return [(job["field_nominal"], bar, False)]
    if lay == "nobar":
        return [(job["field_nominal"], None, False)]
    if lay == "facet2":
        pw = (fw - 20) // 2
        return [([fl, ft, pw, fh], bar, False), ([fl + pw + 20, ft, pw, fh], None, True)]
    if lay == "grid9":
        pw, ph = (fw - 24) // 3, (fh - 24) // 3
        out = []
        for j in range(3):
            for i in range(3):
                out.append(([fl + i * (pw + 12), ft + j * (ph + 12), pw, ph], bar if i == j == 0 else None, False))
        return out
    if lay == "twobars":
        bl, bt, bw, bh = bar
        gap = bl - (fl + fw)
        lab = 70
        unit = (fw + gap + bw + lab) // 2
        pw = unit - gap - bw - lab
        return [([fl, ft, pw, fh], [fl + pw + gap, bt, bw, bh], False),
                ([fl + unit, ft, pw, fh], [fl + unit + pw + gap, bt, bw, bh], True)]
    raise ValueError(lay)


def line_panel(job):
    """The line plot's rectangle beside the map of a "subplot" figure, or None."""
    if job["layout"] != "subplot":
        return None
    fl, ft, fw, fh = job["field_nominal"]
    width = fl - 60 - 40
    return [60, ft, width, fh]


def band_colours(job, probe, second=False):
    cols = list(job["colours"])
    if probe:
        return [PROBE] * len(cols)
    return cols[::-1] if second else cols


def load(work):
    cells = np.loadtxt(os.path.join(work, "cells.txt"), ndmin=2)
    corners = np.loadtxt(os.path.join(work, "corners.txt"), ndmin=2)
    return cells, corners


def isoline_segments(job):
    return job.get("isoline_segments") or []


def map_texts(job):
    """Texts written over the map: (u, y-up, text)."""
    if not job["maplabels"]:
        return []
    return [(0.22, 0.78, "A"), (0.62, 0.35, "B 12.5"), (0.4, 0.15, "0.8")]


def smooth(job):
    return job["kind"] == "smooth"


# --- the axes: x runs over fraction f = 0 .. 1 from the plot area's left to its right,
# y from its bottom to its top; "ends" are the values at f = 0 and f = 1.


def axis(job, key):
    return job["axes"][key]


def axis_at(job, key, f):
    """The program's coordinate at fraction(s) f along an axis: the value itself, or f
    where the program draws the axis along 0 .. 1 with the ticks placed by us."""
    a = axis(job, key)
    f = np.asarray(f, dtype=float)
    if a["coordinate"] == "unit":
        return f
    lo, hi = a["ends"]
    if a["scale"] == "log":
        return lo * (hi / lo) ** f
    return lo + (hi - lo) * f


def axis_limits(job, key):
    """The program's coordinate at the plot area's two boundaries (x: left, right; y: bottom, top)."""
    return float(axis_at(job, key, 0.0)), float(axis_at(job, key, 1.0))


def tick_marks(job, key):
    """[(program coordinate, text)] of an axis's ticks, the unlabelled ones with ""."""
    a = axis(job, key)
    marks = [(v, t) for v, t in a["ticks"]] + [(v, "") for v in a["minor"]]
    if a["coordinate"] == "data":
        return marks
    lo, hi = a["ends"]
    if a["scale"] == "log":
        return [((np.log10(v) - np.log10(lo)) / (np.log10(hi) - np.log10(lo)), t) for v, t in marks]
    return [((v - lo) / (hi - lo), t) for v, t in marks]


def numbered(job, key):
    return axis(job, key)["numbered"]


def y_down(job):
    """Whether the y axis's values grow downwards (an image's rows, a reversed axis)."""
    lo, hi = axis(job, "y")["ends"]
    return lo > hi
