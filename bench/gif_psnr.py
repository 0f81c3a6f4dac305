#!/usr/bin/python3
"""PSNR of an animated GIF against the pictures it was made of: every frame
as a viewer shows it (composed by Pillow) against its source picture, the
squared errors of red, green and blue summed over all frames.

Usage: gif_psnr.py OUT.gif PICTURE...     prints the PSNR in dB ("inf" if exact)
"""
import math
import sys

from PIL import Image, ImageChops, ImageSequence


def main():
    gif, pictures = sys.argv[1], sys.argv[2:]
    squares = 0
    samples = 0
    frames = 0
    with Image.open(gif) as im:
        for frame, path in zip(ImageSequence.Iterator(im), pictures):
            shown = frame.convert("RGB")
            with Image.open(path) as source:
                diff = ImageChops.difference(shown, source.convert("RGB"))
            hist = diff.histogram()
            squares += sum(count * (k % 256) ** 2 for k, count in enumerate(hist))
            samples += 3 * shown.width * shown.height
            frames += 1
    if frames != len(pictures):
        sys.exit("gif_psnr: %s has %d frames for %d pictures" % (gif, frames, len(pictures)))
    if squares == 0:
        print("inf")
    else:
        print("%.2f" % (10 * math.log10(255 ** 2 * samples / squares)))


if __name__ == "__main__":
    main()
