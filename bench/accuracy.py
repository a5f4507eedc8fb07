#!/usr/bin/python3
"""Error table of the calculation on the fixtures of make_accuracy_fixtures.py: each
picture calculated by zendrasolt-cli with the program's own matching and with
accurate matching, compared with the field the picture was rendered from.

  accuracy.py [--cli PATH] [--data DIR]

Errors are in legend steps (the value distance between two neighbouring scale
entries): mean, 95th percentile, maximum, and the share of nodes within half a step.
A node without data counts as outside half a step and is left out of the other
figures. Needs Debian's python3-numpy and python3-matplotlib.
"""

import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_accuracy_fixtures as fx  # noqa: E402

# Accurate mode per kind of picture: the [Matching] section added to the fixture's cfg.
ACCURATE = {
    "stepped": "[Matching]\r\nMethod=ciede2000\r\nTolerance=1\r\nToleranceValue=5\r\n",
    "continuous": "[Matching]\r\nMethod=ciede2000\r\nTolerance=1\r\nToleranceValue=5\r\nContinuous=1\r\n",
}

# name -> (goal text, check on (mean, p95, max, % within half a step)); None: accurate must equal today's bytes
GOALS = {
    "stepped-grey-isolines": ("p95 <= 0.38, max <= 0.50", lambda m, p, x, w: p <= 0.38 and x <= 0.50),
    "stepped-black-isolines-labels": ("p95 <= 0.42, max <= 0.65, >= 99.5 % within 1/2",
                                      lambda m, p, x, w: p <= 0.42 and x <= 0.65 and w >= 99.5),
    "stepped-jpeg70": ("max <= 0.55", lambda m, p, x, w: x <= 0.55),
    "stepped-grey-isolines-jpeg70": ("max <= 0.55", lambda m, p, x, w: x <= 0.55),
    "continuous-viridis": ("p95 <= 0.06, max <= 0.10", lambda m, p, x, w: p <= 0.06 and x <= 0.10),
    "continuous-jet": ("p95 <= 0.08, max <= 0.12", lambda m, p, x, w: p <= 0.08 and x <= 0.12),
    "continuous-jet-isolines-labels": ("max <= 0.30", lambda m, p, x, w: x <= 0.30),
    "crisp-stepped": ("byte-identical to today", None),
}


def truth():
    """Mean of the field over each node's sampling square, in source node order."""
    nx, ny = fx.GRID
    s = fx.NODE_SIZE
    cw = np.float32(fx.W / nx)
    ch = np.float32(fx.H / ny)
    t = np.empty((ny, nx))
    for Y in range(ny):
        top = int(0 + float(ch) * 0.5 + Y * float(ch) - s * 0.5)
        for X in range(nx):
            left = int(0 + float(cw) * 0.5 + X * float(cw) - s * 0.5)
            t[Y, X] = fx.F[top:top + s + 1, left:left + s + 1].mean()
    return t


def run(cli, picture, cfg_text, workdir, tag):
    cfg = os.path.join(workdir, tag + ".cfg")
    with open(cfg, "w", newline="") as fh:
        fh.write(cfg_text)
    out = subprocess.run([cli, "-q", "-c", cfg, "-o", "-", picture], check=True, capture_output=True).stdout
    return out


def parse(text):
    rows = [line.split(b"\t") for line in text.split(b"\r\n") if line]
    return np.array([[float(v) for v in row] for row in rows])


def stats(values, t, step):
    err = np.abs(values - t) / step
    ok = ~np.isnan(err)
    e = err[ok]
    within = 100.0 * np.count_nonzero(e <= 0.5) / err.size
    return e.mean(), np.percentile(e, 95), e.max(), within, int(err.size - e.size)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", default=os.path.join(HERE, "..", "build", "src", "cli", "zendrasolt-cli"))
    ap.add_argument("--data", default=os.path.join(HERE, "data", "accuracy"))
    ap.add_argument("--tolerance", type=float, default=5.0, help="CIEDE2000 tolerance of accurate mode")
    args = ap.parse_args()
    accurate = {kind: text.replace("ToleranceValue=5", f"ToleranceValue={args.tolerance:g}")
                for kind, text in ACCURATE.items()}
    t = truth()
    failed = False
    print(f"{'picture':34} {'mode':9} {'mean':>6} {'p95':>6} {'max':>6} {'<=1/2':>7} {'nodata':>6}  goal")
    with tempfile.TemporaryDirectory() as work:
        for name, ext, kind, cmap_name in fx.CASES:
            picture = os.path.join(args.data, f"{name}.{ext}")
            with open(os.path.join(args.data, f"{name}.cfg"), newline="") as fh:
                base = fh.read()
            _, _, step = fx.scale_of(kind, cmap_name)
            today_text = run(args.cli, picture, base, work, "today")
            accurate_text = run(args.cli, picture, base + accurate[kind], work, "accurate")
            goal, check = GOALS[name]
            for mode, text in (("today", today_text), ("accurate", accurate_text)):
                m, p, x, w, nodata = stats(parse(text), t, step)
                verdict = ""
                if mode == "accurate":
                    if check is None:
                        same = accurate_text == today_text
                        verdict = "ok" if same else "FAILS"
                    else:
                        verdict = "ok" if check(m, p, x, w) and nodata == 0 else "FAILS"
                    failed = failed or verdict == "FAILS"
                print(f"{name:34} {mode:9} {m:6.3f} {p:6.3f} {x:6.3f} {w:6.1f}% {nodata:6d}  "
                      f"{goal + ': ' + verdict if mode == 'accurate' else ''}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
