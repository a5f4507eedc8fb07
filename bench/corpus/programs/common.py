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
