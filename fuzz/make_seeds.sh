#!/usr/bin/env bash
# Rebuilds the seed corpora of the fuzz targets:
#   fuzz/corpus/gif_reader/  GIF files for GifReader
#   fuzz/corpus/add_frame/   BMP, JPEG, PNG and GIF files for GifMaker::AddFrame
#
# Recipe (all pictures are tiny, so every seed stays at a few KB):
#   GIF  - ImageMagick: still, animated, interlaced, 2/4/16-colour tables,
#          local colour tables, comments, transparency, disposal methods;
#        - gifsicle: GIF87a (no extensions, several images), optimised
#          sub-rectangles, comments, names, loop counts, interlacing, foreign
#          application extensions, an unknown extension label (damaged file);
#        - ffmpeg: animation with per-frame offsets and transparency;
#        - Pillow: grey, 1-bit, palette with transparency, comments, loop count;
#        - crafted here: no colour table at all (default palettes for 1, 4 and
#          8 bits), plain-text and application extensions between a graphic
#          control extension and its image, comments of several sub-blocks,
#          zero bytes between blocks, lower-case "gif89A", missing trailer,
#          files cut inside image data or right after a descriptor, bad LZW
#          streams (codes beyond the table, no clear code, no end code, a
#          full code table with deferred clear), interlaced frames of 1 to 9
#          rows, frames larger than the screen, looping extensions that are not
#          what they seem, and one noisy frame larger than 32 KB of image data
#          (the only seed above a few KB: it crosses the decoder's window).
#   BMP  - crafted here: 1, 4, 8 bits with palettes (full and short), 16 bits
#          5-5-5 and 5-6-5 bit fields, 24 and 32 bits, 32 bits with alpha mask
#          in V4 and V5 headers, bottom-up and top-down rows, RLE8 and RLE4
#          (runs, literal runs, deltas), OS/2 core headers, odd widths;
#        - ImageMagick bmp2:/bmp3:/bmp: of the same picture.
#   JPEG - ImageMagick: colour 4:2:0, 4:4:4, 4:2:2, grey, CMYK (Adobe),
#          progressive, odd size; cjpeg: arithmetic coding, restart markers.
#   PNG  - Pillow: 1-bit grey, 8-bit grey, grey+alpha, RGB, RGBA, palette at
#          1/2/4/8 bits, palette+tRNS, grey+tRNS, RGB+tRNS, 16-bit grey;
#        - ImageMagick: 16-bit RGB and RGBA, Adam7 interlaced (RGB, palette,
#          grey), 2-bit grey, 16-bit grey+alpha.
#   GIF  - a handful of the GIF seeds above go to add_frame as well.
#
# Needs: ImageMagick (convert), gifsicle, ffmpeg, cjpeg (libjpeg-turbo-progs)
# and python3 with Pillow (Debian: python3-pil). Outputs are committed; run
# this only to regenerate them.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
reader=$here/corpus/gif_reader
adder=$here/corpus/add_frame
PY=${PYTHON:-/usr/bin/python3}
CONVERT=${CONVERT:-convert}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for tool in "$CONVERT" gifsicle ffmpeg cjpeg "$PY"; do
  command -v "$tool" >/dev/null || { echo "make_seeds.sh: $tool is missing" >&2; exit 1; }
done
"$PY" -c 'import PIL' || { echo "make_seeds.sh: Pillow is missing for $PY" >&2; exit 1; }

rm -rf "$reader" "$adder"
mkdir -p "$reader" "$adder"

im() { "$CONVERT" "$@"; }
# Deterministic pictures: plasma with a fixed seed, gradients.
im -seed 7 -size 32x24 plasma:fractal "$tmp/base.png"
im -seed 1 -size 24x16 plasma:fractal "$tmp/f1.png"
im -seed 2 -size 24x16 plasma:fractal "$tmp/f2.png"
im -seed 3 -size 24x16 plasma:fractal "$tmp/f3.png"
im -size 13x7 gradient:'#ff8000-#0040ff' "$tmp/odd.png"

# ---------------------------------------------------------------- GIF, tools
im "$tmp/base.png" "$reader/im_still.gif"
im -delay 10 -loop 0 "$tmp/f1.png" "$tmp/f2.png" "$tmp/f3.png" "$reader/im_anim.gif"
im -delay 7 -loop 3 "$tmp/f1.png" \( "$tmp/f2.png" -colors 16 \) \( "$tmp/f3.png" -colors 4 \) "$reader/im_anim_local.gif"
im -interlace GIF -delay 5 "$tmp/f1.png" "$tmp/f2.png" "$reader/im_interlaced.gif"
im -comment "made by the seed script" "$tmp/f1.png" "$reader/im_comment.gif"
im "$tmp/base.png" -colors 2 "$reader/im_2colours.gif"
im "$tmp/base.png" -colors 4 "$reader/im_4colours.gif"
im "$tmp/base.png" -colors 16 -interlace GIF "$reader/im_16colours_interlaced.gif"
im "$tmp/f1.png" -fuzz 30% -transparent white "$reader/im_transparent.gif"
im -dispose Background -delay 4 "$tmp/f1.png" -dispose Previous "$tmp/f2.png" -dispose None "$tmp/f3.png" "$reader/im_dispose.gif"

gifsicle --merge --no-comments --no-extensions --no-app-extensions --no-loopcount \
  "$reader/im_still.gif" "$reader/im_2colours.gif" >"$tmp/two.gif"
gifsicle --no-loopcount "$tmp/two.gif" >"$reader/gs_87a_two_images.gif"
gifsicle -O3 --loopcount=forever "$reader/im_anim.gif" >"$reader/gs_optimised.gif"
im "$tmp/f1.png" "$tmp/f1.gif"
im "$tmp/f2.png" "$tmp/f2.gif"
gifsicle --merge --loopcount=5 --comment "frame one" "$tmp/f1.gif" --name second "$tmp/f2.gif" \
  >"$reader/gs_comments_names.gif"
gifsicle -i --delay 20 --disposal background "$reader/im_anim.gif" >"$reader/gs_interlaced.gif"
gifsicle --app-extension XMPDataXMP "seed xmp" --app-extension ICCRGBG1012 "not a loop" \
  "$reader/im_still.gif" >"$reader/gs_app_extensions.gif"
gifsicle --extension 2 "unknown label" "$reader/im_still.gif" >"$reader/gs_unknown_label.gif"
gifsicle --extension 1 "plain-ish text" "$reader/im_2colours.gif" >"$reader/gs_plain_text_ext.gif"
gifsicle -k 8 --crop 4,4+12x9 "$reader/im_anim.gif" >"$reader/gs_cropped_8colours.gif"

ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=5 -t 0.6 -loop 0 -y "$reader/ff_testsrc.gif"
ffmpeg -v error -f lavfi -i "mandelbrot=size=24x16:rate=4" -t 0.5 -gifflags +transdiff \
  -loop 2 -y "$reader/ff_mandelbrot.gif"

"$PY" - "$reader" "$tmp" <<'EOF'
import sys
from PIL import Image
out, tmp = sys.argv[1], sys.argv[2]
frames = [Image.open(f"{tmp}/f{i}.png").convert("RGB") for i in (1, 2, 3)]
pal = [f.convert("P", palette=Image.ADAPTIVE, colors=32) for f in frames]
pal[0].save(f"{out}/pil_anim.gif", save_all=True, append_images=pal[1:], duration=[30, 40, 50],
            loop=2, comment=b"pillow comment", disposal=[0, 1, 2], optimize=False)
pal[0].save(f"{out}/pil_transparent.gif", transparency=3, optimize=False)
frames[0].convert("L").save(f"{out}/pil_grey.gif")
frames[0].convert("1").save(f"{out}/pil_1bit.gif")
EOF

# ------------------------------------------------------- GIF and BMP, crafted
"$PY" - "$reader" "$adder" <<'EOF'
import random
import struct
import sys

reader, adder = sys.argv[1], sys.argv[2]
rng = random.Random(12345)


def lzw(indices, m, *, clear_first=True, end=True, defer_full=False, clear_every=None):
    """GIF LZW code stream (bytes, before sub-blocking) for `indices`."""
    clear, eoi = 1 << m, (1 << m) + 1
    acc = nbits = 0
    out = bytearray()

    def emit(code, width):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 255)
            acc >>= 8
            nbits -= 8

    def reset():
        return {(i,): i for i in range(clear)}, m + 1, eoi + 1

    table, width, nxt = reset()
    if clear_first:
        emit(clear, width)
    w = ()
    since_clear = 0
    for k in indices:
        wk = w + (k,)
        if wk in table:
            w = wk
            continue
        emit(table[w], width)
        since_clear += 1
        if nxt < 4096:
            table[wk] = nxt
            nxt += 1
            if nxt > (1 << width) and width < 12:
                width += 1
        elif not defer_full:
            emit(clear, width)
            table, width, nxt = reset()
        if clear_every and since_clear >= clear_every:
            emit(clear, width)
            table, width, nxt = reset()
            since_clear = 0
        w = (k,)
    if w:
        emit(table[w], width)
        # The decoder adds an entry for this code too; keep widths in step.
        if nxt < 4096:
            nxt += 1
            if nxt > (1 << width) and width < 12:
                width += 1
    if end:
        emit(eoi, width)
    if nbits:
        out.append(acc & 255)
    return bytes(out)


def subblocks(data, size=255):
    b = bytearray()
    for i in range(0, len(data), size):
        chunk = data[i:i + size]
        b.append(len(chunk))
        b += chunk
    return bytes(b)


def table(n, seed=0):
    r = random.Random(seed)
    return bytes(r.randrange(256) for _ in range(3 * n))


def header(w, h, gct_bits=None, version=b"GIF89a", bg=0, size_field=None):
    packed = 0
    if gct_bits is not None:
        packed = 0x80 | ((gct_bits - 1) << 4) | (gct_bits - 1)
    elif size_field is not None:
        packed = size_field - 1
    return version + struct.pack("<HHBBB", w, h, packed, bg, 0)


def gce(delay=10, disposal=0, transparent=None):
    packed = (disposal & 7) << 2 | (1 if transparent is not None else 0)
    return b"\x21\xf9\x04" + struct.pack("<BHB", packed, delay, transparent or 0) + b"\x00"


def descriptor(w, h, left=0, top=0, lct_bits=None, interlace=False):
    packed = (0x40 if interlace else 0)
    if lct_bits is not None:
        packed |= 0x80 | (lct_bits - 1)
    return b"\x2c" + struct.pack("<HHHHB", left, top, w, h, packed)


def image(w, h, m, pixels=None, lct_bits=None, interlace=False, left=0, top=0, **kw):
    if pixels is None:
        pixels = [(x * 3 + y * 5) % (1 << m) for y in range(h) for x in range(w)]
    rows = [pixels[y * w:(y + 1) * w] for y in range(h)]
    if interlace:
        order = list(range(0, h, 8)) + list(range(4, h, 8)) + list(range(2, h, 4)) + list(range(1, h, 2))
        rows = [rows[y] for y in order]
    flat = [p for r in rows for p in r]
    body = descriptor(w, h, left, top, lct_bits, interlace)
    if lct_bits is not None:
        body += table(1 << lct_bits, seed=w * 31 + h)
    return body + bytes([m]) + subblocks(lzw(flat, m, **kw)) + b"\x00"


def comment(text, pieces=1):
    step = max(1, len(text) // pieces)
    parts = [text[i:i + step] for i in range(0, len(text), step)]
    return b"\x21\xfe" + b"".join(bytes([len(p)]) + p for p in parts) + b"\x00"


def loop_ext(count=0, ident=b"NETSCAPE2.0", sub=b"\x01"):
    data = sub + struct.pack("<H", count)
    return b"\x21\xff\x0b" + ident + bytes([len(data)]) + data + b"\x00"


def save(folder, name, data):
    with open(f"{folder}/{name}", "wb") as f:
        f.write(data)


T = b"\x3b"
g = {}
# No colour table anywhere: default palettes of 2, 16 and 256 entries.
g["craft_no_table_1bit.gif"] = header(8, 4, size_field=1) + image(8, 4, 2, [i % 2 for i in range(32)]) + T
g["craft_no_table_4bit.gif"] = header(9, 5, size_field=4) + image(9, 5, 4) + T
g["craft_no_table_8bit.gif"] = header(10, 6, size_field=8) + image(10, 6, 8) + T
# Global table of 256 with a frame that has a 2-entry local table.
g["craft_local_2.gif"] = header(12, 8, 8) + table(256, 1) + gce(5) + image(12, 8, 2, lct_bits=1) + T
# Extensions between a graphic control extension and its image.
plain_text = b"\x21\x01\x0c" + struct.pack("<HHHHBBBB", 0, 0, 8, 8, 4, 4, 1, 0) + subblocks(b"hello") + b"\x00"
app = b"\x21\xff\x0bXMPDataXMP" + subblocks(b"<x/>" * 20) + b"\x00"
g["craft_between.gif"] = (header(8, 8, 2) + table(4, 2) + loop_ext(7) + gce(3, 1) + plain_text + app
                          + comment(b"frame note") + image(8, 8, 2) + gce(4, 2, 1) + comment(b"two parts here", 2)
                          + image(8, 8, 2, left=2, top=1) + comment(b"whole animation") + T)
# Comment of several sub-blocks; zero bytes between blocks; lower-case header.
g["craft_zero_bytes.gif"] = (header(6, 6, 1, version=b"gif89A") + table(2, 3) + b"\x00\x00" + comment(b"abcdefgh", 3)
                             + b"\x00" + image(6, 6, 2) + b"\x00\x00" + T)
g["craft_gif87a_three.gif"] = (header(16, 16, 4, version=b"GIF87a") + table(16, 4) + image(16, 16, 4)
                               + image(8, 8, 4, left=4, top=4) + image(4, 4, 4, lct_bits=3, left=12, top=12) + T)
# Ends without a trailer; cut inside image data; cut right after a descriptor.
full = header(10, 10, 3) + table(8, 5) + gce(2) + image(10, 10, 3) + gce(2) + image(10, 10, 3) + gce(2) + image(10, 10, 3)
g["craft_no_trailer.gif"] = full
g["craft_cut_in_data.gif"] = full[:-8]
g["craft_cut_after_descriptor.gif"] = header(10, 10, 3) + table(8, 5) + gce(2) + descriptor(10, 10, lct_bits=2) + table(4)
g["craft_cut_in_table.gif"] = header(10, 10, 3) + table(8, 5) + descriptor(10, 10, lct_bits=2) + table(4)[:5] + b"\x02"
# Bad LZW streams.
g["craft_lzw_no_clear.gif"] = header(8, 8, 2) + table(4) + image(8, 8, 2, clear_first=False) + T
g["craft_lzw_no_end.gif"] = header(8, 8, 2) + table(4) + image(8, 8, 2, end=False) + T
g["craft_lzw_bad_code.gif"] = (header(8, 8, 2) + table(4) + descriptor(8, 8) + b"\x02" + subblocks(bytes([0x04 | 0x38, 0xff, 0x7f, 0x01]))
                               + b"\x00" + T)
g["craft_lzw_short_data.gif"] = (header(20, 20, 8) + table(256) + descriptor(20, 20) + b"\x08"
                                 + subblocks(lzw(list(range(40)), 8)) + b"\x00" + T)
g["craft_lzw_long_data.gif"] = (header(4, 4, 8) + table(256) + descriptor(4, 4) + b"\x08"
                                + subblocks(lzw(list(range(200)), 8)) + b"\x00" + T)
g["craft_lzw_min_size_0.gif"] = header(4, 4, 1) + table(2) + descriptor(4, 4) + b"\x00" + subblocks(b"\x01\x02\x03") + b"\x00" + T
g["craft_lzw_min_size_12.gif"] = header(4, 4, 8) + table(256) + descriptor(4, 4) + b"\x0c" + subblocks(b"\x00\x10\x01") + b"\x00" + T
g["craft_lzw_clear_often.gif"] = header(16, 16, 4) + table(16) + image(16, 16, 4, clear_every=7) + T
noise = [rng.randrange(256) for _ in range(64 * 64)]
g["craft_lzw_full_table_deferred.gif"] = header(64, 64, 8) + table(256) + image(64, 64, 8, noise, defer_full=True) + T
g["craft_lzw_full_table_clear.gif"] = header(64, 64, 8) + table(256) + image(64, 64, 8, noise) + T
# Interlaced frames of every small height, odd widths.
body = b"".join(gce(1) + image(3 + h, h, 2, interlace=True) for h in range(1, 10))
g["craft_interlaced_heights.gif"] = header(12, 9, 2) + table(4) + body + T
# Frame larger than the screen, zero-sized frames, odd positions.
g["craft_frame_outside.gif"] = (header(4, 4, 2) + table(4) + gce(1) + image(9, 7, 2, left=65530, top=3)
                                + gce(1) + descriptor(0, 5) + b"\x02\x01\x00\x00" + gce(1) + descriptor(5, 0) + b"\x02\x00" + T)
# Looping extensions that are not quite what they seem.
g["craft_loop_variants.gif"] = (header(4, 4, 1) + table(2) + loop_ext(9, b"ANIMEXTS1.0") + loop_ext(3, sub=b"\x02")
                                + b"\x21\xff\x0bNETSCAPE2.0\x01\x01\x00" + b"\x21\xff\x0b" + b"NETSCAPE2.0" + b"\x00"
                                + image(4, 4, 2) + T)
g["craft_loop_at_end.gif"] = header(4, 4, 1) + table(2) + image(4, 4, 2) + b"\x21\xff\x0bNETSCAPE2.0\x03\x01"
g["craft_comment_at_end.gif"] = header(4, 4, 1) + table(2) + image(4, 4, 2) + b"\x21\xfe\x05ab"
g["craft_gce_at_end.gif"] = header(4, 4, 1) + table(2) + image(4, 4, 2) + gce(3)[:5]
g["craft_gce_twice.gif"] = header(4, 4, 1) + table(2) + gce(3) + gce(9, 2, 1) + image(4, 4, 2) + T
g["craft_gce_odd_size.gif"] = (header(4, 4, 1) + table(2) + b"\x21\xf9\x05\x01\x02\x03\x04\x05\x00" + image(4, 4, 2)
                               + b"\x21\xf9\x04\x01\x02\x00\x00\x04\x01\x02\x03\x04\x00" + image(4, 4, 2) + T)
g["craft_minimal_35.gif"] = header(1, 1, 1) + bytes(6) + descriptor(1, 1) + b"\x02\x02\x44\x01\x00" + T
g["craft_version_88a.gif"] = header(1, 1, 1, version=b"GIF88a") + bytes(6) + image(1, 1, 2) + T
g["craft_33_bytes.gif"] = (header(1, 1, 1) + bytes(6) + image(1, 1, 2) + T)[:33]
g["craft_not_gif.gif"] = b"\x89PNG\r\n\x1a\n" + bytes(40)
# Many tiny frames (frame table growth, the per-input frame cap).
tiny = gce(0) + descriptor(1, 1) + b"\x02\x02\x44\x01\x00"
g["craft_many_frames.gif"] = header(1, 1, 1) + table(2) + tiny * 150 + T
for name, data in g.items():
    save(reader, name, data)

# One frame with more than 32 KB of image data: the decoder's input window
# refills in the middle of it.
big = [rng.randrange(256) for _ in range(160 * 150)]
save(reader, "craft_window_refill.gif", header(160, 150, 8) + table(256) + gce(1) + image(160, 150, 8, big, defer_full=True) + T)

for name in ("craft_no_table_4bit.gif", "craft_gif87a_three.gif", "craft_between.gif",
             "craft_interlaced_heights.gif", "craft_lzw_bad_code.gif", "craft_cut_in_data.gif"):
    save(adder, name, g[name])


# ------------------------------------------------------------------------ BMP
def colour(x, y, w, h):
    return (x * 255 // max(1, w - 1), y * 255 // max(1, h - 1), (x * 7 + y * 13) & 255)


def bmp(w, h, bpp, *, topdown=False, palette_size=None, compression=0, masks=None, info=40, core=False,
        rle=None, pixel=None):
    pal = b""
    if bpp <= 8:
        n = palette_size if palette_size is not None else 1 << bpp
        r = random.Random(bpp * 100 + n)
        pal = b"".join(bytes([r.randrange(256), r.randrange(256), r.randrange(256)]) + (b"" if core else b"\x00")
                       for _ in range(n))
    stride = (w * bpp + 31) // 32 * 4
    rows = []
    for y in range(h):
        row = bytearray()
        acc = nb = 0
        for x in range(w):
            if bpp <= 8:
                n = palette_size if palette_size is not None else 1 << bpp
                v = ((x + 2 * y) % n)
                acc = (acc << bpp) | v
                nb += bpp
                while nb >= 8:
                    row.append((acc >> (nb - 8)) & 255)
                    nb -= 8
            else:
                r, g_, b = colour(x, y, w, h)
                if bpp == 16 and masks is None:
                    v = (r >> 3) << 10 | (g_ >> 3) << 5 | (b >> 3)
                    row += struct.pack("<H", v)
                elif bpp == 16:
                    v = (r >> 3) << 11 | (g_ >> 2) << 5 | (b >> 3)
                    row += struct.pack("<H", v)
                elif bpp == 24:
                    row += bytes([b, g_, r])
                else:
                    row += bytes([b, g_, r, (x * 40) & 255])
        if nb:
            row.append((acc << (8 - nb)) & 255)
        row += bytes(stride - len(row))
        rows.append(bytes(row))
    stored = rows if topdown else rows[::-1]
    data = rle if rle is not None else b"".join(stored)
    if core:
        ih = struct.pack("<IHHHH", 12, w, h, 1, bpp)
    else:
        ih = struct.pack("<IiiHHIIiiII", info, w, -h if topdown else h, 1, bpp, compression, len(data), 2835, 2835,
                         palette_size or 0, 0)
        if info >= 52 and masks is not None:
            ih += struct.pack("<IIII", *masks)
        elif info >= 52:
            ih += bytes(16)
        ih += bytes(info - len(ih))
        if info == 40 and compression == 3 and masks is not None:
            ih += struct.pack("<III", *masks[:3])
    off = 14 + len(ih) + len(pal)
    return b"BM" + struct.pack("<IHHI", off + len(data), 0, 0, off) + ih + pal + data


b = {}
for bpp in (1, 4, 8, 24, 32):
    b[f"bmp_{bpp}bit_bottom_up.bmp"] = bmp(13, 7, bpp)
    b[f"bmp_{bpp}bit_top_down.bmp"] = bmp(13, 7, bpp, topdown=True)
b["bmp_16bit_555.bmp"] = bmp(13, 7, 16)
b["bmp_16bit_555_top_down.bmp"] = bmp(13, 7, 16, topdown=True)
b["bmp_16bit_565_bitfields.bmp"] = bmp(13, 7, 16, compression=3, masks=(0xF800, 0x07E0, 0x001F, 0))
b["bmp_32bit_bitfields.bmp"] = bmp(13, 7, 32, compression=3, masks=(0xFF0000, 0xFF00, 0xFF, 0))
b["bmp_32bit_alpha_v4.bmp"] = bmp(13, 7, 32, compression=3, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000), info=108)
b["bmp_32bit_alpha_v5_top_down.bmp"] = bmp(13, 7, 32, compression=3, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000),
                                           info=124, topdown=True)
b["bmp_8bit_short_palette.bmp"] = bmp(13, 7, 8, palette_size=5)
b["bmp_4bit_short_palette.bmp"] = bmp(13, 7, 4, palette_size=3)
b["bmp_core_8bit.bmp"] = bmp(13, 7, 8, core=True)
b["bmp_core_24bit.bmp"] = bmp(13, 7, 24, core=True)
b["bmp_1x1_24bit.bmp"] = bmp(1, 1, 24)
b["bmp_recorder_form.bmp"] = bmp(32, 24, 24)
# RLE8: encoded runs, a literal run, a delta, end of line, end of bitmap.
rle8 = bytearray()
for y in range(6):
    rle8 += bytes([5, y, 3, 7])
    rle8 += bytes([0, 4, 1, 2, 3, 4])
    rle8 += bytes([0, 0])
rle8 += bytes([0, 2, 3, 1, 2, 9, 0, 1])
b["bmp_rle8.bmp"] = bmp(12, 8, 8, compression=1, rle=bytes(rle8))
rle4 = bytearray()
for y in range(5):
    rle4 += bytes([6, 0x12, 0, 5, 0x34, 0x56, 0x70, 0])
    rle4 += bytes([0, 0])
rle4 += bytes([0, 2, 1, 1, 3, 0xAB, 0, 1])
b["bmp_rle4.bmp"] = bmp(11, 7, 4, compression=2, rle=bytes(rle4))
# Sizes at the limits: wider than a GIF can hold, more pixels than allowed,
# dimensions that the data cannot fill.
rle_wide = bytearray()
for _ in range(70000 // 250):
    rle_wide += bytes([250, 0x12])
rle_wide += bytes([0, 0, 0, 1])
b["bmp_rle4_too_wide.bmp"] = bmp(70000, 1, 4, compression=2, rle=bytes(rle_wide))
b["bmp_huge_header_only.bmp"] = bmp(1, 1, 24)[:18] + struct.pack("<ii", 40000, 40000) + bmp(1, 1, 24)[26:]
for name, data in b.items():
    save(adder, name, data)
save(adder, "craft_gif_huge_frame.gif", header(65535, 65535, 1) + table(2) + descriptor(65535, 65535) + b"\x02\x02\x44\x01\x00" + T)
EOF

# ------------------------------------------------------------ BMP, ImageMagick
im "$tmp/odd.png" bmp2:"$adder/im_bmp2.bmp"
im "$tmp/odd.png" bmp3:"$adder/im_bmp3.bmp"
im "$tmp/odd.png" -alpha set bmp:"$adder/im_bmp4_alpha.bmp"
im "$tmp/odd.png" -colors 16 -compress RLE bmp3:"$adder/im_bmp3_rle.bmp"

# ------------------------------------------------------------------------ JPEG
im "$tmp/base.png" -strip -quality 80 "$adder/jpeg_420.jpg"
im "$tmp/base.png" -strip -quality 90 -sampling-factor 1x1 "$adder/jpeg_444.jpg"
im "$tmp/base.png" -strip -quality 70 -sampling-factor 2x1 "$adder/jpeg_422.jpg"
im "$tmp/base.png" -strip -colorspace Gray "$adder/jpeg_grey.jpg"
im "$tmp/base.png" -strip -colorspace CMYK "$adder/jpeg_cmyk.jpg"
im "$tmp/base.png" -strip -interlace JPEG "$adder/jpeg_progressive.jpg"
im "$tmp/odd.png" -strip "$adder/jpeg_odd_size.jpg"
im "$tmp/base.png" ppm:- | cjpeg -arithmetic >"$adder/jpeg_arithmetic.jpg"
im "$tmp/base.png" ppm:- | cjpeg -restart 1 -quality 60 >"$adder/jpeg_restart.jpg"
im "$tmp/odd.png" -colorspace Gray pgm:- | cjpeg -progressive >"$adder/jpeg_grey_progressive.jpg"

# ------------------------------------------------------------------------- PNG
"$PY" - "$adder" "$tmp" <<'EOF'
import sys
from PIL import Image
out, tmp = sys.argv[1], sys.argv[2]
base = Image.open(f"{tmp}/base.png").convert("RGB").resize((16, 12))
base.convert("1").save(f"{out}/png_grey_1bit.png")
base.convert("L").save(f"{out}/png_grey_8bit.png")
base.convert("LA").save(f"{out}/png_grey_alpha.png")
base.save(f"{out}/png_rgb.png")
rgba = base.convert("RGBA")
rgba.putalpha(Image.linear_gradient("L").resize((16, 12)))
rgba.save(f"{out}/png_rgba.png")
for bits in (1, 2, 4, 8):
    p = base.convert("P", palette=Image.ADAPTIVE, colors=1 << bits)
    p.save(f"{out}/png_palette_{bits}bit.png", bits=bits)
p = base.convert("P", palette=Image.ADAPTIVE, colors=16)
p.save(f"{out}/png_palette_trns.png", transparency=bytes([0, 128, 255, 40]))
base.convert("L").save(f"{out}/png_grey_trns.png", transparency=100)
base.save(f"{out}/png_rgb_trns.png", transparency=(10, 20, 30))
base.convert("L").point(lambda v: v * 257, "I").convert("I;16").save(f"{out}/png_grey_16bit.png")
Image.new("L", (70000, 1), 90).save(f"{out}/png_too_wide.png")
Image.new("L", (1, 70000), 90).save(f"{out}/png_too_tall.png")

# Declares 20000 x 20000 pixels (beyond the pixel limit) with one row of data.
import struct, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 20000, 20000, 8, 0, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(bytes(20001))) + chunk(b"IEND", b""))
open(f"{out}/png_too_large.png", "wb").write(png)

# A small JPEG whose frame header claims 65000 x 65000.
jpeg = bytearray(open(f"{out}/jpeg_odd_size.jpg", "rb").read())
at = jpeg.find(b"\xff\xc0")
jpeg[at + 5:at + 9] = struct.pack(">HH", 65000, 65000)
open(f"{out}/jpeg_too_large.jpg", "wb").write(bytes(jpeg))
EOF
im "$tmp/odd.png" -strip -define png:exclude-chunks=date,time -depth 16 PNG48:"$adder/png_rgb_16bit.png"
im "$tmp/odd.png" -strip -define png:exclude-chunks=date,time -alpha set -depth 16 PNG64:"$adder/png_rgba_16bit.png"
im "$tmp/odd.png" -strip -interlace PNG PNG24:"$adder/png_rgb_interlaced.png"
im "$tmp/odd.png" -strip -colors 8 -interlace PNG PNG8:"$adder/png_palette_interlaced.png"
im "$tmp/odd.png" -strip -colorspace Gray -interlace PNG "$adder/png_grey_interlaced.png"
im "$tmp/odd.png" -strip -colorspace Gray -depth 2 -define png:bit-depth=2 -define png:color-type=0 \
  "$adder/png_grey_2bit.png"
im "$tmp/odd.png" -strip -colorspace Gray -alpha set -depth 16 -define png:color-type=4 \
  "$adder/png_grey_alpha_16bit.png"

# ------------------------------------------------------------ GIF for AddFrame
for f in im_still.gif im_anim_local.gif im_interlaced.gif gs_87a_two_images.gif pil_transparent.gif; do
  cp "$reader/$f" "$adder/$f"
done

echo "gif_reader: $(ls "$reader" | wc -l) files, $(du -sh "$reader" | cut -f1)"
echo "add_frame:  $(ls "$adder" | wc -l) files, $(du -sh "$adder" | cut -f1)"
