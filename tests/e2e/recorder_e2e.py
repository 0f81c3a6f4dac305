#!/usr/bin/env python3
"""End-to-end tests of the recorder program `moyuan`.

Each test starts its own Xvfb on a free display, tiles the root window with a
known pattern (moyuan-x-helper pattern), runs the real program and drives it
the way a user would: xdotool for keys and windows, XTest (through the helper)
for the pointer. Saved GIFs are checked pixel by pixel with Pillow.

Environment: MOYUAN, MOYUAN_X_HELPER (programs), MOYUAN_SOURCE_DIR (for the
pointer picture), MOYUAN_E2E_ARTIFACTS (screenshots are kept there).
"""
import os
import queue
import re
import subprocess
import tempfile
import threading
import time
import unittest

from PIL import Image, ImageChops

MOYUAN = os.environ.get("MOYUAN", "moyuan")
HELPER = os.environ.get("MOYUAN_X_HELPER", "moyuan-x-helper")
SOURCE_DIR = os.environ.get("MOYUAN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
ARTIFACTS = os.environ.get("MOYUAN_E2E_ARTIFACTS", os.path.join(tempfile.gettempdir(), "moyuan-e2e-artifacts"))

SCREEN_W, SCREEN_H = 640, 480
MAIN_TITLE = "墨鸢动画录制"
DIALOG_TITLE = "保存录象图片"
MAIN_CLIENT = (250, 180)
HELP_SIZE = (256, 217)

# The helper's pattern: 16 x 16 blocks, colour (x / 16 + 3 * (y / 16)) % 8.
COLOURS = [0xE62828, 0x28B43C, 0x2850DC, 0xF0C81E, 0xC832C8, 0x28C8D2, 0xFA8214, 0x787878]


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


def load_pointer_picture():
    """Opaque pixels of resources/pointer.cur as {(dx, dy): (r, g, b)}."""
    data = open(os.path.join(SOURCE_DIR, "resources", "pointer.cur"), "rb").read()
    offset = int.from_bytes(data[18:22], "little")
    header = data[offset:offset + 40]
    width = int.from_bytes(header[4:8], "little", signed=True)
    height = int.from_bytes(header[8:12], "little", signed=True) // 2
    bits = int.from_bytes(header[14:16], "little")
    used = int.from_bytes(header[32:36], "little")
    colours = used or (1 << bits)
    table = offset + int.from_bytes(header[0:4], "little")
    palette = [(data[table + 4 * i + 2], data[table + 4 * i + 1], data[table + 4 * i]) for i in range(colours)]
    xor_at = table + 4 * colours
    xor_stride = (width * bits + 31) // 32 * 4
    and_at = xor_at + xor_stride * height
    and_stride = (width + 31) // 32 * 4
    pixels = {}
    for row in range(height):
        y = height - 1 - row  # bottom-up
        for x in range(width):
            if data[and_at + row * and_stride + x // 8] >> (7 - x % 8) & 1:
                continue  # transparent
            bit = x * bits
            byte = data[xor_at + row * xor_stride + bit // 8]
            index = (byte >> (8 - bits - bit % 8)) & ((1 << bits) - 1)
            pixels[(x, y)] = palette[index]
    return pixels


POINTER = load_pointer_picture()


def expected_frame(width, height, left, top, pointer_at):
    """Pattern from (left, top), the pointer picture's corner at canvas `pointer_at`."""
    image = pattern_image(width, height, left, top)
    px, py = pointer_at
    for (dx, dy), rgb in POINTER.items():
        if 0 <= px + dx < width and 0 <= py + dy < height:
            image.putpixel((px + dx, py + dy), rgb)
    return image


def wait_for(predicate, what, timeout=15.0):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


class LineReader:
    """Collects a child's stdout lines on a thread, so tests can wait for one."""

    def __init__(self, stream):
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._pump, args=(stream,), daemon=True).start()

    def _pump(self, stream):
        for line in stream:
            self.lines.put(line.rstrip("\n"))

    def drain(self):
        while True:
            try:
                self.seen.append(self.lines.get_nowait())
            except queue.Empty:
                return self.seen

    def wait_for(self, text, timeout=10.0):
        wait_for(lambda: text in self.drain(), repr(text) + " from a helper", timeout)


class XSession:
    """A private Xvfb with the pattern on its root window, and the programs started on it."""

    def __init__(self, workdir):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline or self.xvfb.poll() is not None:
                    self.xvfb.kill()
                    raise RuntimeError("Xvfb did not start")
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        self.display = ":" + number.decode().strip()
        runtime = os.path.join(workdir, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env = dict(os.environ, DISPLAY=self.display, HOME=workdir, XDG_RUNTIME_DIR=runtime,
                        XDG_CONFIG_HOME=os.path.join(workdir, "config"), LANG="C.UTF-8",
                        QT_QPA_PLATFORM="xcb")
        self.env.pop("XAUTHORITY", None)
        self.children = []
        self.helper("pattern")

    def close(self):
        for child in reversed(self.children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(5)
                except subprocess.TimeoutExpired:
                    child.kill()
        self.xvfb.terminate()
        try:
            self.xvfb.wait(5)
        except subprocess.TimeoutExpired:
            self.xvfb.kill()

    def run(self, *args, timeout=20):
        return subprocess.run([str(a) for a in args], env=self.env, capture_output=True, text=True, timeout=timeout)

    def helper(self, *args):
        result = self.run(HELPER, *[str(a) for a in args])
        if result.returncode != 0:
            raise AssertionError(f"helper {args} failed: {result.stderr}")
        return result.stdout

    def start(self, *args):
        child = subprocess.Popen([str(a) for a in args], env=self.env, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True)
        self.children.append(child)
        return child, LineReader(child.stdout)

    def key(self, name):
        self.run("xdotool", "key", name)

    def find_window(self, name, timeout=15):
        result = self.run("xdotool", "search", "--sync", "--onlyvisible", "--name", name, timeout=timeout)
        ids = result.stdout.split()
        if not ids:
            raise AssertionError(f"no window named {name!r}")
        return ids[0]

    def visible(self, window):
        result = self.run("xwininfo", "-id", window)
        return "IsViewable" in result.stdout

    def geometry(self, window):
        """Left, top, width, height of a window in root coordinates."""
        out = self.run("xwininfo", "-id", window).stdout
        value = lambda label: int(re.search(label + r":\s+(-?\d+)", out).group(1))
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"))

    def windows_of(self, process_name="moyuan"):
        result = self.run("xdotool", "search", "--class", process_name)
        return result.stdout.split()

    def screenshot(self, window, name):
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, name)
        self.run("import", "-window", window, path)
        return path


class RecorderE2E(unittest.TestCase):
    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="moyuan-e2e-")
        self.session = None

    def tearDown(self):
        if self.session:
            self.session.close()

    def open_session(self):
        self.session = XSession(self.workdir)
        return self.session

    def start_recorder(self):
        s = self.session
        process, output = s.start(MOYUAN)
        main = s.find_window(MAIN_TITLE)
        self.assertIsNone(process.poll(), "moyuan exited: " + "\n".join(output.drain()))
        return process, output, main

    def save_through_dialog(self, name):
        """Answers the save dialog with a path typed without ".gif"; returns the file saved."""
        s = self.session
        dialog = s.find_window(DIALOG_TITLE)
        s.screenshot(dialog, "save_dialog.png")
        s.run("xdotool", "windowfocus", "--sync", dialog)
        typed = os.path.join(self.workdir, name)
        s.run("xdotool", "type", "--delay", "15", typed)
        s.key("Return")
        saved = typed + ".gif"  # the dialog adds the default extension
        wait_for(lambda: os.path.exists(saved) and not s.visible(dialog), "the GIF to be saved")
        return saved

    def check_frames(self, path, size, expected, masks=()):
        """Every frame of the GIF equals `expected`, outside the `masks` boxes.

        Each frame's palette holds its colours at 4 bits a component, so the
        screen's colours are compared with their low 4 bits cleared.
        """
        expected = Image.eval(expected, lambda v: v & 0xF0)
        with Image.open(path) as gif:
            self.assertEqual(gif.size, size)
            frames = gif.n_frames
            for i in range(frames):
                gif.seek(i)
                frame = gif.convert("RGB")
                want = expected.copy()
                for box in masks:
                    frame.paste((0, 0, 0), box)
                    want.paste((0, 0, 0), box)
                diff = ImageChops.difference(frame, want).getbbox()
                if diff is not None:
                    os.makedirs(ARTIFACTS, exist_ok=True)
                    frame.save(os.path.join(ARTIFACTS, f"{self.id()}-frame{i}.png"))
                    want.save(os.path.join(ARTIFACTS, f"{self.id()}-expected.png"))
                self.assertIsNone(diff, f"frame {i} differs from the screen inside {diff}")
            return frames

    # ---- tests -------------------------------------------------------------

    def test_record_without_display_fails(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        out = os.path.join(self.workdir, "x.gif")
        for args in ([MOYUAN, "--record", "--seconds", "1", "-o", out], [MOYUAN]):
            result = subprocess.run(args, env=env, capture_output=True, text=True, timeout=20)
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertIn("display", result.stderr.lower())
        self.assertFalse(os.path.exists(out))
        bad = subprocess.run([MOYUAN, "--record", "-o", out], env=env, capture_output=True, text=True, timeout=20)
        self.assertEqual(bad.returncode, 2)
        self.assertIn("--seconds", bad.stderr)

    def test_scripted_recording_of_a_rectangle(self):
        s = self.open_session()
        s.helper("move", 150, 120)
        out = os.path.join(self.workdir, "rect.gif")
        result = s.run(MOYUAN, "--record", "--rect", "100,100,420,340", "--delay", "7", "--seconds", "1",
                       "-o", out, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        captured = int(re.search(r"frames captured: (\d+)", result.stdout).group(1))
        self.assertRegex(result.stdout, r"tick cost .*median [\d.]+ ms, worst [\d.]+ ms")
        self.assertGreaterEqual(captured, 3)
        self.assertLessEqual(captured, 11)
        # The pointer picture's corner goes to screen (150, 120) in canvas
        # pixels, not shifted by the rectangle's corner.
        expected = expected_frame(320, 240, 100, 100, (150, 120))
        frames = self.check_frames(out, (320, 240), expected)
        self.assertEqual(frames, captured)
        with Image.open(out) as gif:
            self.assertEqual(gif.info.get("duration"), 70)
            self.assertEqual(gif.info.get("loop"), 0)

    def test_hot_keys_record_the_screen_and_save(self):
        s = self.open_session()
        process, output, main = self.start_recorder()
        # Another window takes the focus: F1 and F2 must reach the recorder anyway.
        keylog, keys = s.start(HELPER, "keylog", 610, 450)
        keys.wait_for("ready")
        s.helper("move", 300, 60)

        # The keys work whatever the state of NumLock and CapsLock.
        s.key("Num_Lock")
        s.key("F1")
        started = time.monotonic()
        wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
        time.sleep(1.0)
        s.key("Caps_Lock")
        s.key("F2")
        elapsed = time.monotonic() - started
        s.key("Caps_Lock")  # off again for typing the file name
        s.key("Num_Lock")
        saved = self.save_through_dialog("screen")
        self.assertTrue(s.visible(main), "MainWindow is shown again after a stop")
        s.screenshot(main, "main_window_after_recording.png")
        self.assertIsNone(process.poll())

        pressed = [line for line in keys.drain() if line in ("key F1", "key F2")]
        self.assertEqual(pressed, [], "the focused window must not see the hot keys")

        expected = expected_frame(SCREEN_W, SCREEN_H, 0, 0, (300, 60))
        frames = self.check_frames(saved, (SCREEN_W, SCREEN_H), expected, masks=[(610, 450, 630, 470)])
        ticks = elapsed / 0.1
        self.assertGreaterEqual(frames, max(3, int(ticks * 0.4)), f"{frames} frames in {elapsed:.2f} s")
        self.assertLessEqual(frames, int(ticks) + 2, f"{frames} frames in {elapsed:.2f} s")
        with Image.open(saved) as gif:
            self.assertEqual(gif.info.get("duration", 0), 0)  # the delay box was empty

    def test_help_window_hangs_under_the_main_window(self):
        s = self.open_session()
        process, _, main = self.start_recorder()
        left, top, width, height = s.geometry(main)
        self.assertEqual((width, height), MAIN_CLIENT)
        self.assertLessEqual(abs(left - (SCREEN_W - width) // 2), 4, "MainWindow is centred")
        self.assertLessEqual(abs(top - (SCREEN_H - height) // 2), 4, "MainWindow is centred")

        def help_window():
            for window in s.windows_of():
                if s.geometry(window)[2:] == HELP_SIZE:
                    return window
            return None

        helpwin = wait_for(help_window, "HelpWindow to exist")
        self.assertFalse(s.visible(helpwin), "HelpWindow starts hidden")
        # Placed under MainWindow from the start, while still hidden (on this
        # small screen it hangs partly below the bottom edge).
        self.assertEqual(s.geometry(helpwin), (left, top + height) + HELP_SIZE)

        # Every move of MainWindow takes HelpWindow along, shown or not.
        s.run("xdotool", "windowmove", "--sync", main, 40, 30)
        wait_for(lambda: s.geometry(helpwin)[:2] == (40, 30 + height), "HelpWindow to follow the move")
        s.helper("click", 40 + 214, 30 + 145)  # 帮助
        wait_for(lambda: s.visible(helpwin), "HelpWindow to show")
        self.assertEqual(s.geometry(helpwin), (40, 30 + height) + HELP_SIZE)
        s.screenshot(main, "main_window.png")
        shot = s.screenshot(helpwin, "help_window.png")
        with Image.open(shot) as image:
            self.assertEqual(image.size, HELP_SIZE)
            # The photograph, the text and the button, not an empty panel.
            self.assertGreater(len(image.convert("RGB").getcolors(1 << 16) or range(1 << 16)), 200)

        s.run("xdotool", "windowmove", "--sync", main, 300, 20)
        wait_for(lambda: s.geometry(helpwin)[:2] == (300, 20 + height), "the shown HelpWindow to follow")
        # 我明白了 hides it; after another move, 帮助 shows it at the new place.
        s.helper("click", 300 + 157 + 32, 20 + height + 164 + 12)
        wait_for(lambda: not s.visible(helpwin), "HelpWindow to hide")
        s.run("xdotool", "windowmove", "--sync", main, 100, 40)
        s.helper("click", 100 + 214, 40 + 145)
        wait_for(lambda: s.visible(helpwin), "HelpWindow to show again")
        self.assertEqual(s.geometry(helpwin), (100, 40 + height) + HELP_SIZE)
        s.screenshot("root", "screen_with_both_windows.png")

        # Closing MainWindow ends the program, without saving anything.
        s.helper("close", main)
        self.assertEqual(process.wait(15), 0)
        self.assertEqual([f for f in os.listdir(self.workdir) if f.endswith(".gif")], [])

    def test_pick_region_with_the_mouse_then_record(self):
        s = self.open_session()
        _, _, main = self.start_recorder()
        left, top, _, _ = s.geometry(main)
        # Press on 寻找位置, drag to the first corner, release there. The
        # trackers read the pointer on 10 ms ticks, so each position is held
        # for a while: under load the recorder may see the events late.
        settle = 0.25
        s.helper("move", left + 40, top + 146)
        s.helper("down")
        time.sleep(settle)
        for x, y in ((200, 150), (140, 110), (100, 80)):
            s.helper("move", x, y)
            time.sleep(0.05)
        time.sleep(settle)
        s.helper("up")
        # Move to the second corner and freeze it with F3.
        for x, y in ((300, 200), (420, 320)):
            s.helper("move", x, y)
            time.sleep(0.05)
        time.sleep(settle)
        s.key("F3")
        time.sleep(settle)
        # Moving on must no longer change the rectangle; the pointer ends
        # outside the 320 x 240 canvas, so no arrow is drawn into the frames.
        s.helper("move", 600, 450)
        time.sleep(settle)
        s.screenshot(main, "main_window_after_picking.png")

        s.key("F1")
        wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
        time.sleep(0.6)
        s.key("F2")
        saved = self.save_through_dialog("picked")
        frames = self.check_frames(saved, (320, 240), pattern_image(320, 240, 100, 80))
        self.assertGreaterEqual(frames, 2)

    def test_hot_key_held_by_another_client(self):
        s = self.open_session()
        holder, held = s.start(HELPER, "grab-key", "F1")
        held.wait_for("grabbed")
        process, _, main = self.start_recorder()

        s.key("F1")
        held.wait_for("key F1")
        time.sleep(0.3)
        self.assertTrue(s.visible(main), "F1 belongs to another program: no recording starts")

        s.key("F2")  # F2 was registered all the same
        dialog = s.find_window(DIALOG_TITLE)
        s.run("xdotool", "windowfocus", "--sync", dialog)
        s.key("Escape")
        wait_for(lambda: not s.visible(dialog), "the cancelled dialog to close")
        self.assertIsNone(process.poll())
        self.assertEqual([f for f in os.listdir(self.workdir) if f.endswith(".gif")], [])

    # ---- recordings on disk ------------------------------------------------

    def spools(self, cache):
        folder = os.path.join(cache, "moyuan")
        if not os.path.isdir(folder):
            return []
        return sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".spool"))

    def test_killed_recording_is_recovered(self):
        s = self.open_session()
        s.helper("move", 150, 120)
        cache = os.path.join(self.workdir, ".cache")  # HOME is the work folder
        never = os.path.join(self.workdir, "never.gif")
        # Two recordings at once, each in its own spool.
        first, _ = s.start(MOYUAN, "--record", "--rect", "100,100,420,340", "--seconds", "60", "-o", never)
        wait_for(lambda: len(self.spools(cache)) == 1, "the first recording's spool")
        victim = self.spools(cache)[0]
        second, second_out = s.start(MOYUAN, "--record", "--rect", "0,0,64,64", "--seconds", "6",
                                     "-o", os.path.join(self.workdir, "second.gif"))
        wait_for(lambda: len(self.spools(cache)) == 2, "the second recording's spool")
        self.assertEqual(os.stat(victim).st_mode & 0o777, 0o600)
        self.assertEqual(os.stat(os.path.dirname(victim)).st_mode & 0o777, 0o700)
        # Live recordings are nobody's leftovers.
        listed = s.run(MOYUAN, "--recover", "--list")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertNotIn(".spool", listed.stdout)

        wait_for(lambda: os.path.getsize(victim) > 20000, "frames in the first spool", timeout=30)
        time.sleep(1.0)
        first.kill()
        first.wait(10)
        size_at_kill = os.path.getsize(victim)
        self.assertTrue(os.path.exists(victim), "a killed recording leaves its spool")
        self.assertFalse(os.path.exists(never))

        listed = s.run(MOYUAN, "--recover", "--list")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertIn(victim, listed.stdout)
        self.assertRegex(listed.stdout, r"\d+ 帧")
        out = os.path.join(self.workdir, "recovered.gif")
        result = s.run(MOYUAN, "--recover", "-o", out, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        recovered = int(re.search(r"recovered: .* \((\d+) frames", result.stdout).group(1))
        self.assertGreaterEqual(recovered, 5)
        # Every frame up to the kill, less at most the one being written.
        frame_bytes = (size_at_kill - 64) / recovered
        self.assertLess(size_at_kill - recovered * frame_bytes, 2 * frame_bytes)
        frames = self.check_frames(out, (320, 240), expected_frame(320, 240, 100, 100, (150, 120)))
        self.assertEqual(frames, recovered)
        self.assertFalse(os.path.exists(victim), "a recovered spool goes")

        self.assertEqual(second.wait(30), 0, "\n".join(second_out.drain()))
        self.assertEqual(self.spools(cache), [], "a recording that ends normally removes its spool")
        again = s.run(MOYUAN, "--recover", "-o", out)
        self.assertEqual(again.returncode, 1)
        self.assertIn("no recording to recover", again.stderr)

    def test_damaged_spools_give_back_their_complete_frames(self):
        s = self.open_session()
        cache = os.path.join(self.workdir, ".cache")
        first, _ = s.start(MOYUAN, "--record", "--rect", "100,100,164,164", "--seconds", "60",
                           "-o", os.path.join(self.workdir, "never.gif"))
        wait_for(lambda: self.spools(cache) and os.path.getsize(self.spools(cache)[0]) > 30000,
                 "frames in the spool", timeout=30)
        first.kill()
        first.wait(10)
        whole = open(self.spools(cache)[0], "rb").read()
        os.remove(self.spools(cache)[0])

        def recover(data):
            folder = os.path.join(cache, "moyuan")
            path = os.path.join(folder, "recording-test.spool")
            with open(path, "wb") as f:
                f.write(data)
            out = os.path.join(self.workdir, "out.gif")
            result = s.run(MOYUAN, "--recover", "-o", out, timeout=60)
            if os.path.exists(path):
                os.remove(path)
            return result, out

        result, out = recover(whole)
        self.assertEqual(result.returncode, 0, result.stderr)
        total = int(re.search(r"\((\d+) frames", result.stdout).group(1))
        self.assertGreaterEqual(total, 4)
        cut, _ = recover(whole[:len(whole) * 2 // 3])
        self.assertEqual(cut.returncode, 0, cut.stderr)
        self.assertIn("damaged", cut.stdout)
        self.assertLess(int(re.search(r"\((\d+) frames", cut.stdout).group(1)), total)
        corrupt = bytearray(whole)
        corrupt[len(whole) // 2] ^= 0xFF
        bad, out = recover(bytes(corrupt))
        self.assertEqual(bad.returncode, 0, bad.stderr)
        kept = int(re.search(r"\((\d+) frames", bad.stdout).group(1))
        self.assertLess(kept, total)
        with Image.open(out) as gif:
            self.assertEqual(gif.n_frames, kept)
        garbage, _ = recover(b"not a spool at all" * 10)
        self.assertEqual(garbage.returncode, 1)
        self.assertIn("no recording to recover", garbage.stderr)

    def test_full_disk_stops_the_recording_and_keeps_its_frames(self):
        s = self.open_session()
        cache = os.path.join(self.workdir, "small")
        os.makedirs(cache)
        out = os.path.join(self.workdir, "saved-elsewhere.gif")
        # A 200 KB file system as the cache folder, in a mount namespace of its own.
        script = 'mount -t tmpfs -o size=200k tmpfs "$1" && shift && exec "$@"'
        result = s.run("unshare", "-rm", "sh", "-c", script, "sh", cache, "env", "XDG_CACHE_HOME=" + cache,
                       MOYUAN, "--record", "--rect", "100,100,420,340", "--seconds", "60", "-o", out, timeout=90)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("录制已停止", result.stderr)
        self.assertIn("stopped early", result.stderr)
        saved = int(re.search(r"saved: .* \((\d+) frames\)", result.stdout).group(1))
        captured = int(re.search(r"frames captured: (\d+)", result.stdout).group(1))
        self.assertGreaterEqual(saved, 2)
        # The frame that did not fit is left out, and the few captured after
        # it that were still being prepared; every frame before it is saved.
        self.assertLessEqual(saved, captured - 1)
        self.assertGreaterEqual(saved, captured - 7)
        self.check_frames(out, (320, 240), pattern_image(320, 240, 100, 100), masks=[(0, 0, 320, 240)])

    def test_window_offers_a_leftover_recording_at_start(self):
        s = self.open_session()
        cache = os.path.join(self.workdir, ".cache")
        for answer in ("Escape", "Return"):  # no: deleted; yes: saved through the F2 dialog
            victim, _ = s.start(MOYUAN, "--record", "--rect", "100,100,164,164", "--seconds", "60",
                                "-o", os.path.join(self.workdir, "never.gif"))
            wait_for(lambda: self.spools(cache) and os.path.getsize(self.spools(cache)[0]) > 20000,
                     "frames in the spool", timeout=30)
            victim.kill()
            victim.wait(10)
            spool = self.spools(cache)[0]
            process, output = s.start(MOYUAN)
            question = s.find_window("恢复录象图片")
            s.screenshot(question, "leftover_question.png")
            s.run("xdotool", "windowfocus", "--sync", question)
            s.key(answer)
            if answer == "Escape":
                wait_for(lambda: not os.path.exists(spool), "the declined recording to be deleted")
            else:
                saved = self.save_through_dialog("leftover")
                wait_for(lambda: not os.path.exists(spool), "the saved recording's spool to go")
                with Image.open(saved) as gif:
                    self.assertGreaterEqual(gif.n_frames, 2)
                    self.assertEqual(gif.size, (64, 64))
            main = s.find_window(MAIN_TITLE)
            self.assertTrue(s.visible(main))
            self.assertIsNone(process.poll(), "\n".join(output.drain()))
            process.terminate()
            process.wait(10)


if __name__ == "__main__":
    unittest.main()
