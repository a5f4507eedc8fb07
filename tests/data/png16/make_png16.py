#!/usr/bin/env python3
"""16-bit PNGs with a transparent colour (tRNS), written by hand with zlib and
struct so that every pixel is known, and the 8-bit pixels they stand for.

Each picture comes with NAME.txt: one line per row, each pixel as RRGGBB in hex,
the 16-bit samples rounded to the nearest 8-bit value (v * 255 / 65535) and the
transparent colour (compared in all 16 bits) composed over white. The rows use
every filter type, so that unfiltering 2- and 6-byte pixels is checked too.
"rgb16-opaque.png" holds the same samples without tRNS: a file Qt reads right,
which ties the rounding to the one the program uses for other 16-bit files;
"rgb16-trns-interlaced.png" the same picture in Adam7's seven passes.
Run from this folder: python3 make_png16.py
"""
import struct
import zlib

WIDTH, HEIGHT = 9, 5
KEY = (0x1234, 0x5678, 0x9ABC)
GREY_KEY = 0x0101


def chunk(kind, body):
    data = kind + body
    return struct.pack(">I", len(body)) + data + struct.pack(">I", zlib.crc32(data) & 0xFFFFFFFF)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filtered(rows, bpp):
    """Row y filtered with type y % 5, from the unfiltered rows."""
    out = b""
    prev = bytes(len(rows[0]))
    for y, row in enumerate(rows):
        kind = y % 5
        line = bytearray()
        for i, x in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
            line.append((x - pred) & 0xFF)
        out += bytes([kind]) + bytes(line)
        prev = row
    return out


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def interlaced(rows, bpp):
    """The passes' rows, each pass filtered on its own."""
    out = b""
    for x0, y0, dx, dy in ADAM7:
        sub = [b"".join(row[x * bpp:(x + 1) * bpp] for x in range(x0, WIDTH, dx)) for row in rows[y0::dy]]
        if sub and sub[0]:
            out += filtered(sub, bpp)
    return out


def png(colour_type, rows, bpp, trns, interlace=False):
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 16, colour_type, 0, 0, 1 if interlace else 0)
    body = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
    if trns is not None:
        body += chunk(b"tRNS", trns)
    data = interlaced(rows, bpp) if interlace else filtered(rows, bpp)
    body += chunk(b"IDAT", zlib.compress(data, 9)) + chunk(b"IEND", b"")
    return body


def eight(v):
    return (v * 255 + 32767) // 65535  # the nearest 8-bit value


# Samples that round near the halves, the ends, the key and its near misses.
SAMPLES = [0, 65535, 128, 127, 385, 386, 0x7F80, 0x8080, 0x00FF, 0xFF00, 0x1234, 0x1235, 0x5678,
           0x9ABC, 0x9ABD, 0x3333, 0xCCCC, 0x0101, 0x0100, 0x0102]


def rgb_pixels():
    pixels = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            k = y * WIDTH + x
            if k % 7 == 3:
                row.append(KEY)
            elif k % 11 == 5:
                row.append((KEY[0], KEY[1], KEY[2] + 1))  # differs in the low byte only
            else:
                row.append(tuple(SAMPLES[(3 * k + 5 * c) % len(SAMPLES)] for c in range(3)))
        pixels.append(row)
    return pixels


def grey_pixels():
    return [[SAMPLES[(y * WIDTH + x) * 3 % len(SAMPLES)] for x in range(WIDTH)] for y in range(HEIGHT)]


def truth(pixels, key):
    lines = []
    for row in pixels:
        cells = []
        for p in row:
            rgb = (255, 255, 255) if p == key else tuple(eight(c) for c in p)
            cells.append("%02X%02X%02X" % rgb)
        lines.append(" ".join(cells))
    return "\n".join(lines) + "\n"


def main():
    rgb = rgb_pixels()
    rgb_rows = [b"".join(struct.pack(">HHH", *p) for p in row) for row in rgb]
    grey = grey_pixels()
    grey_rows = [b"".join(struct.pack(">H", v) for v in row) for row in grey]
    grey3 = [[(v, v, v) for v in row] for row in grey]
    files = {
        "rgb16-trns": (png(2, rgb_rows, 6, struct.pack(">HHH", *KEY)), truth(rgb, KEY)),
        "rgb16-opaque": (png(2, rgb_rows, 6, None), truth(rgb, None)),
        "rgb16-trns-interlaced": (png(2, rgb_rows, 6, struct.pack(">HHH", *KEY), True), truth(rgb, KEY)),
        "grey16-trns": (png(0, grey_rows, 2, struct.pack(">H", GREY_KEY)),
                        truth(grey3, (GREY_KEY,) * 3)),
    }
    for name, (data, text) in files.items():
        with open(name + ".png", "wb") as f:
            f.write(data)
        with open(name + ".txt", "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
