"""Writes GIFs with Pillow into the folder given as the only argument.

Part of the recipe make_peer_gifs.sh (which runs it and names the versions
that made the checked-in files). The reader's conformance tests decode every
file with giflib as the reference.
"""
import random
import sys

from PIL import Image

out = sys.argv[1]
rng = random.Random(5)


def paletted(width, height, colors, seed):
    image = Image.new("P", (width, height))
    palette = []
    for i in range(colors):
        palette += [(i * 53 + seed) % 256, (i * 97 + 2 * seed) % 256, (i * 31 + 3 * seed) % 256]
    image.putpalette(palette)
    image.putdata([rng.randrange(colors) if rng.random() < 0.3 else (x // 3) % colors
                   for x in range(width * height)])
    return image


# A still picture without extensions: GIF87a, 2 colours.
paletted(23, 9, 2, 1).save(f"{out}/pil_87a_2.gif", optimize=False)
# 16 colours, tall enough for Pillow's interlacing.
paletted(31, 40, 16, 2).save(f"{out}/pil_interlaced_16.gif", optimize=False, interlace=True)
# 256 colours, not interlaced.
paletted(47, 33, 256, 3).save(f"{out}/pil_256.gif", optimize=False, interlace=False)
# An animation whose frames bring palettes of their own, with a comment of
# several sub-blocks, a loop count and varying delays.
frames = [paletted(30, 20, 4 + 4 * i, 10 * i) for i in range(4)]
frames[0].save(f"{out}/pil_anim_local.gif", save_all=True, append_images=frames[1:], optimize=False,
               duration=[30, 40, 50, 60], loop=2, comment=b"pillow " * 60, disposal=[0, 1, 2, 1])
