#!/usr/bin/env python3
"""Renders help_background.jpg, the 600x380 picture behind the help window.

An ink-wash landscape: a pale paper-coloured sky, layered mountain ridges in
ink greys fading with distance, mist between them, and a small kite with its
string along the right edge. Everything is computed here; the pixels go to
cjpeg (libjpeg-turbo) as a binary PPM.

The help window draws its usage text in dark ink over the upper 85 % of the
picture, from the left edge to a little short of the right one (to x 562, y
322 here). So everything there stays light: the far ridges are pale washes,
the dark ridges rise no higher than the foot below the text (where the
contact line is drawn light on dark), and the kite keeps to the strip right
of the text.

Usage: make_help_background.py [OUT]   (default: help_background.jpg beside this script)
"""
import math
import os
import random
import subprocess
import sys

W, H = 600, 380
rng = random.Random(1998)


def ridge(seed, base, amplitude, roughness):
    """Height of a mountain ridge for every column: a sum of smooth waves."""
    r = random.Random(seed)
    waves = [(r.uniform(0.004, 0.012) * (k + 1) ** roughness, r.uniform(0, 2 * math.pi), amplitude / (k + 1) ** 1.3)
             for k in range(6)]
    return [base - sum(a * math.sin(f * x + p) for f, p, a in waves) for x in range(W)]


def mix(c1, c2, t):
    return tuple(a + (b - a) * t for a, b in zip(c1, c2))


PAPER_TOP = (236, 232, 220)
PAPER_LOW = (247, 244, 236)
LAYERS = [  # (ridge, ink colour, softness)
    (ridge(3, 200, 30, 1.1), (206, 210, 212), 10.0),
    (ridge(7, 255, 26, 1.2), (184, 190, 194), 7.0),
    (ridge(11, 338, 5, 1.3), (78, 86, 92), 5.0),
    (ridge(19, 356, 5, 1.4), (36, 40, 44), 3.0),
]


def sky(x, y):
    t = y / H
    c = mix(PAPER_TOP, PAPER_LOW, t)
    # a faint warm sun behind the mist
    d = math.hypot(x - 150, y - 110)
    glow = max(0.0, 1.0 - d / 90.0)
    return mix(c, (250, 226, 196), 0.55 * glow * glow)


def kite_shade(x, y):
    """Ink of the kite and its string at (x, y), as an opacity 0..1."""
    cx, cy = 580, 52
    u, v = (x - cx), (y - cy)
    # diamond body tilted a little
    a = math.radians(10)
    ru, rv = u * math.cos(a) + v * math.sin(a), -u * math.sin(a) + v * math.cos(a)
    body = abs(ru) / 13 + abs(rv) / 20
    if body <= 1.0:
        edge = 1.0 if body > 0.86 or abs(ru) < 0.8 or abs(rv) < 0.8 else 0.0
        return max(0.78, edge)
    # the string: a gentle curve down the right edge
    t = (y - (cy + 19)) / (H - (cy + 19))
    if 0.0 <= t <= 1.0:
        sx = cx - 3 - 12 * t + 8 * math.sin(t * math.pi)
        if abs(x - sx) < 0.8:
            return 0.7
    # the tail: small bows
    for k in range(4):
        bx = cx + 3 + 3 * k + 2 * math.sin(k)
        by = cy + 24 + 10 * k
        if abs(x - bx) + 2 * abs(y - by) < 3.5:
            return 0.85
    return 0.0


def render():
    rows = bytearray()
    for y in range(H):
        for x in range(W):
            c = sky(x, y)
            for top, ink, soft in LAYERS:
                h = top[x]
                if y >= h:
                    depth = min(1.0, (y - h) / (soft * 6.0))
                    grain = rng.uniform(-6, 6)
                    shade = mix(ink, PAPER_LOW, 0.35 * depth)
                    c = tuple(max(0, min(255, s + grain)) for s in shade)
                elif y >= h - soft:
                    t = (y - (h - soft)) / soft
                    c = mix(c, ink, 0.5 * t * t)
            k = kite_shade(x, y)
            if k > 0:
                c = mix(c, (30, 30, 34), k)
            rows += bytes(int(round(v)) for v in c)
    return rows


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "help_background.jpg")
    ppm = b"P6\n%d %d\n255\n" % (W, H) + render()
    jpeg = subprocess.run(["cjpeg", "-quality", "88", "-optimize"], input=ppm, stdout=subprocess.PIPE, check=True).stdout
    with open(out, "wb") as f:
        f.write(jpeg)
