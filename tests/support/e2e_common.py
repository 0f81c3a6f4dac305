"""What the recorder's end-to-end tests share, on X11 and on Wayland: the
window titles, waiting for a condition, and the block pattern both put on
the screen (16 x 16 blocks, colour (x / 16 + 3 * (y / 16)) % 8)."""

import time

from PIL import Image

MAIN_TITLE = "墨鸢动画录制"
DIALOG_TITLE = "保存录象图片"

COLOURS = [0xE62828, 0x28B43C, 0x2850DC, 0xF0C81E, 0xC832C8, 0x28C8D2, 0xFA8214, 0x787878]


def wait_for(predicate, what, timeout=15.0):
    """Polls `predicate` until it gives a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def pattern_image(width, height, left=0, top=0):
    """The pattern as it appears from screen pixel (left, top) on."""
    tile = Image.new("RGB", (128, 128))
    for by in range(8):
        for bx in range(8):
            c = COLOURS[(bx + 3 * by) % 8]
            tile.paste((c >> 16, (c >> 8) & 0xFF, c & 0xFF), (bx * 16, by * 16, bx * 16 + 16, by * 16 + 16))
    out = Image.new("RGB", (width, height))
    for ty in range(-(top % 128), height, 128):
        for tx in range(-(left % 128), width, 128):
            out.paste(tile, (tx, ty))
    return out
