#!/usr/bin/env python3
"""Writes the pictures beside this script (run it here) whose files leave pixels
undefined, or give palette indices past the palette: the tests load each in one
process after the heap was filled with other bytes, and want the same pixels
every time, white where the file defines none.
"""
import struct
import zlib


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


def bmp(width, height, bpp, compression, pixels, colours):
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colours)
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, compression, len(pixels), 2835, 2835,
                       len(colours), 0)
    return struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + info + palette + pixels


def os2_bmp(width, height, colours, rows):
    """An OS/2 1.x bitmap: a 12-byte header and 3-byte palette entries, 8 bits a pixel."""
    palette = b"".join(struct.pack("<BBB", b, g, r) for r, g, b in colours)
    stride = (width + 3) // 4 * 4
    pixels = b"".join(row + b"\0" * (stride - len(row)) for row in rows)
    offset = 14 + 12 + len(palette)
    info = struct.pack("<IHHHH", 12, width, height, 1, 8)
    return struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + info + palette + pixels


def png(width, height, depth, colour_type, rows, extra=b""):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(raw)) +
            chunk(b"IEND", b""))


RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), (0, 0, 255)


def main():
    colours = [RED, GREEN, BLUE]
    eol, eob = b"\0\0", b"\0\1"
    # RLE8, 16 x 8: row 0 whole; row 1 a run of 4 then a delta of (6, 1) into row 2,
    # which ends early; then the end of the bitmap, rows 3 to 7 never written.
    rle8 = (b"\x10\x00" + eol + b"\x04\x01" + b"\0\2\6\1" + b"\x04\x02" + eol + eob)
    write("rle8-delta-early-end.bmp", bmp(16, 8, 8, 1, rle8, colours))
    # RLE4, 16 x 4: a run of 6 in row 0, then a delta to row 2 and a run there, the end.
    rle4 = b"\x06\x12" + b"\0\2\0\2" + b"\x04\x22" + eol + eob
    write("rle4-delta.bmp", bmp(16, 4, 4, 2, rle4, colours))
    # RLE8 cut short: the file ends in row 1.
    write("rle8-cut.bmp", bmp(16, 4, 8, 1, b"\x10\x00" + eol + b"\x04\x01", colours))
    # Indices 0..5 over a palette of 3: past the palette.
    rows = [bytes((x + y) % 6 for x in range(8)) for y in range(4)]
    write("palette-short.bmp", bmp(8, 4, 8, 0, b"".join(rows), colours))
    # OS/2 1.x: its palette always has 1 << bits entries.
    write("os2.bmp", os2_bmp(8, 4, colours + [(i, i, i) for i in range(253)], rows))
    # 16-bit RGB and grey with a transparent colour (tRNS).
    rgb_rows = [b"".join(struct.pack(">HHH", (x * 8000) & 0xFFFF, 0x1234, 0xFFFF - x * 4000) for x in range(8))
                for _ in range(4)]
    rgb_rows[1] = struct.pack(">HHH", 0, 0x1234, 0xFFFF) * 8  # the transparent colour
    trns_rgb = struct.pack(">I", 6) + b"tRNS" + struct.pack(">HHH", 0, 0x1234, 0xFFFF)
    trns_rgb += struct.pack(">I", zlib.crc32(trns_rgb[4:]))
    write("png16-rgb-trns.png", png(8, 4, 16, 2, rgb_rows, trns_rgb))
    grey_rows = [b"".join(struct.pack(">H", (x * y * 3000) & 0xFFFF) for x in range(8)) for y in range(4)]
    trns_grey = struct.pack(">I", 2) + b"tRNS" + struct.pack(">H", 0)
    trns_grey += struct.pack(">I", zlib.crc32(trns_grey[4:]))
    write("png16-grey-trns.png", png(8, 4, 16, 0, grey_rows, trns_grey))


if __name__ == "__main__":
    main()
