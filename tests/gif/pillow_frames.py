"""Dumps every frame of a GIF as RGB, for the composer's round-trip tests.

Usage: pillow_frames.py input.gif output.bin
Output: per frame, width and height (32-bit little-endian) and the RGB bytes.
"""
import struct
import sys

from PIL import Image

with Image.open(sys.argv[1]) as image, open(sys.argv[2], "wb") as out:
    for index in range(getattr(image, "n_frames", 1)):
        image.seek(index)
        frame = image.convert("RGB")
        out.write(struct.pack("<II", frame.width, frame.height))
        out.write(frame.tobytes())
