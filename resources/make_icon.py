#!/usr/bin/env python3
"""Writes the program's icon: moyuan.svg and moyuan-48.png, moyuan-256.png.

An ink kite on a paper-coloured rounded square, its string trailing to the
lower left, and a red dot in the upper right that says "recording". Both the
SVG and the PNGs are drawn from the one list of shapes below, in a 256-unit
square; the PNGs are drawn 4x larger and scaled down for smooth edges.

Usage: make_icon.py [OUTDIR]   (default: this script's folder; needs Pillow)
"""
import os
import sys

from PIL import Image, ImageDraw

SIZE = 256
PAPER = "#f4ecd8"
INK = "#1f2328"
INK_LIGHT = "#4a5560"
RED = "#d7263d"

# (kind, points or box, fill) in the 256-unit square.
KITE_TOP = [(128, 36), (190, 104), (128, 128)]
KITE_LEFT = [(128, 36), (66, 104), (128, 128)]
KITE_TAIL = [(66, 104), (128, 212), (128, 128)]
KITE_RIGHT = [(190, 104), (128, 212), (128, 128)]
STRING = [(128, 212), (110, 226), (92, 214), (74, 228), (54, 218), (36, 232)]
DOT = (178, 30, 222, 74)  # bounding box of the red dot


def svg():
    def poly(points, fill):
        coords = " ".join(f"{x},{y}" for x, y in points)
        return f'  <polygon points="{coords}" fill="{fill}"/>\n'

    string = " ".join(f"{x},{y}" for x, y in STRING)
    cx, cy = (DOT[0] + DOT[2]) / 2, (DOT[1] + DOT[3]) / 2
    r = (DOT[2] - DOT[0]) / 2
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">\n'
        f'  <rect x="8" y="8" width="240" height="240" rx="40" fill="{PAPER}"/>\n'
        + poly(KITE_TOP, INK)
        + poly(KITE_LEFT, INK_LIGHT)
        + poly(KITE_TAIL, INK)
        + poly(KITE_RIGHT, INK_LIGHT)
        + f'  <polyline points="{string}" fill="none" stroke="{INK}" stroke-width="5" stroke-linecap="round" stroke-linejoin="round"/>\n'
        + f'  <circle cx="{cx:g}" cy="{cy:g}" r="{r:g}" fill="{RED}"/>\n'
        + "</svg>\n"
    )


def png(pixels):
    scale = 4 * pixels / SIZE
    big = Image.new("RGBA", (4 * pixels, 4 * pixels), (0, 0, 0, 0))
    draw = ImageDraw.Draw(big)

    def at(points):
        return [(x * scale, y * scale) for x, y in points]

    draw.rounded_rectangle([8 * scale, 8 * scale, 248 * scale, 248 * scale], radius=40 * scale, fill=PAPER)
    for points, fill in ((KITE_TOP, INK), (KITE_LEFT, INK_LIGHT), (KITE_TAIL, INK), (KITE_RIGHT, INK_LIGHT)):
        draw.polygon(at(points), fill=fill)
    draw.line(at(STRING), fill=INK, width=max(1, round(5 * scale)), joint="curve")
    draw.ellipse([c * scale for c in DOT], fill=RED)
    return big.resize((pixels, pixels), Image.LANCZOS)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(out, "moyuan.svg"), "w", encoding="utf-8") as f:
        f.write(svg())
    for pixels in (48, 256):
        png(pixels).save(os.path.join(out, f"moyuan-{pixels}.png"), optimize=True)


if __name__ == "__main__":
    main()
