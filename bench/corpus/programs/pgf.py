"""pgfplots: a LaTeX figure (pdflatex) rasterised by pdftoppm at 100 dpi; the axis and its
colour bar are where pgfplots puts them, found to the pixel by the probe."""

import os
import subprocess

import numpy as np

from programs import common

FONTS = {"sans": "\\usepackage{sansmath}\\sansmath\\renewcommand{\\familydefault}{\\sfdefault}", "serif": "",
         "mono": "\\renewcommand{\\familydefault}{\\ttdefault}"}


def tex(text):
    return text.replace("\u2212", "$-$").replace("%", "\\%")


def rgb255(c):
    return "rgb255=(%d,%d,%d)" % tuple(int(c[i:i + 2], 16) for i in (1, 3, 5))


def render(job, work, out, probe):
    if job["layout"] == "twobars":
        raise RuntimeError("pgfplots: two bars not drawn here")
    W, H = job["size"]
    c0, c1 = job["crange"]
    cols = common.band_colours(job, probe)
    px = 2.54 / 100  # cm a pixel at 100 dpi
    cells, _ = common.load(work)
    ny, nx = cells.shape
    xs = common.axis_at(job, "x", (np.arange(nx) + 0.5) / nx)
    ys = common.axis_at(job, "y", 1 - (np.arange(ny) + 0.5) / ny)
    xl, xr = common.axis_limits(job, "x")
    yb, yt = common.axis_limits(job, "y")
    y0, y1 = min(yb, yt), max(yb, yt)
    with open(os.path.join(work, "cells.dat"), "w") as f:
        for j in range(ny):
            for i in range(nx):
                f.write("%.12g %.12g %.6f\n" % (xs[i], ys[j], cells[j, i]))
            f.write("\n")
    fl, ft, fw, fh = job["field_nominal"]
    bl, bt, bw, bh = job["bar_nominal"]
    side = job["side"]
    cb = {"right": "colorbar right", "left": "colorbar left", "bottom": "colorbar horizontal",
          "top": "colorbar horizontal"}[side]
    vertical = job["orientation"] == "vertical"
    ticks = ",".join("%.8g" % p for p, _, _ in job["ticks"])
    labels = ",".join("{%s}" % tex(t) for _, t, _ in job["ticks"])
    style = ["width=%.3fcm" % (bw * px), "height=%.3fcm" % (bh * px)]
    if vertical:
        style += ["ytick={%s}" % ticks, "yticklabels={%s}" % labels, "ytick style={draw=none}" if False else "tickwidth=3pt"]
    else:
        style += ["xtick={%s}" % ticks, "xticklabels={%s}" % labels]
        if side == "top":
            style += ["at={(0.5,1.04)}", "anchor=south", "xticklabel pos=upper"]
    if side == "left":
        style += ["yticklabel pos=left"]
    mapname = "colormap={corpus}{%s}" % " ".join(rgb255(c) for c in cols)
    access = "colormap access=piecewise constant" if not common.smooth(job) else "colormap access=map"
    axis = ["width=%.3fcm" % (fw * px), "height=%.3fcm" % (fh * px), "scale only axis", "xmin=%.12g" % xl,
            "xmax=%.12g" % xr, "ymin=%.12g" % y0, "ymax=%.12g" % y1, "enlargelimits=false", "scaled ticks=false", "axis on top", mapname, access, "point meta min=%.10g" % c0,
            "point meta max=%.10g" % c1, "tick label style={font=\\fontsize{%d}{%d}\\selectfont}" % (
                job["fontpx"] * 0.72, job["fontpx"]), "tick align=outside"]
    if common.y_down(job):
        axis.append("y dir=reverse")
    for key in ("x", "y"):  # the ticks as planned, on their sides, and the titles
        marks = [(p, t) for p, t in common.tick_marks(job, key) if t]
        axis += ["%stick={%s}" % (key, ",".join("%.12g" % p for p, _ in marks)),
                 "%sticklabels={%s}" % (key, ",".join("{%s}" % tex(t) for _, t in marks))]
        a = common.axis(job, key)
        if a["side"] == "top":
            axis.append("xticklabel pos=upper")
        elif a["side"] == "right" and job["frame"] != "right":
            axis.append("yticklabel pos=right")
        if a["title"]:
            axis.append("%slabel={%s}" % (key, tex(a["title"])))
    if job["frame"] == "none":
        axis.append("hide axis")
    elif job["frame"] == "right":
        axis += ["axis y line*=right", "axis x line=none"]
    if job["layout"] != "nobar":
        axis += [cb, "colorbar style={%s, tick label style={font=\\fontsize{%d}{%d}\\selectfont}}" % (
            ", ".join(style), job["fontpx"] * 0.72, job["fontpx"])]
    plots = ["\\addplot[matrix plot*, mesh/cols=%d, mesh/rows=%d, point meta=explicit] table[meta index=2] {cells.dat};"
             % (nx, ny)]
    if probe:  # one rectangle: the cells' seams (drawn without antialiasing) would cut the probe apart
        plots = ["\\fill[fill={rgb,255:red,255;green,0;blue,255}] (axis cs:%.12g,%.12g) rectangle (axis cs:%.12g,%.12g);"
                 % (xl, y0, xr, y1)]
    if not probe:
        for seg in common.isoline_segments(job):
            plots.append("\\addplot[black, thin, no marks] coordinates {%s};" % " ".join(
                "(%.10g,%.10g)" % (common.axis_at(job, "x", q[0]), common.axis_at(job, "y", q[1])) for q in seg))
        for u, y, text in common.map_texts(job):
            plots.append("\\node[black, anchor=south west] at (axis cs:%.10g,%.10g) {%s};" % (
                common.axis_at(job, "x", u), common.axis_at(job, "y", y), tex(text)))
    panels = 1 if job["layout"] in ("single", "nobar") else (2 if job["layout"] == "facet2" else 9)
    body = []
    for k in range(panels):
        opts = list(axis)
        if panels > 1:
            cols_n = 2 if panels == 2 else 3
            pw, ph = (fw - 20) / cols_n, (fh - 20) / (1 if panels == 2 else 3)
            opts = [o for o in opts if not o.startswith(("width=", "height=")) and o != cb and not o.startswith("colorbar style")]
            opts += ["width=%.3fcm" % (pw * px), "height=%.3fcm" % (ph * px), "xshift=%.3fcm" % ((k % cols_n) * (pw + 20) * px),
                     "yshift=%.3fcm" % (-(k // cols_n) * (ph + 20) * px)]
            if k == cols_n - 1:
                opts += [cb, "colorbar style={%s}" % ", ".join(s for s in style if not s.startswith("xshift"))]
        body.append("\\begin{axis}[%s]\n%s\n\\end{axis}" % (",\n".join(opts), "\n".join(plots)))
    doc = ("\\documentclass[border=4pt]{standalone}\n%s\n\\usepackage{pgfplots}\n"
           "\\pgfplotsset{compat=1.18}\n\\begin{document}\n\\pagecolor[HTML]{%s}\\color[HTML]{%s}\n"
           "\\begin{tikzpicture}\n%s\n\\end{tikzpicture}\n\\end{document}\n"
           % (FONTS[job["font"]], job["bg"][1:].upper(), job["fg"][1:].upper(), "\n".join(body)))
    with open(os.path.join(work, "map.tex"), "w") as f:
        f.write(doc)
    p = subprocess.run(["pdflatex", "-interaction=batchmode", "-halt-on-error", "map.tex"], cwd=work,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=180)
    if p.returncode != 0:
        log = open(os.path.join(work, "map.log"), errors="replace").read()
        raise RuntimeError("pdflatex: " + log[-800:])
    # vector shapes without antialiasing (no seams between the map's cells), text antialiased
    subprocess.run(["pdftoppm", "-r", "100", "-png", "-singlefile", "-aaVector", "no", "map.pdf", "page"], cwd=work,
                   check=True, timeout=120)
    os.replace(os.path.join(work, "page.png"), out)
