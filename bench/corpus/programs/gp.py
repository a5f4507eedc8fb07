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
         "set output '%s'" % out, "unset key", "set xrange [%.12g:%.12g]" % common.axis_limits(job, "x"),
         "set yrange [%.12g:%.12g]" % common.axis_limits(job, "y"),
         "set cbrange [%g:%g]" % (c0, c1), 'set border lw 1 lc rgb "%s"' % job["fg"],
         'set tics textcolor rgb "%s"' % job["fg"], "set multiplot"]
    for index, (rect, bar, mirrored) in enumerate(common.panels(job)):
        second = job["layout"] == "twobars" and index == 1
        cols = common.band_colours(job, probe, second)
        s += palette(cols, stepped)
        data = np.fliplr(cells) if mirrored else cells
        path = os.path.join(work, "gp%d.dat" % index)
        xs = common.axis_at(job, "x", (np.arange(nx) + 0.5) / nx)
        ys = common.axis_at(job, "y", 1 - (np.arange(ny) + 0.5) / ny)
        with open(path, "w") as f:
            for j in range(ny):
                for i in range(nx):
                    f.write("%.10g %.10g %.6f\n" % (xs[i], ys[j], data[j, i]))
                f.write("\n")
        l, t, w, h = rect
        s += ["set lmargin at screen %.8f" % (l / W), "set rmargin at screen %.8f" % ((l + w) / W),
              "set bmargin at screen %.8f" % (1 - (t + h) / H), "set tmargin at screen %.8f" % (1 - t / H)]
        if job["frame"] == "none":
            s += ["unset border", "unset xtics", "unset ytics", "unset y2tics"]
        elif job["frame"] == "right":
            s += ["set border 8", "unset xtics", "unset ytics"] + axis_tics(job, "y", "y2")
        else:
            s += ["set border 15", "unset xtics", "unset x2tics", "unset ytics", "unset y2tics"]
            s += axis_tics(job, "x", "x2" if common.axis(job, "x")["side"] == "top" else "x")
            s += axis_tics(job, "y", "y2" if common.axis(job, "y")["side"] == "right" else "y")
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
                s.append('set label %d "%s" at %.10g,%.10g front textcolor rgb "black"' % (
                    k + 1, text, common.axis_at(job, "x", u), common.axis_at(job, "y", y)))
            if common.isoline_segments(job):
                iso = os.path.join(work, "isolines_gp.txt")
                with open(iso, "w") as f:
                    for seg in common.isoline_segments(job):
                        for u, y in seg:
                            f.write("%.10g %.10g\n" % (common.axis_at(job, "x", u), common.axis_at(job, "y", y)))
                        f.write("\n")
                plots.append("'%s' using 1:2 with lines lc rgb 'black' lw 1" % iso)
        s.append("plot " + ", ".join(plots))
    line = common.line_panel(job)
    if line is not None:
        l, t, w, h = line
        s += ["set lmargin at screen %.8f" % (l / W), "set rmargin at screen %.8f" % ((l + w) / W),
              "set bmargin at screen %.8f" % (1 - (t + h) / H), "set tmargin at screen %.8f" % (1 - t / H),
              "unset colorbox", "unset label", "set border 15", "unset x2tics", "unset y2tics", "unset xlabel",
              "unset ylabel", "unset x2label", "unset y2label", "set xtics out nomirror autofreq",
              "set ytics out nomirror autofreq",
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


def gp_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def axis_tics(job, key, name):
    """The axis's ticks as planned on gnuplot's axis `name` (x, x2, y, y2), with its title."""
    marks = common.tick_marks(job, key)
    body = ", ".join("%s %.12g%s" % (gp_string(t), p, "" if t else " 1") for p, t in marks)
    lines = []
    if name.endswith("2"):
        lines.append("set %srange [%.12g:%.12g]" % ((name,) + common.axis_limits(job, key)))
    lines.append("set %stics out nomirror (%s)" % (name, body))
    title = common.axis(job, key)["title"]
    for n in (key, key + "2"):
        lines.append("set %slabel %s" % (n, gp_string(title)) if title and n == name else "unset %slabel" % n)
    return lines
