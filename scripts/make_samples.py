#!/usr/bin/env python3
"""Writes the small TIFF files in samples/ that the run command converts by default.

Pure Python (struct + zlib), so the samples can be remade anywhere:
  gradient.tif  one RGB page, 320x240, Deflate
  pages.tif     three pages: RGB, 8-bit grey and 1-bit, of different sizes
  scan-bw.tif   one 1-bit min-is-white page, 400x300, like a scanned text page
"""
import math
import os
import struct
import zlib

SHORT, LONG, RATIONAL = 3, 4, 5


def rgb_page(width, height, painter):
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            rows += bytes(painter(x, y))
    return rows


def grey_page(width, height, painter):
    return bytearray(painter(x, y) for y in range(height) for x in range(width))


def bilevel_page(width, height, ink):
    rows = bytearray()
    for y in range(height):
        byte, bits = 0, 0
        for x in range(width):
            byte = (byte << 1) | (1 if ink(x, y) else 0)
            bits += 1
            if bits == 8:
                rows.append(byte)
                byte, bits = 0, 0
        if bits:
            rows.append(byte << (8 - bits))
    return rows


def write_tiff(path, pages):
    """pages: list of (width, height, samples, bits, photometric, pixel bytes)."""
    out = bytearray(b"II*\x00\x00\x00\x00\x00")
    ifd_offsets = []
    blobs = []
    for width, height, samples, bits, photometric, pixels in pages:
        data = zlib.compress(bytes(pixels), 9)
        data_offset = len(out)
        out += data
        if len(out) % 2:
            out += b"\x00"
        bits_offset = None
        if samples > 1:
            bits_offset = len(out)
            out += struct.pack("<%dH" % samples, *([bits] * samples))
        res_offset = len(out)
        out += struct.pack("<IIII", 96, 1, 96, 1)
        entries = [
            (256, LONG, 1, width),
            (257, LONG, 1, height),
            (258, SHORT, samples, bits_offset if samples > 1 else bits),
            (259, SHORT, 1, 8),  # Deflate
            (262, SHORT, 1, photometric),
            (273, LONG, 1, data_offset),
            (277, SHORT, 1, samples),
            (278, LONG, 1, height),
            (279, LONG, 1, len(data)),
            (282, RATIONAL, 1, res_offset),
            (283, RATIONAL, 1, res_offset + 8),
            (284, SHORT, 1, 1),
            (296, SHORT, 1, 2),
        ]
        ifd_offsets.append(len(out))
        out += struct.pack("<H", len(entries))
        for tag, kind, count, value in entries:
            if kind == SHORT and count == 1:
                out += struct.pack("<HHIHH", tag, kind, count, value, 0)
            else:
                out += struct.pack("<HHII", tag, kind, count, value)
        blobs.append(len(out))
        out += b"\x00\x00\x00\x00"  # next IFD, patched below
    struct.pack_into("<I", out, 4, ifd_offsets[0])
    for i, next_field in enumerate(blobs[:-1]):
        struct.pack_into("<I", out, next_field, ifd_offsets[i + 1])
    with open(path, "wb") as f:
        f.write(out)


def sunset(x, y, w=320, h=240):
    t = y / (h - 1)
    r = int(250 - 120 * t)
    g = int(170 - 140 * t + 30 * math.sin(x / 25.0))
    b = int(60 + 150 * t)
    dx, dy = x - w * 0.7, y - h * 0.35
    if dx * dx + dy * dy < 40 * 40:
        r, g, b = 255, 230, 120
    if y > h * 0.75 + 8 * math.sin(x / 30.0):
        r, g, b = 30, 60 + (x % 40), 40
    return max(0, min(255, r)), max(0, min(255, g)), max(0, min(255, b))


def text_lines(x, y):
    # Rows of "words" with ragged right edges, like a typed page.
    line, row = divmod(y - 30, 24)
    if y < 30 or line > 9 or row > 12:
        return False
    word = (x - 40) // 46
    return 40 <= x < 360 - (line * 17) % 60 and (x - 40) % 46 < 38 and (word + line) % 7 != 3


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples")
    os.makedirs(root, exist_ok=True)
    write_tiff(os.path.join(root, "gradient.tif"),
               [(320, 240, 3, 8, 2, rgb_page(320, 240, sunset))])
    write_tiff(os.path.join(root, "pages.tif"), [
        (200, 150, 3, 8, 2, rgb_page(200, 150, lambda x, y: ((x * 5) % 256, (y * 7) % 256, 160))),
        (160, 200, 1, 8, 1, grey_page(160, 200, lambda x, y: (x + y) % 256)),
        (240, 120, 1, 1, 0, bilevel_page(240, 120, lambda x, y: (x // 12 + y // 12) % 2 == 0)),
    ])
    write_tiff(os.path.join(root, "scan-bw.tif"),
               [(400, 300, 1, 1, 0, bilevel_page(400, 300, text_lines))])


if __name__ == "__main__":
    main()
