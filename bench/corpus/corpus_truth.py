"""The corpus's truth: the value function of a map and the true value at a grid node.

Shared by make_corpus (which draws the maps from it) and score.py (which checks a
reading against it), so that both evaluate the same function the same way.

A map's value at a point is f(u, v), u and v running over the field from 0 to 1
(u left to right, v top to bottom; u = (x - L + 0.5) / (R - L + 1) for pixel
column x). f = vmin + (vmax - vmin) * t(u, v) on a linear scale and
vmin * (vmax / vmin) ** t(u, v) on a logarithmic one; t is a normalised sum of a
ramp, bumps and a wave ("mix"), whose terms the truth file holds. A stepped map
shows the band value of the band that f falls in.
"""

import math

import numpy as np


def raw_mix(terms, u, v):
    """The un-normalised sum of the terms at (u, v) (numpy arrays or floats)."""
    g = terms["ramp"][0] * u + terms["ramp"][1] * v
    for a, cx, cy, s in terms["bumps"]:
        g = g + a * np.exp(-((u - cx) ** 2 + (v - cy) ** 2) / (2.0 * s * s))
    a, kx, px, ky, py = terms["wave"]
    return g + a * np.sin(kx * u + px) * np.cos(ky * v + py)


def normalised(function, u, v):
    """t(u, v) in 0..1."""
    g = raw_mix(function["terms"], u, v)
    return np.clip((g - function["gmin"]) / (function["gmax"] - function["gmin"]), 0.0, 1.0)


def make_function(rng, vmin, vmax, scale):
    """A random smooth function over the unit square, with its range found on a fine grid."""
    terms = {
        "ramp": [rng.uniform(-1, 1), rng.uniform(-1, 1)],
        "bumps": [
            [rng.choice([-1, 1]) * rng.uniform(0.4, 1.0), rng.uniform(0.1, 0.9), rng.uniform(0.1, 0.9), rng.uniform(0.08, 0.25)]
            for _ in range(rng.randint(1, 3))
        ],
        "wave": [rng.uniform(0.05, 0.3), rng.uniform(2, 9), rng.uniform(0, 6.3), rng.uniform(2, 9), rng.uniform(0, 6.3)],
    }
    u, v = np.meshgrid(np.linspace(0, 1, 513), np.linspace(0, 1, 513))
    g = raw_mix(terms, u, v)
    return {"name": "mix", "terms": terms, "gmin": float(g.min()), "gmax": float(g.max()),
            "vmin": vmin, "vmax": vmax, "scale": scale}


def to_scale(value, scale):
    """A value in the scale's own coordinate (its logarithm on a logarithmic scale)."""
    return np.log10(value) if scale == "log" else value


def function_value(function, u, v):
    t = normalised(function, u, v)
    lo, hi = function["vmin"], function["vmax"]
    if function["scale"] == "log":
        return lo * (hi / lo) ** t
    return lo + (hi - lo) * t


def band_of(edges, f):
    """The band index (0-based) that value(s) f fall in, the top edge in the top band."""
    idx = np.searchsorted(np.asarray(edges), f, side="right") - 1
    return np.clip(idx, 0, len(edges) - 2)


def true_values(truth, u, v):
    """The value a correct reading gives at (u, v), in the scale's coordinate."""
    f = function_value(truth["function"], u, v)
    if truth["kind"] == "stepped":
        values = np.array([to_scale(b["value"], truth["scale"]) for b in truth["bands"]])
        return values[band_of(truth["edges"], f)]
    return to_scale(f, truth["scale"])


def node_centres(field, nx, ny, label_pixels=False):
    """Pixel centres of a grid's nodes as the tool places them: cell centres of the field.
    With label_pixels, the places the labels' coordinates are computed at: the top left
    corner of the pixel each centre falls in (whole pixels from the field's edge)."""
    left, top, right, bottom = field
    cw = (right - left + 1) / nx
    ch = (bottom - top + 1) / ny
    if label_pixels:  # the tool's cell sizes are single precision
        cw, ch = float(np.float32(cw)), float(np.float32(ch))
    xs = cw * (np.arange(nx) + 0.5)
    ys = ch * (np.arange(ny) + 0.5)
    if label_pixels:
        xs, ys = np.floor(xs), np.floor(ys)
    return left + xs, top + ys


def node_truth(truth, nx, ny, reach):
    """Per node: the true value at its centre and the range of true values within
    `reach` pixels of it (its sampling square, the field's tolerance and the drawing's
    own grid), all in the scale's coordinate, each an ny x nx array."""
    field = truth["field"]
    left, top, right, bottom = field
    fw, fh = right - left + 1, bottom - top + 1
    xs, ys = node_centres(field, nx, ny)
    X, Y = np.meshgrid(xs, ys)
    centre = true_values(truth, (X - left) / fw, (Y - top) / fh)
    lo = centre.copy()
    hi = centre.copy()
    steps = np.linspace(-reach, reach, 7)
    for dx in steps:
        for dy in steps:
            u = np.clip((X + dx - left) / fw, 0, 1)
            w = np.clip((Y + dy - top) / fh, 0, 1)
            val = true_values(truth, u, w)
            lo = np.minimum(lo, val)
            hi = np.maximum(hi, val)
    return centre, lo, hi


def scale_range(truth):
    return float(to_scale(truth["function"]["vmax"], truth["scale"]) - to_scale(truth["function"]["vmin"], truth["scale"]))


def hex_rgb(h):
    h = h.lstrip("#")
    return (int(h[0:2], 16), int(h[2:4], 16), int(h[4:6], 16))


def rgb_hex(rgb):
    return "#%02x%02x%02x" % tuple(int(round(max(0, min(255, c)))) for c in rgb[:3])


def colour_distance(a, b):
    """Largest channel difference of two colours given as hex or tuples."""
    a = hex_rgb(a) if isinstance(a, str) else a
    b = hex_rgb(b) if isinstance(b, str) else b
    return max(abs(int(x) - int(y)) for x, y in zip(a, b))


def smooth_position(stops, rgb):
    """Where along a smooth colour map (its stops, evenly spaced from 0 to 1) a colour
    lies: (position 0..1, distance of the nearest point of the map in RGB)."""
    pts = np.array([hex_rgb(s) for s in stops], dtype=float)
    c = np.array(rgb, dtype=float)
    best = (math.inf, 0.0)
    n = len(pts) - 1
    for i in range(n):
        a, b = pts[i], pts[i + 1]
        d = b - a
        dd = float(d @ d)
        s = 0.0 if dd == 0 else float(np.clip((c - a) @ d / dd, 0, 1))
        dist = float(np.linalg.norm(a + s * d - c))
        if dist < best[0]:
            best = (dist, (i + s) / n)
    return best[1], best[0]


def axis_value(axis, px):
    """An axis's true value at pixel coordinate(s) px (pixel i spans i .. i + 1): its
    limits at the plot area's two boundaries, linear between them in the axis's
    scale (in the logarithm on a logarithmic axis)."""
    p0, p1 = axis["plot_px"]
    a, b = axis["limits"]
    t = (np.asarray(px, dtype=float) - p0) / (p1 - p0)
    if axis["scale"] == "log":
        return 10 ** (math.log10(a) + t * (math.log10(b) - math.log10(a)))
    return a + t * (b - a)


def axis_error(axis, got, want):
    """How far a value is off the truth, as a share of the axis's range (over the
    field, in the logarithm on a logarithmic axis)."""
    lo, hi = axis["field"]
    if axis["scale"] == "log":
        if got <= 0:
            return math.inf
        return abs(math.log10(got) - math.log10(want)) / abs(math.log10(hi) - math.log10(lo))
    return abs(got - want) / abs(hi - lo)
