#!/usr/bin/python3
"""The whole set-up (--field auto --pick-legend auto --read-legend-values) on a few maps
of the corpus, as a new user runs it: none may be read wrong (exit 0 and off the truth),
every picture without one clear map must be refused, and the maps read right so far
must stay read right (those named in allowed-refusals.txt may be refused instead).

    setup_corpus_test.py CLI DATA_DIR SCORE_PY

Exits 77 (skipped) without numpy or without Tesseract's English data.
"""

import os
import subprocess
import sys
import tempfile

SKIP = 77


def main():
    cli, data, score = (os.path.abspath(a) for a in sys.argv[1:4])
    try:
        import numpy  # noqa: F401  (the scorer evaluates the truth with it)
    except ImportError:
        print("skipped: python3-numpy is not installed")
        return SKIP
    first = sorted(p for p in os.listdir(data) if p.endswith((".png", ".jpg")))[0]
    with tempfile.TemporaryDirectory() as cwd:
        probe = subprocess.run([cli, "--print-legend", "--field", "auto", "--pick-legend", "auto",
                                "--read-legend-values", os.path.join(data, first)], cwd=cwd,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if "English data is missing" in probe.stderr or "reading module" in probe.stderr:
        print("skipped: " + probe.stderr.strip())
        return SKIP
    return subprocess.run([sys.executable, score, data, "--cli", cli, "-j", "4", "--quiet",
                           "--allow-refuse", os.path.join(data, "allowed-refusals.txt")]).returncode


if __name__ == "__main__":
    sys.exit(main())
