# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""When the mascot draws: its blinks keep the 125 ms grid at rest, the face
turns within a tick of a move, a new time zone or a set clock shows at once,
and an uncovered window comes back whole."""

import ctypes
import os
import shutil
import time

from PIL import Image

from harness import E2ETestCase
from test_mascot import COLON_X, DIGITS_X, FACE, GLYPH_Y, SIDE, direction_for

TICK = 0.125
CYCLE = 53 * TICK  # one blink cycle
# Slack for a loaded machine: the X server, the program and the test share
# two cores.
LATE = 0.06


class Atlas:
    def __init__(self):
        self.image = Image.open(os.environ["MARUMI2_ATLAS"]).convert("RGB")
        self._cells = {}

    def cut(self, x, y, w, h):
        return self.image.crop((x, y, x + w, y + h))

    def face(self, kind, direction, frame):
        key = (kind, direction, frame)
        if key not in self._cells:
            self._cells[key] = self.cut(32 * direction, 96 * (kind - 1) + 32 * frame, 32, 32).tobytes()
        return self._cells[key]

    def which_face(self, picture, kind=1):
        """(direction, frame) of the face `picture` shows, or None."""
        data = picture.tobytes()
        for direction in range(8):
            for frame in range(3):
                if data == self.face(kind, direction, frame):
                    return direction, frame
        return None

    def clock(self, text):
        """The clock row as the window shows `text` ("HHMM") on the dial."""
        row = self.cut(1 + DIGITS_X[0], 385 + GLYPH_Y, 38, 11)
        for x, digit in zip(DIGITS_X, text):
            row.paste(self.cut(80 + 7 * int(digit), 384, 7, 11), (x - DIGITS_X[0], 0))
        row.paste(self.cut(150, 384, 2, 11), (COLON_X - DIGITS_X[0], 0))
        return row.tobytes()


class _Timespec(ctypes.Structure):
    _fields_ = [("tv_sec", ctypes.c_long), ("tv_nsec", ctypes.c_long)]


def set_real_time(seconds):
    """Sets the system clock; False where this process may not."""
    libc = ctypes.CDLL(None, use_errno=True)
    whole = int(seconds)
    ts = _Timespec(whole, int((seconds - whole) * 1e9))
    return libc.clock_settime(0, ctypes.byref(ts)) == 0  # CLOCK_REALTIME


def hhmm(struct_time):
    return time.strftime("%H%M", struct_time)


class PassesTest(E2ETestCase):

    def setUp(self):
        super().setUp()
        self.atlas = Atlas()

    def grab(self, x, y, w, h):
        return self.desktop.capture((x, y, w, h)).picture

    def start(self, **kwargs):
        app = self.start_app(**kwargs)
        window = app.wait_for_window()
        self.wx, self.wy = self.desktop.geometry(window)[:2]
        try:
            self.wait_until(lambda: self.face() is not None, message="a face")
        except AssertionError:
            self.grab(self.wx, self.wy, SIDE, SIDE).save(self.artifact_path("window.png"))
            raise
        return app, window

    def face(self):
        return self.atlas.which_face(self.grab(self.wx + FACE[0], self.wy + FACE[1], 32, 32))

    def clock_row(self):
        return self.grab(self.wx + DIGITS_X[0], self.wy + GLYPH_Y, 38, 11).tobytes()

    def watch(self, seconds, read):
        """Each new value `read()` gives over `seconds`, as (earliest, latest,
        value): it came on the screen after the read before it began and
        before the read that saw it ended. When the machine keeps this test
        waiting between two reads, the span grows rather than the time of
        the change moving."""
        changes, last, before = [], object(), None
        end = time.monotonic() + seconds
        while (began := time.monotonic()) < end:
            value = read()
            ended = time.monotonic()
            if value != last:
                changes.append((began if before is None else before, ended, value))
                last = value
            before = began
            time.sleep(0.003)
        return changes

    def time_until(self, condition, timeout=3.0):
        """Seconds until `condition()` holds, checked every few milliseconds."""
        start = time.monotonic()
        while not condition():
            if time.monotonic() - start > timeout:
                self.fail(f"not within {timeout} s")
            time.sleep(0.003)
        return time.monotonic() - start

    def test_blinks_keep_the_grid_at_rest(self):
        self.desktop.move_pointer(5, 5)
        self.start()
        frames = [((lo, hi), face[1]) for lo, hi, face in self.watch(20.0, self.face)
                  if face is not None]

        def off_by(a, b, expected):
            """How far the time from span `a` to span `b` may be, at best,
            from `expected`."""
            shortest, longest = b[0] - a[1], b[1] - a[0]
            return max(shortest - expected, expected - longest, 0.0)

        # Every blink: half closed, closed, half closed, a tick each, open again.
        starts = []
        for i, (span, frame) in enumerate(frames[:-3]):
            if frame != 1 or i == 0 or frames[i - 1][1] != 0:
                continue
            sequence = frames[i:i + 4]
            self.assertEqual([f for _, f in sequence], [1, 2, 1, 0], frames)
            for (a, _), (b, _) in zip(sequence, sequence[1:]):
                self.assertLessEqual(off_by(a, b, TICK), LATE / 2, msg=frames)
            starts.append(span)
        self.assertGreaterEqual(len(starts), 2, frames)
        # One cycle of 53 ticks from blink to blink, on the same grid: no
        # drift and no blink early or late.
        for a, b in zip(starts, starts[1:]):
            self.assertLessEqual(off_by(a, b, CYCLE), LATE, msg=starts)
        self.assertLessEqual(off_by(starts[0], starts[-1], CYCLE * (len(starts) - 1)), LATE,
                             msg=starts)

    def test_the_face_turns_within_a_tick_after_a_long_rest(self):
        self.desktop.warp_pointer(self.wx_guess() + 300, 10)
        self.start()
        rx, ry = self.wx + 28, self.wy + 21
        for how, (dx, dy) in (("warp", (-200, 0)), ("motion", (0, 200)),
                              ("warp", (200, 0)), ("motion", (0, -200))):
            time.sleep(2.0)  # at rest: nothing but the blinks wakes it
            d = direction_for(dx, dy)
            (self.desktop.warp_pointer if how == "warp" else self.desktop.move_pointer)(rx + dx, ry + dy)
            took = self.time_until(lambda: self.face() is not None and self.face()[0] == d)
            self.assertLessEqual(took, TICK + LATE, f"the face of direction {d} after a {how}")

    def wx_guess(self):
        return (self.desktop.width - SIDE) // 2

    def test_a_new_time_zone_shows_at_once(self):
        sandbox = self.new_sandbox()
        zone = os.path.join(sandbox.root, "zone")
        shutil.copy("/usr/share/zoneinfo/Asia/Tokyo", zone)
        self.start(sandbox=sandbox, env={"TZ": ":" + zone})

        def shows(zone_name):
            os.environ["TZ"] = zone_name
            time.tzset()
            try:
                return self.clock_row() == self.atlas.clock(hhmm(time.localtime()))
            finally:
                os.environ.pop("TZ")
                time.tzset()
        self.wait_until(lambda: shows("Asia/Tokyo"), message="Tokyo's time")
        # Replaced as package managers and timedatectl do: a new file moved in.
        shutil.copy("/usr/share/zoneinfo/America/New_York", zone + ".new")
        os.replace(zone + ".new", zone)
        took = self.time_until(lambda: shows("America/New_York"))
        self.assertLessEqual(took, 0.3, "New York's time")

    def test_a_set_clock_shows_at_once(self):
        self.start()
        utc = lambda: self.clock_row() == self.atlas.clock(hhmm(time.gmtime()))
        self.wait_until(utc, message="the time")
        real, steady = time.time(), time.monotonic()
        # Three hours on, then back to the right time, whatever happens.
        if not set_real_time(real + 3 * 3600):
            self.skipTest("this process may not set the clock")
        try:
            took = self.time_until(utc)
        finally:
            set_real_time(real + (time.monotonic() - steady))
        self.assertLessEqual(took, 0.3, "the time three hours on")
        took = self.time_until(utc)
        self.assertLessEqual(took, 0.3, "the time set back")

    def test_an_uncovered_window_comes_back_whole(self):
        app, window = self.start()
        # The menu opens at the pointer, over most of the window.
        self.desktop.warp_pointer(self.wx + 20, self.wy + 25)
        self.desktop.xdotool("click", 3)
        app.wait_for_popup()
        self.desktop.key("Escape")
        app.wait_for_no_window(managed=False)
        time.sleep(0.05)
        inside = self.desktop.shape_mask(window)
        shown = self.grab(self.wx, self.wy, SIDE, SIDE)
        direction, frame = self.face() or (None, None)
        self.assertIsNotNone(direction, "a face")
        expected = Image.new("RGB", (SIDE, SIDE), (192, 192, 192))
        expected.paste(self.atlas.cut(1, 385, SIDE, 464 - 385), (0, 0))
        expected.paste(self.atlas.cut(32 * direction, 32 * frame, 32, 32), FACE)
        for text in (hhmm(time.gmtime()), hhmm(time.gmtime(time.time() - 1))):
            clock = Image.frombytes("RGB", (38, 11), self.atlas.clock(text))
            expected.paste(clock, (DIGITS_X[0], GLYPH_Y))
            wrong = [(x, y) for y in range(SIDE) for x in range(SIDE)
                     if inside(x, y) and shown.getpixel((x, y)) != expected.getpixel((x, y))]
            if not wrong:
                return
        shown.save(self.artifact_path("shown.png"))
        expected.save(self.artifact_path("expected.png"))
        self.fail(f"{len(wrong)} pixels differ, the first at {wrong[0]}")
