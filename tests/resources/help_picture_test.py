#!/usr/bin/env python3
"""The help window's picture leaves its usage text readable.

The window stretches resources/help_background.jpg over its 256 x 217 pixels
and draws the usage text (app/usage_text.h) in dark ink, 14-pixel characters,
one line every 14 pixels from (2, 2). Behind every line of text the picture
must be light and calm: no kite, no string, no dark ridge under a character.
"""
import os
import re
import unittest

from PIL import Image

SOURCE_DIR = os.environ.get("MOYUAN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
WINDOW = (256, 217)
LINE_HEIGHT = 14
ORIGIN = 2
# Darkest background allowed behind the text (Rec. 601 luma, 0-255). The ink
# is about 28; dark grey hills measured about 80 before this test existed.
MIN_LUMA = 150


def usage_lines():
    with open(os.path.join(SOURCE_DIR, "app", "usage_text.h"), encoding="utf-8") as f:
        header = f.read()
    # The text follows its translation context, "app".
    literal = "".join(re.findall(r'"([^"]*)"', header.split("kUsageText[] =", 1)[1].split('"app",', 1)[1]))
    self_check = literal.replace("\\r\\n", "")
    assert "\\" not in self_check, "the usage text holds an escape other than \\r\\n"
    return literal.split("\\r\\n")


def text_width(line):
    # Half-width characters take half of a 14-pixel cell; the rest a whole one.
    return sum(LINE_HEIGHT // 2 if ord(c) < 0x80 else LINE_HEIGHT for c in line)


class HelpPictureTest(unittest.TestCase):
    def test_the_usage_text_sits_on_a_light_background(self):
        lines = usage_lines()
        self.assertEqual(len(lines), 14)  # 13 lines and the empty rest after the last \r\n
        with Image.open(os.path.join(SOURCE_DIR, "resources", "help_background.jpg")) as picture:
            self.assertEqual(picture.size, (600, 380))
            shown = picture.convert("RGB").resize(WINDOW, Image.BILINEAR).convert("L")
        dark = []
        for i, line in enumerate(lines):
            if not line.strip():
                continue
            # The line's cells, with the one-pixel halo around the glyphs.
            indent = len(line) - len(line.lstrip(" "))
            first = ORIGIN + text_width(line[:indent])
            box = (first - 1, ORIGIN + i * LINE_HEIGHT - 1, ORIGIN + text_width(line) + 1, ORIGIN + (i + 1) * LINE_HEIGHT + 1)
            darkest = min(shown.crop(box).getdata())
            if darkest < MIN_LUMA:
                dark.append(f"line {i + 1} {line.strip()!r} over {box}: luma {darkest}")
        self.assertEqual(dark, [], "the picture is dark behind the text")


if __name__ == "__main__":
    unittest.main()
