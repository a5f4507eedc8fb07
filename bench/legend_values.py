#!/usr/bin/python3
"""The legend's numbers read by zendrasolt-cli on maps from three renderers, end to
end: the pick along the manifest's line, the numbers read and fitted, then the
results of each map that was read beside those of its true legend.

  legend_values.py --cli PATH DIR     (DIR made by make_value_fixtures.py --bench)

Per renderer: maps read right (every entry within the labels' printed precision
of the truth, as tests/legend_value_maps.h judges it), refused, read wrong; the
logarithmic bars read; the results' difference from the true legend's under
--match ciede2000 --tolerance 5 in bands (value distance between neighbouring
entries; decades over the entry spacing on a logarithmic bar): p95 and max over
all nodes of the maps read; and the reading's time on one core.
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile
import time


def read_manifest(path):
    maps = []
    for line in open(path):
        if line.startswith("#") or not line.strip():
            continue
        w = line.split()
        maps.append(dict(file=w[0], renderer=w[1], kind=w[2], scale=w[3], orientation=w[4],
                         line=[float(v) for v in w[5:9]], expect=w[9], decimals=int(w[10]),
                         values=[float(v) for v in w[11:]]))
    return maps


def truth(m, k, n):
    log = m["scale"] == "log"
    g = (lambda v: math.log10(v)) if log else (lambda v: v)
    ug = (lambda v: 10 ** v) if log else (lambda v: v)
    vals = m["values"]
    if m["kind"] == "smooth":
        return ug(g(vals[0]) + (g(vals[1]) - g(vals[0])) * k / (n - 1))
    return ug(0.5 * (g(vals[k]) + g(vals[k + 1])))


def tolerance(m, n, t):
    log = m["scale"] == "log"
    tol = 0.02 * abs(t) if log else 0.5 * 10 ** (-m["decimals"])
    if m["kind"] == "smooth":
        x1, y1, x2, y2 = m["line"]
        length = math.hypot(x2 - x1, y2 - y1)
        v0, v1 = m["values"]
        tol += abs(t) * ((v1 / v0) ** (1 / length) - 1) if log else abs(v1 - v0) / length
    return tol


def line_arg(m):
    return ",".join(str(int(round(v))) for v in m["line"])


def run(cli, args, cwd):
    return subprocess.run([cli] + args, cwd=cwd, capture_output=True, text=True)


def node_values(path):
    return [float(v) for v in open(path).read().split()]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--true-scales", help="DIR of NAME.cfg: the picked colours with their true values "
                    "(bench_legend_values DIR --pick OUT); else the truth at evenly spaced entries")
    ap.add_argument("dir")
    a = ap.parse_args()
    a.cli = os.path.abspath(a.cli)
    maps = read_manifest(os.path.join(a.dir, "manifest.txt"))
    tallies = {}
    diffs = []
    by_kind = {}
    times = []
    work = tempfile.mkdtemp()
    for m in maps:
        t = tallies.setdefault(m["renderer"], dict(maps=0, right=0, refused=0, wrong=0, logs=0, logs_right=0))
        t["maps"] += 1
        log = m["scale"] == "log"
        t["logs"] += log
        pic = os.path.abspath(os.path.join(a.dir, m["file"]))
        start = time.perf_counter()
        r = run(a.cli, ["-j", "1", "--pick-legend", line_arg(m), "--print-legend", "--read-legend-values", pic],
                work)
        times.append(time.perf_counter() - start)
        if r.returncode != 0:
            t["refused"] += 1
            continue
        entries = [ln.split("\t") for ln in r.stdout.splitlines()]
        n = len(entries)
        if m["kind"] == "stepped" and n != len(m["values"]) - 1:
            t["miscounted"] = t.get("miscounted", 0) + 1  # the pick's to answer for, not the reading's
            print("%s: the pick found %d bands of %d" % (m["file"], n, len(m["values"]) - 1))
            continue
        worst = max(abs(float(v) - truth(m, k, n)) / tolerance(m, n, truth(m, k, n))
                    for k, (_, v) in enumerate(entries))
        if worst > 1:
            t["wrong"] += 1
            print("%s: WRONG (worst %.2f of the tolerance): %s" % (m["file"], worst, r.stderr.strip()))
            continue
        t["right"] += 1
        t["logs_right"] += log
        # The results with the values read and with the true ones, same colours.
        known = os.path.join(a.true_scales or "", m["file"] + ".cfg")
        if a.true_scales and os.path.exists(known):
            lines = open(known).read().replace("\r", "").splitlines()
        else:
            cfg = run(a.cli, ["--pick-legend", line_arg(m), "--print-legend=cfg", pic], work).stdout
            lines = [ln for ln in cfg.replace("\r", "").splitlines() if not ln.startswith("Depth")]
            for k in range(n):
                lines.append("Depth%d=%r" % (k, truth(m, k, n)))
        with open(os.path.join(work, "true.cfg"), "w") as f:
            f.write("\r\n".join(lines) + "\r\n[Grig]\r\nWidth=40\r\nHeight=30\r\nNodeSize=5\r\n")
        common = ["-q", "--force", "--field", "auto", "--match", "ciede2000", "--tolerance", "5",
                  "--pick-legend", line_arg(m)] + (["--continuous"] if m["kind"] == "smooth" else [])
        read = run(a.cli, common + ["-c", "true.cfg", "--read-legend-values", "-o", "read.txt", pic], work)
        true = run(a.cli, common + ["-c", "true.cfg", "-o", "true.txt", pic], work)
        if read.returncode or true.returncode:
            print("%s: run failed: %s %s" % (m["file"], read.stderr.strip(), true.stderr.strip()))
            continue
        g = (lambda v: math.log10(v)) if log else (lambda v: v)
        step = abs(g(truth(m, 1, n)) - g(truth(m, 0, n)))
        if os.environ.get("ZS_BENCH_VERBOSE"):
            d = sorted(abs(g(x) - g(y)) / step for x, y in zip(node_values(os.path.join(work, "read.txt")),
                       node_values(os.path.join(work, "true.txt"))) if math.isfinite(x) and math.isfinite(y))
            print("%s: %d entries, nodes p95 %.4f max %.4f band" % (m["file"], n, d[int(len(d) * .95)], d[-1]))
        for x, y in zip(node_values(os.path.join(work, "read.txt")), node_values(os.path.join(work, "true.txt"))):
            if math.isfinite(x) and math.isfinite(y) and (not log or (x > 0 and y > 0)):
                diffs.append(abs(g(x) - g(y)) / step)
                by_kind.setdefault((m["renderer"], m["kind"]), []).append(diffs[-1])
    print("%-12s %5s %6s %8s %6s %10s" % ("renderer", "maps", "read", "refused", "wrong", "log read"))
    total = dict(maps=0, right=0, refused=0, wrong=0, logs=0, logs_right=0)
    for name, t in sorted(tallies.items()):
        print("%-12s %5d %6d %8d %6d %7d/%d %s" % (name, t["maps"], t["right"], t["refused"], t["wrong"],
                                                     t["logs_right"], t["logs"],
                                                     "(%d miscounted by the pick)" % t["miscounted"]
                                                     if t.get("miscounted") else ""))
        for k in total:
            total[k] += t[k]
        total["maps"] -= t.get("miscounted", 0)
    print("%-12s %5d %6d %8d %6d %7d/%d   read %.1f %% (goal >= 95 %%, none wrong)" % (
        "all", total["maps"], total["right"], total["refused"], total["wrong"], total["logs_right"],
        total["logs"], 100.0 * total["right"] / max(total["maps"], 1)))
    for (renderer, kind), d in sorted(by_kind.items()):
        d.sort()
        print("  %s %s: %d nodes, p95 %.4f band, max %.4f band" % (renderer, kind, len(d), d[int(len(d) * 0.95)], d[-1]))
    if diffs:
        diffs.sort()
        print("results with the values read against the true legend's, %d nodes: p95 %.4f band, max %.4f band "
              "(goal p95 <= 0.02)" % (len(diffs), diffs[int(len(diffs) * 0.95)], diffs[-1]))
    times.sort()
    print("--print-legend --read-legend-values per picture (the whole program: start, decoding, pick, engine "
          "set-up, reading): median %.3f s, max %.3f s" % (times[len(times) // 2], times[-1]))


if __name__ == "__main__":
    sys.exit(main())
