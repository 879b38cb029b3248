#!/usr/bin/env python3
"""Draws Sentor's window icon (resource 128): 48 x 48, 32 bits per pixel.

Writes sentor.png (the Qt window) and sentor.ico (the Windows resource) beside this script.
Standard library only; run it again after changing the drawing.
"""
import math
import os
import struct
import zlib

SIZE = 48
SUB = 4  # samples per pixel edge


def lerp(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def in_rounded_rect(x, y, left, top, right, bottom, r):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + r), right - r)
    cy = min(max(y, top + r), bottom - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def shield(scale):
    """Outline of a shield around the icon's centre, as a polygon."""
    pts = [(24, 6), (37, 10), (37, 22)]
    # Lower flanks: quadratic curves to the point at the bottom.
    for i in range(1, 11):
        t = i / 10
        pts.append(((1 - t) ** 2 * 37 + 2 * (1 - t) * t * 36 + t * t * 24,
                    (1 - t) ** 2 * 22 + 2 * (1 - t) * t * 33 + t * t * 42))
    for i in range(1, 11):
        t = i / 10
        pts.append(((1 - t) ** 2 * 24 + 2 * (1 - t) * t * 12 + t * t * 11,
                    (1 - t) ** 2 * 42 + 2 * (1 - t) * t * 33 + t * t * 22))
    pts += [(11, 10)]
    cx, cy = 24, 24
    return [(cx + (px - cx) * scale, cy + (py - cy) * scale) for px, py in pts]


def in_polygon(x, y, poly):
    inside = False
    j = len(poly) - 1
    for i in range(len(poly)):
        xi, yi = poly[i]
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def near_polyline(x, y, pts, half_width):
    for (ax, ay), (bx, by) in zip(pts, pts[1:]):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        if math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= half_width:
            return True
    return False


OUTER = shield(1.0)
INNER = shield(0.80)
PULSE = [(5, 26), (15, 26), (18.5, 20), (22.5, 33), (26.5, 15), (30, 26), (43, 26)]
TOP, BOTTOM = (49, 110, 180), (22, 46, 86)
WHITE = (245, 248, 252)
GREEN = (72, 199, 116)


def sample(x, y):
    """Colour and coverage (r, g, b, a) of one sample point."""
    if not in_rounded_rect(x, y, 1, 1, 47, 47, 9):
        return None
    colour = lerp(TOP, BOTTOM, y / SIZE)
    if in_polygon(x, y, OUTER) and not in_polygon(x, y, INNER):
        colour = WHITE
    elif in_polygon(x, y, INNER):
        colour = lerp(colour, (12, 30, 58), 0.45)
    if near_polyline(x, y, PULSE, 1.6):
        colour = GREEN
    return colour


def render():
    """Rows of premultiplied-free RGBA pixels, top row first."""
    rows = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0]
            hits = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    c = sample(px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB)
                    if c is not None:
                        hits += 1
                        for i in range(3):
                            acc[i] += c[i]
            if hits:
                row.append(tuple(int(round(a / hits)) for a in acc) + (int(round(255 * hits / SUB ** 2)),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def png(rows):
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(rows):
    # BITMAPINFOHEADER with double height (XOR image plus AND mask), rows bottom-up, BGRA.
    xor = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(rows) for p in row)
    mask_row = (SIZE + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_row)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + xor + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32,
                                                            len(image), 6 + 16)
    return directory + image


def main():
    rows = render()
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "sentor.png"), "wb") as f:
        f.write(png(rows))
    with open(os.path.join(here, "sentor.ico"), "wb") as f:
        f.write(ico(rows))


if __name__ == "__main__":
    main()
