# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""Checks of the test harness itself: if these fail, the other end-to-end
tests cannot be trusted."""

import os
import struct
import subprocess
import tempfile
import unittest

from Xlib import X, XK, display as xdisplay

import harness
from harness import E2ETestCase, Image, region_equals


def bmp_8bit(width, rows, palette, top_down=False):
    """An 8-bit BMP file whose picture rows (top first) are `rows`."""
    stride = (width + 3) & ~3
    stored = rows if top_down else rows[::-1]
    pixels = b"".join(bytes(r) + bytes(stride - width) for r in stored)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 14 + 40 + len(table)
    height = -len(rows) if top_down else len(rows)
    return (b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
            + struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels),
                          2835, 2835, len(palette), 0)
            + table + pixels)


class PictureTest(unittest.TestCase):
    """Reading pictures and comparing them, without a display."""

    RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), (0, 0, 255)

    def read_bmp(self, data):
        with tempfile.NamedTemporaryFile(suffix=".bmp") as f:
            f.write(data)
            f.flush()
            return Image.open(f.name)

    def test_bmp_rows_come_out_top_first_in_both_storage_orders(self):
        # Width 3 also checks the padding of each stored row to 4 bytes.
        rows = [[0, 1, 2], [2, 2, 1]]
        palette = [self.RED, self.GREEN, self.BLUE]
        for top_down in (False, True):
            with self.subTest(top_down=top_down):
                image = self.read_bmp(bmp_8bit(3, rows, palette, top_down))
                self.assertEqual((image.width, image.height), (3, 2))
                self.assertEqual([image.pixel(x, 0) for x in range(3)],
                                 [self.RED, self.GREEN, self.BLUE])
                self.assertEqual([image.pixel(x, 1) for x in range(3)],
                                 [self.BLUE, self.BLUE, self.GREEN])

    def test_atlas_reads_as_256_by_464(self):
        atlas = harness.load_atlas()
        self.assertEqual((atlas.width, atlas.height), (256, 464))
        # The area right of the icons is black in every version of the atlas.
        self.assertEqual(atlas.crop(240, 395, 16, 69).colours(), {(0, 0, 0)})

    def test_crop_fills_outside_with_black(self):
        image = Image(2, 2, bytes([10] * 3 + [20] * 3 + [30] * 3 + [40] * 3))
        part = image.crop(-1, 1, 3, 2)
        self.assertEqual([part.pixel(x, 0) for x in range(3)],
                         [(0, 0, 0), (30, 30, 30), (40, 40, 40)])
        self.assertEqual({part.pixel(x, 1) for x in range(3)}, {(0, 0, 0)})

    def test_region_equals_names_the_first_difference_and_honours_the_mask(self):
        a = Image(3, 2, bytes(18))
        b = Image(4, 3, bytes(36))
        changed = bytearray(b.rgb)
        changed[(2 * 4 + 2) * 3] = 9  # b pixel (2, 2), region offset (1, 1) below
        b = Image(4, 3, changed)

        self.assertTrue(region_equals(a, 0, 0, b, 1, 0, 2, 2))
        result = region_equals(a, 0, 0, b, 1, 1, 2, 2)
        self.assertFalse(result)
        self.assertEqual(result.first, (1, 1, (1, 1), (2, 2), (0, 0, 0), (9, 0, 0)))
        self.assertIn("(1, 1)", str(result))
        self.assertTrue(region_equals(a, 0, 0, b, 1, 1, 2, 2, mask=lambda x, y: (x, y) != (1, 1)))
        self.assertTrue(region_equals(a, 0, 0, b, 1, 1, 2, 2, mask={(0, 0), (1, 0)}))


class DesktopTest(E2ETestCase):
    """The harness against the live display."""

    def test_display_matches_the_fixture(self):
        self.assertEqual(self.desktop.run("xrdb", "-query").decode().count(
            f"Xft.dpi:\t{self.desktop.dpi}"), 1)
        root = self.desktop.geometry(self.desktop.root.id)
        self.assertEqual((root.width, root.height), (self.desktop.width, self.desktop.height))
        # The window manager that the tests expect is the one that runs.
        check = self.desktop.property(self.desktop.root.id, "_NET_SUPPORTING_WM_CHECK")[2][0]
        self.assertEqual(self.desktop.title(check).lower(), self.desktop.wm.name)

    def test_focus_and_workspaces_follow_requests(self):
        # What tests of the focus and of workspaces stand on: another
        # program's window takes the focus when activated, as from a
        # taskbar, and workspaces change as a pager asks.
        first = self.open_other_window("first", (40, 40, 200, 120))
        second = self.open_other_window("second", (300, 40, 200, 120))
        for window in (first, second, first):
            self.desktop.activate(window)
            self.wait_until(lambda: self.desktop.input_focus() == window,
                            message=lambda: f"the focus on {window:#x}, not on"
                            f" {self.desktop.input_focus()}")
        self.assertEqual(self.desktop.workspace(first), 0)
        for index in (1, 0):
            self.desktop.switch_workspace(index)

    def test_screenshot_of_a_window_shows_the_atlas_pixel_for_pixel(self):
        # ImageMagick's viewer puts the atlas 1:1 into its window: a known
        # picture at a known place, through the same capture path as the app.
        self.require_screen_pictures()
        title = "harness-atlas-check"
        viewer = subprocess.Popen(
            ["display", "-title", title, "-immutable", os.environ["MARUMI2_ATLAS"]],
            env=self.desktop.tool_env, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(viewer.wait)
        self.addCleanup(viewer.kill)
        window = self.wait_until(lambda: (self.desktop.find_windows(title=title) or [None])[0])
        geometry = self.desktop.geometry(window)
        self.assertEqual((geometry.width, geometry.height), (256, 464))
        atlas = harness.load_atlas()
        # The viewer paints a moment after mapping.
        self.wait_until(lambda: region_equals(self.desktop.capture(geometry), 0, 0,
                                              atlas, 0, 0, 256, 464),
                        message="the atlas on the screen")
        shot = self.desktop.screenshot()
        self.assertEqual((shot.width, shot.height), (self.desktop.width, self.desktop.height))
        self.assertRegionEquals(shot, geometry.x, geometry.y, atlas, 0, 0, 256, 464)

    def test_pointer_lands_exactly_where_asked(self):
        for x, y in ((0, 0), (1, 1), (300, 200),
                     (self.desktop.width - 1, self.desktop.height - 1)):
            with self.subTest(x=x, y=y):
                self.desktop.move_pointer(x, y)
                self.assertEqual(self.desktop.pointer(), (x, y))

    def test_clicks_and_keys_reach_the_window_under_them(self):
        # Through the desktop's own input (XTEST, or the compositor's), as a
        # user's mouse and keyboard, to the window that has the focus.
        listener = xdisplay.Display(self.desktop.display)
        self.addCleanup(listener.close)
        window = listener.screen().root.create_window(
            300, 200, 240, 160, 0, X.CopyFromParent, background_pixel=listener.screen().white_pixel,
            event_mask=X.ButtonPressMask | X.ButtonReleaseMask | X.KeyPressMask)
        window.set_wm_name("input check")
        window.set_wm_hints(flags=1, input=1)
        window.map()
        listener.sync()
        self.addCleanup(window.destroy)
        self.wait_until(lambda: window.id in self.desktop.find_windows(title="input check"))
        seen = []
        def heard(count):
            while listener.pending_events():
                event = listener.next_event()
                if event.type in (X.ButtonPress, X.ButtonRelease):
                    seen.append((event.type, event.detail))
                elif event.type == X.KeyPress:
                    seen.append((X.KeyPress, listener.keycode_to_keysym(event.detail, 0),
                                 bool(event.state & X.ShiftMask)))
            return len(seen) >= count
        self.desktop.activate(window.id)
        self.wait_until(lambda: self.desktop.input_focus() == window.id,
                        message=lambda: f"the focus on the window, not on {self.desktop.input_focus()}")
        # A compositor that animates a new window into place takes no click
        # on it until it is there; a click that nothing hears is clicked again.
        def clicked():
            self.desktop.click(*self.desktop.geometry(window.id).center, 3)
            try:
                return self.wait_until(lambda: heard(2), timeout=1)
            except AssertionError:
                return False
        self.wait_until(clicked, message=lambda: f"the click; heard {seen}")
        self.desktop.key("a", "shift+b")
        # Shift is a key too.
        self.wait_until(lambda: heard(5), message=lambda: f"the keys; heard {seen}")
        self.assertEqual(seen, [(X.ButtonPress, 3), (X.ButtonRelease, 3), (X.KeyPress, XK.XK_a, False),
                                (X.KeyPress, XK.XK_Shift_L, False), (X.KeyPress, XK.XK_b, True)])

    def test_program_runs_in_its_own_folders_with_faketime(self):
        # /usr/bin/env in place of the program shows what the program gets.
        sandbox = self.new_sandbox()
        probe = harness.App(self.desktop, sandbox, binary="/usr/bin/env",
                            faketime="@2024-01-02 03:04:05")
        self.addCleanup(probe.kill)
        self.assertEqual(probe.wait_exit(), 0, probe.stderr())
        env = dict(line.split("=", 1) for line in probe.stdout().splitlines())
        for name in ("HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"):
            self.assertTrue(env[name].startswith(sandbox.root + os.sep), name)
        self.assertEqual(os.stat(sandbox.runtime_dir).st_mode & 0o777, 0o700)
        self.assertEqual(env["DISPLAY"], self.desktop.display)
        self.assertEqual(env.get("XAUTHORITY"), self.desktop.tool_env.get("XAUTHORITY"))
        self.assertEqual(sandbox.ini_path, os.path.join(env["XDG_CONFIG_HOME"], "marumi2.ini"))

        clock = harness.App(self.desktop, sandbox, binary="/bin/date",
                            args=["+%Y-%m-%d"], faketime="@2024-01-02 03:04:05")
        self.addCleanup(clock.kill)
        self.assertEqual(clock.wait_exit(), 0, clock.stderr())
        self.assertEqual(clock.stdout().strip(), "2024-01-02")


if __name__ == "__main__":
    unittest.main()
