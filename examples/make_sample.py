#!/usr/bin/env python3
"""Writes the sample picture and its configuration file.

  make_sample.py [--map WxH] [PICTURE [CONFIG]]

The picture is a colour-coded thickness map (two bumps and a dip on a slope,
in 16 colour levels) with a 16-colour legend strip on its right. The
configuration holds the legend's colours with their thicknesses, a grid, and
the field covering the map but not the legend. Defaults: sample.png and
Zendrasolt.cfg beside this script, a map of 360 x 240 pixels.

Only Python's standard library is used (zlib and struct write the PNG).
"""

import math
import os
import struct
import sys
import zlib

MARGIN = 10
LEGEND_GAP = 20
LEGEND_WIDTH = 30

# Sixteen legend colours, blue through cyan, green and yellow to red.
LEGEND = [
    (0, 0, 143), (0, 0, 207), (0, 16, 255), (0, 80, 255),
    (0, 143, 255), (0, 207, 255), (16, 255, 239), (80, 255, 175),
    (143, 255, 112), (207, 255, 48), (255, 239, 0), (255, 175, 0),
    (255, 112, 0), (255, 48, 0), (223, 0, 0), (159, 0, 0),
]
THICKNESS = [0.5 + 0.25 * n for n in range(16)]  # mm, one per legend colour


def thickness_level(u, v):
    """Level 0..15 of the map at u, v in 0..1."""
    t = 0.35 + 0.25 * u
    t += 0.45 * math.exp(-((u - 0.3) ** 2 + (v - 0.35) ** 2) / 0.02)
    t += 0.30 * math.exp(-((u - 0.72) ** 2 + (v - 0.7) ** 2) / 0.03)
    t -= 0.30 * math.exp(-((u - 0.65) ** 2 + (v - 0.25) ** 2) / 0.01)
    return max(0, min(15, int(t * 16)))


def make_picture(map_w, map_h):
    width = MARGIN + map_w + LEGEND_GAP + LEGEND_WIDTH + MARGIN
    height = MARGIN + map_h + MARGIN
    legend_x = MARGIN + map_w + LEGEND_GAP
    box = map_h // 16
    rows = []
    for y in range(height):
        row = bytearray(b"\xff" * (3 * width))
        if MARGIN <= y < MARGIN + map_h:
            v = (y - MARGIN + 0.5) / map_h
            for x in range(MARGIN, MARGIN + map_w):
                u = (x - MARGIN + 0.5) / map_w
                row[3 * x:3 * x + 3] = bytes(LEGEND[thickness_level(u, v)])
            # The legend: thinnest at the bottom, a black frame around each box.
            k = (y - MARGIN) // box
            if k < 16:
                inside = (y - MARGIN) % box not in (0, box - 1)
                colour = LEGEND[15 - k] if inside else (0, 0, 0)
                for x in range(legend_x, legend_x + LEGEND_WIDTH):
                    edge = x in (legend_x, legend_x + LEGEND_WIDTH - 1)
                    row[3 * x:3 * x + 3] = bytes((0, 0, 0) if edge else colour)
        rows.append(bytes(row))
    return width, height, rows


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + r for r in rows)  # filter type 0 on every row
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def config(map_w, map_h):
    lines = ["[Scale]"]
    for n, (r, g, b) in enumerate(LEGEND):
        lines.append("Color%d=%d" % (n, r | g << 8 | b << 16))
        lines.append("Depth%d=%g" % (n, THICKNESS[n]))
    lines += ["[Grig]", "Width=%d" % (map_w // 10), "Height=%d" % (map_h // 10), "NodeSize=5"]
    lines += ["[Field]", "Left=%d" % MARGIN, "Right=%d" % (MARGIN + map_w - 1),
              "Top=%d" % MARGIN, "Bottom=%d" % (MARGIN + map_h - 1)]
    return "".join(line + "\r\n" for line in lines)


def main(argv):
    map_w, map_h = 360, 240
    args = list(argv)
    if args[:1] == ["--map"]:
        map_w, map_h = (int(n) for n in args[1].split("x"))
        args = args[2:]
    here = os.path.dirname(os.path.abspath(__file__))
    picture = args[0] if len(args) > 0 else os.path.join(here, "sample.png")
    cfg = args[1] if len(args) > 1 else os.path.join(here, "Zendrasolt.cfg")
    with open(picture, "wb") as f:
        f.write(png(*make_picture(map_w, map_h)))
    with open(cfg, "w", newline="") as f:
        f.write(config(map_w, map_h))


if __name__ == "__main__":
    main(sys.argv[1:])
