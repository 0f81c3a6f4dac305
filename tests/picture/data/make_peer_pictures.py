#!/usr/bin/python3
"""The recipe of the pictures in this folder, which the decoder is compared
against: made from one known picture with Pillow and ImageMagick, each beside
Pillow's own decoding. The tests use the checked-in files, so that their
results do not change with the versions of those tools installed; the recipe
is run by hand only when a picture is to be added or changed:

    /usr/bin/python3 tests/picture/data/make_peer_pictures.py           # here
    /usr/bin/python3 tests/picture/data/make_peer_pictures.py FOLDER    # elsewhere

The files here were made by Pillow 9.4.0 (Python 3.11.2) and ImageMagick
6.9.11-60 Q16. Other versions write other bytes; check the files with the
tests before committing them.

For every NAME.EXT written there is NAME.EXT.rgb: width and height as
little-endian 32-bit numbers, then the rows top first as red, green, blue.
Transparency is composited over black ((c * a + 127) // 255); BMP alpha is
ignored, as the decoder takes BMP pictures as opaque.
"""
import os
import struct
import subprocess
import sys
import zlib

from PIL import Image

W, H = 37, 23  # odd sizes: row padding, partial chroma blocks, partial bytes


def colour(x, y):
    r = (x * 255) // (W - 1)
    g = (y * 255) // (H - 1)
    b = ((x * 7 + y * 13) * 29) % 256
    if 10 <= x < 20 and 5 <= y < 12:  # a flat block and a hard edge
        r, g, b = 200, 30, 60
    return r, g, b


def alpha(x, y):
    if x < 6:
        return 0
    if x >= 30:
        return 255
    return (x * 37 + y * 11) % 256


def base_rgb():
    im = Image.new("RGB", (W, H))
    im.putdata([colour(x, y) for y in range(H) for x in range(W)])
    return im


def base_rgba():
    im = Image.new("RGBA", (W, H))
    im.putdata([colour(x, y) + (alpha(x, y),) for y in range(H) for x in range(W)])
    return im


def over_black(pixels):
    return [tuple((c * a + 127) // 255 for c in p[:3]) for p in pixels for a in (p[3],)]


def expected(path, kind):
    im = Image.open(path)
    im.load()
    if im.mode in ("I", "I;16", "I;16B"):  # 16-bit grey: keep the high byte
        rgb = [(v >> 8,) * 3 for v in im.getdata()]
    elif kind == "bmp":
        rgb = list(im.convert("RGB").getdata())
    elif im.mode in ("RGBA", "LA", "PA") or "transparency" in im.info:
        rgb = over_black(list(im.convert("RGBA").getdata()))
    else:
        rgb = list(im.convert("RGB").getdata())
    write_raw(path + ".rgb", rgb, im.width, im.height)


def write_raw(path, rgb, width=W, height=H):
    with open(path, "wb") as f:
        f.write(struct.pack("<II", width, height))
        f.write(bytes(c for p in rgb for c in p))


def convert(out, *args):
    # without the dates ImageMagick writes into PNG files, so that making the
    # files again changes only what a new version of a tool changes
    subprocess.run(["convert", *args, "-define", "png:exclude-chunks=date,time", out], check=True,
                   stdout=subprocess.DEVNULL)


def write_png(path, depth, colour_type, rows, chunks=()):
    """A PNG written by hand, for the forms neither tool writes."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    ihdr = struct.pack(">IIBBBBB", W, H, depth, colour_type, 0, 0, 0)
    data = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + b"".join(chunk(k, d) for k, d in chunks)
                + chunk(b"IDAT", zlib.compress(data)) + chunk(b"IEND", b""))


def grey_2bit_rows():
    rows = []
    for y in range(H):
        row = bytearray((W * 2 + 7) // 8)
        for x in range(W):
            row[x // 4] |= ((x + y) % 4) << (6 - 2 * (x % 4))
        rows.append(bytes(row))
    return rows


def write_pnm16(path, channels):
    """A true 16-bit picture (low bytes that differ from the high ones)."""
    samples = []
    for y in range(H):
        for x in range(W):
            r, g, b = colour(x, y)
            values = {1: (r,), 3: (r, g, b), 4: (r, g, b, alpha(x, y))}[channels]
            samples += [v * 256 + (x * 97 + y * 31 + i * 5) % 256 for i, v in enumerate(values)]
    if channels == 4:
        head = f"P7\nWIDTH {W}\nHEIGHT {H}\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
    else:
        head = f"{'P5' if channels == 1 else 'P6'}\n{W} {H}\n65535\n"
    with open(path, "wb") as f:
        f.write(head.encode() + struct.pack(f">{len(samples)}H", *samples))


def main(out):
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)
    rgb, rgba = base_rgb(), base_rgba()
    palette = rgb.quantize(colors=256)
    made = []  # (file, kind)

    def save(im, name, kind, **options):
        im.save(p(name), **options)
        made.append((name, kind))

    def magick(name, kind, *args, prefix=""):
        # prefix (PNG48:, BMP3: ...) picks ImageMagick's variant of the format
        convert(prefix + p(name), *args)
        made.append((name, kind))

    # PNG
    save(rgb, "rgb.png", "png")
    save(rgba, "rgba.png", "png")
    save(rgb.convert("L"), "grey.png", "png")
    save(rgba.convert("LA"), "grey_alpha.png", "png")
    save(palette, "palette.png", "png")
    trns = bytes((i * 5) % 256 for i in range(256))
    save(palette, "palette_trns.png", "png", transparency=trns)
    save(rgb.quantize(colors=16), "palette_4bit.png", "png", bits=4)
    save(rgb.quantize(colors=2), "palette_1bit.png", "png", bits=1)
    save(rgb.convert("1"), "grey_1bit.png", "png")
    save(rgb, "rgb_trns.png", "png", transparency=(200, 30, 60))
    save(rgb.convert("L"), "grey_trns.png", "png", transparency=rgb.convert("L").getpixel((12, 6)))
    # Pillow takes a 2-bit tRNS value for an 8-bit one, so these two carry
    # their expected pixels from the rows written.
    levels = [((x + y) % 4) for y in range(H) for x in range(W)]
    write_png(p("grey_2bit.png"), 2, 0, grey_2bit_rows())
    write_raw(p("grey_2bit.png.rgb"), [(v * 85,) * 3 for v in levels])
    write_png(p("grey_2bit_trns.png"), 2, 0, grey_2bit_rows(), [(b"tRNS", b"\0\2")])
    write_raw(p("grey_2bit_trns.png.rgb"), [((0 if v == 2 else v * 85),) * 3 for v in levels])
    save(rgb.quantize(colors=4), "palette_2bit.png", "png", bits=2)
    write_pnm16(p("src16.ppm"), 3)
    write_pnm16(p("src16.pgm"), 1)
    write_pnm16(p("src16.pam"), 4)
    magick("rgb16.png", "png", p("src16.ppm"), prefix="PNG48:")
    magick("grey16.png", "png", p("src16.pgm"), "-define", "png:bit-depth=16", "-define", "png:color-type=0")
    magick("rgba16.png", "png", p("src16.pam"), "-define", "png:bit-depth=16", "-define", "png:color-type=6")
    magick("interlaced_rgb.png", "png", p("rgb.png"), "-interlace", "PNG", "-define", "png:color-type=2")
    magick("interlaced_rgba.png", "png", p("rgba.png"), "-interlace", "PNG", "-define", "png:color-type=6")
    magick("interlaced_palette.png", "png", p("palette_trns.png"), "-interlace", "PNG")

    # JPEG
    save(rgb, "q90_444.jpg", "jpeg", quality=90, subsampling=0)
    save(rgb, "q75_420.jpg", "jpeg", quality=75, subsampling=2)
    save(rgb, "progressive.jpg", "jpeg", quality=85, progressive=True)
    save(rgb.convert("L"), "grey.jpg", "jpeg", quality=90)
    save(rgb.convert("CMYK"), "cmyk.jpg", "jpeg", quality=95)

    # BMP
    save(rgb, "rgb24.bmp", "bmp")
    save(palette, "palette8.bmp", "bmp")
    save(rgb.convert("1"), "mono1.bmp", "bmp")
    save(rgba, "bgra32.bmp", "bmp")
    magick("v3_24.bmp", "bmp", p("rgb.png"), prefix="BMP3:")
    magick("v5_alpha32.bmp", "bmp", p("rgba.png"), prefix="BMP:")
    magick("core24.bmp", "bmp", p("rgb.png"), prefix="BMP2:")
    magick("palette4.bmp", "bmp", p("palette_4bit.png"), "-type", "Palette", prefix="BMP3:")

    # GIF
    save(palette, "palette.gif", "gif")
    save(palette, "transparent.gif", "gif", transparency=7)
    second = Image.new("RGB", (W, H), (0, 0, 255)).quantize(colors=2)
    save(palette, "animated.gif", "gif", save_all=True, append_images=[second], duration=100, loop=0)
    magick("interlaced.gif", "gif", p("palette.gif"), "-interlace", "GIF")

    for name, kind in made:
        expected(p(name), kind)
    for name in ("src16.ppm", "src16.pgm", "src16.pam"):
        os.remove(p(name))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
