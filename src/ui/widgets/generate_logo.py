#!/usr/bin/env python3
"""Draws the program's logo, a 1080 by 1080 RGBA PNG, into logo.png beside this script.

A rounded square in the accent blue with a lighter edge, and a white ring crossed at the lower
right by a short stroke, the tail of a Q. Shapes are measured by signed distance and smoothed
over one pixel, so edges are anti-aliased without supersampling. Standard library only; run it
again after changing the drawing and commit both files.
"""

import math
import os
import struct
import zlib

SIZE = 1080


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def coverage(distance):
    # Distance in pixels, negative inside; one pixel of smoothing across the edge.
    return clamp(0.5 - distance)


def rounded_square(x, y, half, radius):
    qx = abs(x) - (half - radius)
    qy = abs(y) - (half - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return outside + inside - radius


def segment(x, y, ax, ay, bx, by, width):
    px, py, dx, dy = x - ax, y - ay, bx - ax, by - ay
    t = clamp((px * dx + py * dy) / (dx * dx + dy * dy))
    return math.hypot(px - dx * t, py - dy * t) - width / 2


def over(dst, src, alpha):
    return tuple(d + (s - d) * alpha for d, s in zip(dst, src))


def pixel(ix, iy):
    c = SIZE / 2
    x, y = ix + 0.5 - c, iy + 0.5 - c
    tile = coverage(rounded_square(x, y, 500, 190))
    if tile <= 0:
        return (0, 0, 0, 0)
    # Top-left light to bottom-right deep blue.
    t = clamp((x + y) / (2 * 500) * 0.5 + 0.5)
    base = over((66, 165, 245), (21, 101, 192), t)
    # A lighter edge 14 pixels wide.
    edge = coverage(rounded_square(x, y, 500, 190) + 14)
    colour = over(over(base, (144, 202, 249), 1.0), base, edge)
    ring = abs(math.hypot(x, y + 10) - 250) - 58
    mark = min(ring, segment(x, y, 130, 120, 300, 290, 116))
    colour = over(colour, (255, 255, 255), coverage(mark))
    return tuple(int(round(v)) for v in colour) + (int(round(tile * 255)),)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    rows = []
    for iy in range(SIZE):
        row = bytearray()
        for ix in range(SIZE):
            row.extend(pixel(ix, iy))
        rows.append(bytes(row))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "logo.png")
    with open(out, "wb") as f:
        f.write(png(SIZE, SIZE, rows))
    print(out, os.path.getsize(out), "bytes")


if __name__ == "__main__":
    main()
