"""R's ggplot2 (cairo PNG device at 100 dpi); the panel and bar are where ggplot2 lays them out,
found to the pixel by the probe."""

import os
import subprocess

from programs import common


def rstr(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def rvec(items, fmt="%.8g"):
    return "c(" + ", ".join(fmt % x if not isinstance(x, str) else rstr(x) for x in items) + ")"


def render(job, work, out, probe):
    if job["layout"] == "twobars":
        raise RuntimeError("ggplot2: one fill scale a plot")
    W, H = job["size"]
    n = job["n"]
    c0, c1 = job["crange"]
    cols = common.band_colours(job, probe)
    fam = common.FONTS[job["font"]]
    pt = job["fontpx"] * 72.0 / 100
    bar = job["bar_nominal"]
    vertical = job["orientation"] == "vertical"
    length, thick = (bar[3], bar[2]) if vertical else (bar[2], bar[3])
    xl, xr = common.axis_limits(job, "x")
    yb, yt = common.axis_limits(job, "y")
    s = ["suppressMessages(library(ggplot2))",
         "cells <- as.matrix(read.table('cells.txt')); ny <- nrow(cells); nx <- ncol(cells)",
         "df <- expand.grid(i = 1:nx, j = 1:ny); df$x <- %.12g + (%.12g) * (df$i - 0.5) / nx; "
         "df$y <- %.12g + (%.12g) * (1 - (df$j - 0.5) / ny)" % (xl, xr - xl, yb, yt - yb),
         "df$c <- cells[cbind(df$j, df$i)]", "nx <- nx; ny <- ny"]
    lay = job["layout"]
    if lay == "facet2":
        s.append("d2 <- df; d2$c <- cells[cbind(d2$j, nx + 1 - d2$i)]; df$panel <- 'a'; d2$panel <- 'b'; df <- rbind(df, d2)")
    elif lay == "grid9":
        s.append("df <- do.call(rbind, lapply(1:9, function(k) { d <- df; d$panel <- paste('p', k); d }))")
    s.append("p <- ggplot(df, aes(x, y, fill = c)) + geom_tile(width = 1.04 * %.12g / nx, height = 1.04 * %.12g / ny) + "
             "coord_cartesian(xlim = c(%.12g, %.12g), ylim = c(%.12g, %.12g), expand = FALSE) + %s + %s" % (  # bottom, top
                 abs(xr - xl), abs(yt - yb), xl, xr, yb, yt, scale(job, "x"), scale(job, "y")))
    s.append("p <- p + labs(x = %s, y = %s)" % (rstr(common.axis(job, "x")["title"] or ""),
                                              rstr(common.axis(job, "y")["title"] or "")))
    if lay in ("facet2", "grid9"):
        s.append("p <- p + facet_wrap(~panel, nrow = %d)" % (1 if lay == "facet2" else 3))
    ticks = [p for p, _, _ in job["ticks"]]
    texts = [t for _, t, _ in job["ticks"]]
    guide = "guide_colourbar" if common.smooth(job) else "guide_coloursteps"
    gargs = "barwidth = unit(%g, 'in'), barheight = unit(%g, 'in'), frame.colour = %s, ticks.colour = %s" % (
        (thick if vertical else length) / 100, (length if vertical else thick) / 100, rstr(job["fg"]), rstr(job["fg"]))
    if common.smooth(job):
        s.append("p <- p + scale_fill_gradientn(colours = %s, limits = c(%.10g, %.10g), breaks = %s, labels = %s, "
                 "guide = %s(%s, nbin = 300, raster = FALSE))" % (rvec(cols, "%s"), c0, c1, rvec(ticks), rvec(texts),
                                                                   guide, gargs))
    elif job.get("keys"):
        s.append("df$c <- factor(floor(df$c), levels = 0:%d)" % (n - 1))
        s.append("p$data <- df")
        s.append("p <- p + scale_fill_manual(values = %s, labels = %s, drop = FALSE, "
                 "guide = guide_legend(reverse = TRUE, keywidth = unit(%g, 'in'), keyheight = unit(%g, 'in')))" % (
                     rvec(cols, "%s"), rvec(texts), thick / 100, length / n / 100))
    else:
        edges = list(range(n + 1))
        labels = {int(p): t for p, t in zip(ticks, texts)}
        s.append("p <- p + scale_fill_stepsn(colours = %s, values = %s, limits = c(0, %d), breaks = %s, labels = %s, "
                 "guide = %s(%s, even.steps = TRUE, show.limits = %s))" % (
                     rvec(cols, "%s"), rvec([(k + 0.5) / n for k in range(n)]), n, rvec(edges[1:-1]),
                     rvec([labels.get(k, "") for k in edges[1:-1]]), guide, gargs,
                     "TRUE" if 0 in labels and n in labels else "FALSE"))
        if 0 in labels and n in labels:
            s.append("p$scales$scales[[length(p$scales$scales)]]$labels <- %s" % rvec([labels.get(k, "") for k in edges]))
            s.append("p$scales$scales[[length(p$scales$scales)]]$breaks <- %s" % rvec(edges))
    if probe:  # the tiles overlap, but a rectangle is sure to leave no seam
        s.append("p <- p + annotate('rect', xmin = %.12g, xmax = %.12g, ymin = %.12g, ymax = %.12g, fill = '%s')" % (
            xl, xr, min(yb, yt), max(yb, yt), common.PROBE))
    if not probe:
        for k, seg in enumerate(common.isoline_segments(job)):
            s.append("p <- p + annotate('path', x = %s, y = %s, colour = 'black', linewidth = 0.4)" % (
                rvec([common.axis_at(job, "x", q[0]) for q in seg], "%.10g"),
                rvec([common.axis_at(job, "y", q[1]) for q in seg], "%.10g")))
        for u, y, text in common.map_texts(job):
            s.append("p <- p + annotate('text', x = %.10g, y = %.10g, label = %s, family = %s, size = %g, colour = 'black')"
                     % (common.axis_at(job, "x", u), common.axis_at(job, "y", y), rstr(text), rstr(fam), pt / 2.845))
    base = "theme_void" if job["frame"] == "none" else ("theme_bw" if job["frame"] == "box" else "theme_classic")
    if lay == "nobar":
        s.append("p <- p + guides(fill = 'none')")
    s.append("p <- p + %s(base_family = %s, base_size = %g) + theme(legend.position = '%s', "
             "plot.background = element_rect(fill = %s, colour = NA), legend.background = element_rect(fill = %s, colour = NA), "
             "panel.background = element_rect(fill = %s), text = element_text(colour = %s), "
             "axis.text = element_text(colour = %s), legend.title = element_blank(), legend.text = element_text(size = %g))"
             % (base, rstr(fam), pt, job["side"], rstr(job["bg"]), rstr(job["bg"]), rstr(job["bg"]), rstr(job["fg"]),
                rstr(job["fg"]), pt))
    if probe == "open":  # the panel's border and axis lines left out, so that the map's colour shows its edges
        s.append("p <- p + theme(panel.border = element_blank(), axis.line = element_blank())")
    s.append("png(%s, width = %d, height = %d, res = 100, type = 'cairo', bg = %s)" % (rstr(out), W, H, rstr(job["bg"])))
    s.append("print(p)")
    s.append("invisible(dev.off())")
    script = os.path.join(work, "map.R")
    with open(script, "w") as f:
        f.write("\n".join(s) + "\n")
    p = subprocess.run(["Rscript", script], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                       timeout=180)
    if p.returncode != 0 or not os.path.exists(out):
        raise RuntimeError("ggplot2: " + p.stdout[-800:])


def scale(job, key):
    """The axis's scale: its ticks as planned, on its side, the y axis reversed when its values grow downwards."""
    a = common.axis(job, key)
    marks = [(p, t) for p, t in common.tick_marks(job, key) if t]
    args = ["breaks = %s" % rvec([p for p, _ in marks]), "labels = %s" % rvec([t for _, t in marks])]
    if a["side"] in ("top", "right"):
        args.append("position = '%s'" % a["side"])
    if key == "y" and common.y_down(job):
        args.append("trans = 'reverse'")
    return "scale_%s_continuous(%s)" % (key, ", ".join(args))
