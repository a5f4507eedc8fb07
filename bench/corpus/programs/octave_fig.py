"""GNU Octave (qt graphics under a virtual X server): axes and colour bar placed in pixels."""

import glob
import os
import subprocess

from programs import common

LOCATIONS = {"right": "eastoutside", "left": "westoutside", "top": "northoutside", "bottom": "southoutside"}


def octave_string(text):
    return "'" + text.replace("'", "''") + "'"


def rgb_rows(colours):
    return "; ".join("%d %d %d" % tuple(int(c[i:i + 2], 16) for i in (1, 3, 5)) for c in colours)


def fonts_env(work):
    """Octave's own default font; Debian's octave-common can be without its fonts folder,
    and then every axes fails ("unable to load appropriate font")."""
    env = dict(os.environ)
    if not glob.glob("/usr/share/octave/*/fonts/FreeSans.otf"):
        d = os.path.join(work, "octfonts")
        os.makedirs(d, exist_ok=True)
        for style in ("", "Bold", "Oblique", "BoldOblique"):
            src = "/usr/share/fonts/truetype/freefont/FreeSans%s.ttf" % style
            if not os.path.exists(src):
                src = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
            dst = os.path.join(d, "FreeSans%s.otf" % style)
            if not os.path.exists(dst):
                os.symlink(src, dst)
        env["OCTAVE_FONTS_DIR"] = d
    return env


def render(job, work, out, probe):
    W, H = job["size"]
    n = job["n"]
    c0, c1 = job["crange"]
    pt = job["fontpx"] * 72.0 / 96
    font = common.FONTS[job["font"]]
    s = ['graphics_toolkit("qt");', "cells = load('cells.txt'); corners = load('corners.txt');",
         "[ny, nx] = size(cells);",
         "f = figure('visible', 'off', 'position', [0 0 %d %d], 'color', [%s]/255, 'inverthardcopy', 'off');"
         % (W, H, rgb_rows([job["bg"]])),
         "fg = [%s]/255;" % rgb_rows([job["fg"]])]
    for index, (rect, bar, mirrored) in enumerate(common.panels(job)):
        second = job["layout"] == "twobars" and index == 1
        cols = common.band_colours(job, probe, second)
        l, t, w, h = rect
        pos = "[%d %d %d %d]" % (l + 1, H - (t + h) + 1, w, h)
        s.append("ax = axes('units', 'pixels', 'position', %s, 'fontname', '%s', 'fontsize', %.2f, 'xcolor', fg, "
                 "'ycolor', fg, 'color', 'none', 'tickdir', 'out', 'box', 'on', 'layer', 'top');" % (pos, font, pt))
        s.append("d = cells; c = corners;")
        if mirrored:
            s.append("d = fliplr(d); c = fliplr(c);")
        xl, xr = common.axis_limits(job, "x")
        yb, yt = common.axis_limits(job, "y")
        if job["render"] == "contour" and not common.smooth(job):
            s.append("hold(ax, 'on'); contourf(ax, %.12g + (%.12g) * linspace(0, 1, nx + 1), "
                     "%.12g + (%.12g) * linspace(0, 1, ny + 1), min(max(c, 0), %g), 0:%d, 'linestyle', 'none');"
                     % (xl, xr - xl, yt, yb - yt, n - 1e-6, n))
        else:  # the first row at the top, whichever way the y axis runs; held, so that the axes keep their
            # colours, fonts and ticks (a new plot resets them)
            s.append("hold(ax, 'on'); imagesc(ax, %.12g + (%.12g) * [0.5/nx, 1 - 0.5/nx], %.12g + (%.12g) * [0.5/ny, 1 - 0.5/ny], d);"
                     % (xl, xr - xl, yt, yb - yt))
        s.append("set(ax, 'ydir', '%s', 'xlim', [%.12g %.12g], 'ylim', [%.12g %.12g], 'clim', [%g %g]);" % (
            "reverse" if common.y_down(job) else "normal", xl, xr, min(yb, yt), max(yb, yt), c0, c1))
        s.append("colormap(ax, [%s]/255);" % rgb_rows(cols))
        if not probe:
            for seg in common.isoline_segments(job):
                xs = " ".join("%.10g" % common.axis_at(job, "x", p[0]) for p in seg)
                ys = " ".join("%.10g" % common.axis_at(job, "y", p[1]) for p in seg)
                s.append("line(ax, [%s], [%s], 'color', 'k', 'linewidth', 0.8);" % (xs, ys))
            for u, y, text in common.map_texts(job):
                s.append("text(ax, %.10g, %.10g, %s, 'fontname', '%s', 'fontsize', %.2f, 'color', 'k');"
                         % (common.axis_at(job, "x", u), common.axis_at(job, "y", y), octave_string(text), font, pt))
        for key in ("x", "y"):  # the ticks as planned, on their sides, and the titles
            marks = common.tick_marks(job, key)
            s.append("set(ax, '%stick', [%s], '%sticklabel', {%s});" % (
                key, " ".join("%.12g" % p for p, _ in marks), key, ", ".join(octave_string(t) for _, t in marks)))
            a = common.axis(job, key)
            if a["side"] in ("top", "right"):
                s.append("set(ax, '%saxislocation', '%s');" % (key, a["side"]))
            if a["title"]:
                s.append("%slabel(ax, %s, 'fontname', '%s', 'fontsize', %.2f, 'color', fg);" % (
                    key, octave_string(a["title"]), font, pt))
        if job["frame"] == "none":
            s.append("axis(ax, 'off');")
        elif job["frame"] == "right":
            s.append("set(ax, 'yaxislocation', 'right', 'xtick', [], 'box', 'off', 'xcolor', 'none');")
        axes_position = "set(ax, 'units', 'normalized', 'position', [%.8f %.8f %.8f %.8f]);" % (
            l / W, (H - t - h) / H, w / W, h / H)
        s.append(axes_position)
        if bar is not None:
            bl, bt, bw, bh = bar
            s.append("cb = colorbar(ax, '%s');" % LOCATIONS[job["side"]])
            s.append(axes_position)  # the colour bar shrank the axes; the bar's own position is set last
            s.append("set(cb, 'units', 'normalized', 'position', [%.8f %.8f %.8f %.8f], 'fontname', '%s', "
                     "'fontsize', %.2f, 'xcolor', fg, 'ycolor', fg);" % (bl / W, (H - bt - bh) / H, bw / W, bh / H, font, pt))
            axis = "ytick" if job["orientation"] == "vertical" else "xtick"
            s.append("set(cb, '%s', [%s], '%slabel', {%s});" % (
                axis, " ".join("%.8g" % p for p, _, _ in job["ticks"]), axis,
                ", ".join(octave_string(text) for _, text, _ in job["ticks"])))
    s.append("print(f, '-dpng', '-r0', '%s');" % out)
    script = os.path.join(work, "map.m")
    with open(script, "w") as f:
        f.write("\n".join(s) + "\n")
    env = fonts_env(work)
    p = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1600x1200x24 -dpi 96", "octave", "--no-gui", "-q",
                        "--no-init-file", script], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       text=True, timeout=180, env=env)
    if not os.path.exists(out):
        raise RuntimeError("octave: " + p.stdout[-800:])
