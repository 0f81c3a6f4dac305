#!/usr/bin/env python3
"""End-to-end tests of the recorder on a GNOME Shell desktop.

Run as `gnome_e2e.py TEST`: the script starts a private headless GNOME Shell
session through `sway_session.sh --desktop gnome` (PipeWire, the GNOME
screen-cast portal backend and the desktop portal) with a known wallpaper,
and runs itself inside it as `gnome_e2e.py --inside TEST`. There `moyuan`
records through the portal, the desktop's Screen Share dialog is answered
with the rig's own pointer, and the frames are compared with the shell's own
screenshot (org.gnome.Shell.Screenshot), pointer included.

Environment: MOYUAN, MOYUAN_CHANGING_WINDOW (programs), MOYUAN_E2E_ARTIFACTS
(pictures of failures are kept there).
"""
import json
import os
import re
import subprocess
import sys
import threading
import time
import unittest

import dbus
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from wayland_e2e import (ARTIFACTS, DIALOG_TITLE, FRAME_COLOUR, INSIDE_COLOURS, MAIN_TITLE, MOYUAN,  # noqa: E402
                         SCREEN, WINDOW, WINDOW_AT, WINDOW_SIZE, SessionTest, background, coarse, run_in_session,
                         save_artifact, wait_for)

# The Screen Share dialog of the GNOME portal backend: its window, and where
# in it (from its top left corner) the monitor's row and the Share button are.
DIALOG_APP = "xdg-desktop-portal-gnome"
DIALOG_SIZE = (500, 300)
MONITOR_ROW = (250, 182)
SHARE_BUTTON = (455, 23)


def shell():
    return dbus.SessionBus().get_object("org.gnome.Shell", "/org/gnome/Shell")


def shell_eval(code):
    """Runs JavaScript in the shell (the rig's extension allows it); its
    value, which the shell gives as JSON."""
    ok, value = shell().Eval(code, dbus_interface="org.gnome.Shell")
    if not ok:
        raise AssertionError("the shell did not run %s: %s" % (code, value))
    return json.loads(value) if value else None


def windows(app=None):
    return [w for w in shell_eval("moyuanRig.windows()") if app is None or w["app"] == app]


def screenshot(path):
    """The shell's own picture of the screen, its pointer included."""
    bus = dbus.SessionBus()
    screenshot = bus.get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot")
    ok, _ = screenshot.Screenshot(True, False, path, dbus_interface="org.gnome.Shell.Screenshot")
    if not ok:
        raise AssertionError("the shell took no screenshot")
    with Image.open(path) as image:
        return image.convert("RGB")


def move_pointer(x, y):
    shell_eval("moyuanRig.move(%d, %d)" % (x, y))


def click_at(x, y):
    move_pointer(x, y)
    time.sleep(0.1)
    shell_eval("moyuanRig.click()")


class ShareDialog:
    """Answers the desktop's Screen Share dialog with the rig's pointer, each
    time it shows, until `done()`; counts the dialogs and keeps where the
    pointer was left."""

    def __init__(self, test):
        self.test = test
        self.seen = 0
        self.pointer = None

    def answer_until(self, done, what, timeout=60):
        deadline = time.monotonic() + timeout
        answering = None
        while not done():
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for " + what)
            dialog = windows(DIALOG_APP)
            if not dialog:
                time.sleep(0.1)
                answering = None
                continue
            if answering is None:
                self.seen += 1
                answering = dialog
            # A window is there a moment before it has its size.
            dialog = wait_for(lambda: [w for w in windows(DIALOG_APP) if w["shown"] and w["width"] > 0],
                              "the dialog to show")[0]
            self.test.assertEqual((dialog["width"], dialog["height"]), DIALOG_SIZE)
            # The row first (Share is grey until a monitor is chosen); both
            # clicked again while the dialog stays, as a busy machine may
            # take a moment to draw the choice.
            click_at(dialog["x"] + MONITOR_ROW[0], dialog["y"] + MONITOR_ROW[1])
            time.sleep(0.3)
            self.pointer = (dialog["x"] + SHARE_BUTTON[0], dialog["y"] + SHARE_BUTTON[1])
            click_at(*self.pointer)
            try:
                wait_for(lambda: not windows(DIALOG_APP) or done(), "the dialog to close", timeout=2)
            except AssertionError:
                continue


class Recording:
    """`moyuan --record --verbose ARGS` in the background, the Screen Share
    dialog answered whenever it shows."""

    def __init__(self, test, *args):
        self.out = os.path.join(test.workdir, "out%d.gif" % len(test.children))
        self.process = test.start(MOYUAN, "--record", "--verbose", *args, "-o", self.out)
        self.output = ""
        reader = threading.Thread(target=self._read)
        reader.start()
        dialog = ShareDialog(test)
        dialog.answer_until(lambda: self.process.poll() is not None, "the recording to end")
        self.dialogs_seen = dialog.seen
        self.pointer = dialog.pointer  # where the last click on the dialog left it
        self.status = self.process.wait(60)
        reader.join(10)

    def _read(self):
        self.output = self.process.stdout.read()


class GnomeE2E(SessionTest):
    def show_changing_window(self):
        """The test's own window at WINDOW_AT, changing inside a fixed frame,
        without decorations (mutter draws none for it)."""
        env = dict(os.environ, QT_WAYLAND_DISABLE_WINDOWDECORATION="1")
        child = subprocess.Popen([WINDOW], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 text=True, env=env)
        self.children.append(child)
        self.assertEqual(child.stdout.readline().strip(), "shown")
        wait_for(lambda: [w for w in windows("moyuan-test-window") if w["shown"]], "the test window on the shell")
        place = ("global.get_window_actors().map(a => a.meta_window)"
                 ".find(w => w.get_wm_class() === 'moyuan-test-window').move_frame(true, %d, %d)" % WINDOW_AT)
        placed = lambda: [(w["x"], w["y"], w["width"], w["height"]) for w in windows("moyuan-test-window")] == \
            [WINDOW_AT + WINDOW_SIZE]

        def stays_placed():
            if not placed():
                shell_eval(place)
                return False
            time.sleep(0.3)
            return placed()

        wait_for(stays_placed, "the test window to be placed")
        return child

    def record(self, *args, seconds=1.5):
        recording = Recording(self, *args, "--seconds", str(seconds))
        self.assertEqual(recording.status, 0, recording.output)
        captured = int(re.search(r"frames captured: (\d+)", recording.output).group(1))
        return recording, captured

    def assert_window_exact(self, frame, left, top, name):
        """The test window, whose top left corner is at (left, top) of
        `frame`: its frame in its own colour, its inside one of its colours,
        pixel for pixel (in the colours a GIF frame's palette keeps)."""
        w, h = WINDOW_SIZE
        keep = lambda colour: tuple(v & 0xF0 for v in colour)
        window = coarse(frame.crop((left, top, left + w, top + h)))
        inside = window.crop((10, 10, w - 10, h - 10)).getcolors()
        border = window.copy()
        border.paste(keep(FRAME_COLOUR), (10, 10, w - 10, h - 10))
        insides = {keep(c) for c in INSIDE_COLOURS}
        if inside is None or len(inside) != 1 or inside[0][1] not in insides or \
                border.getcolors() != [(w * h, keep(FRAME_COLOUR))]:
            save_artifact(frame, name + "-frame.png")
        self.assertEqual(border.getcolors(), [(w * h, keep(FRAME_COLOUR))], f"{name}: the window's frame")
        self.assertIsNotNone(inside)
        self.assertEqual(len(inside), 1, f"{name}: the window's inside is one colour at a time")
        self.assertIn(inside[0][1], insides, f"{name}: the window's inside")
        return inside[0][1]

    # ---- tests -------------------------------------------------------------

    def test_record_a_rectangle_with_the_window_and_the_pointer(self):
        # The rectangle holds the whole test window and the pointer, which
        # GNOME sends beside the pictures as metadata with a bitmap of its
        # own: the recorder draws that bitmap where the pointer is. The rig
        # leaves the pointer on the dialog's Share button, which it clicked
        # (the dialog shows in the screen's middle).
        self.show_changing_window()
        left, top, right, bottom = 700, 220, 1100, 580
        recording, captured = self.record("--rect", "%d,%d,%d,%d" % (left, top, right, bottom))
        self.assertIn("pointer: the desktop's own, drawn from the portal's cursor metadata", recording.output)
        self.assertEqual(recording.dialogs_seen, 1, "the desktop asks once for the first recording")
        pointer_at = recording.pointer
        self.assertTrue(left + 20 <= pointer_at[0] < right - 40 and top + 20 <= pointer_at[1] < bottom - 40,
                        f"the pointer {pointer_at} is well inside the rectangle")
        screen = screenshot(os.path.join(self.workdir, "screen.png"))
        save_artifact(screen, "gnome_rect_screen.png")
        want = screen.crop((left, top, right, bottom))
        frames = self.frames(recording.out)
        save_artifact(frames[0], "gnome_rect_first_frame.png")
        self.assertEqual(len(frames), captured)
        self.assertGreaterEqual(captured, 5, recording.output)
        x, y = WINDOW_AT
        inside = (x - left + 10, y - top + 10, x - left + WINDOW_SIZE[0] - 10, y - top + WINDOW_SIZE[1] - 10)
        seen = set()
        for i, frame in enumerate(frames):
            self.assertEqual(frame.size, (right - left, bottom - top))
            seen.add(self.assert_window_exact(frame, x - left, y - top, f"gnome_rect{i}"))
            # The wallpaper and the pointer as the shell shows them.
            self.assert_same(frame, want, [inside], f"gnome_rect{i}")
        self.assertGreaterEqual(len(seen), 2, "the frames follow the window as it changes")
        # The pointer is there at all: the shell's picture differs from the
        # plain wallpaper right at its place.
        plain = background().crop((left, top, right, bottom))
        spot = (pointer_at[0] - left, pointer_at[1] - top, pointer_at[0] - left + 8, pointer_at[1] - top + 8)
        self.assertNotEqual(coarse(want.crop(spot)).tobytes(), coarse(plain.crop(spot)).tobytes(),
                            "the pointer shows where the rig put it")

    def test_second_recording_shows_no_dialog(self):
        # The restore token the portal gave with the first grant is kept and
        # handed back: the second recording starts without the dialog.
        self.show_changing_window()
        move_pointer(400, 300)
        settings = os.path.join(os.environ["XDG_CONFIG_HOME"], "moyuan", "moyuan.conf")
        self.assertFalse(os.path.exists(settings))
        first, _ = self.record(seconds=0.5)
        self.assertEqual(first.dialogs_seen, 1)
        with open(settings, encoding="utf-8") as f:
            self.assertRegex(f.read(), r"screencast_restore_token=\S+", "the restore token is kept")
        second, captured = self.record(seconds=1)
        self.assertEqual(second.dialogs_seen, 0, "no dialog with the restore token")
        self.assertGreaterEqual(captured, 3, second.output)
        for i, frame in enumerate(self.frames(second.out)):
            self.assertEqual(frame.size, SCREEN)
            self.assert_window_exact(frame, *WINDOW_AT, f"gnome_again{i}")


    def test_window_driven_by_start_and_stop(self):
        """`moyuan --start` and `moyuan --stop`, as keys bound in GNOME's
        settings run them, drive the window: it hides while it records, the
        GIF is saved through its dialog, and the frames are what the shell
        shows, but for what changes."""
        self.show_changing_window()
        process = self.start(MOYUAN)
        moyuan = lambda title: [w for w in windows("moyuan") if w["title"].startswith(title)]
        wait_for(lambda: moyuan(MAIN_TITLE), "MainWindow")
        # GNOME 43 offers no global shortcuts to register F2 with: the
        # window says so once, and the notice is answered.
        wait_for(lambda: moyuan("F2不可用"), "the notice that F2 will not reach the window")
        for _ in range(5):
            wait_for(lambda: shell_eval("moyuanRig.activate('F2不可用')"), "the notice to take the keyboard")
            shell_eval("moyuanRig.key(0xff0d)")  # Return
            try:
                wait_for(lambda: not moyuan("F2不可用"), "the notice to close", timeout=2)
                break
            except AssertionError:
                continue
        self.assertEqual(moyuan("F2不可用"), [])

        start = subprocess.Popen([MOYUAN, "--start"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.children.append(start)
        self.assertEqual(start.wait(30), 0, start.stdout.read())
        # The first recording of the session: the desktop asks.
        dialog = ShareDialog(self)
        dialog.answer_until(lambda: dialog.seen and not windows(DIALOG_APP), "the desktop to ask and be answered")
        wait_for(lambda: not moyuan(MAIN_TITLE), "MainWindow to hide when recording")
        time.sleep(0.5)
        screen = screenshot(os.path.join(self.workdir, "screen.png"))
        time.sleep(1.0)
        stop = subprocess.run([MOYUAN, "--stop"], capture_output=True, text=True, timeout=30)
        self.assertEqual(stop.returncode, 0, stop.stdout + stop.stderr)

        wait_for(lambda: moyuan(DIALOG_TITLE), "the save dialog")
        typed = os.path.join(self.workdir, "keys")
        saved = typed + ".gif"  # the dialog adds the default extension
        for attempt in range(3):
            wait_for(lambda: shell_eval("moyuanRig.activate(%s)" % json.dumps(DIALOG_TITLE)),
                     "the save dialog to take the keyboard")
            time.sleep(0.5)
            # What the name box holds is replaced: a busy dialog may have
            # lost keys of an earlier try.
            shell_eval("moyuanRig.chord(0xffe3, 0x61)")  # Control_L + a
            shell_eval("moyuanRig.type(%s)" % json.dumps(typed))
            time.sleep(0.3)
            shell_eval("moyuanRig.key(0xff0d)")  # Return
            try:
                wait_for(lambda: os.path.exists(saved) and not moyuan(DIALOG_TITLE), "the GIF to be saved",
                         timeout=10)
                break
            except AssertionError:
                screenshot(os.path.join(ARTIFACTS if os.path.isdir(ARTIFACTS) else self.workdir,
                                        "gnome_save_dialog%d.png" % attempt))
        self.assertTrue(os.path.exists(saved), "the GIF is saved under the name typed")
        wait_for(lambda: moyuan(MAIN_TITLE), "MainWindow to show again after the stop")
        self.assertIsNone(process.poll())

        frames = self.frames(saved)
        save_artifact(frames[0], "gnome_keys_first_frame.png")
        self.assertGreaterEqual(len(frames), 5)
        self.assertLessEqual(len(frames), 60)
        # Neither the window nor its dialogs are recorded: the wallpaper and
        # the test window are as the shell shows them. The top bar is not
        # compared: its clock, the focused program's name and the sharing
        # indicator change on their own time. Nor is the pointer (the first
        # test checks it): when the window hides as the Screen Share dialog
        # closes, the shell may show its turning busy pointer for seconds
        # (an activation of the window asked for and never used).
        x, y = WINDOW_AT
        inside = (x + 10, y + 10, x + WINDOW_SIZE[0] - 10, y + WINDOW_SIZE[1] - 10)
        top_bar = (0, 0, SCREEN[0], 32)
        px, py = dialog.pointer
        pointer = (px - 16, py - 16, px + 48, py + 48)
        seen = set()
        for i, frame in enumerate(frames):
            self.assertEqual(frame.size, SCREEN)
            seen.add(self.assert_window_exact(frame, x, y, f"gnome_keys{i}"))
            self.assert_same(frame, screen, [inside, top_bar, pointer], f"gnome_keys{i}")
        self.assertGreaterEqual(len(seen), 2, "the frames follow the window as it changes")


def run_inside(name):
    suite = unittest.TestSuite([GnomeE2E(name)])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--inside":
        return run_inside(sys.argv[2])
    if len(sys.argv) != 2 or not hasattr(GnomeE2E, sys.argv[1]):
        print("usage: gnome_e2e.py TEST", file=sys.stderr)
        return 2
    return run_in_session(__file__, sys.argv[1], ["--desktop", "gnome"])

if __name__ == "__main__":
    sys.exit(main())
