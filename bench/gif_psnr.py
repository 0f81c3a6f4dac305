#!/usr/bin/python3
"""PSNR of an animated GIF against the pictures it was made of: every frame
as a viewer shows it (composed by Pillow) against its source picture, the
squared errors of red, green and blue summed over all frames.

Usage: gif_psnr.py [--every MS] OUT.gif PICTURE...
    prints the PSNR in dB ("inf" if exact). Without --every, frame i is
    compared with picture i. With --every MS, picture i was on screen from
    i * MS milliseconds on, and is compared with the frame the GIF shows at
    that moment: files whose writer merged equal frames, or dropped or
    lengthened some, are judged at every moment of the recording.
"""
import math
import sys

from PIL import Image, ImageChops, ImageSequence


def squared_error(shown, path):
    with Image.open(path) as source:
        diff = ImageChops.difference(shown, source.convert("RGB"))
    hist = diff.histogram()
    return sum(count * (k % 256) ** 2 for k, count in enumerate(hist)), 3 * shown.width * shown.height


def main():
    args = sys.argv[1:]
    every = None
    if args[:1] == ["--every"]:
        every = int(args[1])
        args = args[2:]
    gif, pictures = args[0], args[1:]
    squares = 0
    samples = 0
    with Image.open(gif) as im:
        if every is None:
            frames = 0
            for frame, path in zip(ImageSequence.Iterator(im), pictures):
                s, n = squared_error(frame.convert("RGB"), path)
                squares += s
                samples += n
                frames += 1
            if frames != len(pictures):
                sys.exit("gif_psnr: %s has %d frames for %d pictures" % (gif, frames, len(pictures)))
        else:
            # The frames and the moments, walked together.
            start = 0
            i = 0
            for frame in ImageSequence.Iterator(im):
                end = start + (frame.info.get("duration", 0) or 0)
                shown = None
                while i < len(pictures) and i * every < end:
                    if shown is None:
                        shown = frame.convert("RGB")
                    s, n = squared_error(shown, pictures[i])
                    squares += s
                    samples += n
                    i += 1
                start = end
            if i != len(pictures):
                sys.exit("gif_psnr: %s lasts %d ms, shorter than %d pictures every %d ms"
                         % (gif, start, len(pictures), every))
    if squares == 0:
        print("inf")
    else:
        print("%.2f" % (10 * math.log10(255 ** 2 * samples / squares)))


if __name__ == "__main__":
    main()
