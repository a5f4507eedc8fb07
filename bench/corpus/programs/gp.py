"""gnuplot's pngcairo terminal: margins and colour box placed at screen fractions of whole pixels."""

import os
import subprocess

import numpy as np

from programs import common


def palette(colours, stepped):
    """A defined palette: stepped, one colour per band (with maxcolors = the band count
    each band is one colour); smooth, the stops from end to end."""
    body = ", ".join('%d "%s"' % (k, c) for k, c in enumerate(colours))
    lines = ["set palette defined (%s)" % body]
    lines.append("set palette maxcolors %d" % (len(colours) if stepped else 0))
    return lines


def render(job, work, out, probe):
    W, H = job["size"]
    cells, _ = common.load(work)
    ny, nx = cells.shape
    c0, c1 = job["crange"]
    stepped = not common.smooth(job)
    pt = job["fontpx"] * 0.75
    s = ['set terminal pngcairo size %d,%d background "%s" font "%s,%.1f"' % (W, H, job["bg"], common.FONTS[job["font"]], pt),
         "set output '%s'" % out, "unset key", "set xrange [0:1]", "set yrange [0:1]",
         "set cbrange [%g:%g]" % (c0, c1), 'set border lw 1 lc rgb "%s"' % job["fg"],
         'set tics textcolor rgb "%s"' % job["fg"], "set multiplot"]
    for index, (rect, bar, mirrored) in enumerate(common.panels(job)):
        second = job["layout"] == "twobars" and index == 1
        cols = common.band_colours(job, probe, second)
        s += palette(cols, stepped)
        data = np.fliplr(cells) if mirrored else cells
        path = os.path.join(work, "gp%d.dat" % index)
        with open(path, "w") as f:
            for j in range(ny):
                for i in range(nx):
                    f.write("%.6f %.6f %.6f\n" % ((i + 0.5) / nx, 1 - (j + 0.5) / ny, data[j, i]))
                f.write("\n")
        l, t, w, h = rect
        s += ["set lmargin at screen %.8f" % (l / W), "set rmargin at screen %.8f" % ((l + w) / W),
              "set bmargin at screen %.8f" % (1 - (t + h) / H), "set tmargin at screen %.8f" % (1 - t / H)]
        if job["frame"] == "none":
            s += ["unset border", "unset xtics", "unset ytics", "unset y2tics"]
        elif job["frame"] == "right":
            s += ["set border 8", "unset xtics", "unset ytics", "set y2range [0:1]", "set y2tics out nomirror"]
        else:
            s += ["set border 15", "set xtics out nomirror", "set ytics out nomirror", "unset y2tics"]
        if bar is None:
            s.append("unset colorbox")
        else:
            bl, bt, bw, bh = bar
            s.append("set colorbox user %s origin screen %.8f,%.8f size screen %.8f,%.8f border" % (
                job["orientation"], bl / W, 1 - (bt + bh) / H, bw / W, bh / H))
            s.append("set cbtics (%s) out nomirror" % ", ".join('"%s" %g' % (text, p) for p, text, _ in job["ticks"]))
        s.append("unset label")
        plots = ["'%s' using 1:2:3 with image" % path]
        if not probe:
            for k, (u, y, text) in enumerate(common.map_texts(job)):
                s.append('set label %d "%s" at %g,%g front textcolor rgb "black"' % (k + 1, text, u, y))
            if common.isoline_segments(job):
                plots.append("'%s' using 1:2 with lines lc rgb 'black' lw 1" % os.path.join(work, "isolines.txt"))
        s.append("plot " + ", ".join(plots))
    line = common.line_panel(job)
    if line is not None:
        l, t, w, h = line
        s += ["set lmargin at screen %.8f" % (l / W), "set rmargin at screen %.8f" % ((l + w) / W),
              "set bmargin at screen %.8f" % (1 - (t + h) / H), "set tmargin at screen %.8f" % (1 - t / H),
              "unset colorbox", "unset label", "set border 15", "set xtics out nomirror", "set ytics out nomirror",
              "set xrange [0:10]", "set yrange [-1.2:1.2]", "set title 'profile'",
              "plot sin(x) lw 2 lc rgb '#1f77b4', cos(0.7*x) lw 2 lc rgb '#d62728'"]
    s.append("unset multiplot")
    script = os.path.join(work, "map.gp")
    with open(script, "w") as f:
        f.write("\n".join(s) + "\n")
    p = subprocess.run(["gnuplot", script], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                       timeout=120)
    if p.returncode != 0 or not os.path.exists(out):
        raise RuntimeError("gnuplot: " + p.stdout[-800:])
