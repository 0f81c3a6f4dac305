#!/usr/bin/env python3
"""End-to-end tests of the recorder on a Wayland desktop.

Run as `wayland_e2e.py TEST`: the script starts a private headless sway
session through sway_session.sh (with PipeWire and the screen-cast portal,
or without any portal for the refusal tests), with a known wallpaper, and
runs itself inside it as `wayland_e2e.py --inside TEST`. There `moyuan`
records through the portal and its frames are compared with what grim, an
independent screenshot tool, shows.

Environment: MOYUAN, MOYUAN_CHANGING_WINDOW, MOYUAN_WL_POINTER,
MOYUAN_SCREENCOPY_SHIM, MOYUAN_PIPEWIRE_STREAM_CHECK (programs),
MOYUAN_E2E_ARTIFACTS (pictures of failures are kept there).
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image, ImageChops

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from e2e_common import DIALOG_TITLE, MAIN_TITLE, pattern_image, wait_for  # noqa: E402
MOYUAN = os.environ.get("MOYUAN", "moyuan")
WINDOW = os.environ.get("MOYUAN_CHANGING_WINDOW", "moyuan-changing-window")
POINTER = os.environ.get("MOYUAN_WL_POINTER", "moyuan-wl-pointer")
SHIM = os.environ.get("MOYUAN_SCREENCOPY_SHIM", "")
STREAM_CHECK = os.environ.get("MOYUAN_PIPEWIRE_STREAM_CHECK", "moyuan-pipewire-stream-check")
FAKE_PORTAL = os.path.join(HERE, "..", "e2e", "fake_portal.py")
ARTIFACTS = os.environ.get("MOYUAN_E2E_ARTIFACTS", os.path.join(tempfile.gettempdir(), "moyuan-e2e-artifacts"))

SCREEN = (1280, 720)
# The test window: a 10-pixel frame of this colour around a changing inside.
WINDOW_AT = (800, 400)
WINDOW_SIZE = (240, 160)
FRAME_COLOUR = (255, 0, 255)
INSIDE_COLOURS = {(0, 0, 0), (255, 255, 255), (0, 128, 255), (255, 128, 0)}

# Which tests run without a portal on the bus.
WITHOUT_PORTAL = {"test_record_without_a_portal_says_why", "test_window_without_a_portal_says_why"}
# Which run with PipeWire and a stand-in portal of the test's own.
WITH_FAKE_PORTAL = {"test_each_failure_of_the_portal_is_told_apart", "test_stream_without_pictures_is_refused",
                    "test_stream_without_cursor_metadata_embeds_the_pointer",
                    "test_window_says_so_when_the_stream_brings_no_picture"}

# The wallpaper: the shared block pattern with a lighter mark at each
# block's corner, so that a picture moved by a few pixels does not match.
def background():
    image = pattern_image(*SCREEN)
    px = image.load()
    for y in range(0, SCREEN[1], 16):
        for x in range(0, SCREEN[0], 16):
            for dy in range(2):
                for dx in range(2):
                    px[x + dx, y + dy] = (240, 240, 240)
    return image


def coarse(image):
    """Colours as a GIF frame's palette keeps them: the low 4 bits cleared."""
    return Image.eval(image.convert("RGB"), lambda v: v & 0xF0)


def save_artifact(image, name):
    os.makedirs(ARTIFACTS, exist_ok=True)
    image.save(os.path.join(ARTIFACTS, name))


def sway_nodes(node=None):
    if node is None:
        node = json.loads(subprocess.run(["swaymsg", "-t", "get_tree"], capture_output=True, text=True,
                                         check=True).stdout)
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from sway_nodes(child)


def windows(app_id):
    return [n for n in sway_nodes() if n.get("app_id") == app_id and n.get("pid")]


def grim(path, cursor=True):
    subprocess.run(["grim"] + (["-c"] if cursor else []) + [path], check=True, timeout=20)
    with Image.open(path) as image:
        return image.convert("RGB")


def start_window(test):
    """moyuan's window; the notice that F2 cannot reach it (this desktop has
    no global shortcuts) is answered first."""
    process = test.start(MOYUAN)
    main = wait_for(lambda: [n for n in windows("moyuan") if n.get("name") == MAIN_TITLE], "MainWindow")[0]
    notice = lambda: [n for n in windows("moyuan") if n.get("name", "").startswith("F2不可用")]
    wait_for(notice, "the notice that F2 will not reach the window")
    for _ in range(5):
        subprocess.run(["wtype", "-k", "Shift_L", "-k", "Return"], check=True, timeout=10)
        try:
            wait_for(lambda: not notice(), "the notice to close", timeout=2)
            break
        except AssertionError:
            continue
    test.assertEqual(notice(), [])
    time.sleep(0.3)
    return process, main


def pointer(*args):
    subprocess.run(["swaymsg", "seat", "-", "cursor"] + [str(a) for a in args], check=True,
                   capture_output=True, timeout=10)


class SessionTest(unittest.TestCase):
    """What the tests on each desktop share: a work folder in the session's
    home, children ended after the test, a GIF's frames, frames compared."""

    def setUp(self):
        # Inside the session's own folder, which goes with the session.
        self.workdir = tempfile.mkdtemp(prefix="moyuan-wl-", dir=os.environ.get("HOME"))
        self.children = []

    def tearDown(self):
        for child in reversed(self.children):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(5)
                except subprocess.TimeoutExpired:
                    child.kill()

    def start(self, *args):
        child = subprocess.Popen([str(a) for a in args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True)
        self.children.append(child)
        return child

    def frames(self, path):
        with Image.open(path) as gif:
            out = []
            for i in range(gif.n_frames):
                gif.seek(i)
                out.append(gif.convert("RGB"))
            return out

    def assert_same(self, frame, want, masks, name):
        frame, want = coarse(frame), coarse(want)
        for box in masks:
            frame.paste((0, 0, 0), box)
            want.paste((0, 0, 0), box)
        diff = ImageChops.difference(frame, want).getbbox()
        if diff is not None:
            save_artifact(frame, name + "-frame.png")
            save_artifact(want, name + "-expected.png")
        self.assertIsNone(diff, f"{name}: the frame differs from the desktop's own picture inside {diff}")


class WaylandE2E(SessionTest):
    def show_changing_window(self):
        """The test's own window at WINDOW_AT, changing inside a fixed frame."""
        child = self.start(WINDOW)
        self.assertEqual(child.stdout.readline().strip(), "shown")
        wait_for(lambda: windows("moyuan-test-window"), "the test window in sway's tree")
        subprocess.run(["swaymsg", "[app_id=moyuan-test-window] move absolute position %d %d" % WINDOW_AT],
                       check=True, capture_output=True)
        rect = lambda: windows("moyuan-test-window")[0]["rect"]
        wait_for(lambda: (rect()["x"], rect()["y"], rect()["width"], rect()["height"]) == WINDOW_AT + WINDOW_SIZE,
                 "the test window to be placed")
        return child

    def record(self, *args, seconds=1.5):
        out = os.path.join(self.workdir, "out.gif")
        result = subprocess.run([MOYUAN, "--record", "--verbose", *args, "--seconds", str(seconds), "-o", out],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        captured = int(re.search(r"frames captured: (\d+)", result.stdout).group(1))
        self.assertIn("pointer: the desktop's own, embedded by the portal", result.stdout)
        return out, captured, result.stdout

    # ---- tests -------------------------------------------------------------

    def test_session_shows_the_wallpaper_to_grim(self):
        shot = grim(os.path.join(self.workdir, "screen.png"), cursor=False)
        self.assertEqual(shot.size, SCREEN)
        self.assertIsNone(ImageChops.difference(shot, background()).getbbox())

    def test_record_a_rectangle_as_grim_sees_it(self):
        self.show_changing_window()  # outside the rectangle: it must not show
        # The pointer is inside the rectangle. This portal embeds the
        # desktop's own pointer in its pictures: that one is recorded, and
        # ours is not drawn over it.
        mouse = VirtualPointer(self)
        mouse.send("move 150 130")

        def pointer_shown():
            mouse.send("move 150 130")
            shot = grim(os.path.join(self.workdir, "screen.png"))
            plain = grim(os.path.join(self.workdir, "plain.png"), cursor=False)
            return shot if ImageChops.difference(shot, plain).getbbox() is not None else None

        screen = wait_for(pointer_shown, "sway to show its pointer", timeout=10)
        out, captured, stdout = self.record("--rect", "100,100,420,340", "--delay", "7")
        self.assertGreaterEqual(captured, 5, stdout)
        self.assertLessEqual(captured, 17, stdout)
        frames = self.frames(out)
        self.assertEqual(len(frames), captured)
        want = screen.crop((100, 100, 420, 340))
        for i, frame in enumerate(frames):
            self.assertEqual(frame.size, (320, 240))
            self.assert_same(frame, want, [], f"rect{i}")
        with Image.open(out) as gif:
            self.assertEqual(gif.info.get("duration"), 70)

    def assert_frames_follow_the_window(self, frames, screen, name):
        """Every frame is `screen` (grim's) but for the test window's inside,
        which is one colour at a time and changes over the frames; gives the
        colours seen."""
        x, y = WINDOW_AT
        w, h = WINDOW_SIZE
        inside = (x + 10, y + 10, x + w - 10, y + h - 10)
        seen = set()
        for i, frame in enumerate(frames):
            self.assertEqual(frame.size, SCREEN)
            self.assert_same(frame, screen, [inside], f"{name}{i}")
            colours = frame.crop(inside).getcolors()
            self.assertIsNotNone(colours)
            self.assertEqual(len(colours), 1, f"frame {i}: the inside is one colour at a time")
            seen.add(colours[0][1])
        self.assertGreaterEqual(len(seen), 2, "the frames follow the window as it changes")
        return seen

    def test_record_the_whole_screen_with_a_changing_window(self):
        self.show_changing_window()
        pointer("set", 400, 300)
        time.sleep(0.3)
        screen = grim(os.path.join(self.workdir, "screen.png"))
        out, captured, stdout = self.record()
        frames = self.frames(out)
        self.assertGreaterEqual(len(frames), 5, stdout)
        # Everything but the window's changing inside is what grim shows,
        # the window's frame included.
        seen = self.assert_frames_follow_the_window(frames, screen, "screen")
        self.assertLessEqual(seen, {tuple(v & 0xF0 for v in c) for c in INSIDE_COLOURS})

    def test_countdown_is_shown_but_never_recorded(self):
        """倒计时 (3 seconds, remembered) shows its own window while it counts;
        the portal's stream, which shows what was drawn a little earlier,
        has none of it in any frame."""
        settings = os.path.join(os.environ["XDG_CONFIG_HOME"], "moyuan", "moyuan.conf")
        os.makedirs(os.path.dirname(settings), exist_ok=True)
        with open(settings, "w", encoding="utf-8") as f:
            f.write("[General]\ncountdown_seconds=3\n")
        self.show_changing_window()
        pointer("set", 400, 300)
        process, main = start_window(self)
        counting = lambda: [n for n in windows("moyuan") if n.get("visible") and n.get("name") != MAIN_TITLE]
        result = subprocess.run([MOYUAN, "--start"], capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        shown = wait_for(counting, "the countdown's window", timeout=20)[0]
        rect = shown["rect"]
        self.assertLess(rect["width"], SCREEN[0] // 2, "the countdown is a small floating window, not a tile")
        wait_for(lambda: not counting(), "the countdown to end", timeout=20)
        time.sleep(0.3)
        screen = grim(os.path.join(self.workdir, "screen.png"))
        time.sleep(1.0)
        result = subprocess.run([MOYUAN, "--stop"], capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        dialog = lambda: [n for n in windows("moyuan") if n.get("name") == DIALOG_TITLE]
        wait_for(dialog, "the save dialog")
        time.sleep(0.5)
        typed = os.path.join(self.workdir, "counted")
        saved = typed + ".gif"
        subprocess.run(["wtype", "-k", "Shift_L", typed, "-k", "Return"], check=True, timeout=10)
        wait_for(lambda: os.path.exists(saved) and not dialog(), "the GIF to be saved", timeout=20)
        self.assertIsNone(process.poll())
        frames = self.frames(saved)
        self.assertGreaterEqual(len(frames), 5)
        self.assert_frames_follow_the_window(frames, screen, "counted")

    def test_permission_is_asked_once_and_kept(self):
        """The portal's restore token is kept in the settings and handed back."""
        self.show_changing_window()
        monitor = self.start("dbus-monitor", "--session",
                             "type='method_call',interface='org.freedesktop.portal.ScreenCast',member='SelectSources'")
        time.sleep(0.5)
        settings = os.path.join(os.environ["XDG_CONFIG_HOME"], "moyuan", "moyuan.conf")
        self.assertFalse(os.path.exists(settings))
        self.record(seconds=0.5)
        with open(settings, encoding="utf-8") as f:
            first = re.search(r"screencast_restore_token=(\S+)", f.read())
        self.assertIsNotNone(first, "the restore token is kept")
        self.record(seconds=0.5)
        time.sleep(0.5)
        monitor.terminate()
        calls = monitor.communicate(timeout=10)[0].split("method call")[1:]
        self.assertEqual(len(calls), 2, "one SelectSources a recording")
        for call in calls:
            self.assertRegex(call, r'string "persist_mode"\s+variant\s+uint32 2')
        self.assertNotIn("restore_token", calls[0])
        self.assertRegex(calls[1], r'string "restore_token"\s+variant\s+string "%s"' % re.escape(first.group(1)))

    def test_record_without_a_portal_says_why(self):
        out = os.path.join(self.workdir, "x.gif")
        started = time.monotonic()
        result = subprocess.run([MOYUAN, "--record", "--seconds", "1", "-o", out], capture_output=True, text=True,
                                timeout=60)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("cannot capture the screen", result.stderr)
        self.assertIn("org.freedesktop.portal.ScreenCast", result.stderr)
        self.assertNotIn("frames captured", result.stdout)
        self.assertFalse(os.path.exists(out))
        self.assertLess(time.monotonic() - started, 20)
        # X11 chosen on the command line: there is no X display here.
        result = subprocess.run([MOYUAN, "--backend", "x11", "--record", "--seconds", "1", "-o", out],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertIn("display", result.stderr.lower())

    def test_window_without_a_portal_says_why(self):
        process, main = start_window(self)
        self.assertTrue(main.get("visible"))
        # 开始F1 starts a recording: the portal is missing, so a message
        # over the window says so and the window stays. A sway without
        # pointer devices passes no clicks on, so the button is reached with
        # the keyboard: Tab along the focus chain, Space on each control
        # (on an edit box it only types a space), until the message shows.
        titles = lambda: [n.get("name") for n in windows("moyuan")]
        for _ in range(12):
            # Each wtype brings a new virtual keyboard, and the first key
            # after it appears is lost: Shift goes first.
            subprocess.run(["wtype", "-k", "Shift_L", "-k", "Tab", "-k", "space"], check=True, timeout=10)
            time.sleep(0.3)
            self.assertNotIn("保存录象图片", titles(), "Space reached 停止F2 before 开始F1")
            if titles().count(MAIN_TITLE) >= 2:
                break
        self.assertEqual(titles().count(MAIN_TITLE), 2, f"no message over the window: {titles()}")
        self.assertTrue([n for n in windows("moyuan") if n.get("name") == MAIN_TITLE and n.get("visible")])
        self.assertIsNone(process.poll())
        grim(os.path.join(ARTIFACTS if os.path.isdir(ARTIFACTS) else self.workdir, "window_without_portal.png"))

    # ---- against a stand-in portal and a producer of the test's own -------

    def fake_portal(self, *args):
        portal = self.start("/usr/bin/python3", FAKE_PORTAL, *args)
        self.assertEqual(portal.stdout.readline().strip(), "ready")
        return portal

    def producer(self, *serve):
        """A PipeWire stream of 64 x 48 (see pipewire_stream_check.cpp); its node."""
        child = self.start(STREAM_CHECK, "serve", *serve)
        line = child.stdout.readline()
        self.assertRegex(line, r"^node \d+$")
        return child, line.split()[1]

    def finish(self, child):
        """Ends a stand-in (it stops when its input closes); what it printed."""
        return child.communicate(timeout=20)[0]  # closes its input first

    def record_refused(self, *args):
        """`moyuan --record` that must fail: exit 1, nothing written, no
        recording left behind; its standard error."""
        out = os.path.join(self.workdir, "refused.gif")
        result = subprocess.run([MOYUAN, "--record", "--seconds", "1", *args, "-o", out], capture_output=True,
                                text=True, timeout=60)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertFalse(os.path.exists(out))
        self.assertNotIn("saved", result.stdout + result.stderr)
        spool = os.path.join(os.environ["HOME"], ".cache", "moyuan")
        self.assertEqual(os.listdir(spool) if os.path.isdir(spool) else [], [])
        return result.stderr

    def test_show_keys_is_refused_before_anything_is_asked(self):
        # The keys typed cannot be read through the portal: refused at once,
        # with no portal on the bus even asked.
        said = self.record_refused("--show-keys")
        self.assertIn("--show-keys works on X11 only", said)
        self.assertNotIn("portal", said)

    def test_each_failure_of_the_portal_is_told_apart(self):
        # Name, the stand-in's options (None: no portal at all), words the
        # message holds, words it must not hold.
        cases = [
            ("no portal on the bus", None,
             ["no desktop portal on the session bus", "org.freedesktop.portal.ScreenCast",
              "xdg-desktop-portal and the desktop's portal backend are installed and running"], ["cancelled"]),
            ("a portal without ScreenCast", [],
             ["offers no screen-cast interface org.freedesktop.portal.ScreenCast"], ["no desktop portal"]),
            ("the user cancelled", ["--screencast", "1", "--response", "1"],
             ["Screen recording was cancelled (Start)"], ["failed"]),
            ("the desktop could not show its dialog", ["--screencast", "1", "--response", "2"],
             ["The desktop's screen sharing failed (Start answered 2)",
              "xdg-desktop-portal and the desktop's portal backend are installed and running"], ["cancelled"]),
        ]
        for name, options, holds, lacks in cases:
            with self.subTest(name):
                portal = self.fake_portal(*options) if options is not None else None
                try:
                    said = self.record_refused()
                finally:
                    if portal is not None:
                        self.finish(portal)
                self.assertIn("cannot capture the screen", said)
                for words in holds:
                    self.assertIn(words, said)
                for words in lacks:
                    self.assertNotIn(words, said)

    def test_stream_without_pictures_is_refused(self):
        # A stream that sends no buffer at all, or only unfilled ones: the
        # recording stops with a message and writes nothing.
        for content in ("none", "empty"):
            with self.subTest(content):
                producer, node = self.producer(content)
                portal = self.fake_portal("--screencast", node)
                try:
                    said = self.record_refused()
                finally:
                    self.finish(portal)
                    self.finish(producer)
                self.assertIn("brought no picture within 2 seconds", said)
        # A black screen in real buffers is a picture, and is recorded.
        producer, node = self.producer("black")
        portal = self.fake_portal("--screencast", node)
        out = os.path.join(self.workdir, "black.gif")
        try:
            result = subprocess.run([MOYUAN, "--record", "--seconds", "1", "-o", out], capture_output=True,
                                    text=True, timeout=60)
        finally:
            self.finish(portal)
            self.finish(producer)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        frames = self.frames(out)
        self.assertGreaterEqual(len(frames), 3)
        for frame in frames:
            self.assertEqual(frame.size, (64, 48))
            # Black but for our pointer, drawn at the metadata's position.
            self.assertEqual(frame.crop((0, 0, 64, 12)).getcolors(), [(64 * 12, (0, 0, 0))])

    def test_window_says_so_when_the_stream_brings_no_picture(self):
        # The window's start (here `moyuan --start`, as a bound key would
        # run it) meets a stream of unfilled buffers: a message over the
        # window says so, the window stays, and no recording is made.
        producer, node = self.producer("empty")
        portal = self.fake_portal("--screencast", node)
        try:
            process = self.start(MOYUAN)
            main = lambda: [n for n in windows("moyuan") if n.get("name") == MAIN_TITLE]
            wait_for(main, "MainWindow")
            result = subprocess.run([MOYUAN, "--start"], capture_output=True, text=True, timeout=60)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            wait_for(lambda: len(main()) == 2, "a message over the window", timeout=20)
            grim(os.path.join(ARTIFACTS if os.path.isdir(ARTIFACTS) else self.workdir, "window_no_picture.png"))
            self.assertIsNone(process.poll())
            self.assertNotIn(DIALOG_TITLE, [n.get("name") for n in windows("moyuan")])
            spool = os.path.join(os.environ["HOME"], ".cache", "moyuan")
            self.assertEqual(os.listdir(spool) if os.path.isdir(spool) else [], [])
        finally:
            self.finish(portal)
            self.finish(producer)

    def test_stream_without_cursor_metadata_embeds_the_pointer(self):
        # The portal offers metadata and embedding. A stream that agrees on
        # cursor metadata keeps it: our pointer picture at its position, or
        # the desktop's own picture when the metadata brings one (here 384
        # x 384, as mutter sends it). One that agrees on none is asked for
        # again with the desktop's pointer embedded, once, and the
        # recording goes on.
        metadata = ["select cursor_mode=4"]
        cases = [
            ("position only", ["black"], metadata, "pointer: our pointer picture, at the portal's position"),
            ("a picture of 384", ["black", "384"], metadata,
             "pointer: the desktop's own, drawn from the portal's cursor metadata"),
            ("no metadata", ["nocursor"], metadata + ["select cursor_mode=2"],
             "pointer: the desktop's own, embedded by the portal"),
        ]
        for name, serve, modes, note in cases:
            with self.subTest(name):
                producer, node = self.producer(*serve)
                portal = self.fake_portal("--screencast", node, "--cursor-modes", "7")
                out = os.path.join(self.workdir, "pointer.gif")
                try:
                    result = subprocess.run([MOYUAN, "--record", "--verbose", "--seconds", "1", "-o", out],
                                            capture_output=True, text=True, timeout=60)
                finally:
                    said = self.finish(portal)
                    self.finish(producer)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertIn(note, result.stdout)
                self.assertEqual(re.findall(r"^select .*$", said, re.M), modes)
                frames = self.frames(out)
                self.assertGreaterEqual(len(frames), 3)
                if len(serve) == 2:
                    # The producer's picture, its hotspot at (21, 17): a
                    # half-covering grey block there and a red block at the
                    # far corner, on a black screen, and nothing of ours.
                    want = Image.new("RGB", (64, 48))
                    want.paste((128, 128, 128), (21, 17, 25, 21))
                    want.paste((255, 0, 0), (53, 39, 61, 47))
                    for i, frame in enumerate(frames):
                        self.assert_same(frame, want, [], f"pointer384-{i}")

    def test_window_driven_by_commands_on_sway_keys(self):
        """The window records on F1 and stops on F2, the keys bound in sway to
        `moyuan --start` and `moyuan --stop`; the GIF is saved through the
        dialog and its frames are what grim shows."""
        result = subprocess.run([MOYUAN, "--stop"], capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 1, "no window runs yet")
        self.assertIn("no recorder window", result.stderr)

        # What the bound commands say and how they end, for the checks below.
        log = os.path.join(self.workdir, "keys.log")
        script = os.path.join(self.workdir, "key.sh")
        with open(script, "w", encoding="utf-8") as f:
            f.write('#!/bin/sh\n"$MOYUAN" "$1" >>"%s" 2>&1\necho "$1 exit $?" >>"%s"\n' % (log, log))
        os.chmod(script, 0o755)
        for key, action in (("F1", "--start"), ("F2", "--stop")):
            subprocess.run(["swaymsg", "bindsym %s exec %s %s" % (key, script, action)], check=True,
                           capture_output=True, timeout=10)
        statuses = lambda: re.findall(r"^(--\w+) exit (\d+)$", open(log, encoding="utf-8").read()
                                      if os.path.exists(log) else "", re.M)

        self.show_changing_window()
        pointer("set", 400, 300)
        process, main = start_window(self)
        shown = lambda: [n for n in windows("moyuan") if n.get("name") == MAIN_TITLE and n.get("visible")]
        self.assertTrue(shown())

        # Each wtype brings a new virtual keyboard, and the first key after
        # it appears may be lost: Shift goes first.
        subprocess.run(["wtype", "-k", "Shift_L", "-k", "F1"], check=True, timeout=10)
        wait_for(lambda: ("--start", "0") in statuses(), "moyuan --start to succeed: %s" % statuses(), timeout=20)
        wait_for(lambda: not shown(), "MainWindow to hide when recording")
        time.sleep(0.5)
        screen = grim(os.path.join(self.workdir, "screen.png"))
        time.sleep(1.0)
        subprocess.run(["wtype", "-k", "Shift_L", "-k", "F2"], check=True, timeout=10)
        wait_for(lambda: ("--stop", "0") in statuses(), "moyuan --stop to succeed", timeout=20)
        self.assertEqual(statuses(), [("--start", "0"), ("--stop", "0")])

        dialog = lambda: [n for n in windows("moyuan") if n.get("name") == DIALOG_TITLE]
        wait_for(dialog, "the save dialog")
        time.sleep(0.5)
        typed = os.path.join(self.workdir, "keys")
        saved = typed + ".gif"  # the dialog adds the default extension
        subprocess.run(["wtype", "-k", "Shift_L", typed, "-k", "Return"], check=True, timeout=10)
        wait_for(lambda: os.path.exists(saved) and not dialog(), "the GIF to be saved", timeout=20)
        wait_for(shown, "MainWindow to show again after the stop")
        self.assertIsNone(process.poll())

        frames = self.frames(saved)
        self.assertGreaterEqual(len(frames), 5)
        self.assertLessEqual(len(frames), 60)
        # Neither the window nor its dialog is recorded: the wallpaper, the
        # pointer and the test window's frame are as grim shows them.
        self.assert_frames_follow_the_window(frames, screen, "keys")


# The edit boxes in MainWindow (left, top, width, height), and the button.
BOXES = {"左边": (59, 16, 35, 24), "顶边": (59, 56, 35, 24), "右边": (182, 16, 35, 24), "底边": (182, 56, 35, 24)}
PICK_BUTTON = (40, 146)


class VirtualPointer:
    """moyuan-wl-pointer: a pointer device the tests move and click."""

    def __init__(self, test):
        self.child = test.start(POINTER, *SCREEN)
        self.child.stdin_lines = []
        test.assertEqual(self.child.stdout.readline().strip(), "ready")

    def send(self, *commands):
        for command in commands:
            self.child.stdin.write(command + "\n")
            self.child.stdin.flush()
            assert self.child.stdout.readline().strip() == "ok"
            time.sleep(0.05)


def box_ink(shot, window):
    """Dark pixels inside each edit box: about 17 for a blinking caret, 40 and
    more for two or three digits."""
    out = {}
    for name, (x, y, w, h) in BOXES.items():
        box = shot.crop((window["x"] + x + 3, window["y"] + y + 3, window["x"] + x + w - 3, window["y"] + y + h - 3))
        out[name] = sum(1 for p in box.convert("L").getdata() if p < 160)
    return out


class WaylandPicking(WaylandE2E):
    def test_pick_a_rectangle_on_the_overlay(self):
        # A still screen: each opening of the overlay takes its picture from
        # a new portal session of the same program.
        process, main = start_window(self)
        main = main["rect"]
        mouse = VirtualPointer(self)
        overlay = lambda: [n for n in windows("moyuan") if n.get("name") == "寻找位置"]
        shot = lambda name: grim(os.path.join(self.workdir, name))

        def open_overlay():
            mouse.send("move %d %d" % (main["x"] + PICK_BUTTON[0], main["y"] + PICK_BUTTON[1]), "down", "up")
            wait_for(overlay, "the picking overlay")
            time.sleep(0.5)

        self.assertTrue(all(ink < 25 for ink in box_ink(shot("before.png"), main).values()))
        # Escape cancels: the boxes stay empty.
        open_overlay()

        def escape_closes():
            # A key sent before the overlay has the keyboard (a loaded
            # machine) is lost: sent again while the overlay stays.
            if overlay():
                subprocess.run(["wtype", "-k", "Shift_L", "-k", "Escape"], check=True, timeout=10)
                time.sleep(0.5)
            return not overlay()

        wait_for(escape_closes, "the overlay to close on Escape")
        time.sleep(0.3)
        ink = box_ink(shot("after_escape.png"), main)
        self.assertTrue(all(v < 25 for v in ink.values()), ink)

        # A drag from (100, 80) to (420, 320) fills the four boxes.
        open_overlay()
        # The overlay shows the screen (dimmed), not a black sheet: the
        # wallpaper's blocks are there.
        shows_screen = lambda: len(shot("overlay.png").crop((0, 0, 400, 200)).getcolors(1 << 16) or range(1 << 16)) > 4
        wait_for(shows_screen, "the overlay to show the screen", timeout=30)
        save_artifact(shot("overlay.png"), "pick_overlay.png")
        mouse.send("move 100 80", "down", "move 200 150", "move 420 320")
        time.sleep(0.3)
        save_artifact(shot("dragging.png"), "pick_dragging.png")
        mouse.send("up")
        wait_for(lambda: not overlay(), "the overlay to close on release")
        time.sleep(0.3)
        after = shot("after_pick.png")
        save_artifact(after, "pick_done.png")
        ink = box_ink(after, main)
        self.assertTrue(all(v >= 35 for v in ink.values()), f"every box filled: {ink}")
        self.assertIsNone(process.poll())


def test_class(name):
    return WaylandPicking if hasattr(WaylandPicking, name) and not hasattr(WaylandE2E, name) else WaylandE2E


def run_inside(name):
    suite = unittest.TestSuite([test_class(name)(name)])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--inside":
        return run_inside(sys.argv[2])
    if len(sys.argv) != 2 or not hasattr(test_class(sys.argv[1]), sys.argv[1]):
        print("usage: wayland_e2e.py TEST", file=sys.stderr)
        return 2
    name = sys.argv[1]
    if name in WITHOUT_PORTAL:
        options = ["--no-portal"]
    elif name in WITH_FAKE_PORTAL:
        options = ["--fake-portal"]
    else:
        options = ["--shim", SHIM] if SHIM else []
    return run_in_session(__file__, name, options)


def run_in_session(script, name, options):
    """Runs `script --inside NAME` in a session of sway_session.sh with
    OPTIONS, on the tests' wallpaper; its status."""
    work = tempfile.mkdtemp(prefix="moyuan-wl-bg-")
    os.chmod(work, 0o755)
    wallpaper = os.path.join(work, "wallpaper.png")
    background().save(wallpaper)
    os.chmod(wallpaper, 0o644)
    rig = [os.path.join(HERE, "sway_session.sh"), "--background", wallpaper, "--timeout", "240",
           "--artifacts", ARTIFACTS, *options]
    status = subprocess.run(rig + ["--", "/usr/bin/python3", os.path.abspath(script), "--inside", name]).returncode
    os.remove(wallpaper)
    os.rmdir(work)
    return status


if __name__ == "__main__":
    sys.exit(main())
