#!/usr/bin/env python3
"""Draws the program's icon, a green dot with a white arrow into it (files
going onto the device), and writes it as vantrel.ico: one 200x200 image at
32 bits per pixel, stored as a bitmap with its alpha channel.

    python3 res/make_icon.py [OUT]     (default: res/vantrel.ico)
"""
import math
import pathlib
import struct
import sys

SIZE = 200
GREEN = (0x2E, 0x9E, 0x4F)
WHITE = (0xFF, 0xFF, 0xFF)


def coverage(inside, x, y, samples=4):
    """The share of the pixel at (x, y) that the shape covers."""
    hits = 0
    for i in range(samples):
        for j in range(samples):
            if inside(x + (i + 0.5) / samples, y + (j + 0.5) / samples):
                hits += 1
    return hits / samples ** 2


def in_dot(x, y):
    return math.hypot(x - SIZE / 2, y - SIZE / 2) <= SIZE / 2 - 4


def in_arrow(x, y):
    shaft = 84 <= x <= 116 and 40 <= y <= 110
    head = y >= 100 and y <= 160 and abs(x - 100) <= (160 - y)
    tray = 48 <= x <= 152 and 166 <= y <= 176 and in_dot(x, y)
    return shaft or head or tray


def pixels():
    """Rows top to bottom of (blue, green, red, alpha)."""
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            dot = coverage(in_dot, x, y)
            arrow = coverage(in_arrow, x, y) if dot else 0.0
            colour = [round(g * (1 - arrow) + w * arrow) for g, w in zip(GREEN, WHITE)]
            row.append((colour[2], colour[1], colour[0], round(255 * dot)))
        rows.append(row)
    return rows


def icon():
    rows = pixels()
    colour = b"".join(bytes(p) for row in reversed(rows) for p in row)  # bottom-up
    mask = bytes(((SIZE + 31) // 32) * 4 * SIZE)  # all opaque: alpha decides
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    image = header + colour + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).with_name("vantrel.ico")
    out.write_bytes(icon())
