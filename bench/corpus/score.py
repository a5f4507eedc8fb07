#!/usr/bin/python3
"""Scores the command-line tool's set-up on the corpus, as a new user runs it: no
configuration file (each run in an empty folder), the map and legend found and read
by the tool itself.

    score.py CORPUS_DIR [--cli build/src/cli/zendrasolt-cli] [-j N] [--json OUT] [--split tune|measure|all]
             [--programs a,b] [--grid 40x30] [--allow-refuse FILE] [--quiet] [--steps setup,axes]

Each map gets four runs:
    field, bar:  --print-field --field auto --pick-legend auto PICTURE
    bands:       --print-legend=cfg --field auto --pick-legend auto PICTURE
    numbers:     --print-legend=cfg --field auto --pick-legend auto --read-legend-values PICTURE
    end to end:  --field auto --pick-legend auto --read-legend-values --grid WxH --format csv -o OUT PICTURE
and each step is read right, refused (non-zero exit, its message kept) or WRONG (exit 0
and off the truth beyond tolerance). With --steps axes (alone, or with setup), each map's
axes are read too:
    axes:        --field auto --pick-legend auto --print-axes PICTURE  (or --print-field ... --read-axes)
    x, y:        the end-to-end run with --axes auto (or --read-axes), its x, y columns
See README.md here for the tolerances.
Exit status: 0, or 1 when a map is wrong (or, with --allow-refuse, a map outside that
list is refused), so that it can serve as a test.
"""

import argparse
import csv
import json
import multiprocessing
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import corpus_truth as ct  # noqa: E402

STEPS = ["field", "bar", "bands", "numbers", "end to end"]
AXES_TOL = 0.005  # an edge's value, as a share of the axis's range
NUMBER = re.compile(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")
FIELD_TOL = 2  # px, each edge
NODE_SHARE = 0.01  # share of nodes that may be off (under labels, isolines)
RECT = re.compile(r"(-?\d+)\s*,\s*(-?\d+)\s*,\s*(-?\d+)\s*,\s*(-?\d+)")


def run(cli, args, cwd, timeout):
    try:
        p = subprocess.run([cli] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                           timeout=timeout, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        err = p.stderr
        if p.returncode < 0:  # a crash is a refusal too, but one to see
            err += "\nkilled by signal %d" % -p.returncode
        return p.returncode, p.stdout, err
    except subprocess.TimeoutExpired:
        return -9, "", "timed out after %d s" % timeout


def message(out, err):
    text = (err.strip() or out.strip()).splitlines()
    return " / ".join(text[-3:])[:400] if text else "(no message)"


def parse_rects(out, err=""):
    """The rectangles printed, in order (the field, then the bar's line), from standard
    output, or from standard error when the output has none (the picture's line there
    reads "field L,T,R,B; bar L,T,R,B")."""
    for text in (out, err):
        rects = [[int(g) for g in m.groups()] for m in RECT.finditer(text)]
        if rects:
            return rects
    return []


def parse_colour(text):
    text = text.strip()
    if text.startswith("#"):
        return ct.hex_rgb(text)
    parts = re.split(r"[,;/ ]+", text)
    if len(parts) == 3:  # r,g,b
        return tuple(int(p) for p in parts)
    v = int(float(text))  # the configuration's integer, red in the low byte
    return (v & 255, (v >> 8) & 255, (v >> 16) & 255)


def parse_scale(out):
    """[(rgb, depth or None)] from [Scale] lines, in entry order."""
    cols, depths = {}, {}
    for line in out.splitlines():
        m = re.match(r"\s*Colou?r(\d+)\s*=\s*(.+?)\s*$", line)
        if m:
            try:
                cols[int(m.group(1))] = parse_colour(m.group(2))
            except ValueError:
                pass
        m = re.match(r"\s*Depth(\d+)\s*=\s*(\S+)", line)
        if m:
            try:
                depths[int(m.group(1))] = float(m.group(2).replace(",", "."))
            except ValueError:
                pass
    return [(cols[k], depths.get(k)) for k in sorted(cols)]


def parse_grid(path, nx, ny):
    """The result's values as an ny x nx array (the table layout or x,y,value rows)."""
    with open(path) as f:
        rows = [r.strip() for r in f if r.strip() and not r.startswith("#")]
    head = rows[0].split(",")
    body = [[float(x) for x in r.split(",")] for r in rows[1:]]
    if head[-1].strip() == "value":
        vals = [r[-1] for r in body]
        return np.array(vals, dtype=float).reshape(ny, nx)
    return np.array(body, dtype=float)


def tolerance(truth):
    """A value's tolerance in the scale's coordinate: a quarter of the narrowest band
    (stepped) or 1 % of the range (smooth); doubled for JPEG and resampled pictures,
    whose colours the tool can only see blurred."""
    if truth["kind"] == "stepped":
        e = ct.to_scale(np.asarray(truth["edges"], dtype=float), truth["scale"])
        return 0.25 * float(np.min(np.diff(e)))
    return 0.01 * ct.scale_range(truth)


def colour_tol(truth):
    return 12 if not truth.get("post") else 36


def score_field(truth, rects):
    got = rects[0]
    off = [g - t for g, t in zip(got, truth["field"])]
    if max(abs(o) for o in off) <= FIELD_TOL:
        return "read", ""
    return "wrong", "field %s, truth %s (off %s)" % (",".join(map(str, got)), ",".join(map(str, truth["field"])),
                                                      ",".join("%+d" % o for o in off))


def score_bar(truth, rects):
    if len(rects) < 2:
        return "wrong", "no bar line printed"
    x1, y1, x2, y2 = rects[1]
    L, T, R, B = truth["bar"]["rect"]
    vertical = truth["bar"]["orientation"] == "vertical"
    length = (B - T + 1) if vertical else (R - L + 1)
    end_tol = 3 + 0.01 * length
    n = truth.get("band_count")
    if n:
        end_tol = max(end_tol, min(0.4 * length / n, 6))
    if x1 != x2 and y1 != y2:  # printed as the bar's rectangle rather than its line
        ok = max(abs(a - b) for a, b in zip((x1, y1, x2, y2), (L, T, R, B))) <= max(FIELD_TOL, end_tol)
    elif vertical:
        ok = x1 == x2 and L - 1 <= x1 <= R + 1 and abs(max(y1, y2) - B) <= end_tol and abs(min(y1, y2) - T) <= end_tol
    else:
        ok = y1 == y2 and T - 1 <= y1 <= B + 1 and abs(min(x1, x2) - L) <= end_tol and abs(max(x1, x2) - R) <= end_tol
    if ok:
        return "read", ""
    return "wrong", "bar line %d,%d,%d,%d, truth rectangle %d,%d,%d,%d (%s)" % (x1, y1, x2, y2, L, T, R, B,
                                                                             truth["bar"]["orientation"])


def value_of_colour(truth, rgb):
    """A smooth bar's true value (scale coordinate) at a colour, and how far the colour is from the bar."""
    pos, dist = ct.smooth_position(truth["stops"], rgb)
    lo, hi = (ct.to_scale(v, truth["scale"]) for v in truth["range"])
    return lo + pos * (hi - lo), pos, dist


def score_bands(truth, entries):
    if not entries:
        return "wrong", "no colours printed"
    tol = colour_tol(truth)
    if truth["kind"] == "stepped":
        n = truth["band_count"]
        if len(entries) != n:
            return "wrong", "%d entries for %d bands" % (len(entries), n)
        bad = [k for k, ((rgb, _), b) in enumerate(zip(entries, truth["bands"])) if ct.colour_distance(rgb, b["colour"]) > tol]
        if bad:
            k = bad[0]
            return "wrong", "%d band colours off, e.g. band %d %s for %s" % (len(bad), k, ct.rgb_hex(entries[k][0]),
                                                                          truth["bands"][k]["colour"])
        return "read", ""
    pos = [value_of_colour(truth, rgb) for rgb, _ in entries]
    far = [i for i, p in enumerate(pos) if p[2] > tol * 1.2]
    if far:
        return "wrong", "%d of %d entries not bar colours, e.g. %s" % (len(far), len(entries), ct.rgb_hex(entries[far[0]][0]))
    first, last = pos[0][1], pos[-1][1]
    if min(first, last) > 0.03 or max(first, last) < 0.97:
        return "wrong", "the bar's colours cover only %.0f %% .. %.0f %% of it" % (100 * min(first, last), 100 * max(first, last))
    return "read", ""


def score_numbers(truth, entries):
    if not entries or any(d is None for _, d in entries):
        return "wrong", "no values printed"
    tol = tolerance(truth)
    sc = truth["scale"]
    if truth["kind"] == "stepped":
        n = truth["band_count"]
        if len(entries) != n:
            return "wrong", "%d values for %d bands" % (len(entries), n)
        got = [d for _, d in entries]
        if sc == "log" and min(got) <= 0:
            return "wrong", "values %s on a logarithmic bar" % got[:4]
        want = [b["value"] for b in truth["bands"]]
        off = [abs(float(ct.to_scale(g, sc) - ct.to_scale(w, sc))) for g, w in zip(got, want)]
        k = int(np.argmax(off))
        if off[k] > tol:
            return "wrong", "band %d read %g, truth %g (%s)" % (k, got[k], want[k], short_values(got))
        return "read", ""
    rng = ct.scale_range(truth)
    vtol = tol * (2 if truth.get("post") else 1.5)  # a colour's place on the bar is known to about 1/255
    worst = (0, None)
    for rgb, d in entries:
        if sc == "log" and d <= 0:
            return "wrong", "value %g on a logarithmic bar" % d
        want, _, _ = value_of_colour(truth, rgb)
        err = abs(float(ct.to_scale(d, sc)) - want)
        if err > worst[0]:
            worst = (err, (d, want))
    if worst[0] > vtol:
        d, want = worst[1]
        shown = 10 ** want if sc == "log" else want
        return "wrong", "entry %g where its colour says %.4g (%.1f %% of the range)" % (d, shown, 100 * worst[0] / rng)
    lo, hi = (ct.to_scale(v, sc) for v in truth["range"])
    ends = sorted([float(ct.to_scale(entries[0][1], sc)), float(ct.to_scale(entries[-1][1], sc))])
    if abs(ends[0] - lo) > vtol + 0.03 * rng or abs(ends[1] - hi) > vtol + 0.03 * rng:
        return "wrong", "range %g..%g, truth %g..%g" % (entries[0][1], entries[-1][1], truth["range"][0], truth["range"][1])
    return "read", ""


def short_values(vals):
    s = ", ".join("%g" % v for v in vals[:6])
    return s + (", ..." if len(vals) > 6 else "")


def score_nodes(truth, grid, nx, ny):
    """(status, detail, node errors as % of the range)."""
    reach = 3 + FIELD_TOL + (truth.get("data_cell_px") or 4)
    centre, lo, hi = ct.node_truth(truth, nx, ny, reach)
    sc = truth["scale"]
    with np.errstate(divide="ignore", invalid="ignore"):
        got = ct.to_scale(grid, sc) if sc == "log" else grid
    got = np.where(np.isfinite(got), got, np.inf)
    rng = ct.scale_range(truth)
    tol = tolerance(truth) * (2 if truth.get("post") else 1)
    outside = np.maximum(lo - got, got - hi)
    outside = np.maximum(outside, 0)
    errs = np.abs(got - centre) / rng * 100
    bad = outside > tol
    share = float(bad.mean())
    if share > NODE_SHARE:
        j, i = np.unravel_index(np.argmax(np.where(bad, outside, -1)), bad.shape)
        val = grid[j, i]
        want = centre[j, i] if sc != "log" else 10 ** centre[j, i]
        return "wrong", "%.0f %% of nodes off (node %d,%d: %g, truth %.4g)" % (100 * share, i, j, val, want), errs
    return "read", "", errs


# --- the axes ---------------------------------------------------------------------


def axes_line(text):
    """XMIN,XMAX,YMIN,YMAX from a line of four numbers, or None."""
    for line in text.splitlines():
        nums = NUMBER.findall(line)
        if len(nums) == 4 and "," in line:
            return [float(v) for v in nums]
    return None


def unknown_option(err):
    return "nknown option" in err


def read_axes(cli, auto, pic, cwd, timeout):
    """(exit status, the four values or None, message, the field the tool used or None,
    the form used): --print-axes, or where the tool does not know it yet --print-field
    --read-axes, whose third line holds the axes."""
    rc, out, err = run(cli, auto + ["--print-axes", pic], cwd, timeout)
    if rc != 0 and unknown_option(err):
        rc, out, err = run(cli, ["--print-field"] + auto + ["--read-axes", pic], cwd, timeout)
        lines = [ln for ln in out.splitlines() if ln.strip()]
        rects = parse_rects(lines[0]) if lines else []
        values = axes_line(lines[2]) if len(lines) >= 3 else None
        return rc, values, message(out, err), rects[0] if rects else None, "--read-axes"
    rc_f, out_f, err_f = run(cli, ["--print-field"] + auto + [pic], cwd, timeout)
    rects = parse_rects(out_f) if rc_f == 0 else []
    return rc, axes_line(out) if rc == 0 else None, message(out, err), rects[0] if rects else None, "--print-axes"


def axes_flag(cli, cwd, timeout):
    """The full run's flag that writes the axes' x, y beside each value."""
    rc, out, err = run(cli, ["--axes", "auto", "--help"], cwd, timeout)
    return ["--read-axes"] if unknown_option(err) else ["--axes", "auto"]


def axes_truth_at(truth, field):
    """The true XMIN, XMAX, YMIN, YMAX at a field's edges (L,T,R,B inclusive)."""
    ax, ay = truth["axes"]["x"], truth["axes"]["y"]
    L, T, R, B = field
    return [float(ct.axis_value(ax, L)), float(ct.axis_value(ax, R + 1)), float(ct.axis_value(ay, T)),
            float(ct.axis_value(ay, B + 1))]


def score_axes(truth, rc, values, detail, field):
    """(status, detail, [x error, y error] in % of the range or None)."""
    axes = truth.get("axes") or {}
    if not axes.get("readable"):
        if rc != 0:
            return "refused", detail, None
        return "wrong", "axes %s read where %s" % (values, axes.get("why", "there are no axes")), None
    if rc != 0:
        return "refused", detail, None
    if values is None:
        return "wrong", "exit 0 but no XMIN,XMAX,YMIN,YMAX printed: %s" % detail, None
    used = field or truth["field"]
    want = axes_truth_at(truth, used)
    errs = []
    for k, key in enumerate(("x", "x", "y", "y")):
        errs.append(ct.axis_error(axes[key], values[k], want[k]))
    ex, ey = max(errs[0], errs[1]), max(errs[2], errs[3])
    turned = [key for key, (a, b), (c, d) in (("x", values[0:2], want[0:2]), ("y", values[2:4], want[2:4]))
              if (b - a) * (d - c) <= 0]
    shown = "%s, truth %s at the field %s" % (",".join("%.6g" % v for v in values), ",".join("%.6g" % v for v in want),
                                              ",".join(map(str, used)))
    if turned:
        return "wrong", "%s axis the wrong way: %s" % (" and ".join(turned), shown), [100 * ex, 100 * ey]
    if max(ex, ey) > AXES_TOL:
        return "wrong", "off %.2f %% (x) and %.2f %% (y) of the range: %s" % (100 * ex, 100 * ey, shown), [100 * ex, 100 * ey]
    return "read", "", [100 * ex, 100 * ey]


def parse_xy(path, nx, ny):
    """The result's x, y columns as two ny x nx arrays (rows from the top, x fastest)."""
    with open(path) as f:
        rows = [r.strip() for r in f if r.strip() and not r.startswith("#")]
    # The header names the axes' titles when they are read, else x, y: the
    # coordinates are the first two columns either way.
    ix, iy = 0, 1
    body = [next(csv.reader([r])) for r in rows[1:]]
    xs = np.array([float(r[ix]) for r in body]).reshape(ny, nx)
    ys = np.array([float(r[iy]) for r in body]).reshape(ny, nx)
    return xs, ys


def score_axes_nodes(truth, csv, field, nx, ny):
    """Whether the full run's x, y columns are the truth's at the nodes (cell centres of the field used)."""
    try:
        xs, ys = parse_xy(csv, nx, ny)
    except (ValueError, IndexError, OSError) as e:
        return "wrong", "exit 0 but no %dx%d x, y columns read from the output (%s)" % (nx, ny, e)
    # Each node's coordinates are those of the pixel its centre falls in, at that
    # pixel's top left corner (the labels' own arithmetic): the truth is taken
    # there, so that only the axes' reading is measured.
    cx, cy = ct.node_centres(field or truth["field"], nx, ny, label_pixels=True)
    worst = 0.0
    for key, got, centres in (("x", xs, cx), ("y", ys.T, cy)):
        a = truth["axes"][key]
        want = ct.axis_value(a, centres)
        for line in got:
            for g, w in zip(line, want):
                worst = max(worst, ct.axis_error(a, g, w))
    if worst > AXES_TOL:
        return "wrong", "a node's x or y off by %.2f %% of the range" % (100 * worst)
    return "read", ""


def score_map(job):
    entry, corpus, cli, grid, timeout, steps = job
    with open(os.path.join(corpus, entry["name"] + ".json")) as f:
        truth = json.load(f)
    pic = os.path.join(corpus, entry["picture"])
    nx, ny = grid
    res = {"name": truth["name"], "picture": entry["picture"], "program": truth["program"], "split": truth["split"],
           "expect": truth["expect"], "readable": truth.get("labels_readable", True), "tags": truth.get("tags", []),
           "steps": {}, "node_errors": None}
    if "axes" in steps:
        score_axes_steps(res, truth, cli, pic, grid, timeout)
    if "setup" not in steps:
        return res
    with tempfile.TemporaryDirectory(prefix="zs-score-") as cwd:
        auto = ["--field", "auto", "--pick-legend", "auto"]
        rc_f, out_f, err_f = run(cli, ["--print-field"] + auto + [pic], cwd, timeout)
        rc_b, out_b, err_b = run(cli, ["--print-legend=cfg"] + auto + [pic], cwd, timeout)
        rc_n, out_n, err_n = run(cli, ["--print-legend=cfg"] + auto + ["--read-legend-values", pic], cwd, timeout)
        csv = os.path.join(cwd, "out.csv")
        rc_e, out_e, err_e = run(cli, auto + ["--read-legend-values", "--grid", "%dx%d" % (nx, ny), "--format", "csv",
                                              "-q", "-o", csv, pic], cwd, timeout)
        grid_vals = None
        if rc_e == 0 and os.path.exists(csv):
            try:
                grid_vals = parse_grid(csv, nx, ny)
            except (ValueError, IndexError):
                grid_vals = None
    steps = res["steps"]
    if truth["expect"] == "refuse":
        got = "refused" if rc_e != 0 else "wrong"
        steps["end to end"] = (got, message(out_e, err_e) if rc_e else "read a picture without one clear map")
        steps["field"] = ("refused" if rc_f != 0 else "wrong",
                          message(out_f, err_f) if rc_f else "printed %s" % " / ".join(out_f.split()))
        return res
    rects = parse_rects(out_f, err_f) if rc_f == 0 else []
    if rc_f != 0:
        steps["field"] = steps["bar"] = ("refused", message(out_f, err_f))
    elif not rects:
        steps["field"] = steps["bar"] = ("refused", "exit 0 but no field printed: %s" % message(out_f, err_f))
    else:
        steps["field"] = score_field(truth, rects)
        steps["bar"] = score_bar(truth, rects)
    if rc_b != 0:
        steps["bands"] = ("refused", message(out_b, err_b))
    else:
        steps["bands"] = score_bands(truth, parse_scale(out_b) or parse_scale(err_b))
    if rc_n != 0:
        steps["numbers"] = ("refused", message(out_n, err_n))
    else:
        steps["numbers"] = score_numbers(truth, parse_scale(out_n) or parse_scale(err_n))
    if rc_e != 0:
        steps["end to end"] = ("refused", message(out_e, err_e))
    elif grid_vals is None or grid_vals.shape != (ny, nx):
        steps["end to end"] = ("wrong", "exit 0 but no %dx%d result read from the output" % (nx, ny))
    else:
        status, detail, errs = score_nodes(truth, grid_vals, nx, ny)
        res["node_errors"] = [float(np.median(errs)), float(np.max(errs))]
        res["node_errors_all"] = errs.ravel().tolist()
        steps["end to end"] = (status, detail)
    return res


def score_axes_steps(res, truth, cli, pic, grid, timeout):
    """The axes read alone, and, where the map's axes are readable, a full run's x, y."""
    nx, ny = grid
    with tempfile.TemporaryDirectory(prefix="zs-score-") as cwd:
        auto = ["--field", "auto", "--pick-legend", "auto"]
        if "axes" not in truth:  # a corpus made before the axes' truth was recorded
            return
        if truth.get("layout") == "nobar":  # one map whose axes have no truth made: neither read nor refused
            return
        rc, values, detail, field, form = read_axes(cli, auto, pic, cwd, timeout)
        status, why, errs = score_axes(truth, rc, values, detail, field)
        res["axes"] = {"status": status, "detail": why, "errors": errs, "values": values, "field": field, "form": form,
                       "readable": bool((truth.get("axes") or {}).get("readable"))}
        if not res["axes"]["readable"] or truth["expect"] != "read":
            return
        csv = os.path.join(cwd, "axes.csv")
        rc_e, out_e, err_e = run(cli, auto + ["--read-legend-values", "--grid", "%dx%d" % (nx, ny), "--format", "csv"]
                                 + axes_flag(cli, cwd, timeout) + ["-q", "-o", csv, pic], cwd, timeout)
        if rc_e != 0:
            res["axes"]["nodes"] = ("refused", message(out_e, err_e))
        else:
            res["axes"]["nodes"] = score_axes_nodes(truth, csv, field, nx, ny)


def axes_summary(results):
    """Per program and split: the axes read right / refused / WRONG (maps whose axes
    are readable), the maps without readable axes refused / WRONG, the full run's x, y
    at the nodes, and the error of each range (median and max, % of the range)."""
    rs = [r for r in results if r.get("axes")]
    if not rs:
        return ["Axes: no map here holds the axes' truth (a corpus made before it was recorded)"]
    lines = ["Axes (--print-axes, or --print-field --read-axes): maps with readable axes read right / refused / WRONG;",
             "maps without them refused / WRONG; the full run's x, y at the nodes; the range error (% of the range) of",
             "the axes read, the worse edge of each", ""]
    cols = ["program", "maps", "axes read/ref/WRONG", "no axes ref/WRONG", "nodes read/ref/WRONG", "x error med / max",
            "y error med / max"]
    widths = [20, 4, 19, 17, 20, 17, 17]
    lines += ["| " + " | ".join("%-*s" % (w, c) for w, c in zip(widths, cols)) + " |",
              "|" + "|".join("-" * (w + 2) for w in widths) + "|"]

    def row(name, group):
        ok = [r for r in group if r["axes"]["readable"]]
        no = [r for r in group if not r["axes"]["readable"]]
        c = [r["axes"]["status"] for r in ok]
        d = [r["axes"]["status"] for r in no]
        nodes = [r["axes"].get("nodes", ("-",))[0] for r in ok if r["axes"].get("nodes")]
        ex = [r["axes"]["errors"][0] for r in ok if r["axes"]["errors"] and r["axes"]["status"] != "refused"]
        ey = [r["axes"]["errors"][1] for r in ok if r["axes"]["errors"] and r["axes"]["status"] != "refused"]

        def err(e):
            return "%6.2f / %8.2f" % (np.median(e), np.max(e)) if e else "%6s / %8s" % ("-", "-")

        return "| %-20s | %4d | %5d / %3d / %3d   | %7d / %5d   | %6d / %3d / %3d   | %-17s | %-17s |" % (
            name, len(group), c.count("read"), c.count("refused"), c.count("wrong"), d.count("refused"), d.count("wrong"),
            nodes.count("read"), nodes.count("refused"), nodes.count("wrong"), err(ex), err(ey))

    programs = sorted({r["program"] for r in rs})
    for p in programs:
        lines.append(row(p, [r for r in rs if r["program"] == p]))
    lines.append(row("all", rs))
    for split in ("tune", "measure"):  # readers may be tuned on the tune maps only
        for p in programs + ["all"]:
            group = [r for r in rs if r["split"] == split and p in ("all", r["program"])]
            if group:
                lines.append(row("%s, %s" % (p, split), group))
    wrong = [r for r in rs if r["axes"]["status"] == "wrong" or r["axes"].get("nodes", ("",))[0] == "wrong"]
    lines += ["", "Axes WRONG: %d maps" % len(wrong)]
    for r in wrong:
        what = r["axes"]["detail"] if r["axes"]["status"] == "wrong" else "nodes: " + r["axes"]["nodes"][1]
        lines.append("  %-48s %s" % (r["picture"], what))
    refused = {}
    for r in rs:
        if r["axes"]["readable"] and r["axes"]["status"] == "refused":
            key = re.sub(r"-?\d+([.,]\d+)?", "N", r["axes"]["detail"].split(r["picture"] + ": ", 1)[-1])[:100]
            refused.setdefault(key, []).append(r["picture"])
    if refused:
        lines += ["", "Axes refused (maps with readable axes), by message:"]
        for key, pics in sorted(refused.items(), key=lambda kv: -len(kv[1])):
            lines.append("  %3d: \"%s\" (%s%s)" % (len(pics), key, ", ".join(pics[:3]), ", ..." if len(pics) > 3 else ""))
    return lines


def table(results, key):
    """Rows of read/refused/wrong per group and step."""
    groups = {}
    for r in results:
        if r["expect"] != "read":
            continue
        groups.setdefault(key(r), []).append(r)
    lines = ["| %-12s | maps | %s |" % ("program", " | ".join("%-19s" % s for s in STEPS)),
             "|%s|------|%s|" % ("-" * 14, "|".join("-" * 21 for _ in STEPS))]
    for g in sorted(groups) + ["all"]:
        rs = [r for r in results if r["expect"] == "read"] if g == "all" else groups[g]
        cells = []
        for s in STEPS:
            c = [r["steps"].get(s, ("?", ""))[0] for r in rs]
            cells.append("%3d / %3d / %3d" % (c.count("read"), c.count("refused"), c.count("wrong")))
        lines.append("| %-12s | %4d | %s |" % (g, len(rs), " | ".join("%-19s" % c for c in cells)))
    return lines


def cause(r, step):
    """A short cause of a WRONG step, from what differed and the map's variant, to group them."""
    status, detail = r["steps"][step]
    tags = set(r["tags"])
    if r["expect"] == "refuse":
        return "a picture without one clear map read (%s)" % next((t for t in ("facet2", "grid9", "nobar", "twobars")
                                                                   if t in tags), "other")
    m = re.search(r"off ([-+]\d+),([-+]\d+),([-+]\d+),([-+]\d+)", detail)
    if step == "field" and m:
        left, top, right, bottom = (int(g) for g in m.groups())
        inward = [left, top, -right, -bottom]
        if max(inward) > 8:
            return "field cut short: map colours at an edge left out (pale, white or dark band, no frame)"
        if min(inward) < 0 and max(inward) <= 0:
            return "field takes in its frame, the background or the bar beside it"
        if min(inward) >= 0:
            return "field inset by a few px (tick marks or lines inside the frame)"
        return "field shifted: in on one side, out on another"
    if step == "bar":
        return "bar line past the bar's ends (extension triangles, outline) or off its middle"
    m = re.match(r"(\d+) (entries|values) for (\d+) bands", detail)
    if m:
        got, n = int(m.group(1)), int(m.group(3))
        if got > 2 * n or got >= 64:
            return "stepped bar of many bands read as smooth"
        if got < n:
            return "bands lost (the paper's, the outline's or a pale/dark end band's colour)"
        return "extra bands (extension triangles, an end cell or the outline)"
    if "cover only" in detail or detail.startswith("range"):
        return "smooth bar's pale or dark end cut off (or its range's ends off)"
    if "not bar colours" in detail:
        return "colours that are not the bar's (resampled or JPEG picture)"
    if step == "numbers":
        if "uneven-breaks" in tags:
            return "uneven breaks fitted to a curve"
        if "log" in tags:
            return "logarithmic bar's values off"
        return "values off: labels misread, or another text (the axis's) read as the bar's"
    if step == "end to end":
        upstream = [s for s in ("field", "bands", "numbers") if r["steps"][s][0] == "wrong"]
        if upstream:
            return "nodes off, following a wrong %s" % upstream[0]
        if tags & {"isolines", "maplabels"}:
            return "nodes off where isolines or texts cross the map (all else right)"
        return "nodes off with every step right (the smooth bar's entries too coarse?)"
    return "other: " + detail[:60]


def causes(results):
    groups = {}
    for r in results:
        for s in STEPS:
            if r["steps"].get(s, ("",))[0] == "wrong":
                groups.setdefault(cause(r, s), []).append((r, s))
    lines = []
    for c, items in sorted(groups.items(), key=lambda kv: -len({r["name"] for r, _ in kv[1]})):
        lines.append("- %s: %d maps" % (c, len({r["name"] for r, _ in items})))
        for r, s in items:
            lines.append("    - `%s` %s: %s" % (r["picture"], s, r["steps"][s][1]))
    return lines


def refusals(results):
    """The end-to-end refusals of maps with one clear map, grouped by their message
    (numbers and read texts left out)."""
    groups = {}
    for r in results:
        status, detail = r["steps"]["end to end"]
        if r["expect"] != "read" or status != "refused":
            continue
        text = detail.split(r["picture"] + ": ", 1)[-1]
        key = re.sub(r"\(.*?\)", "(...)", text)
        key = re.sub(r"-?\d+([.,]\d+)?", "N", key)[:110]
        groups.setdefault(key, []).append(r["picture"])
    lines = []
    for key, pics in sorted(groups.items(), key=lambda kv: -len(kv[1])):
        lines.append("- %d: \"%s\" (%s%s)" % (len(pics), key, ", ".join("`%s`" % p for p in pics[:4]),
                                              ", ..." if len(pics) > 4 else ""))
    return lines


def summary(results):
    lines = ["Maps with one clear map: read right / refused / WRONG, per step", ""]
    lines += table(results, lambda r: r["program"])
    rs = [r for r in results if r["expect"] == "read"]
    e2e = [r["steps"]["end to end"][0] for r in rs]
    if rs:
        lines += ["", "End to end: %d maps, %.0f %% read right, %.0f %% refused, %.0f %% WRONG" % (
            len(rs), 100 * e2e.count("read") / len(rs), 100 * e2e.count("refused") / len(rs),
            100 * e2e.count("wrong") / len(rs))]
        readable = [r for r in rs if r["readable"]]
        if readable:
            ok = sum(r["steps"]["end to end"][0] == "read" for r in readable)
            lines.append("  of them with readable labels: %d of %d read right (%.0f %%)" % (ok, len(readable), 100 * ok / len(readable)))
        for split in ("tune", "measure"):
            sp = [r for r in rs if r["split"] == split]
            if sp:
                c = [r["steps"]["end to end"][0] for r in sp]
                per = []
                for p in sorted({r["program"] for r in sp}):
                    cp = [r["steps"]["end to end"][0] for r in sp if r["program"] == p]
                    per.append("%s %d/%d/%d" % (p, cp.count("read"), cp.count("refused"), cp.count("wrong")))
                lines.append("  %-7s split: %3d maps, %3d read / %3d refused / %3d wrong (%s)" % (
                    split, len(sp), c.count("read"), c.count("refused"), c.count("wrong"), ", ".join(per)))
    allerr = [e for r in rs if r.get("node_errors_all") and r["steps"]["end to end"][0] != "refused"
              for e in r["node_errors_all"]]
    if allerr:
        lines.append("Node error against the truth (maps with a result, %% of the range): median %.2f, 95th %.2f, max %.1f"
                     % (np.median(allerr), np.percentile(allerr, 95), np.max(allerr)))
        right = [e for r in rs if r.get("node_errors_all") and r["steps"]["end to end"][0] == "read"
                 for e in r["node_errors_all"]]
        if right:
            lines.append("  on maps read right: median %.2f, 95th %.2f, max %.1f" % (np.median(right), np.percentile(right, 95), np.max(right)))
    ref = [r for r in results if r["expect"] == "refuse"]
    if ref:
        lines += ["", "Pictures without one clear map (must be refused): refused / WRONG (a result)"]
        by = {}
        for r in ref:
            by.setdefault(r["program"], []).append(r["steps"]["end to end"][0])
        for p in sorted(by):
            lines.append("  %-12s %2d / %2d" % (p, by[p].count("refused"), by[p].count("wrong")))
        c = [r["steps"]["end to end"][0] for r in ref]
        lines.append("  %-12s %2d / %2d" % ("all", c.count("refused"), c.count("wrong")))
    wrong = [(r, s) for r in results for s in STEPS if r["steps"].get(s, ("",))[0] == "wrong"]
    lines += ["", "WRONG (exit 0, off the truth): %d steps on %d maps" % (len(wrong), len({r["name"] for r, _ in wrong}))]
    for r, s in wrong:
        lines.append("  %-48s %-10s %s" % (r["picture"], s, r["steps"][s][1]))
    return lines


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("corpus")
    ap.add_argument("--cli", default=os.path.join(os.path.dirname(os.path.dirname(HERE)), "build/src/cli/zendrasolt-cli"))
    ap.add_argument("-j", type=int, default=min(8, os.cpu_count() or 4))
    ap.add_argument("--json")
    ap.add_argument("--split", choices=["tune", "measure", "all"], default="all")
    ap.add_argument("--programs", default="")
    ap.add_argument("--grid", default="40x30")
    ap.add_argument("--timeout", type=int, default=60)
    ap.add_argument("--allow-refuse", help="file naming the maps that may be refused; any other refusal fails")
    ap.add_argument("--quiet", action="store_true")
    ap.add_argument("--markdown", help="also write the tables and the WRONG cases grouped by cause to this file")
    ap.add_argument("--steps", default="setup",
                    help="what to score, comma-separated: setup (field, bar, bands, numbers, end to end), axes")
    a = ap.parse_args()
    cli = os.path.abspath(a.cli)
    if not os.access(cli, os.X_OK):
        sys.exit("score.py: %s is not an executable (build the tool, or give --cli)" % cli)
    corpus = os.path.abspath(a.corpus)
    with open(os.path.join(corpus, "index.json")) as f:
        index = json.load(f)
    progs = set(a.programs.split(",")) if a.programs else None
    index = [e for e in index if (a.split == "all" or e["split"] == a.split) and (not progs or e["program"] in progs)]
    nx, ny = (int(v) for v in a.grid.lower().split("x"))
    steps = set(a.steps.split(","))
    if not steps or steps - {"setup", "axes"}:
        sys.exit("score.py: --steps takes setup, axes or both")
    jobs = [(e, corpus, cli, (nx, ny), a.timeout, steps) for e in index]
    with multiprocessing.Pool(a.j) as pool:
        results = pool.map(score_map, jobs, chunksize=1)
    lines = summary(results) if "setup" in steps else []
    if "axes" in steps:
        lines = axes_summary(results) + ([""] if lines else []) + lines
    status = 0
    if any(st[0] == "wrong" for r in results for st in r["steps"].values()):
        status = 1
    if any(r.get("axes") and (r["axes"]["status"] == "wrong" or r["axes"].get("nodes", ("",))[0] == "wrong")
           for r in results):
        status = 1
    if a.allow_refuse and "setup" in steps:
        with open(a.allow_refuse) as f:
            allowed = {ln.split()[0] for ln in f if ln.strip() and not ln.startswith("#")}
        for r in results:
            if r["expect"] == "read" and r["name"] not in allowed and r["steps"]["end to end"][0] != "read":
                lines.append("NOT READ (was read before): %s: %s" % (r["picture"], r["steps"]["end to end"][1]))
                status = 1
    if not a.quiet or status:
        print("\n".join(lines))
    if a.markdown and "setup" not in steps:
        with open(a.markdown, "w") as f:
            f.write("\n".join(ln if ln.startswith("|") or not ln else ln + "  " for ln in lines) + "\n")
    elif a.markdown:
        cut = next(i for i, ln in enumerate(lines) if ln.startswith("WRONG (exit 0"))
        with open(a.markdown, "w") as f:
            f.write("\n".join(ln if ln.startswith("|") or not ln else ln + "  " for ln in lines[:cut]))
            f.write("\n\n## WRONG cases (exit 0, off the truth), by cause\n\n" + "\n".join(causes(results)) + "\n")
            f.write("\n## Refusals (end to end, maps with one clear map), by message\n\n" + "\n".join(refusals(results)) + "\n")
    if a.json:
        for r in results:
            r.pop("node_errors_all", None)
        with open(a.json, "w") as f:
            json.dump({"cli": cli, "grid": [nx, ny], "maps": results}, f, indent=1)
    return status


if __name__ == "__main__":
    sys.exit(main())
