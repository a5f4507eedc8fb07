"""matplotlib: axes and colour bar placed at whole pixels of a figure at 100 dpi."""

import numpy as np
from matplotlib.ticker import NullFormatter

from programs import common


def render(job, work, out, probe):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.colors as mcolors
    import matplotlib.pyplot as plt

    W, H = job["size"]
    dpi = job["dpi"]
    fg, bg = job["fg"], job["bg"]
    pt = job["fontpx"] * 72.0 / dpi
    plt.rcParams.update({"font.family": common.FONTS[job["font"]], "font.size": pt, "text.color": fg,
                         "axes.edgecolor": fg, "axes.labelcolor": fg, "xtick.color": fg, "ytick.color": fg,
                         "axes.unicode_minus": True})
    cells, corners = common.load(work)
    fig = plt.figure(figsize=(W / dpi, H / dpi), dpi=dpi, facecolor=bg)
    n = job["n"]
    c0, c1 = job["crange"]
    for index, (rect, bar, mirrored) in enumerate(common.panels(job)):
        second = job["layout"] == "twobars" and index == 1
        cols = common.band_colours(job, probe, second)
        cmap = mcolors.ListedColormap(cols)
        if common.smooth(job):
            norm = mcolors.Normalize(c0, c1)
        else:
            norm = mcolors.BoundaryNorm(np.arange(n + 1), n)
        if job["extend"]:
            cmap.set_under(common.PROBE_EXT if probe else "#7a3b10")
            cmap.set_over(common.PROBE_EXT if probe else "#10507a")
        l, t, w, h = rect
        ax = fig.add_axes([l / W, 1 - (t + h) / H, w / W, h / H])
        ax.set_facecolor(bg)
        data = np.fliplr(cells) if mirrored else cells
        corner = np.fliplr(corners) if mirrored else corners
        xl, xr = common.axis_limits(job, "x")
        yb, yt = common.axis_limits(job, "y")
        logs = [k for k in ("x", "y") if common.axis(job, k)["scale"] == "log"]
        for k in logs:
            (ax.set_xscale if k == "x" else ax.set_yscale)("log")
        if job["render"] == "contour" and not common.smooth(job):
            ny, nx = corner.shape
            X, Y = np.meshgrid(common.axis_at(job, "x", np.linspace(0, 1, nx)),
                               common.axis_at(job, "y", np.linspace(1, 0, ny)))
            m = ax.contourf(X, Y, np.clip(corner, 0, n - 1e-6), levels=np.arange(n + 1), cmap=cmap, norm=norm)
        elif logs:  # an image on a logarithmic axis: cells as a mesh, even in pixels
            ny, nx = data.shape
            m = ax.pcolormesh(common.axis_at(job, "x", np.linspace(0, 1, nx + 1)),
                              common.axis_at(job, "y", np.linspace(1, 0, ny + 1)), data, cmap=cmap, norm=norm,
                              shading="flat", antialiased=False, edgecolors="none")
        else:  # origin upper: the first row at the top, whichever way the y axis runs
            m = ax.imshow(data, extent=(xl, xr, yb, yt), origin="upper", interpolation="nearest", aspect="auto",
                          cmap=cmap, norm=norm)
        ax.set_xlim(xl, xr)
        ax.set_ylim(yb, yt)
        if not probe:
            for seg in common.isoline_segments(job):
                s = np.array(seg)
                ax.plot(common.axis_at(job, "x", s[:, 0]), common.axis_at(job, "y", s[:, 1]), color="k", lw=0.8)
            for u, y, text in common.map_texts(job):
                ax.text(float(common.axis_at(job, "x", u)), float(common.axis_at(job, "y", y)), text, color="k",
                        fontsize=pt)
        axes_ticks(ax, job)
        if job["frame"] == "none":
            ax.set_axis_off()
        elif job["frame"] == "right":
            for s in ("left", "top", "bottom"):
                ax.spines[s].set_visible(False)
            ax.yaxis.tick_right()
            ax.set_xticks([])
            ax.set_xticks([], minor=True)
        if bar is None:
            continue
        bl, bt, bw, bh = bar
        cax = fig.add_axes([bl / W, 1 - (bt + bh) / H, bw / W, bh / H])
        orient = job["orientation"]
        cb = fig.colorbar(m, cax=cax, orientation=orient, extend="both" if job["extend"] else "neither")
        cb.set_ticks([p for p, _, _ in job["ticks"]])
        cb.set_ticklabels([text for _, text, _ in job["ticks"]])
        if orient == "vertical":
            cax.yaxis.set_ticks_position("left" if job["side"] == "left" else "right")
        else:
            cax.xaxis.set_ticks_position("top" if job["side"] == "top" else "bottom")
        cb.outline.set_edgecolor(fg)
    line = common.line_panel(job)
    if line is not None:
        l, t, w, h = line
        ax = fig.add_axes([l / W, 1 - (t + h) / H, w / W, h / H])
        ax.set_facecolor(bg)
        x = np.linspace(0, 10, 200)
        ax.plot(x, np.sin(x), color="C0")
        ax.plot(x, np.cos(0.7 * x), color="C3")
        ax.set_title("profile", fontsize=pt)
    fig.savefig(out, dpi=dpi, facecolor=bg)
    plt.close(fig)


def axes_ticks(ax, job):
    """The axes' ticks and texts as planned, on the planned sides, and their titles."""
    for key, axis in (("x", ax.xaxis), ("y", ax.yaxis)):
        marks = common.tick_marks(job, key)
        axis.set_ticks([p for p, t in marks if t], [t for p, t in marks if t])
        axis.set_ticks([p for p, t in marks if not t], minor=True)
        axis.set_minor_formatter(NullFormatter())
        a = common.axis(job, key)
        if a["title"]:
            axis.set_label_text(a["title"])
        if a["side"] in ("top", "right"):
            (axis.tick_top if key == "x" else axis.tick_right)()
            axis.set_label_position(a["side"])
