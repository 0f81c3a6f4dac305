"""Prints Pillow's timeline of the GIF given as the only argument: one line
"duration md5" per picture, consecutive equal pictures merged with their
durations added; pictures as RGBA with transparent pixels 0, 0, 0, 0.
Imported, `frames(path)` gives the [md5, duration in ms] of every frame."""
import hashlib
import sys

from PIL import Image


def frames(path):
    im = Image.open(path)
    out = []
    for n in range(im.n_frames):
        im.seek(n)
        rgba = im.convert("RGBA")
        clear = Image.new("RGBA", rgba.size, (0, 0, 0, 0))
        mask = rgba.getchannel("A").point(lambda a: 255 if a else 0)
        digest = hashlib.md5(Image.composite(rgba, clear, mask).tobytes()).hexdigest()
        out.append([digest, im.info.get("duration", 0)])
    return out


if __name__ == "__main__":
    lines = []
    for digest, duration in frames(sys.argv[1]):
        if lines and lines[-1][1] == digest:
            lines[-1][0] += duration
        else:
            lines.append([duration, digest])
    for duration, digest in lines:
        print(duration, digest)
