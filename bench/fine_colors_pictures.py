#!/usr/bin/python3
"""Writes three screen recordings of 1280x720 PNG frames for the colour
benchmark, the same bytes on every run:

  terminal/  a terminal session: coloured prompt, typed commands, output, scrolling
  ui/        a desktop with a gradient wallpaper, a window dragged across it
             (with a soft shadow) and a moving pointer
  video/     a player window with a 480x270 area of moving, grainy picture

Usage: fine_colors_pictures.py OUT_DIR [FRAMES]   (default 60 frames each)
"""
import os
import random
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

W, H = 1280, 720
MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def font(path, size):
    try:
        return ImageFont.truetype(path, size)
    except OSError:
        return ImageFont.load_default()


def save(img, folder, i):
    img.save(os.path.join(folder, "f%03d.png" % i), compress_level=1)


def terminal(folder, frames):
    f = font(MONO, 15)
    rng = random.Random(11)
    commands = ["ls -la src/", "git status", "make -j8 all", "grep -rn TODO src | head",
                "cat notes.txt", "python3 tools/report.py --all", "du -sh build", "git log --oneline -5"]
    colours = [(204, 204, 204), (106, 153, 85), (86, 156, 214), (206, 145, 120), (220, 220, 170), (244, 71, 71)]
    lines = []  # (segments) each segment (text, colour)
    cmd, typed, frame_lines = 0, 0, []
    for i in range(frames):
        current = commands[cmd % len(commands)]
        if typed < len(current):
            typed = min(len(current), typed + rng.randint(2, 5))
        else:
            lines.append([("user@host", (106, 153, 85)), (":", (204, 204, 204)), ("~/project", (86, 156, 214)),
                          ("$ " + current, (204, 204, 204))])
            for k in range(rng.randint(3, 9)):
                words = " ".join("%s%d" % (rng.choice(["file", "item", "build", "obj", "test"]), rng.randint(0, 999))
                                 for _ in range(rng.randint(3, 10)))
                lines.append([(words, rng.choice(colours))])
            cmd += 1
            typed = 0
        img = Image.new("RGB", (W, H), (30, 30, 30))
        d = ImageDraw.Draw(img)
        d.rectangle([0, 0, W, 28], fill=(60, 60, 60))
        d.text((12, 6), "user@host: ~/project", font=f, fill=(230, 230, 230))
        for k, c in enumerate([(255, 95, 86), (255, 189, 46), (39, 201, 63)]):
            d.ellipse([W - 80 + 22 * k, 8, W - 66 + 22 * k, 22], fill=c)
        shown = lines[-36:]
        y = 36
        for segs in shown:
            x = 10
            for text, colour in segs:
                d.text((x, y), text, font=f, fill=colour)
                x += int(d.textlength(text, font=f))
            y += 18
        x = 10
        for text, colour in [("user@host", (106, 153, 85)), (":", (204, 204, 204)), ("~/project", (86, 156, 214)),
                             ("$ " + current[:typed], (204, 204, 204))]:
            d.text((x, y), text, font=f, fill=colour)
            x += int(d.textlength(text, font=f))
        if i % 6 < 3:
            d.rectangle([x + 1, y + 1, x + 9, y + 17], fill=(204, 204, 204))
        save(img, folder, i)


def wallpaper():
    top, bottom = (32, 58, 120), (120, 60, 140)
    col = Image.new("RGB", (1, H))
    for y in range(H):
        t = y / (H - 1)
        col.putpixel((0, y), tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)))
    img = col.resize((W, H))
    glow = Image.radial_gradient("L").resize((900, 900))
    layer = Image.new("RGB", (900, 900), (255, 200, 120))
    img.paste(layer, (700, -300), ImageChops.invert(glow).point(lambda v: v // 3))
    return img


def window(w, h, title, f, accent):
    win = Image.new("RGB", (w, h), (245, 245, 247))
    d = ImageDraw.Draw(win)
    d.rectangle([0, 0, w, 30], fill=accent)
    d.text((12, 7), title, font=f, fill=(255, 255, 255))
    for k in range(6):
        d.rounded_rectangle([16 + 90 * k, 44, 96 + 90 * k, 72], 6, fill=(225, 228, 235), outline=(190, 195, 205))
        d.text((26 + 90 * k, 50), "Item %d" % k, font=f, fill=(40, 40, 40))
    for k in range(12):
        d.text((20, 90 + 22 * k), "Setting number %d: value %d" % (k, k * 37 % 100), font=f, fill=(30, 30, 30))
        d.rectangle([w - 60, 92 + 22 * k, w - 24, 106 + 22 * k], fill=accent if k % 3 else (200, 200, 200))
    return win


def pointer(img, x, y):
    d = ImageDraw.Draw(img)
    d.polygon([(x, y), (x, y + 22), (x + 6, y + 16), (x + 11, y + 26), (x + 14, y + 24), (x + 9, y + 15),
               (x + 17, y + 15)], fill=(255, 255, 255), outline=(0, 0, 0))


def ui(folder, frames):
    f = font(SANS, 13)
    base = wallpaper()
    back = window(560, 380, "Files", f, (60, 110, 180))
    base.paste(back, (60, 60))
    d = ImageDraw.Draw(base)
    d.rectangle([0, H - 36, W, H], fill=(28, 28, 34))
    for k in range(8):
        d.rounded_rectangle([12 + 44 * k, H - 30, 44 + 44 * k, H - 6], 5, fill=(70 + 20 * k, 90, 160 - 10 * k))
    front = window(460, 320, "Settings", f, (200, 90, 60))
    shadow = Image.new("L", (460 + 40, 320 + 40), 0)
    ImageDraw.Draw(shadow).rectangle([20, 20, 480, 340], fill=110)
    shadow = shadow.filter(ImageFilter.GaussianBlur(8))
    black = Image.new("RGB", shadow.size, (0, 0, 0))
    for i in range(frames):
        img = base.copy()
        wx = 200 + round(560 * (i / max(1, frames - 1)))
        wy = 180 + round(120 * ((i % 20) / 19.0 - 0.5) * (1 if (i // 20) % 2 == 0 else -1))
        img.paste(black, (wx - 14, wy - 10), shadow)
        img.paste(front, (wx, wy))
        dd = ImageDraw.Draw(img)
        dd.text((W - 70, H - 28), "12:%02d" % (i // 10), font=f, fill=(230, 230, 230))
        pointer(img, wx + 120, wy + 12)
        save(img, folder, i)


def scene():
    """A large smooth picture to pan over: gradients, blurred shapes."""
    sw, sh = 1200, 900
    r = Image.linear_gradient("L").resize((sw, sh))
    g = Image.radial_gradient("L").resize((sw, sh))
    b = Image.linear_gradient("L").rotate(90).resize((sw, sh))
    img = Image.merge("RGB", (r, g, b))
    d = ImageDraw.Draw(img)
    rng = random.Random(5)
    for _ in range(60):
        x, y, s = rng.randrange(sw), rng.randrange(sh), rng.randint(20, 140)
        d.ellipse([x, y, x + s, y + s], fill=(rng.randrange(256), rng.randrange(256), rng.randrange(256)))
    return img.filter(ImageFilter.GaussianBlur(6))


def video(folder, frames):
    f = font(SANS, 13)
    big = scene()
    rng = random.Random(9)
    base = Image.new("RGB", (W, H), (236, 236, 240))
    d = ImageDraw.Draw(base)
    d.rectangle([0, 0, W, 32], fill=(45, 45, 52))
    d.text((14, 8), "Player - clip.mp4", font=f, fill=(240, 240, 240))
    for k in range(14):
        d.text((860, 80 + 24 * k), "Related video %d  (%d:%02d)" % (k, k + 1, k * 7 % 60), font=f, fill=(40, 40, 40))
    vx, vy, vw, vh = 300, 140, 480, 270
    d.rectangle([vx - 2, vy - 2, vx + vw + 1, vy + vh + 40], fill=(20, 20, 20))
    for i in range(frames):
        img = base.copy()
        ox, oy = 10 + 9 * i, 20 + 5 * i
        frame = big.crop((ox, oy, ox + vw, oy + vh))
        grain = Image.frombytes("L", (vw, vh), rng.randbytes(vw * vh)).point(lambda v: 124 + v // 32)
        frame = ImageChops.add(frame, Image.merge("RGB", (grain, grain, grain)), 1.0, -128)
        bx = 40 + (i * 11) % (vw - 80)
        ImageDraw.Draw(frame).ellipse([bx, 100, bx + 50, 150], fill=(250, 220, 40))
        img.paste(frame, (vx, vy))
        dd = ImageDraw.Draw(img)
        dd.rectangle([vx + 10, vy + vh + 16, vx + 10 + round((vw - 20) * i / max(1, frames - 1)), vy + vh + 22],
                     fill=(230, 40, 40))
        dd.text((vx + vw - 90, vy + vh + 8), "0:%02d / 1:00" % (i // 10), font=f, fill=(220, 220, 220))
        save(img, folder, i)


def main():
    out = sys.argv[1]
    frames = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    for name, make in (("terminal", terminal), ("ui", ui), ("video", video)):
        folder = os.path.join(out, name)
        os.makedirs(folder, exist_ok=True)
        make(folder, frames)


if __name__ == "__main__":
    main()
