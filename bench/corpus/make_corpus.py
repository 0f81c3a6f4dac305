"""Draws a corpus of screen recordings of 1280 x 720 at 10 frames a second,
of the kinds people record, so that the optimiser's choices are judged on
more than the three recordings of bench/make_recordings.py.

Usage: make_corpus.py OUT [TOOL]
  OUT   folder for the recordings (under build/, never checked in): each
        recording NAME gets OUT/NAME/f001.png ... and, when TOOL (the
        moyuan-gif program) is given, OUT/NAME.plain.gif made by
        `TOOL make --delay 10`. The bench recordings of
        bench/make_recordings.py are drawn too (OUT/terminal, ui, video).
        OUT/corpus.txt lists every recording as "NAME SET" (SET is tuning
        or checking).

The recordings are split in two sets, and the split is fixed here:
- tuning: what a heuristic may be tuned on (the three bench recordings
  belong here);
- checking: what it is only ever measured on, so that a setting learnt
  from the tuning set is shown to hold (or not) on recordings it never saw.

Every picture comes from a seeded generator: the same OUT every run.
"""
import math
import os
import random
import subprocess
import sys
import time

from PIL import Image, ImageDraw, ImageFilter, ImageFont

W, H = 1280, 720
FONT_DIR = "/usr/share/fonts/truetype/dejavu/"


def font(name, size):
    path = FONT_DIR + name
    return ImageFont.truetype(path, size) if os.path.exists(path) else ImageFont.load_default()


MONO = font("DejaVuSansMono.ttf", 14)
MONO_BIG = font("DejaVuSansMono.ttf", 16)
SANS = font("DejaVuSans.ttf", 14)
SANS_BOLD = font("DejaVuSans-Bold.ttf", 15)
TITLE = font("DejaVuSans-Bold.ttf", 40)
BODY = font("DejaVuSans.ttf", 24)

# name: (set, frames, drawer); the drawers are below.
TUNING, CHECKING = "tuning", "checking"
BENCH = ["terminal", "ui", "video"]  # bench/make_recordings.py, tuning


def save(out, name, n, im):
    im.save(f"{out}/{name}/f{n:03d}.png", compress_level=1)


def words(rng, count):
    syll = ["ka", "ro", "mi", "te", "su", "la", "no", "vi", "de", "po", "ran", "tel", "ex", "fo", "bu"]
    return " ".join("".join(rng.choice(syll) for _ in range(rng.randint(1, 3))) for _ in range(count))


def pointer(d, x, y):
    arrow = [(0, 0), (0, 17), (4, 13), (7, 20), (10, 19), (7, 12), (12, 12)]
    d.polygon([(x + a, y + b) for a, b in arrow], fill=(255, 255, 255), outline=(0, 0, 0))


def noisy_wallpaper(rng, dark=False):
    """A photo-like picture: a smooth two-colour gradient with grain."""
    a = tuple(rng.randint(20, 120) for _ in range(3)) if dark else tuple(rng.randint(60, 200) for _ in range(3))
    b = tuple(rng.randint(80, 255) for _ in range(3))
    small = Image.new("RGB", (32, 18))
    px = small.load()
    for y in range(18):
        for x in range(32):
            t = (x / 31 * 0.6 + y / 17 * 0.4) + 0.15 * math.sin(x * 0.5 + y * 0.3)
            t = min(1.0, max(0.0, t))
            px[x, y] = tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))
    im = small.resize((W, H), Image.BICUBIC)
    noise = Image.effect_noise((W, H), 18).convert("RGB")
    return Image.blend(im, noise, 0.12).filter(ImageFilter.SMOOTH)


# ---------------------------------------------------------------- terminals

class Terminal:
    def __init__(self, bg, fg, prompt_color, line_height=17):
        self.bg, self.fg, self.prompt_color = bg, fg, prompt_color
        self.lh = line_height
        self.rows = (H - 8) // line_height
        self.lines = []  # (text, color)

    def add(self, text, color=None):
        self.lines.append((text, color or self.fg))
        self.lines = self.lines[-self.rows:]

    def draw(self, typing="", cursor=True):
        im = Image.new("RGB", (W, H), self.bg)
        d = ImageDraw.Draw(im)
        rows = self.lines + [("$ " + typing, self.prompt_color)]
        rows = rows[-self.rows:]
        for i, (text, color) in enumerate(rows):
            d.text((6, 4 + i * self.lh), text, font=MONO, fill=color)
        if cursor:
            x = 6 + int(d.textlength("$ " + typing, font=MONO))
            y = 4 + (len(rows) - 1) * self.lh
            d.rectangle([x, y, x + 8, y + self.lh - 2], fill=self.fg)
        return im


def shell(out, name, frames, rng):
    """A shell: commands typed a few characters a tick, output scrolling
    in, `clear` now and then, a blinking cursor."""
    term = Terminal((24, 24, 28), (210, 210, 200), (120, 220, 120))
    commands = ["ls -la /usr/lib", "make -j2 all", "git log --oneline", "clear", "cat notes.txt",
                "grep -rn TODO src", "clear", "python3 run.py --fast", "df -h", "clear"]
    n = 1
    ci = 0
    while n <= frames:
        cmd = commands[ci % len(commands)]
        ci += 1
        typed = 0
        while typed < len(cmd) and n <= frames:
            typed = min(len(cmd), typed + rng.randint(1, 3))
            save(out, name, n, term.draw(cmd[:typed], cursor=n % 5 != 0))
            n += 1
        if cmd == "clear":
            term.lines = []
            if n <= frames:
                save(out, name, n, term.draw(""))
                n += 1
            continue
        term.add("$ " + cmd, term.prompt_color)
        for _ in range(rng.randint(2, 6)):
            if n > frames:
                break
            for _ in range(rng.randint(3, 12)):
                color = rng.choice([term.fg, term.fg, (120, 170, 255), (230, 200, 90)])
                term.add(f"{rng.randint(0, 99999):>6} {words(rng, rng.randint(3, 12))}", color)
            save(out, name, n, term.draw("", cursor=False))
            n += 1


def top(out, name, frames, rng):
    """A full-screen process monitor on a dark terminal: a header of
    meters and a table whose numbers change and whose rows reorder every
    tick (most characters stay as they were)."""
    procs = [[rng.randint(100, 9999), words(rng, 1), rng.random() * 30, rng.random() * 10] for _ in range(38)]
    for n in range(1, frames + 1):
        im = Image.new("RGB", (W, H), (12, 14, 20))
        d = ImageDraw.Draw(im)
        for c in range(2):
            load = 40 + 40 * math.sin(n * 0.3 + c) + rng.random() * 10
            d.text((10, 8 + c * 18), f"CPU{c} [", font=MONO, fill=(200, 200, 200))
            bar = int(load / 100 * 60)
            d.text((70, 8 + c * 18), "|" * bar, font=MONO, fill=(90, 220, 90))
            d.text((560, 8 + c * 18), f"] {load:5.1f}%", font=MONO, fill=(200, 200, 200))
        d.text((10, 50), f"Tasks: 143, up 3 days, load average: {1 + math.sin(n / 9):.2f}", font=MONO,
               fill=(120, 200, 255))
        d.rectangle([0, 74, W, 92], fill=(40, 120, 60))
        d.text((10, 76), "  PID USER      CPU%  MEM%  COMMAND", font=MONO, fill=(0, 0, 0))
        for p in procs:
            p[2] = max(0.0, p[2] + rng.uniform(-3, 3))
            p[3] = max(0.0, p[3] + rng.uniform(-0.2, 0.2))
        for i, p in enumerate(sorted(procs, key=lambda q: -q[2])):
            d.text((10, 96 + i * 16), f"{p[0]:5d} user   {p[2]:6.1f} {p[3]:5.1f}  {p[1]}", font=MONO,
                   fill=(210, 210, 210))
        save(out, name, n, im)


# ---------------------------------------------------------------- editors

CODE = """def load(path):
    with open(path) as f:
        return [line.rstrip() for line in f]

class Cache:
    def __init__(self, size):
        self.size = size
        self.items = {}

    def get(self, key):
        if key in self.items:
            return self.items[key]
        return None

    def put(self, key, value):
        if len(self.items) >= self.size:
            self.items.pop(next(iter(self.items)))
        self.items[key] = value
""".split("\n")

KEYWORDS = ("def", "class", "return", "if", "with", "for", "in", "None", "import", "from")


def code_line(d, x, y, text, theme):
    parts = text.split(" ")
    for i, part in enumerate(parts):
        word = part + (" " if i + 1 < len(parts) else "")
        color = theme["kw"] if part.strip("():") in KEYWORDS else theme["fg"]
        if part.startswith('"') or part.startswith("'"):
            color = theme["str"]
        d.text((x, y), word, font=MONO, fill=color)
        x += d.textlength(word, font=MONO)


LIGHT = {"bg": (255, 255, 255), "fg": (30, 30, 30), "kw": (0, 0, 200), "str": (160, 60, 0), "gutter": (240, 240, 240),
         "side": (243, 243, 243), "line": (250, 248, 220), "num": (150, 150, 150), "bar": (0, 120, 210)}
DARK = {"bg": (30, 31, 36), "fg": (200, 204, 210), "kw": (198, 120, 221), "str": (152, 195, 121),
        "gutter": (36, 38, 44), "side": (24, 25, 30), "line": (44, 46, 54), "num": (90, 96, 110),
        "bar": (60, 70, 90)}


def editor_frame(lines, theme, first, cur_row, cur_col, popup=None, tree_sel=None):
    im = Image.new("RGB", (W, H), theme["bg"])
    d = ImageDraw.Draw(im)
    d.rectangle([0, 0, 220, H], fill=theme["side"])
    for i, f in enumerate(["src/", "  cache.py", "  load.py", "  main.py", "tests/", "  test_cache.py", "README"]):
        if tree_sel == i:
            d.rectangle([0, 34 + i * 20, 220, 52 + i * 20], fill=theme["line"])
        d.text((12, 36 + i * 20), f, font=SANS, fill=theme["fg"])
    d.rectangle([0, 0, W, 26], fill=theme["bar"])
    d.text((240, 5), "cache.py — editor", font=SANS, fill=(255, 255, 255))
    d.rectangle([220, 26, 270, H - 22], fill=theme["gutter"])
    lh = 19
    for r in range((H - 60) // lh):
        i = first + r
        if i >= len(lines):
            break
        y = 30 + r * lh
        if i == cur_row:
            d.rectangle([270, y, W, y + lh - 1], fill=theme["line"])
        d.text((228, y), f"{i + 1:4d}", font=MONO, fill=theme["num"])
        code_line(d, 280, y, lines[i], theme)
        if i == cur_row:
            cx = 280 + int(d.textlength(lines[i][:cur_col], font=MONO))
            d.line([cx, y + 2, cx, y + lh - 3], fill=theme["fg"], width=2)
            if popup:
                px, py = cx, y + lh + 2
                d.rectangle([px, py, px + 260, py + 20 * len(popup) + 6], fill=theme["gutter"], outline=theme["num"])
                for k, item in enumerate(popup):
                    if k == 0:
                        d.rectangle([px + 2, py + 3 + k * 20, px + 258, py + 21 + k * 20], fill=theme["bar"])
                    d.text((px + 8, py + 5 + k * 20), item, font=MONO, fill=theme["fg"])
    d.rectangle([0, H - 22, W, H], fill=theme["bar"])
    d.text((10, H - 19), f"Ln {cur_row + 1}, Col {cur_col + 1}   UTF-8   Python", font=SANS, fill=(255, 255, 255))
    return im


def editor(out, name, frames, rng):
    """A light code editor: a function typed line by line, a completion
    popup that opens while a name is typed and closes on accept."""
    lines = list(CODE)
    new = ["    def keys(self):", "        return list(self.items.keys())", "",
           "    def clear(self):", "        self.items.clear()", "        self.size = 0", ""]
    row = len(lines)
    lines.append("")
    n = 1
    li = 0
    col = 0
    while n <= frames:
        target = new[li % len(new)]
        step = rng.randint(1, 2)
        col = min(len(target), col + step)
        lines[row] = target[:col]
        word = lines[row].split(".")[-1].split(" ")[-1]
        popup = None
        if "." in lines[row] and 0 < len(word) < 5 and col < len(target):
            popup = [c for c in ["items", "keys", "clear", "size", "get", "put"] if c.startswith(word[:1])] or ["items"]
        first = max(0, row - 30)
        save(out, name, n, editor_frame(lines, LIGHT, first, row, col, popup))
        n += 1
        if col == len(target):
            li += 1
            col = 0
            row += 1
            lines.append("")


def dark_ide(out, name, frames, rng):
    """A dark theme: an editor scrolled a few lines at a time through a
    long file, the current line moving, a file tree selection stepping."""
    lines = []
    for k in range(12):
        lines += [l.replace("Cache", f"Cache{k}") for l in CODE]
    first, row = 0, 3
    for n in range(1, frames + 1):
        if n % 6 == 0:
            first = min(len(lines) - 30, first + rng.randint(2, 8))
        row = first + (n * 3) % 28
        save(out, name, n, editor_frame(lines, DARK, first, row, len(lines[row]), tree_sel=(n // 10) % 7))


# ---------------------------------------------------------------- documents

def web_page(rng):
    page_h = 5200
    im = Image.new("RGB", (W - 16, page_h), (250, 250, 252))
    d = ImageDraw.Draw(im)
    y = 20
    while y < page_h - 200:
        kind = rng.random()
        if kind < 0.2:
            d.text((120, y), words(rng, 5).title(), font=TITLE, fill=(20, 30, 60))
            y += 70
        elif kind < 0.35:
            c = tuple(rng.randint(60, 220) for _ in range(3))
            box = Image.new("RGB", (480, 240), c)
            bd = ImageDraw.Draw(box)
            for _ in range(30):
                x0, y0 = rng.randint(0, 480), rng.randint(0, 240)
                bd.ellipse([x0, y0, x0 + rng.randint(10, 90), y0 + rng.randint(10, 90)],
                           fill=tuple(rng.randint(0, 255) for _ in range(3)))
            im.paste(box.filter(ImageFilter.GaussianBlur(3)), (120, y))
            d.text((640, y + 20), words(rng, 6), font=BODY, fill=(60, 60, 60))
            y += 270
        else:
            for _ in range(rng.randint(3, 7)):
                d.text((120, y), words(rng, rng.randint(8, 14)), font=BODY, fill=(40, 40, 40))
                y += 32
            y += 20
    return im


def web_scroll(out, name, frames, rng):
    """A browser: toolbar still, a long page scrolled with easing in
    bursts (a wheel's flings), with pauses between them."""
    page = web_page(rng)
    offset, velocity = 0.0, 0.0
    for n in range(1, frames + 1):
        if n % 15 == 3:
            velocity = rng.uniform(60, 140)
        offset = min(page.height - (H - 80), offset + velocity)
        velocity *= 0.72
        if velocity < 2:
            velocity = 0
        im = Image.new("RGB", (W, H), (222, 225, 230))
        d = ImageDraw.Draw(im)
        d.rounded_rectangle([100, 24, 1000, 52], 12, fill=(255, 255, 255))
        d.text((120, 30), "https://example.org/articles/long-read", font=SANS, fill=(40, 40, 40))
        for i in range(3):
            d.ellipse([20 + i * 24, 30, 36 + i * 24, 46], fill=(160, 160, 170))
        im.paste(page.crop((0, int(offset), W - 16, int(offset) + H - 80)), (0, 80))
        bar = int((H - 80) * offset / page.height)
        d.rectangle([W - 16, 80, W, H], fill=(235, 235, 235))
        d.rectangle([W - 14, 80 + bar, W - 2, 80 + bar + 60], fill=(170, 170, 170))
        save(out, name, n, im)


def slide(rng, k):
    bg = [(250, 250, 245), (20, 40, 80), (245, 235, 220), (235, 245, 250)][k % 4]
    fg = (255, 255, 255) if k % 4 == 1 else (30, 30, 40)
    im = Image.new("RGB", (W, H), bg)
    d = ImageDraw.Draw(im)
    d.text((90, 70), f"{k + 1}. " + words(rng, 3).title(), font=TITLE, fill=fg)
    d.rectangle([90, 130, 600, 134], fill=(200, 80, 60))
    for i in range(rng.randint(3, 5)):
        d.ellipse([100, 184 + i * 60, 112, 196 + i * 60], fill=fg)
        d.text((130, 176 + i * 60), words(rng, rng.randint(4, 8)), font=BODY, fill=fg)
    if k % 2 == 0:  # a chart
        for i in range(6):
            h = rng.randint(60, 300)
            d.rectangle([820 + i * 60, 600 - h, 860 + i * 60, 600], fill=(60 + i * 30, 120, 200 - i * 20))
    return im


def slides(out, name, frames, rng):
    """A presentation: slides held a second or two, each change a
    cross-fade over four ticks."""
    k = 0
    cur = slide(rng, k)
    n = 1
    while n <= frames:
        for _ in range(rng.randint(8, 16)):
            if n > frames:
                return
            save(out, name, n, cur)
            n += 1
        k += 1
        nxt = slide(rng, k)
        for step in range(1, 5):
            if n > frames:
                return
            save(out, name, n, Image.blend(cur, nxt, step / 5))
            n += 1
        cur = nxt


def sheet(out, name, frames, rng):
    """A spreadsheet being filled: a number typed into a cell, Enter,
    the selection moving down, column totals changing."""
    cols, rows, cw, rh = 12, 30, 100, 21
    values = {}
    r, c = 0, 1
    typing = ""
    target = ""
    for n in range(1, frames + 1):
        if not target:
            target = str(rng.randint(1, 99999))
            typing = ""
        typing = target[:len(typing) + rng.randint(1, 2)]
        if typing == target:
            values[(r, c)] = int(target)
            target = ""
            r += 1
            if r >= rows - 2:
                r, c = 0, c + 1
        im = Image.new("RGB", (W, H), (255, 255, 255))
        d = ImageDraw.Draw(im)
        d.rectangle([0, 0, W, 56], fill=(240, 242, 245))
        d.text((10, 6), "File  Edit  View  Insert  Format  Data", font=SANS, fill=(40, 40, 40))
        d.rectangle([60, 30, W - 10, 52], fill=(255, 255, 255), outline=(200, 200, 200))
        d.text((66, 33), typing, font=SANS, fill=(0, 0, 0))
        x0, y0 = 40, 60
        for j in range(cols + 1):
            d.line([x0 + j * cw, y0, x0 + j * cw, y0 + (rows + 1) * rh], fill=(215, 215, 215))
        for i in range(rows + 2):
            d.line([0, y0 + i * rh, x0 + cols * cw, y0 + i * rh], fill=(215, 215, 215))
        d.rectangle([0, y0, x0 + cols * cw, y0 + rh], fill=(235, 238, 242))
        for j in range(cols):
            d.text((x0 + j * cw + 45, y0 + 3), chr(65 + j), font=SANS, fill=(80, 80, 80))
        for i in range(rows):
            d.text((8, y0 + (i + 1) * rh + 3), str(i + 1), font=SANS, fill=(80, 80, 80))
        for (i, j), v in values.items():
            d.text((x0 + j * cw + 6, y0 + (i + 1) * rh + 3), f"{v:>8}", font=MONO, fill=(0, 0, 0))
        for j in range(cols):
            total = sum(v for (i, jj), v in values.items() if jj == j)
            if total:
                d.text((x0 + j * cw + 6, y0 + rows * rh + 3), f"{total:>8}", font=MONO, fill=(0, 90, 0))
        sx, sy = x0 + c * cw, y0 + (r + 1) * rh
        d.rectangle([sx, sy, sx + cw, sy + rh], outline=(20, 110, 220), width=2)
        if typing and target:
            d.text((sx + 6, sy + 3), typing, font=MONO, fill=(0, 0, 0))
        save(out, name, n, im)


# ---------------------------------------------------------------- desktops

def desktop(rng, wallpaper=None):
    im = wallpaper.copy() if wallpaper else Image.new("RGB", (W, H), (58, 110, 165))
    d = ImageDraw.Draw(im)
    d.rectangle([0, H - 36, W, H], fill=(32, 34, 40))
    for i in range(6):
        d.rounded_rectangle([10 + i * 44, H - 32, 42 + i * 44, H - 4], 5,
                            fill=tuple(rng.randint(80, 230) for _ in range(3)))
    d.text((W - 60, H - 27), "10:42", font=SANS, fill=(230, 230, 230))
    for i in range(4):
        d.rounded_rectangle([20, 20 + i * 90, 76, 76 + i * 90], 8, fill=(230, 230, 230))
        d.text((20, 80 + i * 90), words(rng, 1)[:8], font=SANS, fill=(255, 255, 255))
    return im


def app_window(rng, w, h, title):
    im = Image.new("RGB", (w, h), (246, 246, 246))
    d = ImageDraw.Draw(im)
    d.rectangle([0, 0, w - 1, h - 1], outline=(120, 120, 120))
    d.rectangle([1, 1, w - 2, 30], fill=(225, 228, 233))
    d.text((12, 7), title, font=SANS_BOLD, fill=(30, 30, 30))
    for i, c in enumerate([(230, 80, 70), (240, 190, 60), (90, 190, 90)]):
        d.ellipse([w - 80 + i * 22, 9, w - 66 + i * 22, 23], fill=c)
    for i in range((h - 60) // 22):
        d.text((16, 42 + i * 22), words(rng, rng.randint(3, 9)), font=SANS, fill=(50, 50, 50))
    return im


def drag_photo(out, name, frames, rng):
    """A window dragged over a photo-like wallpaper, pausing and moving on,
    with the pointer on its title bar."""
    back = desktop(rng, noisy_wallpaper(rng))
    win = app_window(rng, 560, 380, "Documents")
    x, y = 100.0, 120.0
    goal = (600.0, 250.0)
    for n in range(1, frames + 1):
        if n % 20 == 0:
            goal = (rng.uniform(0, W - 560), rng.uniform(0, H - 420))
        if n % 20 > 3:
            x += (goal[0] - x) * 0.25
            y += (goal[1] - y) * 0.25
        im = back.copy()
        im.paste(win, (int(x), int(y)))
        pointer(ImageDraw.Draw(im), int(x) + 200, int(y) + 12)
        save(out, name, n, im)


def menus(out, name, frames, rng):
    """An application: a menu opens, the highlight walks down its items, a
    submenu opens, the menu closes; between menus the pointer rests on a
    toolbar button and a tooltip appears."""
    base = desktop(rng)
    win = app_window(rng, 1100, 600, "Image Viewer")
    base.paste(win, (90, 40))
    bd = ImageDraw.Draw(base)
    bd.rectangle([91, 71, 1188, 94], fill=(236, 236, 236))
    names = ["File", "Edit", "View", "Image", "Tools", "Help"]
    for i, m in enumerate(names):
        bd.text((104 + i * 64, 74), m, font=SANS, fill=(20, 20, 20))
    for i in range(8):
        bd.rounded_rectangle([104 + i * 36, 100, 132 + i * 36, 128], 4, fill=(205, 210, 220))
    n = 1
    mi = 0
    while n <= frames:
        m = mi % len(names)
        mi += 1
        items = [words(rng, rng.randint(1, 3)) for _ in range(rng.randint(6, 11))]
        for step in range(len(items) + 4):
            if n > frames:
                return
            im = base.copy()
            d = ImageDraw.Draw(im)
            mx = 98 + m * 64
            d.rectangle([mx, 72, mx + 56, 94], fill=(60, 110, 200))
            d.text((mx + 6, 74), names[m], font=SANS, fill=(255, 255, 255))
            d.rectangle([mx, 95, mx + 240, 99 + 24 * len(items)], fill=(252, 252, 252), outline=(150, 150, 150))
            hi = min(step, len(items) - 1)
            for k, it in enumerate(items):
                if k == hi:
                    d.rectangle([mx + 2, 97 + 24 * k, mx + 238, 119 + 24 * k], fill=(60, 110, 200))
                d.text((mx + 12, 100 + 24 * k), it, font=SANS, fill=(255, 255, 255) if k == hi else (20, 20, 20))
            if step >= len(items):  # submenu
                sx, sy = mx + 240, 97 + 24 * hi
                d.rectangle([sx, sy, sx + 200, sy + 100], fill=(252, 252, 252), outline=(150, 150, 150))
                for k in range(4):
                    d.text((sx + 10, sy + 4 + 24 * k), words(rng, 2), font=SANS, fill=(20, 20, 20))
            pointer(d, mx + 120, 108 + 24 * hi)
            save(out, name, n, im)
            n += 1
        b = rng.randrange(8)
        for step in range(8):
            if n > frames:
                return
            im = base.copy()
            d = ImageDraw.Draw(im)
            bx = 104 + b * 36
            d.rounded_rectangle([bx, 100, bx + 28, 128], 4, fill=(170, 190, 230))
            if step >= 3:
                d.rectangle([bx + 10, 134, bx + 190, 156], fill=(255, 255, 225), outline=(90, 90, 90))
                d.text((bx + 16, 137), words(rng, 2) if step == 3 else "Rotate the picture", font=SANS,
                       fill=(0, 0, 0))
            pointer(d, bx + 14, 112)
            save(out, name, n, im)
            n += 1


def video_desk(out, name, frames, rng):
    """A still desktop with a media player whose picture (256 x 144) moves
    every tick: a panning noisy scene with a moving ball."""
    base = desktop(rng)
    win = app_window(rng, 420, 300, "Player")
    base.paste(win, (700, 200))
    scene = noisy_wallpaper(random.Random(rng.random()), dark=True).resize((900, 300))
    for n in range(1, frames + 1):
        im = base.copy()
        frame = scene.crop((n * 6 % 600, 40 + int(20 * math.sin(n / 7)), n * 6 % 600 + 256,
                            184 + int(20 * math.sin(n / 7))))
        d = ImageDraw.Draw(frame)
        bx = int(128 + 100 * math.sin(n / 5))
        by = int(72 + 50 * math.cos(n / 4))
        d.ellipse([bx - 14, by - 14, bx + 14, by + 14], fill=(240, 200, 60))
        im.paste(frame, (782, 240))
        d = ImageDraw.Draw(im)
        d.rectangle([782, 390, 1038, 396], fill=(90, 90, 90))
        d.rectangle([782, 390, 782 + int(256 * n / frames), 396], fill=(220, 60, 60))
        save(out, name, n, im)


def game(out, name, frames, rng):
    """Full-screen motion: a side-scrolling scene whose sky, hills and
    ground move at different speeds, sprites, a score."""
    sky = Image.new("RGB", (W, H))
    sd = ImageDraw.Draw(sky)
    for y in range(H):
        sd.line([0, y, W, y], fill=(40 + y // 8, 80 + y // 6, 180 + y // 20))
    far = Image.new("RGBA", (W * 2, H), (0, 0, 0, 0))
    fd = ImageDraw.Draw(far)
    for i in range(24):
        x = i * 110 + rng.randint(-30, 30)
        fd.polygon([(x, 520), (x + 90, 300 + rng.randint(0, 120)), (x + 200, 520)], fill=(70, 100, 120, 255))
    fd.rectangle([0, 520, W * 2, H], fill=(70, 100, 120, 255))
    near = Image.new("RGBA", (W * 2, H), (0, 0, 0, 0))
    nd = ImageDraw.Draw(near)
    for i in range(40):
        x = i * 64
        nd.rectangle([x, 600 + (i % 3) * 6, x + 63, H], fill=(60 + (i % 2) * 20, 140, 50, 255))
        if i % 5 == 0:
            nd.ellipse([x, 480, x + 70, 560], fill=(30, 110, 40, 255))
            nd.rectangle([x + 30, 550, x + 40, 610], fill=(90, 60, 30, 255))
    far = far.filter(ImageFilter.GaussianBlur(2))
    for n in range(1, frames + 1):
        im = sky.copy()
        fx = (n * 4) % W
        im.paste(far.crop((fx, 0, fx + W, H)), (0, 0), far.crop((fx, 0, fx + W, H)))
        nx = (n * 14) % W
        im.paste(near.crop((nx, 0, nx + W, H)), (0, 0), near.crop((nx, 0, nx + W, H)))
        d = ImageDraw.Draw(im)
        hy = 560 - int(abs(math.sin(n / 4)) * 120)
        d.rectangle([300, hy, 340, hy + 50], fill=(220, 40, 40))
        d.ellipse([306, hy - 28, 334, hy], fill=(250, 210, 170))
        for k in range(6):
            ex = (900 + k * 230 - n * 18) % (W + 200) - 100
            d.ellipse([ex, 560 - k * 15, ex + 36, 596 - k * 15], fill=(120, 40, 160))
        for k in range(30):
            px = (k * 97 + n * (5 + k % 4)) % W
            py = (k * 53) % 250
            d.point([(px, py), (px + 1, py)], fill=(255, 255, 255))
        d.text((20, 16), f"SCORE {n * 130:07d}", font=TITLE, fill=(255, 255, 255))
        save(out, name, n, im)


def pointer_only(out, name, frames, rng):
    """Only the pointer moves over a still desktop with a window, along
    curves, resting now and then."""
    base = desktop(rng, noisy_wallpaper(rng))
    base.paste(app_window(rng, 700, 450, "Notes"), (300, 120))
    x, y = 640.0, 360.0
    for n in range(1, frames + 1):
        if n % 12 < 9:
            x = 640 + 500 * math.sin(n / 11) * math.cos(n / 23)
            y = 360 + 280 * math.sin(n / 7 + 1)
        im = base.copy()
        pointer(ImageDraw.Draw(im), int(x), int(y))
        save(out, name, n, im)


# name: set, frames, drawer. The split: tuning holds five of these and the
# three bench recordings, checking the other seven.
RECORDINGS = {
    "shell": (CHECKING, 100, shell),
    "top": (TUNING, 80, top),
    "editor": (TUNING, 90, editor),
    "dark_ide": (CHECKING, 80, dark_ide),
    "web_scroll": (CHECKING, 90, web_scroll),
    "slides": (CHECKING, 80, slides),
    "sheet": (TUNING, 90, sheet),
    "drag_photo": (TUNING, 80, drag_photo),
    "menus": (CHECKING, 100, menus),
    "video_desk": (CHECKING, 80, video_desk),
    "game": (TUNING, 60, game),
    "pointer_only": (CHECKING, 80, pointer_only),
}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    tool = sys.argv[2] if len(sys.argv) > 2 else None
    os.makedirs(out, mode=0o700, exist_ok=True)
    here = os.path.dirname(os.path.abspath(__file__))
    listing = []
    started = time.time()
    # The bench recordings, drawn by their own script (60 frames as bench/ uses).
    if not all(os.path.exists(f"{out}/{k}/f060.png") for k in BENCH):
        subprocess.run([sys.executable, os.path.join(here, "..", "make_recordings.py"), out, "60"], check=True)
    listing += [(k, TUNING, 60) for k in BENCH]
    for seed, (name, (kind, frames, draw)) in enumerate(RECORDINGS.items()):
        listing.append((name, kind, frames))
        if os.path.exists(f"{out}/{name}/f{frames:03d}.png"):
            continue
        os.makedirs(f"{out}/{name}", exist_ok=True)
        t = time.time()
        draw(out, name, frames, random.Random(1000 + seed))
        print(f"{name}: {frames} frames in {time.time() - t:.1f} s", file=sys.stderr)
    if tool:
        for name, _, frames in listing:
            gif = f"{out}/{name}.plain.gif"
            if not os.path.exists(gif):
                pictures = [f"{out}/{name}/f{n:03d}.png" for n in range(1, frames + 1)]
                subprocess.run([tool, "make", "--delay", "10", *pictures, "-o", gif], check=True)
    with open(f"{out}/corpus.txt", "w") as f:
        for name, kind, _ in listing:
            f.write(f"{name} {kind}\n")
    print(f"corpus of {len(listing)} recordings in {out} ({time.time() - started:.0f} s)", file=sys.stderr)


if __name__ == "__main__":
    main()
