#!/usr/bin/env python3
"""Draws Sentor's window icon (resource 128): one 48 x 48 image, 32 bits per pixel, as an .ico.

A navy rounded square with a white pulse line: the watchdog's heartbeat. Run it again only to
change the artwork; the build uses the committed Sentor.ico.
"""
import math
import struct
import sys

SIZE = 48
SAMPLES = 4  # supersampling per axis, for smooth edges

BACKGROUND = (0x1F, 0x3A, 0x5F)
LINE = (0xFF, 0xFF, 0xFF)
DOT = (0x4C, 0xD9, 0x64)
PULSE = [(6, 26), (16, 26), (20, 16), (26, 36), (31, 22), (34, 26), (42, 26)]


def inside_rounded_square(x, y, margin=2.0, radius=9.0):
    lo, hi = margin, SIZE - margin
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return lo <= x <= hi and lo <= y <= hi and (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def distance_to_segment(px, py, a, b):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def colour_at(x, y):
    if not inside_rounded_square(x, y):
        return None
    if math.hypot(x - 38, y - 12) <= 4.0:
        return DOT
    if min(distance_to_segment(x, y, a, b) for a, b in zip(PULSE, PULSE[1:])) <= 1.8:
        return LINE
    return BACKGROUND


def pixel(px, py):
    total = [0.0, 0.0, 0.0]
    covered = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            c = colour_at(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
            if c is not None:
                covered += 1
                for i in range(3):
                    total[i] += c[i]
    if covered == 0:
        return (0, 0, 0, 0)
    r, g, b = (round(t / covered) for t in total)
    return (b, g, r, round(255 * covered / SAMPLES ** 2))


def main(path):
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    xor = b"".join(bytes(c for p in rows[y] for c in p) for y in reversed(range(SIZE)))
    mask_stride = ((SIZE + 31) // 32) * 4
    and_mask = bytearray()
    for y in reversed(range(SIZE)):
        row = bytearray(mask_stride)
        for x in range(SIZE):
            if rows[y][x][3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        and_mask += row
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    image = header + xor + bytes(and_mask)
    icon = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 22)
    with open(path, "wb") as f:
        f.write(icon + image)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "Sentor.ico")
