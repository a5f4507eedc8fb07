#!/usr/bin/env python3
"""Writes the damaged and lying pictures beside this script (run it here).

Each file is named for what it breaks and kept tiny; the tests expect every one
of them to be refused before its pixels are allocated.
"""
import base64
import struct
import zlib

# An 8 x 8 baseline JPEG, as Qt writes it.
SMALL_JPEG = base64.b64decode("""
/9j/4AAQSkZJRgABAQEAYABgAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0a
HBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/2wBDAQkJCQwLDBgNDRgyIRwhMjIyMjIy
MjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjL/wAARCAAIAAgDASIA
AhEBAxEB/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAAAgEDAwIEAwUFBAQA
AAF9AQIDAAQRBRIhMUEGE1FhByJxFDKBkaEII0KxwRVS0fAkM2JyggkKFhcYGRolJicoKSo0NTY3
ODk6Q0RFRkdISUpTVFVWV1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZmqKjpKWm
p6ipqrKztLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uHi4+Tl5ufo6erx8vP09fb3+Pn6/8QAHwEA
AwEBAQEBAQEBAQAAAAAAAAECAwQFBgcICQoL/8QAtREAAgECBAQDBAcFBAQAAQJ3AAECAxEEBSEx
BhJBUQdhcRMiMoEIFEKRobHBCSMzUvAVYnLRChYkNOEl8RcYGRomJygpKjU2Nzg5OkNERUZHSElK
U1RVVldYWVpjZGVmZ2hpanN0dXZ3eHl6goOEhYaHiImKkpOUlZaXmJmaoqOkpaanqKmqsrO0tba3
uLm6wsPExcbHyMnK0tPU1dbX2Nna4uPk5ebn6Onq8vP09fb3+Pn6/9oADAMBAAIRAxEAPwDxK3tc
44ooopRimrs1o1Jcp//Z
""")


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


def bmp(width, height, bpp=24, compression=0, pixels=b"", image_size=None):
    stride = (width * bpp + 31) // 32 * 4
    if image_size is None:
        image_size = stride * abs(height) if compression == 0 else len(pixels)
    palette = b"".join(struct.pack("<BBBB", i, i, i, 0) for i in range(256)) if bpp == 8 else b""
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, compression, image_size, 2835, 2835,
                       256 if bpp == 8 else 0, 0)
    head = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return head + info + palette + pixels


def bmp_pixels(width, height):
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(height):
        row = bytes((x * 16 + y) & 255 for x in range(width * 3))
        rows.append(row + b"\0" * (stride - len(row)))
    return b"".join(rows)


def gif(canvas, frame, data_blocks, trailer=True):
    out = b"GIF89a" + struct.pack("<HHBBB", canvas[0], canvas[1], 0x80, 0, 0)  # 2-colour table
    out += b"\0\0\0\xff\xff\xff"
    out += b"," + struct.pack("<HHHHB", 0, 0, frame[0], frame[1], 0) + b"\x02"  # LZW minimum code size 2
    out += data_blocks
    if trailer:
        out += b";"
    return out


def lzw_blocks(codes_bits):
    """Packs a list of (code, width) pairs into GIF data sub-blocks, with the terminator."""
    acc, nbits, data = 0, 0, bytearray()
    for code, width in codes_bits:
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            data.append(acc & 255)
            acc >>= 8
            nbits -= 8
    if nbits:
        data.append(acc & 255)
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    return bytes(out) + b"\0"


def gif_frame_codes(count):
    """Single-pixel codes alternating 0 and 1, a clear code before every second one so that the
    code width stays 3, then the end code."""
    codes = []
    for i in range(count):
        if i % 2 == 0:
            codes.append((4, 3))
        codes.append((i & 1, 3))
    codes.append((5, 3))
    return codes


def lzw_encode(pixels, min_size):
    """A GIF encoder's LZW: the code width grows with the table, cleared when full."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    codes = [(clear, min_size + 1)]
    table = {bytes([i]): i for i in range(clear)}
    width, next_code, run = min_size + 1, end + 1, b""
    for p in pixels:
        grown = run + bytes([p])
        if grown in table:
            run = grown
            continue
        codes.append((table[run], width))
        if next_code < 4096:
            table[grown] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            codes.append((clear, width))
            table = {bytes([i]): i for i in range(clear)}
            width, next_code = min_size + 1, end + 1
        run = bytes([p])
    codes.append((table[run], width))
    codes.append((end, width))
    return codes


def gif_whole(width, height):
    """A 256-colour GIF whose codes grow to 12 bits and pass a table clear."""
    pixels = bytes((x * x + y * 7 + (x * y) // 5) % 256 for y in range(height) for x in range(width))
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0)
    out += b"".join(bytes([i, 255 - i, (i * 3) % 256]) for i in range(256))
    out += b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x08"
    return out + lzw_blocks(lzw_encode(pixels, 8)) + b";"


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_header_only(width, height):
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", zlib.compress(b"\0" * 64))


def ico(entry_width, entry_height, payload):
    head = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", entry_width & 255, entry_height & 255, 0, 0, 1, 32, len(payload), 22)
    return head + entry + payload


def tiff_strip_first(width, height, keep):
    """An uncompressed RGB TIFF with its directory before the pixels, cut to  pixel bytes."""
    entries = [(256, 3, 1, width), (257, 3, 1, height), (258, 3, 3, 0), (259, 3, 1, 1), (262, 3, 1, 2),
               (273, 4, 1, 0), (277, 3, 1, 3), (278, 3, 1, height), (279, 4, 1, width * height * 3)]
    ifd_size = 2 + 12 * len(entries) + 4
    bits_at = 8 + ifd_size
    data_at = bits_at + 6
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if tag == 258:
            value = bits_at
        if tag == 273:
            value = data_at
        fmt = "<HHIHH" if kind == 3 and count == 1 else "<HHII"
        ifd += struct.pack(fmt, tag, kind, count, value, 0) if fmt == "<HHIHH" else struct.pack(fmt, tag, kind, count, value)
    ifd += b"\0\0\0\0"
    pixels = bytes((i * 7) & 255 for i in range(width * height * 3))
    return b"II*\0" + struct.pack("<I", 8) + ifd + struct.pack("<HHH", 8, 8, 8) + pixels[:keep]


def main():
    full = bmp(16, 16, pixels=bmp_pixels(16, 16))
    write("truncated-half.bmp", full[:len(full) // 2])
    write("bmp-claims-10000.bmp", bmp(10000, 10000, pixels=b"\x40" * 16))  # 70 bytes
    write("bmp-topdown-16000.bmp", bmp(16000, -16000, pixels=b"\x40" * 16))
    write("bmp-width-60000.bmp", bmp(60000, 1, pixels=b"\x40" * 16))
    # RLE8: a run of 4 pixels, then the data stops before the rows and the end-of-bitmap code.
    write("truncated-rle.bmp", bmp(16, 16, bpp=8, compression=1, pixels=b"\x04\x07", image_size=256))
    # Not damaged: every row ends with its end-of-line code, and no end-of-bitmap code follows.
    write("rle-without-end.bmp", bmp(16, 16, bpp=8, compression=1, pixels=b"".join(bytes([16, y * 9, 0, 0]) for y in range(16))))

    frame = gif((16, 16), (16, 16), lzw_blocks(gif_frame_codes(256)))
    write("truncated.gif", frame[:len(frame) * 2 // 3])
    write("gif-whole-72.gif", gif_whole(72, 72))  # not damaged: it must load
    write("gif-header-only.gif", gif((16, 16), (16, 16), b"", trailer=False)[:35])
    # The frame's data ends (end code) after 8 of its 256 pixels.
    write("gif-short-frame.gif", gif((16, 16), (16, 16), lzw_blocks(gif_frame_codes(8))))
    write("gif-canvas-16000.gif", gif((16000, 16000), (1, 1), lzw_blocks(gif_frame_codes(1))))
    write("gif-canvas-65535.gif", gif((65535, 65535), (1, 1), lzw_blocks(gif_frame_codes(1))))

    write("ico-png-16000.ico", ico(0, 0, png_header_only(16000, 16000)))

    header_end = SMALL_JPEG.index(b"\xff\xda")
    header_end += 2 + struct.unpack(">H", SMALL_JPEG[header_end + 2:header_end + 4])[0]
    write("jpeg-header-only.jpg", SMALL_JPEG[:header_end])
    write("truncated-scan.jpg", SMALL_JPEG[:header_end + (len(SMALL_JPEG) - header_end) // 2])
    # The scan repeated to 600 scans: refused before it is decoded, however small.
    scan_at = SMALL_JPEG.index(b"\xff\xda")
    scan = SMALL_JPEG[scan_at:-2]
    write("jpeg-600-scans.jpg", SMALL_JPEG[:scan_at] + scan * 600 + b"\xff\xd9")

    # VP8X with a canvas of 2^24 x 2^24 and no frame.
    vp8x = b"VP8X" + struct.pack("<I", 10) + b"\0\0\0\0" + b"\xff\xff\xff" + b"\xff\xff\xff"
    write("webp-canvas-16m.webp", b"RIFF" + struct.pack("<I", 4 + len(vp8x)) + b"WEBP" + vp8x)

    write("truncated-strip.tiff", tiff_strip_first(16, 16, 300))
    write("truncated.ppm", b"P6\n16 16\n255\n" + bytes(range(256)) * 1)
    write("truncated-text.pgm", b"P2\n4 4\n255\n1 2 3 4\n5 6 7\n")


if __name__ == "__main__":
    main()
