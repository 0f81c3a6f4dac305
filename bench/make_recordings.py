"""Draws the pictures of three screen recordings of 1280 x 720 into folders
terminal/, ui/ and video/ of the folder given as the first argument (the
second, optional, is the number of frames, default 60), as PNG files
f001.png, f002.png, ... One picture is a 100 ms tick of a recorder:

- terminal: a shell session, one command typed a few characters per tick,
  its output scrolling in, a blinking cursor;
- ui: a desktop with a window dragged across it and the pointer moving;
- video: a still desktop with a 320 x 240 area of full-motion pictures.
"""
import math
import os
import random
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFont

out = sys.argv[1]
frames = int(sys.argv[2]) if len(sys.argv) > 2 else 60
W, H = 1280, 720
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
mono = ImageFont.truetype(FONT, 15) if os.path.exists(FONT) else ImageFont.load_default()
rng = random.Random(8)


def save(im, kind, n):
    os.makedirs(f"{out}/{kind}", exist_ok=True)
    im.save(f"{out}/{kind}/f{n:03d}.png", compress_level=1)


def pointer(d, x, y):
    d.polygon([(x, y), (x, y + 20), (x + 5, y + 15), (x + 9, y + 23), (x + 12, y + 22), (x + 8, y + 14),
               (x + 14, y + 14)], fill=(255, 255, 255), outline=(0, 0, 0))


# --- terminal
commands = ["ls -la /usr/share/doc | head -40", "make -j2 2>&1 | tail -20", "git log --oneline | head",
            "grep -rn 'TODO' src/ | wc -l", "python3 -m http.server 8000"]
words = "alpha beta gamma delta epsilon zeta theta kappa lambda sigma omega".split()
lines = []
typed = 0
command = 0
for n in range(1, frames + 1):
    im = Image.new("RGB", (W, H), (24, 26, 33))
    d = ImageDraw.Draw(im)
    text = commands[command % len(commands)]
    typed += rng.choice([0, 2, 3, 4])
    if typed >= len(text) + 6:  # the command runs: output scrolls in
        for _ in range(rng.randint(4, 12)):
            lines.append((rng.choice([(200, 200, 200), (120, 200, 120), (230, 180, 80)]),
                          " ".join(rng.choice(words) for _ in range(rng.randint(3, 14)))))
        lines.append(((110, 170, 250), "user@host:~/project$ " + text))
        command += 1
        typed = 0
    shown = lines[-36:]
    for i, (colour, line) in enumerate(shown):
        d.text((12, 10 + 18 * i), line, font=mono, fill=colour)
    y = 10 + 18 * len(shown)
    prompt = "user@host:~/project$ " + text[:typed]
    d.text((12, y), prompt, font=mono, fill=(110, 170, 250))
    if n % 4 < 2:
        x = 12 + int(d.textlength(prompt, font=mono))
        d.rectangle((x + 1, y + 1, x + 9, y + 17), fill=(220, 220, 220))
    save(im, "terminal", n)

# --- desktop background shared by ui and video: a soft gradient and icons
desktop = Image.linear_gradient("L").resize((W, H)).convert("RGB")
desktop = ImageChops.multiply(desktop, Image.new("RGB", (W, H), (90, 140, 200)))
desktop = ImageChops.add(desktop, Image.new("RGB", (W, H), (20, 40, 60)))
d = ImageDraw.Draw(desktop)
for i in range(6):
    d.rounded_rectangle((30, 30 + 100 * i, 90, 90 + 100 * i), 8, fill=(230, 200, 90 + 20 * i))
    d.text((28, 95 + 100 * i), f"file{i}.txt", font=mono, fill=(255, 255, 255))
d.rectangle((0, H - 36, W, H), fill=(32, 32, 40))
d.text((W - 80, H - 26), "10:42", font=mono, fill=(255, 255, 255))


def window(size, title):
    win = Image.new("RGB", size, (246, 246, 246))
    wd = ImageDraw.Draw(win)
    wd.rectangle((0, 0, size[0], 30), fill=(60, 110, 180))
    wd.text((10, 7), title, font=mono, fill=(255, 255, 255))
    for i in range(18):
        wd.text((16, 44 + 20 * i), f"{i:2d}  setting_{i} = {i * 37 % 101}  # note", font=mono, fill=(30, 30, 30))
    wd.rectangle((size[0] - 120, size[1] - 44, size[0] - 20, size[1] - 14), fill=(60, 110, 180))
    return win


# --- ui: a window dragged along a curve, the pointer on its title bar
editor = window((520, 420), "Settings")
for n in range(1, frames + 1):
    im = desktop.copy()
    t = n / frames
    x = int(180 + 560 * t)
    y = int(120 + 140 * math.sin(3.1 * t))
    if n > frames * 0.8:  # dropped; the pointer wanders to a button
        x, y = int(180 + 560 * 0.8), int(120 + 140 * math.sin(3.1 * 0.8))
    im.paste(editor, (x, y))
    d = ImageDraw.Draw(im)
    px = x + 200 if n <= frames * 0.8 else x + 200 + 12 * (n - int(frames * 0.8))
    py = y + 14 if n <= frames * 0.8 else y + 14 + 14 * (n - int(frames * 0.8))
    pointer(d, px, py)
    save(im, "ui", n)

# --- video: 320 x 240 of moving pictures in a player window
player = window((360, 320), "Player")
base = desktop.copy()
base.paste(player, (700, 150))
for n in range(1, frames + 1):
    im = base.copy()
    clip = Image.radial_gradient("L").resize((320, 240)).rotate(n * 7, resample=Image.BILINEAR)
    r = clip.point(lambda v: (v + 5 * n) % 256)
    g = Image.linear_gradient("L").resize((320, 240)).rotate(-n * 5).point(lambda v: (v * 3 // 4 + 3 * n) % 256)
    b = Image.effect_noise((320, 240), 24 + n % 10).point(lambda v: v // 2 + 60)
    im.paste(Image.merge("RGB", (r, g, b)), (720, 200))
    save(im, "video", n)
