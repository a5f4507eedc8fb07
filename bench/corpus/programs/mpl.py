"""matplotlib: axes and colour bar placed at whole pixels of a figure at 100 dpi."""

import numpy as np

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
        if job["render"] == "contour" and not common.smooth(job):
            ny, nx = corner.shape
            X, Y = np.meshgrid(np.linspace(0, 1, nx), np.linspace(1, 0, ny))
            m = ax.contourf(X, Y, np.clip(corner, 0, n - 1e-6), levels=np.arange(n + 1), cmap=cmap, norm=norm)
        else:
            m = ax.imshow(data, extent=(0, 1, 0, 1), origin="upper", interpolation="nearest", aspect="auto",
                          cmap=cmap, norm=norm)
        ax.set_xlim(0, 1)
        ax.set_ylim(0, 1)
        if not probe:
            for seg in common.isoline_segments(job):
                s = np.array(seg)
                ax.plot(s[:, 0], s[:, 1], color="k", lw=0.8)
            for u, y, text in common.map_texts(job):
                ax.text(u, y, text, color="k", fontsize=pt)
        if job["frame"] == "none":
            ax.set_axis_off()
        elif job["frame"] == "right":
            for s in ("left", "top", "bottom"):
                ax.spines[s].set_visible(False)
            ax.yaxis.tick_right()
            ax.set_xticks([])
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
