"""Writes the GIFs of the optimiser's identity tests into the folder given as
the only argument: animations made by Pillow directly, and the RGBA/RGB
pictures (PNG) from which make_optimize_gifs.sh has ImageMagick, gifsicle
and ffmpeg make theirs. Part of the recipe make_optimize_gifs.sh, which runs
it and names the versions that made the checked-in files.

Between them the files have transparency, frame offsets, local colour
tables, interlacing, restore-to-background and restore-to-previous, runs of
identical frames and frames that differ in a single pixel.
"""
import sys

from PIL import Image, ImageDraw

out = sys.argv[1]
W, H = 48, 36


def sprite_frames(count, background):
    """A disc and a bar moving over `background` (None: transparent)."""
    frames = []
    for i in range(count):
        im = Image.new("RGBA", (W, H), background or (0, 0, 0, 0))
        d = ImageDraw.Draw(im)
        x = 4 + (i * 5) % (W - 16)
        d.ellipse((x, 6, x + 12, 18), fill=(200, 40 + 20 * i, 60, 255))
        d.rectangle((2, 24 + (i % 3), 10 + 3 * i, 28 + (i % 3)), fill=(30, 90, 220, 255))
        frames.append(im)
    # a run of identical frames, and one that differs in a single pixel
    frames.insert(3, frames[2].copy())
    frames.insert(3, frames[2].copy())
    one = frames[-1].copy()
    one.putpixel((W - 1, H - 1), (1, 2, 3, 255))
    frames.append(one)
    return frames


# PNG pictures for the other tools: with a transparent background, and opaque.
for i, im in enumerate(sprite_frames(8, None)):
    im.save(f"{out}/ta_{i:02d}.png")
for i, im in enumerate(sprite_frames(8, (240, 230, 200, 255))):
    im.convert("RGB").save(f"{out}/tb_{i:02d}.png")


def paletted(im, colors):
    return im.convert("RGBA").quantize(colors=colors, method=Image.Quantize.FASTOCTREE)


# Pillow: transparent frames restored to the background, each with its own
# palette, interlaced.
frames = []
for i, im in enumerate(sprite_frames(6, None)):
    p = im.convert("P", palette=Image.Palette.ADAPTIVE, colors=8 + i)
    # index of a fully transparent pixel becomes the transparent index
    alpha = im.getchannel("A")
    p.paste(255, mask=alpha.point(lambda a: 255 if a == 0 else 0))
    pal = p.getpalette()[: 3 * 256]
    pal += [0] * (768 - len(pal))
    pal[765:768] = [0, 0, 0]
    p.putpalette(pal)
    p.info["transparency"] = 255
    frames.append(p)
frames[0].save(f"{out}/pil_background.gif", save_all=True, append_images=frames[1:], optimize=False,
               interlace=True, duration=[20, 30, 40, 50, 60, 70, 80, 90, 100], disposal=2, transparency=255,
               loop=0)
# Pillow: restore to previous on opaque frames.
opaque = [im.convert("RGB").convert("P", palette=Image.Palette.ADAPTIVE, colors=16)
          for im in sprite_frames(6, (250, 250, 250, 255))]
opaque[0].save(f"{out}/pil_previous.gif", save_all=True, append_images=opaque[1:], optimize=False,
               duration=40, disposal=[1, 3, 3, 1, 3, 1, 3, 1, 1, 1], loop=3, comment=b"made by Pillow")
