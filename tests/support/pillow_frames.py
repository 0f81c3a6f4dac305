"""Dumps every frame of GIF files as RGB, for the composer's round-trip tests.

Usage: pillow_frames.py in1.gif out1.bin [in2.gif out2.bin ...]
Output: per frame, width and height (32-bit little-endian) and the RGB bytes.
"""
import struct
import sys

from PIL import Image

args = sys.argv[1:]
for source, target in zip(args[0::2], args[1::2]):
    with Image.open(source) as image, open(target, "wb") as out:
        for index in range(getattr(image, "n_frames", 1)):
            image.seek(index)
            frame = image.convert("RGB")
            out.write(struct.pack("<II", frame.width, frame.height))
            out.write(frame.tobytes())
