#!/usr/bin/env python3
"""Writes pointer.cur: the 32x32 arrow drawn into every recorded frame.

A Windows cursor file of 766 bytes: one 32x32 image, 4 bits per pixel with
the standard 16-colour palette (index 0 black, index 15 white), a 1-bit AND
mask (1 = transparent), hotspot (2, 4). The arrow is white with a one-pixel
black outline and its tip at column 2, row 4.

Usage: make_pointer_cur.py [OUT]   (default: pointer.cur beside this script)
"""
import os
import struct
import sys

# '#' outline (black), '.' inside (white), ' ' transparent. Row 0 is the tip.
ARROW = [
    "#",
    "##",
    "#.#",
    "#..#",
    "#...#",
    "#....#",
    "#.....#",
    "#......#",
    "#.......#",
    "#........#",
    "#.....#####",
    "#..#..#",
    "#.# #..#",
    "##  #..#",
    "#    #..#",
    "     #..#",
    "      ##",
]
TIP_X, TIP_Y = 2, 4
SIZE = 32

PALETTE = [  # red, green, blue
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def pixels():
    """Top-down rows of (index, transparent) pairs."""
    grid = [[(0, True)] * SIZE for _ in range(SIZE)]
    for dy, line in enumerate(ARROW):
        for dx, ch in enumerate(line):
            if ch == "#":
                grid[TIP_Y + dy][TIP_X + dx] = (0, False)
            elif ch == ".":
                grid[TIP_Y + dy][TIP_X + dx] = (15, False)
    return grid


def build():
    grid = pixels()
    xor_rows, and_rows = [], []
    for row in reversed(grid):  # bottom row first
        xor = bytearray()
        for x in range(0, SIZE, 2):
            xor.append(row[x][0] << 4 | row[x + 1][0])
        mask = 0
        for x in range(SIZE):
            if row[x][1]:
                mask |= 1 << (SIZE - 1 - x)
        xor_rows.append(bytes(xor))
        and_rows.append(struct.pack(">I", mask))
    image = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, 16 * 32 + 4 * 32, 0, 0, 0, 0)
    image += b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in PALETTE)
    image += b"".join(xor_rows) + b"".join(and_rows)
    header = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, TIP_X, TIP_Y, len(image), 6 + 16)
    data = header + entry + image
    assert len(data) == 766, len(data)
    return data


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "pointer.cur")
    with open(out, "wb") as f:
        f.write(build())
