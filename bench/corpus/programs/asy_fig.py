"""Asymptote: map and bar drawn in PostScript points (one point a pixel), labels typeset
by LaTeX in Computer Modern, the PDF rasterised by pdftoppm at 72 dpi."""

import os
import subprocess

import numpy as np

from programs import common


def rgb(hexcolour):
    h = hexcolour.lstrip("#")
    return tuple(int(h[k:k + 2], 16) for k in (0, 2, 4))


def pen(c):
    r, g, b = c
    return "rgb(%.6f,%.6f,%.6f)" % (r / 255.0, g / 255.0, b / 255.0)


def colour_at(job, cols, v):
    """The colour the map shows for a cell's value: its band's, or the stops interpolated."""
    c0, c1 = job["crange"]
    if not common.smooth(job):
        return rgb(cols[int(np.clip(v, 0, len(cols) - 1e-6))])
    p = float(np.clip((v - c0) / (c1 - c0), 0, 1)) * (len(cols) - 1)
    i = min(int(p), len(cols) - 2)
    a, b = np.array(rgb(cols[i]), float), np.array(rgb(cols[i + 1]), float)
    return tuple(a + (b - a) * (p - i))


def render(job, work, out, probe):
    W, H = job["size"]
    cells, _ = common.load(work)
    ny, nx = cells.shape
    c0, c1 = job["crange"]
    fg = pen(rgb(job["fg"]))
    s = ["import palette;", "settings.outformat=\"pdf\";", "settings.render=0;", "unitsize(1bp);", "defaultpen(fontsize(%.1fpt));" % job["fontpx"],
         "fill(box((0,0),(%d,%d)),%s);" % (W, H, pen(rgb(job["bg"])))]
    for index, (rect, bar, mirrored) in enumerate(common.panels(job)):
        second = job["layout"] == "twobars" and index == 1
        cols = common.band_colours(job, probe, second)
        data = np.fliplr(cells) if mirrored else cells
        l, t, w, h = rect
        x0, y0, x1, y1 = l, H - t - h, l + w, H - t
        # The cells as one raster image: boxes side by side would leave seams.
        rows = []
        for i in range(nx):
            rows.append("{" + ",".join(pen(colour_at(job, cols, data[ny - 1 - j, i])) for j in range(ny)) + "}")
        s.append("pen[][] cells%d={%s};" % (index, ",".join(rows)))
        s.append("image(cells%d,(%d,%d),(%d,%d));" % (index, x0, y0, x1, y1))
        if not probe:
            for seg in common.isoline_segments(job):
                pts = "--".join("(%.3f,%.3f)" % (x0 + u * w, y0 + v * h) for u, v in seg)
                s.append("draw(%s,black+0.6bp);" % pts)
            for u, v, text in common.map_texts(job):
                s.append("label(\"%s\",(%.2f,%.2f),black);" % (text, x0 + u * w, y0 + v * h))
        if job["frame"] != "none":
            s.append("draw(box((%d,%d),(%d,%d)),%s+0.8bp);" % (x0, y0, x1, y1, fg))
            s += axes_marks(job, (x0, y0, x1, y1), fg)
        if bar is None:
            continue
        bl, bt, bw, bh = bar
        bx0, by0, bx1, by1 = bl, H - bt - bh, bl + bw, H - bt
        vertical = job["orientation"] == "vertical"
        steps = len(cols) if not common.smooth(job) else 256
        strip = []
        for k in range(steps):
            c = colour_at(job, cols, c0 + (c1 - c0) * (k + 0.5) / steps) if common.smooth(job) else rgb(cols[k])
            strip.append(pen(c))
        if vertical:
            s.append("pen[][] bar%d={{%s}};" % (index, ",".join(strip)))
        else:
            s.append("pen[][] bar%d={%s};" % (index, ",".join("{%s}" % c for c in strip)))
        s.append("image(bar%d,(%d,%d),(%d,%d));" % (index, bx0, by0, bx1, by1))
        s.append("draw(box((%d,%d),(%d,%d)),%s+0.8bp);" % (bx0, by0, bx1, by1, fg))
        side = job["side"]
        for p, text, _ in job["ticks"]:
            f = (p - c0) / (c1 - c0)
            tex = text.replace("\u2212", "-")
            tex = "$%s$" % tex if " mm" not in tex else "$%s$\\,mm" % tex.replace(" mm", "")
            if vertical:
                y = by0 + bh * f
                x, out_dir, d = (bx1, "E", 1) if side != "left" else (bx0, "W", -1)
                s.append("draw((%d,%.2f)--(%d,%.2f),%s+0.6bp);" % (x, y, x + 4 * d, y, fg))
                s.append("label(\"%s\",(%d,%.2f),%s,%s);" % (tex, x + 4 * d, y, out_dir, fg))
            else:
                x = bx0 + bw * f
                y, out_dir, d = (by0, "S", -1) if side != "top" else (by1, "N", 1)
                s.append("draw((%.2f,%d)--(%.2f,%d),%s+0.6bp);" % (x, y, x, y + 4 * d, fg))
                s.append("label(\"%s\",(%.2f,%d),%s,%s);" % (tex, x, y + 4 * d, out_dir, fg))
    # the page is the background box, whatever is drawn past it: one pixel a point, the same pixel grid for the
    # probe and the picture
    s.append("clip(box((0,0),(%d,%d)));" % (W, H))
    script = os.path.join(work, "map.asy")
    with open(script, "w") as f:
        f.write("\n".join(s) + "\n")
    p = subprocess.run(["asy", "-f", "pdf", "-o", "map", script], cwd=work, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True, timeout=300)
    pdf = os.path.join(work, "map.pdf")
    if p.returncode != 0 or not os.path.exists(pdf):
        raise RuntimeError("asymptote: " + p.stdout[-800:])
    # The page is the background box, W x H points: one pixel a point.
    q = subprocess.run(["pdftoppm", "-png", "-singlefile", "-r", "72", pdf,
                        out[:-4]], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    if q.returncode != 0 or not os.path.exists(out):
        raise RuntimeError("pdftoppm: " + q.stdout[-800:])


def tex_number(text):
    return "$%s$" % text.replace("\u2212", "-").replace(",", "{,}")


def axes_marks(job, box, fg):
    """The axes' ticks and numbers as planned (below or above, left or right of the
    plot area), the unlabelled ones shorter, and the titles."""
    x0, y0, x1, y1 = box
    out = []
    for key in ("x", "y"):
        a = common.axis(job, key)
        if not a["numbered"]:
            continue
        lo, hi = a["ends"]
        for p, text in common.tick_marks(job, key):
            f = p if a["coordinate"] == "unit" else (p - lo) / (hi - lo)
            size = 4 if text else 2
            if key == "x":
                x = x0 + (x1 - x0) * f
                y, d, where = (y0, -1, "S") if a["side"] == "bottom" else (y1, 1, "N")
                out.append("draw((%.2f,%d)--(%.2f,%d),%s+0.6bp);" % (x, y, x, y + size * d, fg))
                if text:
                    out.append("label(\"%s\",(%.2f,%d),%s,%s);" % (tex_number(text), x, y + 4 * d, where, fg))
            else:
                y = y0 + (y1 - y0) * f
                x, d, where = (x0, -1, "W") if a["side"] == "left" else (x1, 1, "E")
                out.append("draw((%d,%.2f)--(%d,%.2f),%s+0.6bp);" % (x, y, x + size * d, y, fg))
                if text:
                    out.append("label(\"%s\",(%d,%.2f),%s,%s);" % (tex_number(text), x + 4 * d, y, where, fg))
        if a["title"]:
            if key == "x":
                y = y0 - 24 if a["side"] == "bottom" else y1 + 24
                out.append("label(\"%s\",(%.2f,%d),%s,%s);" % (a["title"], (x0 + x1) / 2, y,
                                                              "S" if a["side"] == "bottom" else "N", fg))
            else:
                wide = 8 * max(len(t) for _, t in a["ticks"]) + 10
                x = x0 - wide if a["side"] == "left" else x1 + wide
                out.append("label(rotate(90)*\"%s\",(%d,%.2f),%s,%s);" % (a["title"], x, (y0 + y1) / 2,
                                                                      "W" if a["side"] == "left" else "E", fg))
    return out
