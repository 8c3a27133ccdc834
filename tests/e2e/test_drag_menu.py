# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""Dragging the mascot with the left button and its right-button menu, with
real pointer and key events."""

import os
import unittest

from harness import E2ETestCase

SIDE = 80


class DragAndMenuTest(E2ETestCase):

    def setUp(self):
        super().setUp()
        self.twips = round(1440 / self.desktop.dpi)
        self.sx = self.desktop.width * self.twips

    def start_at(self, x, y):
        """The mascot from a stored place of window position (x, y). Returns
        the run, its window and where the window shows: there, or where the
        window manager puts a window asked there."""
        sandbox = self.new_sandbox()
        sandbox.write_ini(self.ini(x * self.twips, y * self.twips))
        app = self.start_app(sandbox)
        window = app.wait_for_window()
        shown = self.desktop.placed(x, y)
        self.assertEqual(self.desktop.geometry(window)[:2], shown)
        return app, window, shown

    def ini(self, ux, uy):
        return f"[settei]\nsx={self.sx}\nux={ux}\nuy={uy}\n".encode()

    def test_drag_moves_the_window_and_stores_the_place(self):
        app, window, (x, y) = self.start_at(300, 200)
        self.desktop.drag(x + 40, y + 40, x + 140, y - 10, steps=12)
        self.wait_until(lambda: self.desktop.geometry(window)[:2] == (x + 100, y - 50),
                        message=lambda: f"window at {self.desktop.geometry(window)}")
        # Stored as asked plus the motion: a window manager that puts a new
        # window off the place asked (i3) shows it here at the next start.
        self.wait_until(lambda: app.read_ini() == self.ini((300 + 100) * self.twips,
                                                           (200 - 50) * self.twips),
                        message=lambda: f"the new place in the file: {app.read_ini()!r}")

    def test_drag_past_the_left_edge_stores_a_negative_place(self):
        app, window, (x, y) = self.start_at(20, 300)
        # x + 30 pixels left: the window ends 10 pixels beyond the edge
        # (-150 twips at 96 dpi).
        self.desktop.drag(x + 40, y + 40, 30, y + 40, steps=6)
        self.wait_until(lambda: self.desktop.geometry(window)[:2] == (-10, y),
                        message=lambda: f"window at {self.desktop.geometry(window)}")
        ox = self.desktop.wm.map_offset[0]
        self.wait_until(lambda: app.read_ini() == self.ini((-10 - ox) * self.twips, 300 * self.twips),
                        message=lambda: f"the new place in the file: {app.read_ini()!r}")
        if self.twips == 15 and ox == 0:
            self.assertIn(b"ux=-150\n", app.read_ini())

    def test_click_without_motion_rewrites_the_same_place(self):
        # Where the window manager put the window elsewhere than asked (i3),
        # the place asked is the one to write: the next start shows the
        # window where it shows now.
        app, window, (x, y) = self.start_at(300, 200)
        before = os.stat(app.ini_path)
        self.desktop.click(x + 40, y + 40, 1)
        # Every write replaces the file whole: a rewrite shows as a new file
        # (whose inode number may be reused, its time may not).
        def rewritten():
            now = os.stat(app.ini_path)
            return (now.st_ino, now.st_mtime_ns) != (before.st_ino, before.st_mtime_ns)
        self.wait_until(rewritten, message="the place to be written again")
        self.assertEqual(app.read_ini(), self.ini(300 * self.twips, 200 * self.twips))
        self.assertEqual(self.desktop.geometry(window)[:2], (x, y))

    def test_right_press_opens_the_menu_at_the_pointer_and_writes_nothing(self):
        app, window, (x, y) = self.start_at(300, 200)
        content = app.read_ini()
        self.desktop.click(x + 30, y + 50, 2)  # middle: nothing
        self.desktop.click(x + 40, y + 40, 3)
        popup = app.wait_for_popup()
        geometry = self.desktop.geometry(popup)
        self.assertEqual(geometry[:2], (x + 40, y + 40))
        self.desktop.key("Escape")
        app.wait_for_no_window(managed=False)
        self.assertEqual(app.read_ini(), content)

    def test_press_outside_the_circle_goes_to_the_window_below(self):
        app, window, (x, y) = self.start_at(300, 200)
        content = app.read_ini()
        before = os.stat(app.ini_path)
        # The window's corners lie outside its round shape.
        self.desktop.click(x + 2, y + 2, 3)
        self.desktop.click(x + 77, y + 77, 1)
        import time
        time.sleep(0.5)
        self.assertEqual(app.windows(managed=False), [])
        self.desktop.key("Escape")  # whatever the desktop itself opened
        after = os.stat(app.ini_path)
        self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns))
        self.assertEqual(app.read_ini(), content)

    def test_always_on_top_toggles_by_its_access_key(self):
        app, window, (x, y) = self.start_at(300, 200)
        above = "_NET_WM_STATE_ABOVE"
        self.assertIn(above, self.desktop.wm_state(window))
        for expected in (False, True):
            self.desktop.click(x + 40, y + 40, 3)
            app.wait_for_popup()
            self.desktop.key("t")
            self.wait_until(lambda: (above in self.desktop.wm_state(window)) == expected,
                            message=lambda: f"above={expected}: {self.desktop.wm_state(window)}")
            app.wait_for_no_window(managed=False)
            # Place, size and the taskbar hints stay as they were.
            self.assertEqual(tuple(self.desktop.geometry(window)), (x, y, SIDE, SIDE))
            self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", self.desktop.wm_state(window))

    def test_always_on_top_toggles_by_a_click_on_its_item(self):
        app, window, (x, y) = self.start_at(300, 200)
        above = "_NET_WM_STATE_ABOVE"
        def menu_opened():
            # A compositor may still be bringing the new window in, and
            # hand the first press to nobody: a person presses again.
            self.desktop.click(x + 40, y + 40, 3)
            try:
                return app.wait_for_popup(timeout=2)
            except AssertionError:
                return None
        for expected in (False, True):
            menu = self.desktop.geometry(self.wait_until(menu_opened, message="the menu to open"))
            self.desktop.click(menu.x + menu.width // 2, menu.y + 12, 1)  # the first item
            self.wait_until(lambda: (above in self.desktop.wm_state(window)) == expected,
                            message=lambda: f"above={expected}: {self.desktop.wm_state(window)}")
            app.wait_for_no_window(managed=False)

    def test_exit_ends_with_status_zero_and_leaves_the_file(self):
        app, window, (x, y) = self.start_at(300, 200)
        before = os.stat(app.ini_path)
        content = app.read_ini()
        self.desktop.click(x + 40, y + 40, 3)
        app.wait_for_popup()
        self.desktop.key("x")
        self.assertEqual(app.wait_exit(), 0, app.stderr())
        after = os.stat(app.ini_path)
        self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns))
        self.assertEqual(app.read_ini(), content)


if __name__ == "__main__":
    unittest.main()
