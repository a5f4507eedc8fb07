"""GMT (modern mode, PNG at 100 dpi, cropped to the figure): grdimage of the cells on a
pixel-registered grid and a colour bar with custom annotations."""

import os
import subprocess

import numpy as np

from programs import common

FONTS = {"sans": "Helvetica", "serif": "Times-Roman", "mono": "Courier"}
SIDES = {"right": "JMR", "left": "JML", "top": "JTC", "bottom": "JBC"}


def rgb(c):
    return "%d/%d/%d" % tuple(int(c[i:i + 2], 16) for i in (1, 3, 5))


def render(job, work, out, probe):
    if job["layout"] not in ("single", "nobar"):
        raise RuntimeError("gmt: one panel here")
    n = job["n"]
    c0, c1 = job["crange"]
    cols = common.band_colours(job, probe)
    cells, _ = common.load(work)
    ny, nx = cells.shape
    xs = common.axis_at(job, "x", (np.arange(nx) + 0.5) / nx)
    ys = common.axis_at(job, "y", 1 - (np.arange(ny) + 0.5) / ny)
    with open(os.path.join(work, "cells.xyz"), "w") as f:
        for j in range(ny):
            for i in range(nx):
                f.write("%.12g %.12g %.6f\n" % (xs[i], ys[j], cells[j, i]))
    xl, xr = common.axis_limits(job, "x")
    yb, yt = common.axis_limits(job, "y")
    region = "-R%.12g/%.12g/%.12g/%.12g" % (xl, xr, min(yb, yt), max(yb, yt))
    for key in ("x", "y"):
        with open(os.path.join(work, key + "annot.txt"), "w") as f:
            for p, text in common.tick_marks(job, key):
                f.write("%.12g %s %s\n" % (p, "a" if text else "f", text.replace("\u2212", "-")))
    with open(os.path.join(work, "map.cpt"), "w") as f:
        if common.smooth(job):
            m = len(cols) - 1
            for k in range(m):
                a = c0 + (c1 - c0) * k / m
                b = c0 + (c1 - c0) * (k + 1) / m
                f.write("%.10g %s %.10g %s\n" % (a, rgb(cols[k]), b, rgb(cols[k + 1])))
        else:
            for k in range(n):
                f.write("%d %s %d %s\n" % (k, rgb(cols[k]), k + 1, rgb(cols[k])))
        if job["extend"]:
            f.write("B %s\nF %s\n" % ("0/255/255" if probe else "120/60/20", "0/255/255" if probe else "20/80/120"))
    with open(os.path.join(work, "annot.txt"), "w") as f:
        for p, text, _ in job["ticks"]:
            f.write("%.10g a %s\n" % (p, text.replace("\u2212", "-")))
    fl, ft, fw, fh = job["field_nominal"]
    bl, bt, bw, bh = job["bar_nominal"]
    vertical = job["orientation"] == "vertical"
    length, thick = (bh, bw) if vertical else (bw, bh)
    gap = (bl - fl - fw) if job["side"] == "right" else (fl - bl - bw if job["side"] == "left" else
                                                           (bt - ft - fh if job["side"] == "bottom" else ft - bt - bh))
    pt = job["fontpx"] * 72.0 / 100
    xside, yside = common.axis(job, "x")["side"], common.axis(job, "y")["side"]
    annotated = {"box": (yside, xside), "none": (), "right": ("right",)}[job["frame"]]
    if job["side"] in annotated:  # the offset counts from the frame, past the map's own annotations
        gap += 2.5 * job["fontpx"] if job["side"] in ("top", "bottom") else 4 * job["fontpx"]
    font = "%gp,%s,%s" % (pt, FONTS[job["font"]], rgb(job["fg"]))
    def annot(key):
        title = common.axis(job, key)["title"]
        return "'-B%sc%sannot.txt%s'" % (key, key, "+l" + title if title else "")

    sides = ("N" if xside == "top" else "n") + ("S" if xside == "bottom" else "s") + \
        ("W" if yside == "left" else "w") + ("E" if yside == "right" else "e")
    frame = {"box": "-B%s %s %s" % (sides, annot("x"), annot("y")), "none": "-B+n",
             "right": "-BE %s" % annot("y")}[job["frame"]]
    # +o is the bar's x/y offset from its anchor: across the map's side for a bar beside it, down or up for one
    # below or above it
    offset = "%gi/0i" % (max(gap, 4) / 100) if vertical else "0i/%gi" % (max(gap, 4) / 100)
    d = SIDES[job["side"]] + "+w%gi/%gi+o%s%s%s" % (length / 100, thick / 100, offset, "" if vertical else "+h",
                                                    "+e" if job["extend"] else "")
    if job["side"] == "left":
        d += "+ml"
    elif job["side"] == "top":
        d += "+mu"
    # the picture is cropped to what GMT takes for the figure's extent, which can cut into long axis numbers and
    # titles: a varied axis gets a margin
    varied = any(common.axis(job, k)["title"] or common.axis(job, k)["ends"] != [0, 1] for k in ("x", "y")) or \
        job["axes"]["fmt"] != "plain" or xside != "bottom" or (yside == "right" and job["frame"] == "box")
    lines = ["gmt begin map png E100%s" % (",A+m0.08i" if varied else ""),
             "gmt set FONT_ANNOT_PRIMARY %s MAP_FRAME_PEN 1p,%s MAP_TICK_PEN 1p,%s PS_PAGE_COLOR %s MAP_FRAME_TYPE plain"
             % (font, rgb(job["fg"]), rgb(job["fg"]), rgb(job["bg"])),
             "gmt xyz2grd cells.xyz -Gcells.nc %s -I%.12g/%.12g -r" % (region, abs(xr - xl) / nx, abs(yt - yb) / ny),
             "gmt grdimage cells.nc -JX%gi/%s%gi %s -Cmap.cpt -nn %s" % (
                 fw / 100, "-" if common.y_down(job) else "", fh / 100, region, frame)]
    if not probe:
        if common.isoline_segments(job):
            with open(os.path.join(work, "iso.txt"), "w") as f:
                for seg in common.isoline_segments(job):
                    f.write(">\n" + "".join("%.12g %.12g\n" % (common.axis_at(job, "x", q[0]), common.axis_at(job, "y", q[1]))
                                             for q in seg))
            lines.append("gmt plot iso.txt -W0.8p,black")
        for u, y, text in common.map_texts(job):
            lines.append("echo '%.12g %.12g %s' | gmt text -F+f%gp,%s,black+jBL" % (
                common.axis_at(job, "x", u), common.axis_at(job, "y", y), text, pt, FONTS[job["font"]]))
    if job["layout"] != "nobar":
        lines.append("gmt colorbar -Cmap.cpt -D%s -Bxcannot.txt -G%.10g/%.10g" % (d, c0, c1))
    lines.append("gmt end")
    with open(os.path.join(work, "map.sh"), "w") as f:
        f.write("set -e\n" + "\n".join(lines) + "\n")
    env = dict(os.environ, GMT_USERDIR=os.path.join(work, ".gmt"), GMT_TMPDIR=work)
    p = subprocess.run(["sh", "map.sh"], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                       timeout=180, env=env)
    if p.returncode != 0 or not os.path.exists(os.path.join(work, "map.png")):
        raise RuntimeError("gmt: " + p.stdout[-800:])
    os.replace(os.path.join(work, "map.png"), out)
