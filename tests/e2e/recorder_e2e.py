#!/usr/bin/env python3
"""End-to-end tests of the recorder program `moyuan`.

Each test starts its own Xvfb on a free display, tiles the root window with a
known pattern (moyuan-x-helper pattern), runs the real program and drives it
the way a user would: xdotool for keys and windows, XTest (through the helper)
for the pointer. Saved GIFs are checked pixel by pixel with Pillow.

Environment: MOYUAN, MOYUAN_X_HELPER (programs), MOYUAN_SOURCE_DIR (for the
pointer picture), MOYUAN_E2E_ARTIFACTS (screenshots are kept there),
MOYUAN_E2E_LOCPATH (the zh_CN.UTF-8 locale the window runs in).
"""
import io
import os
import queue
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import unittest

from PIL import Image, ImageChops

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e_common import DIALOG_TITLE, MAIN_TITLE, pattern_image, wait_for  # noqa: E402

MOYUAN = os.environ.get("MOYUAN", "moyuan")
HELPER = os.environ.get("MOYUAN_X_HELPER", "moyuan-x-helper")
SOURCE_DIR = os.environ.get("MOYUAN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
FAKE_PORTAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_portal.py")
ARTIFACTS = os.environ.get("MOYUAN_E2E_ARTIFACTS", os.path.join(tempfile.gettempdir(), "moyuan-e2e-artifacts"))
LOCPATH = os.environ.get("MOYUAN_E2E_LOCPATH", "locale")

SCREEN_W, SCREEN_H = 640, 480
REVIEW_TITLE = "查看/编辑"
MAIN_CLIENT = (250, 180)
# The edit boxes in MainWindow's client area (the delay box's width is
# found on the screen).
BOXES = {"left": (59, 16, 35, 24), "top": (59, 56, 35, 24), "right": (182, 16, 35, 24),
         "bottom": (182, 56, 35, 24), "delay": (181, 96)}
MARK = (0xFF, 0xC8, 0xC8)  # the ground of a box whose text a start refused
HELP_SIZE = (256, 217)
PICK_BUTTON = (12, 134, 60, 24)  # 寻找位置 in MainWindow's client area

# The helper paints the shared block pattern (pattern_image).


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


def load_pointer_hotspot():
    """The pixel of resources/pointer.cur that points: its directory entry's hotspot."""
    data = open(os.path.join(SOURCE_DIR, "resources", "pointer.cur"), "rb").read()
    return int.from_bytes(data[10:12], "little"), int.from_bytes(data[12:14], "little")


POINTER = load_pointer_picture()
HOTSPOT = load_pointer_hotspot()


# The rings of --show-clicks: outer radius and colour for the left and the
# right button, every ring 3 pixels wide.
LEFT_RING = (14, (0xFF, 0x28, 0x28))
RIGHT_RING = (11, (0x1E, 0x64, 0xFF))


def expected_frame(width, height, left, top, pointer, ring=None):
    """Pattern from screen pixel (left, top) on, with the pointer picture's
    tip (its hotspot) on the pixel the pointer, at screen `pointer`, is over,
    over a `ring` (radius, colour) centred there when one is given."""
    image = pattern_image(width, height, left, top)
    if ring:
        radius, colour = ring
        cx, cy = pointer[0] - left, pointer[1] - top
        for dy in range(-radius, radius + 1):
            for dx in range(-radius, radius + 1):
                if (radius - 3) ** 2 <= dx * dx + dy * dy <= radius ** 2 and 0 <= cx + dx < width and 0 <= cy + dy < height:
                    image.putpixel((cx + dx, cy + dy), colour)
    px, py = pointer[0] - left - HOTSPOT[0], pointer[1] - top - HOTSPOT[1]
    for (dx, dy), rgb in POINTER.items():
        if 0 <= px + dx < width and 0 <= py + dy < height:
            image.putpixel((px + dx, py + dy), rgb)
    return image


class LineReader:
    """Collects a child's stdout lines on a thread, so tests can wait for one."""

    def __init__(self, stream):
        self.lines = queue.Queue()
        self.seen = []
        self.ended = threading.Event()  # the stream reached its end
        threading.Thread(target=self._pump, args=(stream,), daemon=True).start()

    def _pump(self, stream):
        for line in stream:
            self.lines.put(line.rstrip("\n"))
        self.ended.set()

    def drain(self):
        while True:
            try:
                self.seen.append(self.lines.get_nowait())
            except queue.Empty:
                return self.seen

    def wait_for(self, text, timeout=10.0):
        wait_for(lambda: text in self.drain(), repr(text) + " from a helper", timeout)


# A session bus that starts no services of the machine on demand (the real
# desktop portal among them): only the programs a test starts are on it.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%s</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def start_session_bus(workdir):
    """A private session bus (dbus-daemon); returns the process and its address."""
    config = os.path.join(workdir, "session-bus.conf")
    with open(config, "w") as f:
        f.write(BUS_CONFIG % workdir)
    bus = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = bus.stdout.readline().strip()
    if not address:
        bus.kill()
        raise RuntimeError("dbus-daemon did not start")
    return bus, address


class XSession:
    """A private Xvfb with the pattern on its root window, a private session
    bus (or, with bus=False, an address where no bus answers), and the
    programs started on them."""

    def __init__(self, workdir, bus=True):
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
        self.env.pop("LC_ALL", None)
        self.env.pop("LC_MESSAGES", None)
        self.env.pop("XAUTHORITY", None)
        # An X11 desktop, also when the tests run from a Wayland session.
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("XDG_SESSION_TYPE", None)
        self.bus = None
        if bus:
            self.bus, self.env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(workdir)
        else:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(runtime, "no-bus-here")
        # moyuan's window speaks Chinese (the titles and texts the tests look
        # for; what it prints on the terminal is English in any locale), in
        # the locale the build made (LOCPATH).
        if not os.path.isfile(os.path.join(LOCPATH, "zh_CN.UTF-8", "LC_CTYPE")):
            raise AssertionError("no zh_CN.UTF-8 locale in " + LOCPATH + " (ninja moyuan_e2e_locale)")
        self.moyuan_env = dict(self.env, LANG="zh_CN.UTF-8", LOCPATH=LOCPATH)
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
        for server in (self.bus, self.xvfb):
            if server is None:
                continue
            server.terminate()
            try:
                server.wait(5)
            except subprocess.TimeoutExpired:
                server.kill()

    def env_for(self, program):
        return self.moyuan_env if program == MOYUAN else self.env

    def run(self, *args, timeout=20):
        return subprocess.run([str(a) for a in args], env=self.env_for(args[0]), capture_output=True, text=True,
                              timeout=timeout)

    def helper(self, *args):
        result = self.run(HELPER, *[str(a) for a in args])
        if result.returncode != 0:
            raise AssertionError(f"helper {args} failed: {result.stderr}")
        return result.stdout

    def start(self, *args, stdin=None, env=None):
        child = subprocess.Popen([str(a) for a in args], env=env or self.env_for(args[0]), stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, stdin=stdin, text=True)
        self.children.append(child)
        return child, LineReader(child.stdout)

    def key(self, name):
        self.run("xdotool", "key", name)

    def find_window(self, name, timeout=15):
        # A search gives up at once, empty-handed, when a window it walks
        # vanishes meanwhile (a dialog closing): search again until the time
        # is up.
        deadline = time.monotonic() + timeout
        while True:
            left = max(deadline - time.monotonic(), 0.1)
            try:
                result = self.run("xdotool", "search", "--sync", "--onlyvisible", "--name", name, timeout=left)
            except subprocess.TimeoutExpired:
                raise AssertionError(f"no window named {name!r}") from None
            ids = result.stdout.split()
            if ids:
                return ids[0]
            if time.monotonic() >= deadline:
                raise AssertionError(f"no window named {name!r}: {result.stderr.strip()}")
            time.sleep(0.1)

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

    def open_session(self, bus=True):
        self.session = XSession(self.workdir, bus)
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

    def check_frames(self, path, size, expected, masks=(), exact=False):
        """Every frame of the GIF equals `expected`, outside the `masks` boxes.

        Each frame's palette holds its colours at 4 bits a component, so the
        screen's colours are compared with their low 4 bits cleared, unless
        the frames were made with fine colours (`exact`).
        """
        if not exact:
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
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE")}
        out = os.path.join(self.workdir, "x.gif")
        for args in ([MOYUAN, "--record", "--seconds", "1", "-o", out], [MOYUAN]):
            result = subprocess.run(args, env=env, capture_output=True, text=True, timeout=20)
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertIn("display", result.stderr.lower())
        self.assertFalse(os.path.exists(out))
        bad = subprocess.run([MOYUAN, "--record", "-o", out], env=env, capture_output=True, text=True, timeout=20)
        self.assertEqual(bad.returncode, 2)
        self.assertIn("--seconds", bad.stderr)
        # An empty rectangle is refused at once, not after recording for the
        # whole time (the timeout is shorter than the time asked for).
        for rect in ("100,100,100,200", "100,100,420,90"):
            empty = subprocess.run([MOYUAN, "--record", "--rect", rect, "--seconds", "60", "-o", out],
                                   env=env, capture_output=True, text=True, timeout=20)
            self.assertEqual(empty.returncode, 2, rect)
            self.assertIn("--rect", empty.stderr)
        self.assertFalse(os.path.exists(out))

    def test_scripted_recording_of_a_rectangle(self):
        s = self.open_session()
        s.helper("move", 150, 120)
        out = os.path.join(self.workdir, "rect.gif")
        result = s.run(MOYUAN, "--record", "--verbose", "--rect", "100,100,420,340", "--delay", "7", "--seconds", "1",
                       "-o", out, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        captured = int(re.search(r"frames captured: (\d+)", result.stdout).group(1))
        # The tick figures, then the line a run without --verbose prints alone.
        self.assertRegex(result.stdout, r"\nsaved %d frames \([\d.]+ seconds\) to %s\n$" % (captured, re.escape(out)))
        self.assertRegex(result.stdout, r"tick cost .*median [\d.]+ ms, worst [\d.]+ ms")
        # The slowest tick split into working, waiting for a CPU and blocked.
        worst = re.search(r"tick cost .*worst ([\d.]+) ms", result.stdout).group(1)
        split = re.search(r"worst tick: ([\d.]+) ms = ([\d.]+) on a CPU \+ ([\d.]+) waiting for one \+ (-?[\d.]+) blocked",
                          result.stdout)
        self.assertIsNotNone(split, result.stdout)
        self.assertEqual(split.group(1), worst)
        self.assertAlmostEqual(sum(float(v) for v in split.groups()[1:]), float(worst), delta=0.02)
        self.assertGreater(float(split.group(2)), 0)
        self.assertGreaterEqual(float(split.group(3)), 0)
        capture = re.search(r"worst tick: .* blocked; its capture ([\d.]+) ms", result.stdout)
        self.assertIsNotNone(capture, result.stdout)
        self.assertLessEqual(float(capture.group(1)), float(worst))
        # And what the hypervisor took of the machine's CPUs meanwhile (this
        # kernel keeps "steal" in /proc/stat): at most the tick on each CPU.
        stolen = re.search(r"worst tick: .*; meanwhile the hypervisor took (\d+) ms", result.stdout)
        self.assertIsNotNone(stolen, result.stdout)
        self.assertLessEqual(int(stolen.group(1)), (float(worst) + 10) * os.cpu_count())
        self.assertGreaterEqual(captured, 3)
        self.assertLessEqual(captured, 11)
        # The arrow's tip is on the pixel the pointer is over: (50, 20) of
        # the frame, the screen's (150, 120) less the rectangle's corner.
        expected = expected_frame(320, 240, 100, 100, (150, 120))
        self.assertEqual(expected.getpixel((50, 20)), (0, 0, 0), "the tip is the arrow's black outline")
        frames = self.check_frames(out, (320, 240), expected)
        self.assertEqual(frames, captured)
        with Image.open(out) as gif:
            self.assertEqual(gif.info.get("duration"), 70)
            self.assertEqual(gif.info.get("loop"), 0)

        # Far from the screen's corner the arrow is still where the pointer
        # is (drawn at the pointer's screen position it would fall outside).
        s.helper("move", 500, 400)
        far = os.path.join(self.workdir, "far.gif")
        result = s.run(MOYUAN, "--record", "--rect", "300,200,620,440", "--seconds", "0.5", "-o", far, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.check_frames(far, (320, 240), expected_frame(320, 240, 300, 200, (500, 400)))

    def test_scripted_recording_is_quiet_and_writes_standard_output(self):
        s = self.open_session()
        s.helper("move", 150, 120)
        out = os.path.join(self.workdir, "quiet.gif")
        result = s.run(MOYUAN, "--record", "--rect", "100,100,420,340", "--seconds", "1", "-o", out, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stderr, "")
        line = re.fullmatch(r"saved (\d+) frames \(([\d.]+) seconds\) to (.*)\n", result.stdout)
        self.assertIsNotNone(line, result.stdout)
        self.assertEqual(line.group(3), out)
        self.assertGreaterEqual(float(line.group(2)), 1.0)
        self.assertLess(float(line.group(2)), 5.0)
        with Image.open(out) as gif:
            self.assertEqual(gif.n_frames, int(line.group(1)))

        # -o -: the GIF on standard output, the line on standard error, no
        # file named "-" and nothing left in the temporary folder.
        tmp = os.path.join(self.workdir, "tmp")
        os.makedirs(tmp)
        env = dict(s.env, TMPDIR=tmp)
        piped = subprocess.run([MOYUAN, "--record", "--rect", "100,100,420,340", "--seconds", "0.5", "-o", "-"],
                               env=env, cwd=self.workdir, capture_output=True, timeout=60)
        self.assertEqual(piped.returncode, 0, piped.stderr)
        line = re.fullmatch(rb"saved (\d+) frames \([\d.]+ seconds\) to standard output\n", piped.stderr)
        self.assertIsNotNone(line, piped.stderr)
        with Image.open(io.BytesIO(piped.stdout)) as gif:
            self.assertEqual(gif.format, "GIF")
            self.assertEqual(gif.size, (320, 240))
            self.assertEqual(gif.n_frames, int(line.group(1)))
        self.assertFalse(os.path.exists(os.path.join(self.workdir, "-")))
        self.assertEqual(os.listdir(tmp), [])

        # A reader that went away: the GIF stays, and the message says where.
        reader, writer = os.pipe()
        os.close(reader)
        lost = subprocess.run([MOYUAN, "--record", "--rect", "100,100,164,164", "--seconds", "0.3", "-o", "-"],
                              env=env, stdout=writer, stderr=subprocess.PIPE, text=True, timeout=60)
        os.close(writer)
        self.assertEqual(lost.returncode, 1, lost.stderr)
        kept = re.search(r"cannot write standard output: .*; the GIF is kept in (\S+)\n", lost.stderr)
        self.assertIsNotNone(kept, lost.stderr)
        with Image.open(kept.group(1)) as gif:
            self.assertEqual(gif.size, (64, 64))
        self.assertEqual(os.stat(os.path.dirname(kept.group(1))).st_mode & 0o777, 0o700)

    def test_version_and_mistakes_are_one_line(self):
        version = subprocess.run([MOYUAN, "--version"], capture_output=True, text=True, timeout=20)
        self.assertEqual(version.returncode, 0, version.stderr)
        self.assertRegex(version.stdout, r"^moyuan \d+\.\d+\.\d+\n$")
        self.assertEqual(version.stderr, "")
        for args, mistake in ((["--record", "-o", "x.gif"], "--record needs --seconds S"),
                              (["--frobnicate"], "frobnicate"),
                              (["--verbose"], "--verbose"),
                              (["--version", "--record"], "--version goes alone")):
            result = subprocess.run([MOYUAN, *args], capture_output=True, text=True, timeout=20)
            self.assertEqual(result.returncode, 2, args)
            self.assertEqual(result.stdout, "")
            self.assertRegex(result.stderr, r"^moyuan: [^\n]*; see moyuan --help\n$", args)
            self.assertIn(mistake, result.stderr)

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
            self.assertEqual(gif.info.get("duration"), 600)  # the empty delay box stands for 60

    def frames_with_pointer_at(self, path, places, masks=()):
        """For each frame of the GIF, the index in `places` of the pointer
        position whose whole-screen picture it shows (None: none of them)."""
        wants = [Image.eval(expected_frame(SCREEN_W, SCREEN_H, 0, 0, place), lambda v: v & 0xF0) for place in places]
        for want in wants:
            for box in masks:
                want.paste((0, 0, 0), box)
        shown = []
        with Image.open(path) as gif:
            for i in range(gif.n_frames):
                gif.seek(i)
                frame = gif.convert("RGB")
                for box in masks:
                    frame.paste((0, 0, 0), box)
                matches = [k for k, want in enumerate(wants) if ImageChops.difference(frame, want).getbbox() is None]
                shown.append(matches[0] if matches else None)
        return shown

    def test_pause_and_resume_with_the_hot_key_and_the_command(self):
        s = self.open_session()
        process, output, main = self.start_recorder()
        keylog, keys = s.start(HELPER, "keylog", 610, 450)
        keys.wait_for("ready")
        masks = [(610, 450, 630, 470)]
        before, after = (300, 60), (420, 200)
        s.helper("move", *before)

        # Nothing records: F9 does nothing, the window stays.
        s.key("F9")
        time.sleep(0.3)
        self.assertTrue(s.visible(main))
        self.assertIsNone(process.poll())

        # Record, pause with F9, move the pointer while paused, resume with
        # moyuan --pause, stop with F2.
        s.key("F1")
        started = time.monotonic()
        wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
        time.sleep(1.0)
        s.key("F9")
        paused = time.monotonic()
        time.sleep(0.3)
        s.helper("move", *after)
        time.sleep(2.5)
        self.assertFalse(s.visible(main), "the window stays hidden while paused")
        resume = s.run(MOYUAN, "--pause")
        self.assertEqual(resume.returncode, 0, resume.stderr)
        resumed = time.monotonic()
        time.sleep(1.0)
        s.key("F2")
        stopped = time.monotonic()
        saved = self.save_through_dialog("paused")
        self.assertIsNone(process.poll())
        pressed = [line for line in keys.drain() if line == "key F9"]
        self.assertEqual(pressed, [], "the focused window must not see F9")

        shown = self.frames_with_pointer_at(saved, [before, after], masks)
        self.assertNotIn(None, shown, f"frames unlike the screen: {shown}")
        self.assertIn(0, shown, "no frame from before the pause")
        self.assertIn(1, shown, "no frame from after the pause")
        self.assertEqual(shown, sorted(shown), f"frames out of order: {shown}")
        # Frames come only from the time recorded, not from the paused 2.8 s
        # (generous bounds: a busy machine drops ticks, none comes early).
        # The F9 and the resume reach the recorder a little after the
        # times taken here: one tick each way is allowed for.
        recorded = (paused - started) + (stopped - resumed)
        frames = len(shown)
        self.assertLessEqual(frames, int(recorded / 0.1) + 4, f"{frames} frames in {recorded:.2f} s recorded")
        self.assertLess(frames, int((stopped - started) / 0.1) * 0.8, "frames made while paused")
        self.assertGreaterEqual(frames, 4, f"{frames} frames in {recorded:.2f} s recorded")
        with Image.open(saved) as gif:
            gif.seek(shown.index(1) - 1)
            self.assertEqual(gif.info.get("duration"), 600, "the frame before the pause keeps its own delay")

    def root_shows_more_than(self, expected, masks, name="countdown.png"):
        """The box where a screenshot of the whole screen (without the
        pointer) differs from `expected` outside `masks` (4-bit colours):
        something of ours is on it. None where it does not."""
        shot = self.session.screenshot("root", name)
        with Image.open(shot) as image:
            screen = Image.eval(image.convert("RGB"), lambda v: v & 0xF0)
        want = Image.eval(expected, lambda v: v & 0xF0)
        for box in masks:
            screen.paste((0, 0, 0), box)
            want.paste((0, 0, 0), box)
        return ImageChops.difference(screen, want).getbbox()

    def test_countdown_is_never_recorded_and_f2_cancels_it(self):
        s = self.open_session()
        # 倒计时 is the menu's fourth entry; its submenu offers 无, 3 秒, 5 秒.
        self.choose_in_context_menu(s, 4, "countdown_seconds", "3", then=("Right", "Down"))
        tray, docks = s.start(HELPER, "tray", 610, 10)
        docks.wait_for("ready")
        process, output, main = self.start_recorder()
        keylog, keys = s.start(HELPER, "keylog", 610, 450)
        keys.wait_for("ready")
        masks = [(610, 450, 630, 470), (610, 10, 634, 34)]
        s.helper("move", 300, 60)
        expected = expected_frame(SCREEN_W, SCREEN_H, 0, 0, (300, 60))
        screen = pattern_image(SCREEN_W, SCREEN_H)  # as a screenshot shows it: no pointer
        cache = os.path.join(self.workdir, ".cache")

        # F2 during the countdown: the window comes back, no save dialog,
        # nothing left in the spool folder.
        s.key("F1")
        wait_for(lambda: not s.visible(main), "MainWindow to hide for the countdown")
        counted = wait_for(lambda: self.root_shows_more_than(screen, masks), "the countdown on the screen")
        # In the middle of the screen (the whole screen is recorded).
        self.assertLess(counted[0], SCREEN_W // 2)
        self.assertGreater(counted[2], SCREEN_W // 2)
        s.key("F2")
        wait_for(lambda: s.visible(main), "MainWindow back after the countdown was cancelled")
        left, top, width, height = s.geometry(main)
        wait_for(lambda: self.root_shows_more_than(screen, masks + [(left, top, left + width, top + height)],
                                                   "after_countdown.png") is None,
                 "the countdown to leave the screen")
        time.sleep(1.0)
        self.assertEqual(s.run("xdotool", "search", "--onlyvisible", "--name", DIALOG_TITLE).stdout.strip(), "",
                         "a save dialog after a cancelled countdown")
        self.assertEqual(self.spools(cache), [])
        self.assertIsNone(process.poll())

        # So does a click on the tray icon, which shows from F1 on.
        s.key("F1")
        wait_for(lambda: not s.visible(main), "MainWindow to hide for the countdown")
        wait_for(lambda: "docked" in docks.drain(), "the tray icon during the countdown")
        s.helper("click", 622, 22)
        wait_for(lambda: s.visible(main), "MainWindow back after the tray's click")
        wait_for(lambda: docks.drain()[-1] == "undocked", "the tray icon to go")
        time.sleep(1.0)
        self.assertEqual(s.run("xdotool", "search", "--onlyvisible", "--name", DIALOG_TITLE).stdout.strip(), "",
                         "a save dialog after a cancelled countdown")
        self.assertEqual(self.spools(cache), [])
        s.helper("move", 300, 60)  # back from the tray icon

        # The countdown in full: F9 during it is ignored, and the first
        # frame (like every other) is the screen without the countdown.
        s.key("F1")
        started = time.monotonic()
        wait_for(lambda: not s.visible(main), "MainWindow to hide for the countdown")
        wait_for(lambda: self.root_shows_more_than(screen, masks), "the countdown on the screen")
        s.key("F9")
        wait_for(lambda: len(self.spools(cache)) == 1, "the recording to begin after the countdown", timeout=20)
        time.sleep(1.0)
        s.key("F2")
        stopped = time.monotonic()
        saved = self.save_through_dialog("counted")
        frames = self.check_frames(saved, (SCREEN_W, SCREEN_H), expected, masks=masks)
        self.assertGreaterEqual(frames, 3)
        # Nothing from the 3 s of the countdown (one tick allowed for F2's way).
        self.assertLessEqual(frames, int((stopped - started - 3.0) / 0.1) + 2, f"{frames} frames")
        with Image.open(saved) as gif:
            self.assertEqual(gif.info.get("duration"), 600, "F9 did not pause it: every delay is the box's")
        self.assertEqual([line for line in keys.drain() if line in ("key F1", "key F2", "key F9")], [])

    def durations(self, path):
        """Each frame's delay in milliseconds, as Pillow reads the GIF."""
        with Image.open(path) as gif:
            found = []
            for i in range(gif.n_frames):
                gif.seek(i)
                found.append(gif.info.get("duration"))
            return found

    def test_real_time_from_the_menu_with_a_pause(self):
        s = self.open_session()
        # 按延时实时录制 is the menu's third entry.
        self.choose_in_context_menu(s, 3, "real_time")
        process, output, main = self.start_recorder()
        keylog, keys = s.start(HELPER, "keylog", 610, 450)
        keys.wait_for("ready")
        masks = [(610, 450, 630, 470)]
        s.helper("move", 600, 450)
        self.type_into(main, "delay", "5")
        before, after = (300, 60), (420, 200)
        s.helper("move", *before)

        # Recorded: about 1.5 s, a pause of 2.5 s, about 1.5 s.
        s.key("F1")
        started = time.monotonic()
        wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
        time.sleep(1.5)
        s.key("F9")
        paused = time.monotonic()
        time.sleep(0.3)
        s.helper("move", *after)
        time.sleep(2.2)
        s.key("F9")
        resumed = time.monotonic()
        time.sleep(1.5)
        s.key("F2")
        stopped = time.monotonic()
        saved = self.save_through_dialog("real-time")

        shown = self.frames_with_pointer_at(saved, [before, after], masks)
        self.assertNotIn(None, shown, f"frames unlike the screen: {shown}")
        self.assertEqual(shown, sorted(shown), f"frames out of order: {shown}")
        recorded = (paused - started) + (stopped - resumed)
        durations = self.durations(saved)
        # More frames than 10 a second would give, none from the pause, and
        # the delays add up to the time recorded, not the 5.5 s from F1 to
        # F2 (the keys reach the recorder a little after the times taken
        # here: loose bounds).
        self.assertGreater(len(durations), int(recorded * 10) + 4, f"{len(durations)} frames in {recorded:.2f} s")
        self.assertAlmostEqual(sum(durations) / 1000, recorded, delta=0.1 * recorded + 0.2, msg=str(durations))

    def test_scripted_countdown_and_real_time(self):
        s = self.open_session()
        s.helper("move", 150, 120)
        expected = expected_frame(320, 240, 100, 100, (150, 120))

        # --countdown: counted on standard error, then --seconds recorded.
        out = os.path.join(self.workdir, "counted.gif")
        result = s.run(MOYUAN, "--record", "--rect", "100,100,420,340", "--countdown", "2", "--seconds", "1",
                       "-o", out, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stderr, "moyuan: recording starts in 2 s\nmoyuan: recording starts in 1 s\n")
        seconds = float(re.search(r"\(([\d.]+) seconds\)", result.stdout).group(1))
        self.assertGreaterEqual(seconds, 1.0)
        self.assertLess(seconds, 2.0, "the countdown counted as recorded time")
        self.check_frames(out, (320, 240), expected)

        # Ctrl+C during the countdown: nothing recorded, nothing written.
        cancelled = os.path.join(self.workdir, "cancelled.gif")
        child, lines = s.start(MOYUAN, "--record", "--countdown", "30", "--seconds", "1", "-o", cancelled)
        lines.wait_for("moyuan: recording starts in 30 s", timeout=30)
        child.send_signal(signal.SIGINT)
        self.assertEqual(child.wait(20), 1)
        self.assertFalse(os.path.exists(cancelled))
        self.assertTrue(any("countdown is cancelled" in line for line in lines.drain()), lines.drain())
        self.assertEqual(self.spools(os.path.join(self.workdir, ".cache")), [])

        # --real-time at delay 5: twenty frames a second where ten came
        # before, and the delays add up to the time recorded (loosely: the
        # machine may be busy, but a missed tick lengthens a delay).
        fast = os.path.join(self.workdir, "fast.gif")
        result = s.run(MOYUAN, "--record", "--verbose", "--rect", "100,100,420,340", "--real-time", "--delay", "5",
                       "--seconds", "3", "-o", fast, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        saved = re.search(r"saved (\d+) frames \(([\d.]+) seconds\)", result.stdout)
        frames, seconds = int(saved.group(1)), float(saved.group(2))
        self.assertGreater(frames, int(seconds * 10) + 2, f"{frames} frames in {seconds} s: no more than at 10 a second")
        durations = self.durations(fast)
        self.assertEqual(len(durations), frames)
        self.assertAlmostEqual(sum(durations) / 1000, seconds, delta=0.05 * seconds + 0.1)
        # Each frame stands for at least its delay, and only a late tick
        # makes one longer.
        self.assertGreaterEqual(min(durations[:-1]), 40, durations)
        self.check_frames(fast, (320, 240), expected)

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

    def test_whole_screen_is_the_primary_monitor(self):
        s = self.open_session()
        s.helper("move", 250, 150)

        def record(name):
            out = os.path.join(self.workdir, name)
            result = s.run(MOYUAN, "--record", "--seconds", "0.5", "-o", out, timeout=60)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            return out

        def set_monitor(name, geometry, output="none"):
            result = s.run("xrandr", "--setmonitor", name, geometry, output)
            self.assertEqual(result.returncode, 0, result.stderr)

        # Two monitors side by side, the right one primary: its rectangle is
        # recorded, and the pointer is drawn where it is on that monitor.
        set_monitor("LEFT", "200/53x480/127+0+0")
        set_monitor("*RIGHT", "320/85x240/64+200+100")
        self.check_frames(record("primary.gif"), (320, 240), expected_frame(320, 240, 200, 100, (250, 150)))

        # No monitor marked primary: the first one.
        s.run("xrandr", "--delmonitor", "RIGHT")
        s.run("xrandr", "--delmonitor", "LEFT")
        set_monitor("FIRST", "256/68x192/51+64+32", "screen")  # takes the place of the screen's own
        set_monitor("SECOND", "320/85x240/64+320+240")
        listed = s.run("xrandr", "--listmonitors").stdout
        self.assertNotIn("*", listed, listed)
        self.assertLess(listed.index("FIRST"), listed.index("SECOND"), listed)
        self.check_frames(record("first.gif"), (256, 192), expected_frame(256, 192, 64, 32, (250, 150)))

        # A rectangle stays in the X screen's coordinates.
        out = os.path.join(self.workdir, "rect.gif")
        result = s.run(MOYUAN, "--record", "--rect", "10,20,330,260", "--seconds", "0.5", "-o", out, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.check_frames(out, (320, 240), expected_frame(320, 240, 10, 20, (250, 150)))

    def test_first_look_at_the_window(self):
        s = self.open_session()
        _, _, main = self.start_recorder()
        shot = s.screenshot(main, "main_window_first_look.png")
        # The caption of 寻找位置 fits its button: a few columns inside each
        # side of the frame carry no ink of the characters.
        left, top, width, height = PICK_BUTTON
        with Image.open(shot) as image:
            grey = image.convert("L")
            rows = range(top + 4, top + height - 4)
            for columns in (range(left + 1, left + 4), range(left + width - 4, left + width - 1)):
                ink = min(grey.getpixel((x, y)) for x in columns for y in rows)
                self.assertGreater(ink, 200, f"the caption touches the button's side at columns {columns}")
            middle = min(grey.getpixel((x, y)) for x in range(left + 8, left + width - 8) for y in rows)
            self.assertLess(middle, 100, "the caption is drawn")

        # The window opens with the cursor in 左边; Tab runs 左边, 顶边,
        # 右边, 底边, 延时. Typed that way, the numbers land where meant.
        s.helper("move", 600, 450)
        s.run("xdotool", "windowfocus", "--sync", main)
        s.run("xdotool", "type", "--delay", "30", "100\t80\t420\t320\t7")
        time.sleep(0.3)
        s.key("F1")
        wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
        time.sleep(0.5)
        s.key("F2")
        saved = self.save_through_dialog("typed")
        self.check_frames(saved, (320, 240), pattern_image(320, 240, 100, 80))
        with Image.open(saved) as gif:
            self.assertEqual(gif.info.get("duration"), 70)

    def test_window_speaks_the_locales_language(self):
        """Under LANG=C every text of the window, its context menu, the help
        window and a message is English; under zh_CN it is Chinese, with no
        English word but the names F1, F2, F3, GIF and Moyuan. The texts are
        read from MOYUAN_DUMP_TEXTS (host/qt/text_dump.h: each window shown
        writes "name, text, text width, control width" lines); a screenshot
        of each language is kept (language-*.png)."""
        s = self.open_session()
        cjk = re.compile("[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef]")
        english_words = lambda text: re.sub(r"F[123]|GIF|Moyuan|moyuan|\d+", "", text)
        cases = [
            ("C", "Moyuan GIF Recorder", lambda text: cjk.search(text) is None,
             ["Start F1", "Stop F2", "Find position", "Help", "Fine colors", "Optimize file size", "How to use",
              "lies entirely outside the screen", "OK"]),
            ("zh_CN.UTF-8", MAIN_TITLE, lambda text: re.search("[A-Za-z]", english_words(text)) is None,
             ["开始F1", "停止F2", "寻找位置", "帮助", "精细色彩", "优化文件大小", "使用方法", "完全在屏幕", "确定"]),
        ]
        for lang, title, speaks, expected in cases:
            with self.subTest(lang):
                dump = os.path.join(self.workdir, f"texts-{lang}.txt")
                process, _ = s.start(MOYUAN, env=dict(s.moyuan_env, LANG=lang, MOYUAN_DUMP_TEXTS=dump))
                try:
                    main = s.find_window(title)
                except (AssertionError, subprocess.TimeoutExpired):
                    process.terminate()
                    raise AssertionError(f"{lang}: no window {title!r}: " + process.communicate(timeout=10)[0])
                left, top, width, height = s.geometry(main)
                def dumped():
                    if not os.path.exists(dump):
                        return ""
                    with open(dump, encoding="utf-8") as f:
                        return f.read()
                # The context menu (right click on the window's ground), then
                # the help window (its button ends 16 pixels before the edge).
                s.helper("right-click", left + width - 8, top + 8)
                wait_for(lambda: "optimized_saving_action" in dumped(), "the context menu's texts")
                s.key("Escape")
                s.helper("click", left + width - 26, top + 145)
                wait_for(lambda: "usage_label" in dumped(), "the help window's texts")
                # A message: a rectangle off the screen refused. The left box
                # is where it always is; Tab runs on to top, right, bottom
                # (which the longer English labels move).
                self.type_into(main, "left", "2000")
                for edge in ("2000", "2300", "2200"):
                    s.key("Tab")
                    s.run("xdotool", "type", "--delay", "15", edge)
                s.key("F1")
                message = self.other_window_named(title, main)
                wait_for(lambda: "qt_msgbox_label" in dumped(), "the message's texts")
                s.screenshot("root", f"language-{lang}.png")
                self.dismiss(message)
                process.terminate()
                process.wait(10)

                lines = [line.split("\t") for line in dumped().splitlines()]
                texts = [fields[1].replace("\\n", "\n") for fields in lines]
                for text in texts:
                    self.assertTrue(speaks(text), f"{lang}: {text!r}")
                for text in expected:
                    self.assertTrue(any(text in shown for shown in texts), f"{lang}: no {text!r} in {texts}")
                # Each caption of the window fits its control.
                for name, text, text_width, control_width in lines:
                    if name.endswith(("_label", "_button")) and not name.startswith("qt_") and "\\n" not in text:
                        self.assertLessEqual(int(text_width), int(control_width), f"{lang}: {name} {text!r}")
                if lang != "C":
                    self.assertEqual((width, height), MAIN_CLIENT, "the Chinese window keeps its size")

    def test_window_keeps_a_fixed_size_without_maximise(self):
        """What the window asks of a window manager: its size as both the
        smallest and the largest (so it can be neither resized nor
        maximised), and Motif hints that offer no maximise button or action."""
        s = self.open_session()
        _, _, main = self.start_recorder()
        hints = s.run("xprop", "-id", main, "WM_NORMAL_HINTS").stdout
        size = "%d by %d" % MAIN_CLIENT
        self.assertIn("program specified minimum size: " + size, hints)
        self.assertIn("program specified maximum size: " + size, hints)
        motif = s.run("xprop", "-id", main, "-notype", "_MOTIF_WM_HINTS").stdout
        values = [int(v, 0) for v in re.findall(r"0x[0-9a-f]+|\d+", motif.split("=", 1)[1])]
        flags, functions, decorations = values[:3]
        mwm_hints_functions, mwm_hints_decorations = 1, 2
        mwm_func_all, mwm_func_maximize, mwm_decor_all, mwm_decor_maximize = 1, 0x10, 1, 0x40
        self.assertTrue(flags & mwm_hints_functions, motif)
        self.assertFalse(functions & (mwm_func_all | mwm_func_maximize), motif)
        self.assertTrue(flags & mwm_hints_decorations, motif)
        self.assertFalse(decorations & (mwm_decor_all | mwm_decor_maximize), motif)
        # The size stays when the window is shown again after a recording.
        s.key("F1")
        wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
        s.key("F2")
        dialog = s.find_window(DIALOG_TITLE)
        s.run("xdotool", "windowfocus", "--sync", dialog)
        s.key("Escape")
        wait_for(lambda: s.visible(main), "MainWindow to come back")
        self.assertEqual(s.geometry(main)[2:], MAIN_CLIENT)
        self.assertIn("program specified maximum size: " + size, s.run("xprop", "-id", main, "WM_NORMAL_HINTS").stdout)

    def test_commands_reach_the_running_window(self):
        s = self.open_session()
        result = s.run(MOYUAN, "--stop")
        self.assertEqual(result.returncode, 1, "no window runs yet")
        self.assertIn("no recorder window", result.stderr)
        process, output, main = self.start_recorder()

        # A second start brings the window forward, from behind another
        # window that has the focus, and leaves.
        keylog, keys = s.start(HELPER, "keylog", 610, 450)
        keys.wait_for("ready")
        self.assertNotEqual(s.run("xdotool", "getwindowfocus").stdout.strip(), main)
        second = s.run(MOYUAN, timeout=30)
        self.assertEqual(second.returncode, 0, second.stderr)
        wait_for(lambda: s.run("xdotool", "getwindowfocus").stdout.strip() == main, "the window to take the focus")
        self.assertEqual(len(s.run("xdotool", "search", "--onlyvisible", "--name", MAIN_TITLE).stdout.split()), 1)
        # A scripted recording is a run of its own, window or not.
        clip = os.path.join(self.workdir, "beside.gif")
        scripted = s.run(MOYUAN, "--record", "--rect", "0,0,64,64", "--seconds", "0.3", "-o", clip, timeout=60)
        self.assertEqual(scripted.returncode, 0, scripted.stdout + scripted.stderr)
        self.assertTrue(os.path.exists(clip))

        # Pick the rectangle: press and release 寻找位置 at the first corner,
        # freeze the second with --freeze instead of F3.
        left, top, _, _ = s.geometry(main)
        s.helper("move", left + 40, top + 146)
        s.helper("down")
        time.sleep(0.25)
        s.helper("move", 64, 48)
        time.sleep(0.25)
        s.helper("up")
        s.helper("move", 320, 288)
        time.sleep(0.25)
        self.assertEqual(s.run(MOYUAN, "--freeze").returncode, 0)
        time.sleep(0.25)
        s.helper("move", 600, 450)  # no longer followed; off the frames
        time.sleep(0.25)

        self.assertEqual(s.run(MOYUAN, "--start").returncode, 0)
        wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
        # While recording, a second start leaves the window hidden.
        during = s.run(MOYUAN, timeout=30)
        self.assertEqual(during.returncode, 0, during.stderr)
        self.assertIn("--stop", during.stderr)
        time.sleep(0.5)
        self.assertFalse(s.visible(main))
        stop = s.run(MOYUAN, "--stop")
        self.assertEqual(stop.returncode, 0, stop.stderr)  # answered before the dialog closes
        saved = self.save_through_dialog("commanded")
        self.assertTrue(s.visible(main))
        self.check_frames(saved, (256, 240), pattern_image(256, 240, 64, 48))
        self.assertIsNone(process.poll())

        # Once the window is closed, nothing answers.
        s.helper("close", main)
        self.assertEqual(process.wait(15), 0)
        self.assertEqual(s.run(MOYUAN, "--start").returncode, 1)

    def test_without_a_session_bus_the_window_still_records(self):
        s = self.open_session(bus=False)
        process, output, main = self.start_recorder()
        for command in ("--start", "--stop", "--freeze"):
            result = s.run(MOYUAN, command)
            self.assertEqual(result.returncode, 1, command)
            self.assertIn("session bus", result.stderr)
        s.helper("move", 5, 5)
        s.key("F1")
        wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
        time.sleep(0.4)
        s.key("F2")
        saved = self.save_through_dialog("nobus")
        self.assertGreaterEqual(self.check_frames(saved, (SCREEN_W, SCREEN_H), pattern_image(SCREEN_W, SCREEN_H),
                                                  masks=[(0, 0, 40, 40)]), 2)
        self.assertIsNone(process.poll())

    def test_portal_shortcuts(self):
        s = self.open_session()
        wayland = dict(s.moyuan_env, XDG_SESSION_TYPE="wayland")
        # A Wayland session (capturing through X here, as under XWayland:
        # --backend x11), first without global shortcuts: F2 will not reach the
        # window, which says so.
        alone, _ = s.start(MOYUAN, "--backend", "x11", env=wayland)
        notice = s.find_window("F2不可用")
        s.screenshot(notice, "no_shortcut_service_notice.png")
        s.helper("close", s.find_window(MAIN_TITLE))
        self.assertEqual(alone.wait(15), 0)

        portal, said = s.start("/usr/bin/python3", FAKE_PORTAL, stdin=subprocess.PIPE)
        said.wait_for("ready")

        def activate(action):
            portal.stdin.write("activate %s\n" % action)
            portal.stdin.flush()
            said.wait_for("activated " + action)

        # On X11 with every key grabbed, nothing is asked of the portal; with
        # F2 held elsewhere, only the stop.
        first, _, main = self.start_recorder()
        time.sleep(0.5)
        self.assertEqual([l for l in said.drain() if l.startswith("bound")], [])
        s.helper("close", main)
        self.assertEqual(first.wait(15), 0)
        holder, held = s.start(HELPER, "grab-key", "F2")
        held.wait_for("grabbed")
        second, _, main = self.start_recorder()
        said.wait_for("bound stop=F2")
        s.helper("close", main)
        self.assertEqual(second.wait(15), 0)
        holder.terminate()
        holder.wait(5)

        # In a Wayland session all four, with F1, F2, F3, F9 as preferred
        # triggers; Activated starts, freezes, pauses, resumes and stops.
        process, output = s.start(MOYUAN, "--backend", "x11", env=wayland)
        main = s.find_window(MAIN_TITLE)
        said.wait_for("bound start=F1 stop=F2 freeze=F3 pause=F9")
        self.assertEqual(s.run("xdotool", "search", "--name", "F2不可用").stdout.split(), [])
        left, top, _, _ = s.geometry(main)
        s.helper("move", left + 40, top + 146)
        s.helper("down")
        time.sleep(0.25)
        s.helper("move", 32, 16)
        time.sleep(0.25)
        s.helper("up")
        s.helper("move", 192, 176)
        time.sleep(0.25)
        activate("freeze")
        time.sleep(0.25)
        s.helper("move", 600, 450)
        time.sleep(0.25)
        activate("start")
        wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
        time.sleep(0.4)
        activate("pause")
        time.sleep(0.3)
        activate("pause")
        time.sleep(0.3)
        activate("stop")
        saved = self.save_through_dialog("portal")
        self.check_frames(saved, (160, 160), pattern_image(160, 160, 32, 16))
        self.assertIsNone(process.poll())

    def test_stop_key_held_by_another_client(self):
        s = self.open_session()
        holder, held = s.start(HELPER, "grab-key", "F2")
        held.wait_for("grabbed")
        tray, docks = s.start(HELPER, "tray", 610, 10)
        docks.wait_for("ready")
        process, _, main = self.start_recorder()
        # The window says so as it opens, and how else to stop.
        notice = s.find_window("F2不可用")
        s.screenshot(notice, "stop_key_notice.png")
        s.run("xdotool", "windowfocus", "--sync", notice)
        s.key("Return")
        wait_for(lambda: not s.visible(notice), "the notice to close")

        self.assertEqual(docks.drain(), ["ready"], "no tray icon before a recording")
        s.helper("move", 5, 5)
        s.key("F1")
        wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
        docks.wait_for("docked")
        time.sleep(0.4)
        s.key("F2")
        held.wait_for("key F2")
        time.sleep(0.3)
        self.assertFalse(s.visible(main), "F2 belongs to another program: the recording goes on")
        self.assertEqual(s.run(MOYUAN, "--stop").returncode, 0)
        saved = self.save_through_dialog("stopped")
        self.assertGreaterEqual(self.check_frames(saved, (SCREEN_W, SCREEN_H), pattern_image(SCREEN_W, SCREEN_H),
                                                  masks=[(0, 0, 40, 40), (610, 10, 634, 34)]), 4)
        self.assertIsNone(process.poll())
        wait_for(lambda: docks.drain()[-1] == "undocked", "the tray icon to go with the stop")

        # A click on the tray icon stops a recording too.
        s.key("F1")
        wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
        wait_for(lambda: docks.drain().count("docked") == 2, "the tray icon to come back")
        time.sleep(0.3)
        s.helper("click", 622, 22)
        dialog = s.find_window(DIALOG_TITLE)
        self.assertTrue(s.visible(main))
        wait_for(lambda: docks.drain()[-1] == "undocked", "the tray icon to go")
        s.run("xdotool", "windowfocus", "--sync", dialog)
        s.key("Escape")
        wait_for(lambda: not s.visible(dialog), "the cancelled dialog to close")

        # ... and so does 停止 in its menu.
        s.key("F1")
        self.discard_unsaved_recording()  # the one before was cancelled
        wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
        wait_for(lambda: docks.drain().count("docked") == 3, "the tray icon to come back")
        time.sleep(0.3)
        before = set(s.run("xdotool", "search", "--onlyvisible", "--class", "moyuan").stdout.split())
        s.helper("right-click", 622, 22)
        menu = wait_for(lambda: (set(s.run("xdotool", "search", "--onlyvisible", "--class", "moyuan").stdout.split())
                                 - before), "the tray icon's menu")
        menu_left, menu_top, menu_width, menu_height = s.geometry(menu.pop())
        s.screenshot("root", "tray_menu.png")
        self.assertFalse(s.visible(main), "the menu does not stop by itself")
        # The first of its two entries (停止, then 暂停/继续).
        s.helper("click", menu_left + menu_width // 2, menu_top + menu_height // 4)
        dialog = s.find_window(DIALOG_TITLE)
        self.assertTrue(s.visible(main))
        s.run("xdotool", "windowfocus", "--sync", dialog)
        s.key("Escape")
        wait_for(lambda: not s.visible(dialog), "the cancelled dialog to close")
        self.assertIsNone(process.poll())

    def choose_in_context_menu(self, s, entry, setting, value="true", then=()):
        """Turns on the `entry`-th entry (from 1) of the window's context menu
        (pressing the keys `then` in its submenu) and waits until
        `setting`=`value` is stored; no control moves."""
        config = os.path.join(self.workdir, "config", "moyuan", "moyuan.conf")
        def stored():
            if not os.path.exists(config):
                return False
            with open(config, encoding="utf-8") as f:
                return f"{setting}={value}\n" in f.read()

        process, _, main = self.start_recorder()
        before = s.geometry(main)
        # A right click on the window where no control lies opens its menu.
        left, top, _, _ = before
        s.run("xdotool", "mousemove", left + 6, top + 6, "click", "3")
        time.sleep(0.5)
        s.screenshot("root", "context_menu.png")
        for _ in range(entry):
            s.key("Down")
        for key in then:
            s.key(key)
        s.key("Return")
        wait_for(stored, "the choice to be stored in " + config)
        self.assertEqual(s.geometry(main), before)
        process.terminate()
        process.wait(10)

    def record_still_screen_from_window(self, s, name):
        """A fresh window records the still screen (pointer at 300, 60) from F1
        to F2 and saves it as `name`; gives the process and the file."""
        process, _, main = self.start_recorder()
        s.helper("move", 300, 60)
        s.key("F1")
        wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
        time.sleep(0.5)
        s.key("F2")
        return process, self.save_through_dialog(name)

    def test_fine_colours_chosen_in_the_context_menu_are_remembered(self):
        s = self.open_session()
        # The menu's first entry is 精细色彩.
        self.choose_in_context_menu(s, 1, "fine_colors")

        # The next run takes it up: the screen's colours come out exact.
        process, saved = self.record_still_screen_from_window(s, "fine")
        expected = expected_frame(SCREEN_W, SCREEN_H, 0, 0, (300, 60))
        frames = self.check_frames(saved, (SCREEN_W, SCREEN_H), expected, exact=True)
        self.assertGreaterEqual(frames, 2)

        # A scripted recording leaves the remembered choice alone: --colors
        # says how, popularity by default.
        process.terminate()
        process.wait(10)
        for colours, exact in ((None, False), ("fine", True)):
            out = os.path.join(self.workdir, f"scripted-{colours}.gif")
            args = [MOYUAN, "--record", "--rect", "100,100,420,340", "--seconds", "0.5", "-o", out]
            if colours:
                args += ["--colors", colours]
            result = s.run(*args, timeout=60)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.check_frames(out, (320, 240), expected_frame(320, 240, 100, 100, (300, 60)), exact=exact)

    def test_optimized_saving_from_the_menu_and_the_command_line(self):
        s = self.open_session()
        # The menu's second entry, beside 精细色彩, turns it on and is kept.
        self.choose_in_context_menu(s, 2, "optimized_saving")

        # The next run records optimised: every frame still shows the screen,
        # and the still screen is one image.
        process, saved = self.record_still_screen_from_window(s, "optimized")
        expected = expected_frame(SCREEN_W, SCREEN_H, 0, 0, (300, 60))
        self.assertEqual(self.check_frames(saved, (SCREEN_W, SCREEN_H), expected), 1)
        process.terminate()
        process.wait(10)

        # --record --optimize: the same pictures as a plain recording, smaller.
        outputs = {}
        for flags in ((), ("--optimize",)):
            out = os.path.join(self.workdir, f"scripted{len(flags)}.gif")
            result = s.run(MOYUAN, "--record", "--rect", "100,100,420,340", "--seconds", "0.6", *flags, "-o", out,
                           timeout=60)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            frames = self.check_frames(out, (320, 240), expected_frame(320, 240, 100, 100, (300, 60)))
            outputs[flags] = (frames, os.path.getsize(out))
        self.assertGreaterEqual(outputs[()][0], 3)
        self.assertEqual(outputs[("--optimize",)][0], 1)
        self.assertLess(outputs[("--optimize",)][1] * 2, outputs[()][1])

    def test_killed_optimized_recording_is_recovered(self):
        s = self.open_session()
        s.helper("move", 150, 120)
        cache = os.path.join(self.workdir, ".cache")
        never = os.path.join(self.workdir, "never.gif")
        victim_process, _ = s.start(MOYUAN, "--record", "--optimize", "--rect", "100,100,420,340", "--seconds", "60",
                                    "-o", never)
        wait_for(lambda: len(self.spools(cache)) == 1, "the recording's spool")
        victim = self.spools(cache)[0]
        self.assertEqual(os.stat(victim).st_mode & 0o777, 0o600)
        # The screen stands still: the frame held back reaches the spool
        # after 2 seconds of it. Then the pointer moves and stays again.
        header = os.path.getsize(victim)
        wait_for(lambda: os.path.getsize(victim) > header, "the still screen in the spool", timeout=30)
        still = os.path.getsize(victim)
        s.helper("move", 200, 150)
        # The change closes the first picture with a small image; the new
        # one follows after 2 seconds more.
        wait_for(lambda: os.path.getsize(victim) > still + 150, "the moved pointer in the spool", timeout=30)
        victim_process.kill()
        victim_process.wait(10)
        self.assertFalse(os.path.exists(never))

        listed = s.run(MOYUAN, "--recover", "--list")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertIn(victim, listed.stdout)
        out = os.path.join(self.workdir, "recovered.gif")
        result = s.run(MOYUAN, "--recover", "-o", out, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        recovered = int(re.search(r"recovered: .* \((\d+) frames", result.stdout).group(1))
        self.assertGreaterEqual(recovered, 20)
        # Both pictures: the pointer where it stood, then where it went
        # (the pointer is drawn at its place on the screen).
        first, moved = (Image.eval(expected_frame(320, 240, 100, 100, at), lambda v: v & 0xF0)
                        for at in ((150, 120), (200, 150)))
        with Image.open(out) as gif:
            self.assertEqual(gif.size, (320, 240))
            shown = []
            for i in range(gif.n_frames):
                gif.seek(i)
                frame = gif.convert("RGB")
                shown.append("first" if ImageChops.difference(frame, first).getbbox() is None else
                             "moved" if ImageChops.difference(frame, moved).getbbox() is None else "other")
        self.assertEqual(shown[0], "first", shown)
        self.assertEqual(shown[-1], "moved", shown)
        self.assertNotIn("other", shown)
        self.assertFalse(os.path.exists(victim), "a recovered spool goes")

    def start_recorder_with_f1_held(self):
        """Another client grabs F1, then the window starts; F1 goes to that
        client. Gives the client, the window's process and MainWindow."""
        s = self.session
        holder, held = s.start(HELPER, "grab-key", "F1")
        held.wait_for("grabbed")
        process, _, main = self.start_recorder()
        s.key("F1")
        held.wait_for("key F1")
        time.sleep(0.3)
        self.assertTrue(s.visible(main), "F1 belongs to another program: no recording starts")
        return holder, process, main

    def test_hot_key_held_by_another_client(self):
        s = self.open_session()
        _, process, main = self.start_recorder_with_f1_held()
        self.assertEqual(s.run("xdotool", "search", "--name", "F2不可用").stdout.split(), [],
                         "F2 is ours: no notice about it")

        s.key("F2")  # F2 was registered all the same
        dialog = s.find_window(DIALOG_TITLE)
        s.run("xdotool", "windowfocus", "--sync", dialog)
        s.key("Escape")
        wait_for(lambda: not s.visible(dialog), "the cancelled dialog to close")
        self.assertIsNone(process.poll())
        self.assertEqual([f for f in os.listdir(self.workdir) if f.endswith(".gif")], [])

    def test_hot_key_taken_when_another_client_lets_go(self):
        s = self.open_session()
        holder, process, main = self.start_recorder_with_f1_held()

        # It lets go; within a few seconds (the window asks again every 3)
        # F1 is the window's, which says nothing about it.
        holder.terminate()
        holder.wait(5)
        let_go = time.monotonic()
        time.sleep(3.5)
        self.assertEqual(s.run("xdotool", "search", "--onlyvisible", "--class", "moyuan").stdout.split(), [main],
                         "no window but MainWindow")

        def press_until_hidden():
            s.key("F1")
            time.sleep(0.4)
            return not s.visible(main)

        wait_for(press_until_hidden, "F1 to start a recording once let go", timeout=12)
        self.assertLess(time.monotonic() - let_go, 9, "taken within a few seconds")
        time.sleep(0.3)
        s.key("F2")
        self.cancel_save_dialog()
        self.assertIsNone(process.poll())

    def discard_unsaved_recording(self):
        """Answers 不保存 to the question F1 asks over a recording whose save
        was cancelled: the new recording starts."""
        s = self.session
        question = s.find_window("未保存的录制")
        s.run("xdotool", "windowfocus", "--sync", question)
        s.key("alt+n")
        wait_for(lambda: not s.visible(question), "the question to close")

    def cancel_save_dialog(self):
        s = self.session
        dialog = s.find_window(DIALOG_TITLE)
        s.run("xdotool", "windowfocus", "--sync", dialog)
        s.key("Escape")
        wait_for(lambda: not s.visible(dialog), "the cancelled dialog to close")

    def outline_bars(self):
        """Left, top, width, height of each mapped top-level window that is
        2 pixels thin: the outline's bars."""
        s = self.session
        tree = s.run("xwininfo", "-root", "-children").stdout
        bars = []
        for window, width, height, left, top in re.findall(
                r"^\s+(0x[0-9a-f]+) .*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+-?\d+\+-?\d+$", tree, re.M):
            geometry = (int(left), int(top), int(width), int(height))
            if 2 in geometry[2:] and s.visible(window):
                bars.append(geometry)
        return sorted(bars)

    def fill_edge_boxes(self, main, *edges):
        """Clicks into 左边, 顶边, 右边 and 底边 in turn and types `edges` over
        what they held."""
        s = self.session
        left, top, _, _ = s.geometry(main)
        for (x, y), text in zip(((59, 16), (59, 56), (182, 16), (182, 56)), edges):
            s.helper("click", left + x + 17, top + y + 12)
            s.key("ctrl+a")
            s.key("BackSpace")
            if text:
                s.run("xdotool", "type", "--delay", "30", text)
        s.helper("move", 600, 450)
        time.sleep(0.3)

    def test_outline_shows_the_rectangle_outside_every_frame(self):
        s = self.open_session()
        tray, docks = s.start(HELPER, "tray", 610, 10)
        docks.wait_for("ready")
        process, _, main = self.start_recorder()
        # The rectangle 100,80 to 420,320, typed; the window moved so that
        # HelpWindow, shown, hangs into the rectangle.
        s.run("xdotool", "windowmove", "--sync", main, 120, 60)
        self.fill_edge_boxes(main, "100", "80", "420", "320")
        s.helper("click", 120 + 214, 60 + 145)  # 帮助
        helpwin = wait_for(lambda: [w for w in s.windows_of() if s.visible(w) and s.geometry(w)[2:] == HELP_SIZE],
                           "HelpWindow to show")[0]
        self.assertEqual(s.geometry(helpwin)[:2], (120, 240))
        self.assertEqual(self.outline_bars(), [], "no outline before a rectangle is picked or recorded")
        s.helper("move", 600, 450)

        s.key("F1")
        wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
        self.assertFalse(s.visible(helpwin), "HelpWindow hides with MainWindow")
        # Four 2-pixel bars just outside the rectangle, in the outline's red.
        expected_bars = sorted([(98, 78, 324, 2), (98, 320, 324, 2), (98, 80, 2, 240), (420, 80, 2, 240)])
        wait_for(lambda: self.outline_bars() == expected_bars, "the outline around the rectangle")
        docks.wait_for("docked")  # the red dot, with F2 ours
        shot = s.screenshot("root", "outline_while_recording.png")
        with Image.open(shot) as screen:
            screen = screen.convert("RGB")
            for x, y in ((98, 78), (99, 200), (421, 321), (260, 321), (420, 80)):
                self.assertEqual(screen.getpixel((x, y)), (0xFF, 0x30, 0x30), (x, y))
        time.sleep(0.6)
        s.key("F2")
        wait_for(lambda: self.outline_bars() == [], "the outline to go with the stop")
        saved = self.save_through_dialog("outlined")
        # Every frame is the screen's pattern: no outline, no window of ours.
        self.assertGreaterEqual(self.check_frames(saved, (320, 240), pattern_image(320, 240, 100, 80)), 3)
        self.assertTrue(s.visible(helpwin), "HelpWindow comes back with MainWindow")
        wait_for(lambda: docks.drain()[-1] == "undocked", "the red dot to go with the stop")

        # A rectangle at the screen's corner has lines only where there is
        # room; the whole screen has none.
        for edges, bars in ((("0", "0", "320", "240"), [(0, 240, 322, 2), (320, 0, 2, 240)]), (("", "", "", ""), [])):
            self.fill_edge_boxes(main, *edges)
            s.key("F1")
            if edges[0] == "":
                self.discard_unsaved_recording()  # the one before was cancelled
            wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
            time.sleep(0.5)
            self.assertEqual(self.outline_bars(), sorted(bars), edges)
            s.key("F2")
            self.cancel_save_dialog()
        self.assertIsNone(process.poll())

    def test_save_dialog_suggests_a_dated_name_in_the_last_folder(self):
        s = self.open_session()
        folder = os.path.join(self.workdir, "saved")
        os.makedirs(folder)

        def record(process_main):
            s.key("F1")
            started = time.time()
            wait_for(lambda: not s.visible(process_main), "MainWindow to hide when recording")
            time.sleep(0.4)
            s.key("F2")
            return started

        def names_for(started):
            # The minute the recording began (F1 may take a moment).
            return {time.strftime("墨鸢-%Y-%m-%d-%H%M", time.localtime(started + d)) for d in (0, 1)}

        def accept_suggestion():
            dialog = s.find_window(DIALOG_TITLE)
            s.run("xdotool", "windowfocus", "--sync", dialog)
            before = set(os.listdir(folder))
            s.key("Return")
            # The save writes a temporary file first and renames it: only
            # the finished GIF counts.
            return wait_for(lambda: {f for f in set(os.listdir(folder)) - before if not f.endswith(".tmp")},
                            "the suggested file to be saved")

        process, _, main = self.start_recorder()
        s.helper("move", 600, 450)
        record(main)
        self.save_through_dialog("saved/first")  # a folder chosen once ...
        started = record(main)
        new = accept_suggestion()  # ... is where the next suggestion goes
        self.assertEqual(len(new), 1, new)
        name = new.pop()
        self.assertIn(name[:-len(".gif")], names_for(started))
        self.assertTrue(name.endswith(".gif"))
        process.terminate()
        process.wait(10)

        # The next run remembers the folder; a name taken in the same minute
        # gets a number.
        process, _, main = self.start_recorder()
        again = record(main)
        second = accept_suggestion().pop()
        dated = re.fullmatch(r"(墨鸢-\d{4}-\d\d-\d\d-\d{4})(-2)?\.gif", second)
        self.assertIsNotNone(dated, second)
        self.assertIn(dated.group(1), names_for(again))
        self.assertEqual(dated.group(2) is not None, dated.group(1) + ".gif" == name, (name, second))
        with Image.open(os.path.join(folder, second)) as gif:
            self.assertGreaterEqual(gif.n_frames, 2)

    # ---- what a start refuses, a recording waiting to be saved ------------

    def other_window_named(self, title, known):
        """A visible window named `title` that is not `known`; waits for it."""
        def find():
            found = self.session.run("xdotool", "search", "--onlyvisible", "--name", title).stdout.split()
            return [w for w in found if w != known]
        return wait_for(find, "a window named " + title)[0]

    def dismiss(self, window):
        s = self.session
        s.run("xdotool", "windowfocus", "--sync", window)
        s.key("Return")
        wait_for(lambda: not s.visible(window), "the message to close")

    def type_into(self, main, box, text):
        """Replaces the text of one of MainWindow's edit boxes."""
        s = self.session
        left, top, _, _ = s.geometry(main)
        x, y = BOXES[box][:2]
        s.helper("click", left + x + 8, top + y + 12)
        s.key("ctrl+a")
        s.key("BackSpace")
        if text:
            s.run("xdotool", "type", "--delay", "30", text)
        time.sleep(0.2)

    def delay_box_text(self, main, text):
        """The left part of the delay box holding `text`, as shown once the
        focus has left it."""
        s = self.session
        self.type_into(main, "delay", text)
        self.type_into(main, "top", "100")  # the focus leaves the delay box
        x0, y0 = BOXES["delay"]
        with Image.open(s.screenshot(main, f"delay_box_{len(text)}_digits.png")) as image:
            return image.convert("L").crop((x0 + 1, y0 + 4, x0 + 9, y0 + 20))

    def test_window_refuses_a_bad_delay_or_rectangle(self):
        s = self.open_session()
        process, _, main = self.start_recorder()
        s.helper("move", 600, 450)
        self.type_into(main, "left", "100")
        self.type_into(main, "top", "100")
        self.type_into(main, "right", "420")
        self.type_into(main, "bottom", "340")

        # A delay beyond 65535 is refused when the recording starts, with the
        # box marked; nothing is recorded.
        self.type_into(main, "delay", "70000")
        s.key("F1")
        message = self.other_window_named(MAIN_TITLE, main)
        s.screenshot(message, "delay_refused.png")
        self.dismiss(message)
        self.assertTrue(s.visible(main), "no recording started")
        x0, y0 = BOXES["delay"]
        with Image.open(s.screenshot(main, "delay_box_marked.png")) as image:
            box = image.convert("RGB").crop((x0, y0, x0 + 30, y0 + 24))
            marked = sum(1 for pixel in box.getdata() if pixel == MARK)
        self.assertGreater(marked, 40, "the delay box is marked")

        # Five digits fit the box whole: it shows "65535" from its start as
        # it shows a lone "6" (a box too narrow scrolls the text to its end).
        one = self.delay_box_text(main, "6")
        self.assertLess(min(one.getdata()), 100, "the digit is drawn")
        five = self.delay_box_text(main, "65535")
        self.assertIsNone(ImageChops.difference(one, five).getbbox(), "the five digits do not fit the delay box")

        # A reversed rectangle is refused as well, naming its edges.
        self.type_into(main, "delay", "")
        self.type_into(main, "left", "600")
        self.type_into(main, "right", "100")
        s.key("F1")
        message = self.other_window_named(MAIN_TITLE, main)
        s.screenshot(message, "rectangle_refused.png")
        self.dismiss(message)
        self.assertTrue(s.visible(main), "no recording started")

        # Put right, with the delay box empty: 60 hundredths of a second.
        self.type_into(main, "left", "100")
        self.type_into(main, "right", "420")
        s.helper("move", 600, 450)  # off the frames
        s.key("F1")
        wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
        time.sleep(0.5)
        s.key("F2")
        saved = self.save_through_dialog("default_delay")
        self.check_frames(saved, (320, 240), pattern_image(320, 240, 100, 100))
        with Image.open(saved) as gif:
            self.assertEqual(gif.info.get("duration"), 600)
        self.assertIsNone(process.poll())

    def test_record_refuses_a_rectangle_off_the_screen_and_cuts_one_past_it(self):
        s = self.open_session()
        out = os.path.join(self.workdir, "off.gif")
        # Refused at once (the timeout is shorter than the time asked for).
        result = s.run(MOYUAN, "--record", "--rect", "2000,2000,2300,2200", "--seconds", "60", "-o", out, timeout=20)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("the area (left 2000, top 2000, right 2300, bottom 2200) lies entirely outside the screen (640×480)",
                      result.stderr)
        self.assertFalse(os.path.exists(out))
        self.assertEqual(self.spools(os.path.join(self.workdir, ".cache")), [])

        s.helper("move", 5, 5)
        result = s.run(MOYUAN, "--record", "--rect", "600,400,700,500", "--seconds", "0.5", "-o", out, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("only the part on the screen is recorded (left 600, top 400, right 640, bottom 480)", result.stderr)
        self.assertGreaterEqual(self.check_frames(out, (40, 80), pattern_image(40, 80, 600, 400)), 2)

    def test_start_waits_while_the_save_dialog_is_open(self):
        s = self.open_session()
        cache = os.path.join(self.workdir, ".cache")
        process, output, main = self.start_recorder()
        s.helper("move", 300, 60)
        s.key("F1")
        wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
        time.sleep(0.6)
        s.key("F2")
        dialog = s.find_window(DIALOG_TITLE)

        # F1 starts nothing while the recording waits to be saved: it says why.
        s.key("F1")
        message = self.other_window_named(MAIN_TITLE, main)
        s.screenshot(message, "start_refused_while_saving.png")
        self.dismiss(message)
        self.assertTrue(s.visible(main))
        self.assertTrue(s.visible(dialog))

        # moyuan --start is refused on the terminal, and the window says so.
        started = s.run(MOYUAN, "--start")
        self.assertEqual(started.returncode, 1, started.stderr)
        self.assertIn("等待保存", started.stderr)
        self.dismiss(self.other_window_named(MAIN_TITLE, main))

        # Each --stop brings the one dialog forward instead of another.
        keylog, keys = s.start(HELPER, "keylog", 610, 450)
        keys.wait_for("ready")
        for _ in range(2):
            stopped = s.run(MOYUAN, "--stop")
            self.assertEqual(stopped.returncode, 0, stopped.stderr)
        wait_for(lambda: s.run("xdotool", "getwindowfocus").stdout.strip() == dialog, "the dialog to take the focus")
        self.assertEqual(s.run("xdotool", "search", "--onlyvisible", "--name", DIALOG_TITLE).stdout.split(), [dialog])
        keylog.terminate()
        keylog.wait(5)

        saved = self.save_through_dialog("waited")
        self.assertGreaterEqual(self.check_frames(saved, (SCREEN_W, SCREEN_H),
                                                  expected_frame(SCREEN_W, SCREEN_H, 0, 0, (300, 60))), 3)
        # After the save the window stays, and no recording runs.
        time.sleep(0.5)
        self.assertTrue(s.visible(main))
        self.assertEqual(self.spools(cache), [])
        self.assertIsNone(process.poll(), "\n".join(output.drain()))

    def test_closing_with_an_unsaved_recording_asks(self):
        s = self.open_session()
        cache = os.path.join(self.workdir, ".cache")

        def record_and_cancel():
            process, output, main = self.start_recorder()
            s.helper("move", 300, 60)
            s.key("F1")
            wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
            time.sleep(0.5)
            s.key("F2")
            dialog = s.find_window(DIALOG_TITLE)
            s.run("xdotool", "windowfocus", "--sync", dialog)
            s.key("Escape")
            wait_for(lambda: not s.visible(dialog), "the cancelled dialog to close")
            self.assertEqual(len(self.spools(cache)), 1)
            return process, main, self.spools(cache)[0]

        def ask(main):
            s.helper("close", main)
            question = s.find_window("未保存的录制")
            s.run("xdotool", "windowfocus", "--sync", question)
            return question

        # While the question is open the recording is on disk: a crash then
        # leaves it for --recover.
        process, main, spool = record_and_cancel()
        s.screenshot(ask(main), "unsaved_recording_question.png")
        process.kill()
        process.wait(10)
        listed = s.run(MOYUAN, "--recover", "--list")
        self.assertIn(spool, listed.stdout)
        recovered = s.run(MOYUAN, "--recover", "-o", os.path.join(self.workdir, "recovered.gif"), timeout=60)
        self.assertEqual(recovered.returncode, 0, recovered.stderr)

        # Cancel keeps the window and the recording; 不保存 closes and drops it.
        process, main, spool = record_and_cancel()
        question = ask(main)
        s.key("Escape")
        wait_for(lambda: not s.visible(question), "the question to close")
        time.sleep(0.3)
        self.assertIsNone(process.poll())
        self.assertTrue(s.visible(main))
        self.assertTrue(os.path.exists(spool))
        ask(main)
        s.key("alt+n")
        self.assertEqual(process.wait(15), 0)
        self.assertFalse(os.path.exists(spool))

        # 保存 goes through the save dialog, then the window closes.
        process, main, spool = record_and_cancel()
        ask(main)
        s.key("Return")
        saved = self.save_through_dialog("on_close")
        self.assertEqual(process.wait(15), 0)
        self.assertFalse(os.path.exists(spool))
        self.assertGreaterEqual(self.check_frames(saved, (SCREEN_W, SCREEN_H),
                                                  expected_frame(SCREEN_W, SCREEN_H, 0, 0, (300, 60))), 2)

    def review_dumps(self, dump):
        """The texts of the review window at each of its dumps, oldest first:
        for each, the object names with their texts."""
        if not os.path.exists(dump):
            return []
        dumps = []
        with open(dump, encoding="utf-8") as f:
            for line in f.read().splitlines():
                fields = line.split("\t")
                if len(fields) < 2:
                    continue
                if fields[0] == "review_window" and fields[1] == REVIEW_TITLE:
                    dumps.append({})
                elif dumps and fields[0] not in dumps[-1]:
                    dumps[-1][fields[0]] = fields[1]
        return dumps

    def record_for_review(self, s, main):
        """Records the screen from F1 to F2 with the pointer at three places;
        gives the review window F2 opens, focused."""
        s.helper("move", 300, 60)
        s.key("F1")
        wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
        for place in ((320, 100), (340, 140), (360, 180)):
            time.sleep(0.4)
            s.helper("move", *place)
        time.sleep(0.4)
        s.key("F2")
        review = s.find_window(REVIEW_TITLE)
        s.run("xdotool", "windowfocus", "--sync", review)
        return review

    def clipboard(self, s, target):
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", target], env=s.env,
                                capture_output=True, timeout=20)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_review_window_trims_speeds_scales_copies_and_saves(self):
        s = self.open_session()
        cache = os.path.join(self.workdir, ".cache")
        # The menu's seventh entry is 保存前查看, after the countdown's submenu,
        # 录制窗口 and 显示鼠标点击.
        self.choose_in_context_menu(s, 7, "review_before_saving")
        dump = os.path.join(self.workdir, "texts.txt")
        process, output = s.start(MOYUAN, env=dict(s.moyuan_env, MOYUAN_DUMP_TEXTS=dump))
        main = s.find_window(MAIN_TITLE)
        review = self.record_for_review(s, main)
        s.screenshot(review, "review_window.png")
        first = wait_for(lambda: [d for d in self.review_dumps(dump) if "position_label" in d], "the review window")
        frames = int(re.search(r"/(\d+) ", first[0]["position_label"]).group(1))
        self.assertGreaterEqual(frames, 5)
        # It opens playing: the frames move on by themselves.
        wait_for(lambda: any(not d.get("position_label", "").startswith("第 1/") for d in self.review_dumps(dump)),
                 "the recording to play")

        # Frames 3 to the one before the last, twice as fast, half the size.
        # A mnemonic clicks its button a moment later (Qt shows the press):
        # the next keys wait for the click's end to show.
        def shown(name, text):
            dumps = self.review_dumps(dump)
            return bool(dumps) and dumps[-1].get(name) == text
        # The window opens playing; Home pauses it on the first frame.
        s.key("Home")
        s.key("Right")
        s.key("Right")
        s.key("alt+i")
        wait_for(lambda: shown("first_box", "3"), "the start at frame 3")
        s.key("End")
        s.key("Left")
        s.key("alt+o")
        wait_for(lambda: shown("last_box", str(frames - 1)), "the end at the frame before the last")
        s.key("alt+v")
        s.key("Down")
        s.key("Down")
        s.key("alt+z")
        s.key("Down")
        s.key("Down")

        def settled():
            dumps = self.review_dumps(dump)
            shown = dumps[-1] if dumps else {}
            size = re.fullmatch(r"文件大小：(\d+) 字节", shown.get("size_label", ""))
            wanted = {"first_box": "3", "last_box": str(frames - 1), "speed_box": "×2", "scale_box": "50 %"}
            if size and all(shown.get(k) == v for k, v in wanted.items()):
                return int(size.group(1))
            return None
        shown_size = wait_for(settled, "the size of the file the settings make", timeout=30)
        s.screenshot(review, "review_window_settled.png")

        # 复制: the file, its address and the file manager's form of it.
        s.run("xdotool", "windowfocus", "--sync", review)
        s.key("ctrl+c")
        targets = wait_for(lambda: "image/gif" in self.clipboard(s, "TARGETS").decode(), "the copy on the clipboard")
        self.assertTrue(targets)
        for target in ("text/uri-list", "x-special/gnome-copied-files"):
            self.assertIn(target, self.clipboard(s, "TARGETS").decode())
        gif = self.clipboard(s, "image/gif")
        self.assertEqual(len(gif), shown_size)
        uri = self.clipboard(s, "text/uri-list").decode().strip()
        self.assertTrue(uri.startswith("file://"), uri)
        copied = urllib.parse.unquote(uri[len("file://"):])
        self.assertEqual(self.clipboard(s, "x-special/gnome-copied-files").decode(), "copy\n" + uri)
        with open(copied, "rb") as f:
            self.assertEqual(f.read(), gif)
        self.assertEqual(os.stat(copied).st_mode & 0o777, 0o600)
        self.assertEqual(os.path.dirname(copied), os.path.join(cache, "moyuan"))

        # 保存… (Ctrl+S) through the save dialog: the very size shown.
        s.key("ctrl+s")
        saved = self.save_through_dialog("reviewed")
        wait_for(lambda: not s.visible(review), "the review window to close")
        self.assertEqual(os.path.getsize(saved), shown_size)
        with Image.open(saved) as image:
            self.assertEqual(image.size, (SCREEN_W // 2, SCREEN_H // 2))
            self.assertLessEqual(image.n_frames, frames - 3)
            # Frames 3 to frames - 1 of 60 hundredths each, twice as fast (a
            # still stretch is one frame of their time together).
            total = 0
            for i in range(image.n_frames):
                image.seek(i)
                total += image.info.get("duration")
            self.assertEqual(total, (frames - 3) * 300)
        self.assertEqual(self.spools(cache), [], "saved: nothing left to recover")
        self.assertTrue(os.path.exists(copied), "the copy stays until the next recording")
        self.assertIsNone(process.poll(), "\n".join(output.drain()))

        # Closed without a save, the recording stays: a crash then leaves it
        # for --recover. The next recording took the copy away.
        review = self.record_for_review(s, main)
        self.assertFalse(os.path.exists(copied))
        s.key("Escape")
        wait_for(lambda: not s.visible(review), "the review window to close")
        self.assertEqual(len(self.spools(cache)), 1)
        spool = self.spools(cache)[0]
        self.assertEqual([f for f in os.listdir(os.path.join(cache, "moyuan")) if f.startswith("review-")], [])
        process.kill()
        process.wait(10)
        listed = s.run(MOYUAN, "--recover", "--list")
        self.assertIn(spool, listed.stdout)
        os.remove(spool)

        # 放弃 asks first: no keeps the window and the recording, yes throws
        # the recording away.
        process, output = s.start(MOYUAN)
        main = s.find_window(MAIN_TITLE)
        review = self.record_for_review(s, main)
        spool = self.spools(cache)[0]
        for answer in ("n", "y"):
            s.run("xdotool", "windowfocus", "--sync", review)
            s.key("alt+d")
            question = s.find_window("放弃录制")
            s.run("xdotool", "windowfocus", "--sync", question)
            if answer == "n":
                s.screenshot(question, "review_discard_question.png")
            s.key("alt+" + answer)
            wait_for(lambda: not s.visible(question), "the question to close")
            if answer == "n":
                self.assertTrue(s.visible(review))
                self.assertTrue(os.path.exists(spool))
        wait_for(lambda: not s.visible(review), "the review window to close")
        self.assertFalse(os.path.exists(spool))
        self.assertEqual(self.spools(cache), [])
        self.assertIsNone(process.poll(), "\n".join(output.drain()))

    def test_interrupted_recording_is_saved(self):
        s = self.open_session()
        cache = os.path.join(self.workdir, ".cache")

        s.helper("move", 5, 5)  # off the frames

        def interrupt(out, sig):
            process, output = s.start(MOYUAN, "--record", "--rect", "100,100,164,164", "--seconds", "60", "-o", out)
            wait_for(lambda: self.spools(cache) and os.path.getsize(self.spools(cache)[0]) > 20000,
                     "frames in the spool", timeout=30)
            spool = self.spools(cache)[0]
            process.send_signal(sig)
            status = process.wait(30)
            output.ended.wait(10)
            return status, spool, "\n".join(output.drain())

        # Ctrl+C or SIGTERM ends the recording as its time running out does.
        for sig in (signal.SIGINT, signal.SIGTERM):
            out = os.path.join(self.workdir, f"interrupted-{sig.name}.gif")
            status, spool, text = interrupt(out, sig)
            self.assertEqual(status, 0, text)
            self.assertIn(sig.name, text)
            saved = int(re.search(r"saved (\d+) frames", text).group(1))
            self.assertGreaterEqual(saved, 2)
            self.assertEqual(self.check_frames(out, (64, 64), pattern_image(64, 64, 100, 100)), saved)
            self.assertFalse(os.path.exists(spool), "saved: nothing to recover")

        # When the file cannot be written, it says where the recording waits
        # and how to get it back.
        out = os.path.join(self.workdir, "no-such-folder", "x.gif")
        status, spool, text = interrupt(out, signal.SIGINT)
        self.assertEqual(status, 1, text)
        self.assertIn(spool, text)
        self.assertIn("moyuan --recover", text)
        self.assertTrue(os.path.exists(spool))
        recovered = s.run(MOYUAN, "--recover", "-o", os.path.join(self.workdir, "recovered.gif"), timeout=60)
        self.assertEqual(recovered.returncode, 0, recovered.stderr)

    # ---- recordings on disk ------------------------------------------------

    def wait_for_more_frames(self, cache, times=3):
        """Waits until the recording's spool has grown `times` times: a few
        more frames are recorded."""
        for _ in range(times):
            size = os.path.getsize(wait_for(lambda: self.spools(cache), "a spool")[0])
            wait_for(lambda: os.path.getsize(self.spools(cache)[0]) > size, "the spool to grow", timeout=30)

    def test_recorded_window_is_followed_and_its_closing_saves_the_recording(self):
        s = self.open_session()
        cache = os.path.join(self.workdir, ".cache")
        s.helper("move", 636, 476)  # where the window never goes: no pointer in the frames
        card, lines = s.start(HELPER, "card", 100, 80, 150, 120)
        found = wait_for(lambda: [line for line in lines.drain() if line.startswith("window ")], "the window")
        window = found[0].split()[1]
        # Every frame is the window: white, with its black block at (8, 8).
        expected = Image.new("RGB", (150, 120), (255, 255, 255))
        expected.paste((0, 0, 0), (8, 8, 8 + 50, 8 + 40))

        out = os.path.join(self.workdir, "window.gif")
        process, output = s.start(MOYUAN, "--record", "--window", window, "--seconds", "60", "-o", out)
        self.wait_for_more_frames(cache)
        for left, top in ((300, 200), (20, 330), (480, 10)):
            s.run("xdotool", "windowmove", window, left, top)
            self.wait_for_more_frames(cache)
        self.assertIsNone(process.poll(), "the recording runs on while the window moves")

        # Closed (its program gone): the recording stops and is saved.
        card.terminate()
        card.wait(10)
        status = process.wait(30)
        output.ended.wait(10)
        text = "\n".join(output.drain())
        self.assertEqual(status, 0, text)
        self.assertIn("the window recorded was closed", text)
        saved = int(re.search(r"saved (\d+) frames", text).group(1))
        self.assertGreaterEqual(saved, 8)
        self.assertEqual(self.check_frames(out, (150, 120), expected), saved)
        self.assertEqual(self.spools(cache), [], "saved: nothing to recover")

        # A window that is not there is refused before anything is recorded.
        missing = os.path.join(self.workdir, "missing.gif")
        result = s.run(MOYUAN, "--record", "--window", window, "--seconds", "1", "-o", missing)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("it is gone", result.stderr)
        self.assertFalse(os.path.exists(missing))

    def test_window_picked_from_the_menu_is_followed(self):
        s = self.open_session()
        # 录制窗口 is the menu's fifth entry, after the countdown's submenu.
        self.choose_in_context_menu(s, 5, "record_window")
        # Beside MainWindow, which is in the middle of the screen.
        card, lines = s.start(HELPER, "card", 20, 20, 150, 120)
        found = wait_for(lambda: [line for line in lines.drain() if line.startswith("window ")], "the window")
        window = found[0].split()[1]
        expected = Image.new("RGB", (150, 120), (255, 255, 255))
        expected.paste((0, 0, 0), (8, 8, 8 + 50, 8 + 40))
        _, _, main = self.start_recorder()
        left, top, _, _ = s.geometry(main)
        pick = (left + PICK_BUTTON[0] + PICK_BUTTON[2] // 2, top + PICK_BUTTON[1] + PICK_BUTTON[3] // 2)

        # 寻找位置 holds the pointer and the keyboard until a click or
        # Escape: after Escape a key reaches another program again.
        s.helper("click", *pick)
        time.sleep(0.3)
        s.key("Escape")
        keylog, keys = s.start(HELPER, "keylog", 610, 450)
        keys.wait_for("ready")
        s.key("a")
        keys.wait_for("key a")
        keylog.terminate()

        # A click on the window picks it.
        s.helper("click", *pick)
        time.sleep(0.3)
        s.helper("click", 100, 100)
        time.sleep(0.3)
        s.helper("move", 636, 476)  # where the window never goes
        s.key("F1")
        wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
        time.sleep(0.5)
        s.run("xdotool", "windowmove", window, 400, 300)
        time.sleep(0.5)
        s.run("xdotool", "windowmove", window, 10, 20)
        time.sleep(0.5)
        s.key("F2")
        saved = self.save_through_dialog("picked-window")
        self.assertGreaterEqual(self.check_frames(saved, (150, 120), expected), 5)

        # F1 again records the same window. Closed meanwhile, it stops the
        # recording: a message says why, then the save dialog keeps what
        # was recorded.
        s.key("F1")
        wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
        time.sleep(0.5)
        card.terminate()
        card.wait(10)
        message = self.other_window_named(DIALOG_TITLE, main)
        s.screenshot(message, "window_closed_message.png")
        self.dismiss(message)
        saved = self.save_through_dialog("closed-window")
        self.assertGreaterEqual(self.check_frames(saved, (150, 120), expected), 3)
        self.assertTrue(s.visible(main))

    def test_clicks_show_a_ring_while_a_button_is_held(self):
        s = self.open_session()
        cache = os.path.join(self.workdir, ".cache")
        s.helper("move", 180, 160)
        out = os.path.join(self.workdir, "clicks.gif")
        process, output = s.start(MOYUAN, "--record", "--rect", "100,100,260,220", "--show-clicks", "--seconds", "60",
                                  "-o", out)
        self.wait_for_more_frames(cache)
        for button in ("1", "3"):
            s.run("xdotool", "mousedown", button)
            self.wait_for_more_frames(cache, 6)
            s.run("xdotool", "mouseup", button)
            self.wait_for_more_frames(cache, 6)
        process.send_signal(signal.SIGINT)
        self.assertEqual(process.wait(30), 0, "\n".join(output.drain()))

        # Each frame is the screen with the pointer, with the ring of the
        # button held when it was taken: none, then left, none, right, none.
        kinds = {"-": expected_frame(160, 120, 100, 100, (180, 160)),
                 "L": expected_frame(160, 120, 100, 100, (180, 160), LEFT_RING),
                 "R": expected_frame(160, 120, 100, 100, (180, 160), RIGHT_RING)}
        kinds = {name: Image.eval(image, lambda v: v & 0xF0) for name, image in kinds.items()}
        seen = ""
        with Image.open(out) as gif:
            for i in range(gif.n_frames):
                gif.seek(i)
                frame = gif.convert("RGB")
                kind = next((name for name, image in kinds.items()
                             if ImageChops.difference(frame, image).getbbox() is None), None)
                if kind is None:
                    os.makedirs(ARTIFACTS, exist_ok=True)
                    frame.save(os.path.join(ARTIFACTS, f"{self.id()}-frame{i}.png"))
                self.assertIsNotNone(kind, f"frame {i} is neither the screen nor the screen with a ring")
                seen += kind
        self.assertRegex(seen, r"^-+L+-+R+-+$")

    def test_keys_show_in_the_bottom_left_corner_only_when_asked(self):
        s = self.open_session()
        cache = os.path.join(self.workdir, ".cache")
        s.helper("move", 380, 110)  # far from the corner the caption takes
        for show_keys in (True, False):
            with self.subTest(show_keys=show_keys):
                out = os.path.join(self.workdir, f"keys-{show_keys}.gif")
                options = ("--show-keys",) if show_keys else ()
                process, output = s.start(MOYUAN, "--record", "--rect", "100,100,400,260", *options,
                                          "--seconds", "60", "-o", out)
                self.wait_for_more_frames(cache)
                s.run("xdotool", "key", "ctrl+shift+t")
                self.wait_for_more_frames(cache, 4)
                process.send_signal(signal.SIGINT)
                code = process.wait(30)
                printed = "\n".join(output.drain())
                self.assertEqual(code, 0, printed)
                self.assertNotIn("shift", printed.lower(), "a key was printed")

                changed = self.frames_whose_corner_changed(out, 160)
                if show_keys:
                    self.assertTrue(changed, "no frame shows the caption")
                else:
                    self.assertEqual(changed, [], "the corner changed without --show-keys")

    def frames_whose_corner_changed(self, path, height):
        """The frames of a GIF `height` pixels high whose bottom-left corner
        (where the key caption goes) differs from the first frame's. The
        first of them must hold a dark box and light letters."""
        corner = (0, height - 60, 200, height)
        changed = []
        with Image.open(path) as gif:
            self.assertGreaterEqual(gif.n_frames, 3)
            gif.seek(0)
            first = gif.convert("RGB").crop(corner)
            for i in range(1, gif.n_frames):
                gif.seek(i)
                frame = gif.convert("RGB")
                if ImageChops.difference(frame.crop(corner), first).getbbox() is not None:
                    if not changed:
                        os.makedirs(ARTIFACTS, exist_ok=True)
                        frame.save(os.path.join(ARTIFACTS, f"{self.id()}-frame{i}.png"))
                        grays = {c for _, c in frame.convert("L").crop(corner).getcolors(1 << 16)}
                        self.assertTrue(any(c < 0x60 for c in grays) and any(c >= 0xc0 for c in grays), grays)
                    changed.append(i)
        return changed

    def test_keys_chosen_in_the_menu_show_in_the_frames(self):
        s = self.open_session()
        # 显示按键 is the menu's last entry, after 保存前查看.
        self.choose_in_context_menu(s, 8, "show_keys")
        process, _, main = self.start_recorder()
        s.helper("move", 600, 60)
        s.key("F1")
        wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
        time.sleep(0.5)
        s.run("xdotool", "key", "ctrl+shift+t")
        time.sleep(0.5)
        s.key("F2")
        saved = self.save_through_dialog("keys-menu")
        self.assertTrue(self.frames_whose_corner_changed(saved, SCREEN_H), "no frame shows the caption")
        process.terminate()
        process.wait(10)

    def spools(self, cache):
        folder = os.path.join(cache, "moyuan")
        if not os.path.isdir(folder):
            return []
        return sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".spool"))

    def test_recording_killed_while_paused_is_recovered_whole(self):
        s = self.open_session()
        s.helper("move", 300, 60)
        cache = os.path.join(self.workdir, ".cache")  # HOME is the work folder
        process, output, main = self.start_recorder()
        s.key("F1")
        wait_for(lambda: not s.visible(main), "MainWindow to hide when recording")
        wait_for(lambda: len(self.spools(cache)) == 1, "the recording's spool")
        spool = self.spools(cache)[0]
        time.sleep(1.0)
        s.key("F9")
        time.sleep(0.5)
        size_at_pause = os.path.getsize(spool)
        time.sleep(1.0)
        self.assertEqual(os.path.getsize(spool), size_at_pause, "the spool grew while paused")
        process.kill()
        process.wait(10)

        result = s.run(MOYUAN, "--recover", "-o", os.path.join(self.workdir, "paused.gif"), timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("damaged", result.stdout, "a frame was cut off at the pause")
        recovered = int(re.search(r"recovered: .* \((\d+) frames", result.stdout).group(1))
        self.assertGreaterEqual(recovered, 4)
        frames = self.check_frames(os.path.join(self.workdir, "paused.gif"), (SCREEN_W, SCREEN_H),
                                   expected_frame(SCREEN_W, SCREEN_H, 0, 0, (300, 60)))
        self.assertEqual(frames, recovered)
        self.assertEqual(self.spools(cache), [], "a recovered spool goes")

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
        self.assertRegex(listed.stdout, r"\d+ frames")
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
                       MOYUAN, "--record", "--verbose", "--rect", "100,100,420,340", "--seconds", "60", "-o", out,
                       timeout=90)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("Recording stopped", result.stderr)
        self.assertIn("stopped early", result.stderr)
        saved = int(re.search(r"saved (\d+) frames \([\d.]+ seconds\) to ", result.stdout).group(1))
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


    # ---- a spool folder others have been at ----------------------------------
    # Names in the spool folder may be anything: a FIFO named like a
    # recording (opening it for reading waits for a writer for ever), a link
    # to another user's spool, another user's files. Only the user's own
    # regular files are read or removed; looking removes nothing.

    # A plain spool of seven frames; its header is its first 46 bytes, and
    # its first three frames end at byte 4143.
    SPOOL = os.path.join(SOURCE_DIR, "tests", "maker", "data", "plain-spool-base0.spool")
    HEADER_BYTES = 46
    THREE_FRAMES_BYTES = 4143
    AS_OTHER_USER = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"]
    NOT_OWN_FILE = "the recording spool file is not a regular file of the current user"

    @staticmethod
    def read_bytes(path):
        with open(path, "rb") as f:
            return f.read()

    def other_ids(self):
        import pwd
        user = pwd.getpwnam("nobody")
        return user.pw_uid, user.pw_gid

    def write_file(self, path, data, mode=0o600, other=False):
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)
        if other:
            os.chown(path, *self.other_ids())
        return path

    def snapshot(self, folder):
        """Every name in `folder` with its type, mode, owner, link target and bytes."""
        found = {}
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            st = os.lstat(path)
            what = (st.st_mode, st.st_uid)
            if os.path.islink(path):
                what += (os.readlink(path),)
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    what += (f.read(),)
            found[name] = what
        return found

    def recover_env(self, home):
        env = {k: v for k, v in os.environ.items()
               if k not in ("XDG_CACHE_HOME", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE")}
        env.update(HOME=home, LANG="C.UTF-8")
        return env

    def run_moyuan(self, env, *args, as_other=False, timeout=20):
        command = (self.AS_OTHER_USER if as_other else []) + [MOYUAN] + [str(a) for a in args]
        return subprocess.run(command, env=env, capture_output=True, text=True, timeout=timeout)

    def plant_hostile_files(self, folder, elsewhere):
        """Plants what others could put in `folder` beside the user's own
        leftover (aa, seven frames) and spool without a frame (bb)."""
        spool = self.read_bytes(self.SPOOL)
        header = spool[:self.HEADER_BYTES]
        theirs = self.write_file(os.path.join(elsewhere, "theirs.spool"), spool, 0o644, other=True)
        self.write_file(os.path.join(folder, "recording-0000000000aa.spool"), spool)
        self.write_file(os.path.join(folder, "recording-0000000000bb.spool"), header)
        self.write_file(os.path.join(folder, "recording-0000000000cc.spool"), spool, 0o644, other=True)
        self.write_file(os.path.join(folder, "recording-0000000000dd.spool"), header, 0o444, other=True)
        os.symlink(theirs, os.path.join(folder, "recording-0000000000ee.spool"))
        os.mkfifo(os.path.join(folder, "recording-000000000000.spool"), 0o666)
        return theirs

    def test_recover_reads_only_own_regular_files(self):
        home = self.workdir
        folder = os.path.join(home, ".cache", "moyuan")
        os.makedirs(folder, mode=0o700)
        elsewhere = os.path.join(home, "elsewhere")
        os.makedirs(elsewhere)
        theirs = self.plant_hostile_files(folder, elsewhere)
        theirs_bytes = self.read_bytes(theirs)
        env = self.recover_env(home)
        before = self.snapshot(folder)
        passed_over = ["recording-0000000000cc.spool", "recording-0000000000dd.spool",
                       "recording-0000000000ee.spool", "recording-000000000000.spool"]

        listed = self.run_moyuan(env, "--recover", "--list")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertRegex(listed.stdout, r"7 frames.*recording-0000000000aa\.spool")
        self.assertRegex(listed.stdout, r"0 frames.*recording-0000000000bb\.spool.*--clean")
        for name in passed_over:
            self.assertNotIn(name, listed.stdout)
            self.assertRegex(listed.stderr, "passed over .*" + name + ": " + self.NOT_OWN_FILE)
        self.assertEqual(self.snapshot(folder), before, "listing changed the folder")

        out = os.path.join(home, "out.gif")
        for name in passed_over:
            named = self.run_moyuan(env, "--recover", os.path.join(folder, name), "-o", out)
            self.assertEqual(named.returncode, 1, name + named.stdout)
            self.assertIn(self.NOT_OWN_FILE, named.stderr)
            self.assertFalse(os.path.exists(out))
        self.assertEqual(self.snapshot(folder), before)

        cleaned = self.run_moyuan(env, "--recover", "--clean")
        self.assertEqual(cleaned.returncode, 0, cleaned.stderr)
        self.assertIn("removed: " + os.path.join(folder, "recording-0000000000bb.spool"), cleaned.stdout)
        del before["recording-0000000000bb.spool"]
        self.assertEqual(self.snapshot(folder), before, "--clean removed more than the user's empty spool")

        recovered = self.run_moyuan(env, "--recover", "-o", out, timeout=60)
        self.assertEqual(recovered.returncode, 0, recovered.stderr)
        self.assertIn("(7 frames)", recovered.stdout)
        with Image.open(out) as gif:
            self.assertEqual(gif.n_frames, 7)
        del before["recording-0000000000aa.spool"]
        self.assertEqual(self.snapshot(folder), before)
        self.assertEqual(self.read_bytes(theirs), theirs_bytes)
        again = self.run_moyuan(env, "--recover", "-o", out)
        self.assertEqual(again.returncode, 1)
        self.assertIn("no recording to recover", again.stderr)

    def test_recover_saves_a_named_leftover(self):
        home = self.workdir
        folder = os.path.join(home, ".cache", "moyuan")
        os.makedirs(folder, mode=0o700)
        spool = self.read_bytes(self.SPOOL)
        # Both began at the same time: the newest is the last by name.
        self.write_file(os.path.join(folder, "recording-000000000001.spool"), spool[:self.THREE_FRAMES_BYTES])
        newest = self.write_file(os.path.join(folder, "recording-000000000002.spool"), spool)
        kept = self.write_file(os.path.join(home, "kept.spool"), spool[:self.THREE_FRAMES_BYTES])
        env = self.recover_env(home)
        out = os.path.join(home, "older.gif")

        result = self.run_moyuan(env, "--recover", os.path.join(folder, "recording-000000000001.spool"), "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("(3 frames)", result.stdout)
        with Image.open(out) as gif:
            self.assertEqual(gif.n_frames, 3)
        self.assertEqual(os.listdir(folder), [os.path.basename(newest)], "the named leftover goes once saved")

        # A spool kept elsewhere is saved and stays where it is.
        elsewhere = os.path.join(home, "kept.gif")
        result = self.run_moyuan(env, "--recover", "-o", elsewhere, kept)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("(3 frames)", result.stdout)
        self.assertTrue(os.path.exists(kept))
        self.assertEqual(os.listdir(folder), [os.path.basename(newest)])

        for args in (("--recover", kept, "--list"), ("--recover", kept, "--clean"), ("--recover", kept),
                     ("--recover", kept, kept, "-o", out), ("--clean",), ("--recover", "--clean", "-o", out)):
            wrong = self.run_moyuan(env, *args)
            self.assertEqual(wrong.returncode, 2, args)

    def test_recover_as_another_user_leaves_others_files_alone(self):
        # The user "nobody" in a spool folder of its own where root planted
        # files: a read-only spool without a frame, a spool, a FIFO anyone
        # may open, a link to one of root's spools.
        os.chmod(self.workdir, 0o755)
        uid, gid = self.other_ids()
        home = os.path.join(self.workdir, "nobody")
        folder = os.path.join(home, ".cache", "moyuan")
        os.makedirs(folder, mode=0o700)
        for path in (home, os.path.dirname(folder), folder):
            os.chown(path, uid, gid)
        spool = self.read_bytes(self.SPOOL)
        roots = self.write_file(os.path.join(self.workdir, "roots.spool"), spool, 0o644)
        self.write_file(os.path.join(folder, "recording-0000000000aa.spool"), spool, other=True)
        self.write_file(os.path.join(folder, "recording-0000000000cc.spool"), spool, 0o644)
        self.write_file(os.path.join(folder, "recording-0000000000dd.spool"), spool[:self.HEADER_BYTES], 0o444)
        os.symlink(roots, os.path.join(folder, "recording-0000000000ee.spool"))
        fifo = os.path.join(folder, "recording-000000000000.spool")
        os.mkfifo(fifo)
        os.chmod(fifo, 0o666)
        env = self.recover_env(home)
        before = self.snapshot(folder)

        for args in (("--recover", "--list"), ("--recover", "--clean")):
            result = self.run_moyuan(env, *args, as_other=True)
            self.assertEqual(result.returncode, 0, args + (result.stderr,))
            for name in ("cc", "dd", "ee", "00"):
                self.assertRegex(result.stderr, r"passed over .*recording-0000000000" + name)
            self.assertEqual(self.snapshot(folder), before, args)
        out = os.path.join(home, "out.gif")
        result = self.run_moyuan(env, "--recover", "-o", out, as_other=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("(7 frames)", result.stdout)
        del before["recording-0000000000aa.spool"]
        self.assertEqual(self.snapshot(folder), before)
        self.assertEqual(os.stat(out).st_uid, uid)

    def test_recording_refuses_a_spool_folder_that_is_not_the_users_own(self):
        s = self.open_session()
        uid, gid = self.other_ids()
        open_theirs = os.path.join(self.workdir, "open-theirs")
        os.makedirs(open_theirs)
        os.chmod(open_theirs, 0o777)
        os.chown(open_theirs, uid, gid)
        cases = []
        cache = os.path.join(self.workdir, "cache-link")
        os.makedirs(cache)
        os.symlink(open_theirs, os.path.join(cache, "moyuan"))
        cases.append(("a link to another user's open folder", cache, open_theirs, "symbolic link", 0o777))
        cache = os.path.join(self.workdir, "cache-theirs")
        os.makedirs(os.path.join(cache, "moyuan"))
        os.chmod(os.path.join(cache, "moyuan"), 0o777)
        os.chown(os.path.join(cache, "moyuan"), uid, gid)
        cases.append(("another user's open folder", cache, os.path.join(cache, "moyuan"), "another user", 0o777))
        cache = os.path.join(self.workdir, "cache-own")
        os.makedirs(os.path.join(cache, "moyuan"))
        os.chmod(os.path.join(cache, "moyuan"), 0o777)
        cases.append(("the user's own open folder: made private", cache, os.path.join(cache, "moyuan"), None, 0o700))
        for name, cache, lands_in, refusal, mode in cases:
            with self.subTest(name):
                out = os.path.join(self.workdir, "clip.gif")
                env = dict(s.env, XDG_CACHE_HOME=cache)
                result = subprocess.run([MOYUAN, "--record", "--rect", "100,100,164,164", "--seconds", "0.5",
                                         "-o", out], env=env, capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                if refusal:
                    self.assertIn(refusal, result.stderr)
                    self.assertIn("memory", result.stderr)
                else:
                    self.assertNotIn("memory", result.stderr)
                self.assertEqual(os.listdir(lands_in), [])
                self.assertEqual(os.stat(lands_in).st_mode & 0o7777, mode)
                with Image.open(out) as gif:
                    self.assertGreaterEqual(gif.n_frames, 2)
                os.remove(out)

    def test_window_starts_beside_a_fifo_named_like_a_recording(self):
        s = self.open_session()
        folder = os.path.join(self.workdir, ".cache", "moyuan")
        os.makedirs(folder, mode=0o700)
        fifo = os.path.join(folder, "recording-000000000000.spool")
        os.mkfifo(fifo, 0o600)
        leftover = self.write_file(os.path.join(folder, "recording-0000000000aa.spool"), self.read_bytes(self.SPOOL))
        process, output = s.start(MOYUAN)
        question = s.find_window("恢复录象图片")  # asked at once: the FIFO is not waited for
        s.run("xdotool", "windowfocus", "--sync", question)
        s.key("Escape")  # no: that leftover is deleted
        wait_for(lambda: not os.path.exists(leftover), "the declined recording to be deleted")
        self.assertTrue(s.visible(s.find_window(MAIN_TITLE)))
        self.assertIsNone(process.poll())
        self.assertTrue(os.path.exists(fifo))
        process.terminate()
        process.wait(10)
        self.assertIn("passed over " + fifo, "\n".join(output.drain()))

if __name__ == "__main__":
    unittest.main()
