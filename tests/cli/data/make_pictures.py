#!/usr/bin/python3
"""The recipe of the pictures in this folder, which the `make` tests of
moyuan-gif compose into GIFs: blocks of colour drawn with Pillow and saved as
BMP, PNG, JPEG and GIF. Each is named WIDTHxHEIGHT-SEED.EXT; the tests ask
for them by size and seed (MakePictures in ../cli_support.cpp), and a test
that asks for one not listed below fails naming it.

The tests use the checked-in files, so that their results do not change with
the version of Pillow installed; the recipe is run by hand only when a
picture is to be added or changed:

    /usr/bin/python3 tests/cli/data/make_pictures.py           # into this folder
    /usr/bin/python3 tests/cli/data/make_pictures.py FOLDER    # elsewhere

The files here were made by Pillow 9.4.0 (Python 3.11.2). Other versions
write other bytes (the JPEG files above all); check the files with the tests
before committing them.
"""
import os
import sys

from PIL import Image, ImageDraw

FORMATS = {"bmp": "BMP", "png": "PNG", "jpg": "JPEG", "gif": "GIF"}
KINDS = ["png", "bmp", "jpg", "gif"]

# (width, height, seed, extension), by the test that reads them.
PICTURES = sorted(set(
    # ComposesFromEveryPictureKindAndStandardInput
    [(40, 30, 1, "bmp"), (50, 20, 2, "png"), (30, 30, 3, "jpg"), (20, 10, 4, "png")]
    # AnimationOptionsReachTheFile
    + [(16, 12, 1, "png"), (16, 12, 2, "png")]
    # FrameOptionsHoldUntilChanged
    + [(8, 8, seed, "png") for seed in (1, 2, 3)]
    # RefusedPictureLeavesOutputAsItWas
    + [(10, 10, 1, "png")]
    # ManyPicturesMakeTheFileOfAddingThemInTurn
    + [(30 + 7 * i, 20 + 3 * (i % 5), i + 1, KINDS[i % 4]) for i in range(14)]
    # OptimizeWritesTheOptimisedFileDirectly
    + [(40, 30, i % 3, KINDS[i % 4]) for i in range(9)]
    # UnwritableOutputIsReported
    + [(4, 4, 1, "png")]
    # ColorsChoosesEachFramesReduction
    + [(40 + 3 * i, 30, 50 + i, "png") for i in range(8)]
))


def draw(width, height, seed):
    """Blocks of colour with an offset per seed, so that pictures differ and
    have more than a handful of colours."""
    im = Image.new("RGB", (width, height), (20 + seed * 7 % 200, 40, 90))
    d = ImageDraw.Draw(im)
    for k in range(6):
        x0 = (seed * 13 + k * 17) % max(1, width)
        y0 = (seed * 5 + k * 11) % max(1, height)
        d.rectangle([x0, y0, x0 + width // 3, y0 + height // 4],
                    fill=((k * 40 + seed * 3) % 256, (k * 90) % 256, (255 - k * 30) % 256))
    return im


def main(out):
    os.makedirs(out, exist_ok=True)
    for width, height, seed, ext in PICTURES:
        draw(width, height, seed).save(os.path.join(out, f"{width}x{height}-{seed}.{ext}"), FORMATS[ext])


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
