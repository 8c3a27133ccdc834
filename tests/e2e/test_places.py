# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""Where the mascot is, as the desktop has it: a move made by someone else
is followed, and a mascot with no part on any monitor comes back centred on
the primary one, at start and when its monitor goes."""

import os
import time

from harness import Desktop, E2ETestCase
from test_mascot import FACE, SIDE, direction_for, x_connections
from test_faults import start_server
from test_passes import Atlas


class PlacesTest(E2ETestCase):

    def setUp(self):
        super().setUp()
        self.twips = round(1440 / self.desktop.dpi)
        self.atlas = Atlas()

    def ini(self, **keys):
        lines = ["[settei]"] + [f"{k}={v}" for k, v in keys.items()]
        return ("\n".join(lines) + "\n").encode()

    def looks(self, wx, wy, direction):
        """Whether the window at (wx, wy) shows the face of `direction`."""
        shot = self.desktop.capture((wx + FACE[0], wy + FACE[1], 32, 32)).picture
        return (self.atlas.which_face(shot) or (None,))[0] == direction

    def wait_at(self, window, x, y):
        self.wait_until(lambda: self.desktop.geometry(window)[:2] == (x, y),
                        message=lambda: f"the window at {(x, y)}, not {self.desktop.geometry(window)[:2]}")

    def test_a_move_by_another_program_is_followed(self):
        app = self.start_app()
        window = app.wait_for_window()
        # As a window manager's Alt+drag or keyboard move does it.
        self.desktop.xdotool("windowmove", window, 100, 92)
        self.wait_at(window, 100, 92)
        # The rabbit looks from where the window is now.
        rx, ry = 100 + 28, 92 + 21
        self.desktop.move_pointer(rx + 150, ry)
        self.wait_until(lambda: self.looks(100, 92, direction_for(150, 0)),
                        message="the face looking right")
        # A press writes that place: the one a next start asks for to show
        # the window there (i3 puts a new window off the place asked).
        self.desktop.click(100 + 40, 92 + 40)
        ox, oy = self.desktop.wm.map_offset
        self.wait_until(lambda: self.ini(sx=self.desktop.width * self.twips,
                                         ux=(100 - ox) * self.twips, uy=(92 - oy) * self.twips)
                        == app.read_ini(),
                        message=lambda: f"the place where the window is in the file: {app.read_ini()}")

    def exit_by_menu(self, app, window):
        x, y = self.desktop.geometry(window)[:2]
        self.desktop.click(x + 40, y + 40, 3)
        app.wait_for_popup()
        self.desktop.key("x")
        self.assertEqual(app.wait_exit(), 0, app.stderr())

    def test_a_dragged_place_shows_again_at_the_next_start(self):
        # Also where the width in twips has a fraction (14.4 twips per
        # pixel at 100 dpi), which the file keeps and a read drops.
        sandbox = self.new_sandbox()
        app = self.start_app(sandbox)
        window = app.wait_for_window()
        x, y = self.desktop.geometry(window)[:2]
        self.desktop.drag(x + 40, y + 40, x + 100, y, steps=8)
        self.wait_at(window, x + 60, y - 40)
        self.wait_until(lambda: b"uy=" in sandbox.read_ini(), message="the place written")
        written = sandbox.read_ini()
        self.exit_by_menu(app, window)
        self.assertEqual(sandbox.read_ini(), written)

        again = self.start_app(sandbox)
        window = again.wait_for_window()
        self.wait_at(window, x + 60, y - 40)
        self.assertEqual(sandbox.read_ini(), written)

    def test_start_and_click_leave_the_place_as_it_is(self):
        sandbox = self.new_sandbox()
        before = self.ini(sx=self.desktop.width * self.twips, ux=300 * self.twips, uy=200 * self.twips)
        sandbox.write_ini(before)
        for _ in range(3):
            app = self.start_app(sandbox)
            window = app.wait_for_window()
            self.wait_at(window, *self.desktop.placed(300, 200))
            written = os.stat(sandbox.ini_path)
            self.desktop.click(*self.desktop.placed(340, 240))
            self.wait_until(lambda: os.stat(sandbox.ini_path).st_mtime_ns != written.st_mtime_ns,
                            message="the place written again")
            self.exit_by_menu(app, window)
            self.assertEqual(sandbox.read_ini(), before)

    def test_a_drop_the_window_manager_moves_stores_where_it_ends(self):
        # Two monitors with a gap between them; a window dropped in the gap
        # is pulled back onto a monitor.
        width, height = self.desktop.width, self.desktop.height
        left = width // 2 - 100
        self.desktop.run("xrandr", "--setmonitor", "marumi-left", f"{left}/100x{height}/100+0+0", "screen")
        self.addCleanup(self.desktop.run, "xrandr", "--delmonitor", "marumi-left")
        self.desktop.run("xrandr", "--setmonitor", "marumi-right",
                         f"{left}/100x{height}/100+{width - left}+0", "none")
        self.addCleanup(self._remove_monitor, "marumi-right")
        sandbox = self.new_sandbox()
        sandbox.write_ini(self.ini(sx=left * self.twips, ux=100 * self.twips, uy=100 * self.twips))
        app = self.start_app(sandbox)
        window = app.wait_for_window()
        self.wait_at(window, 100, 100)
        gap = width // 2 - SIDE // 2
        self.desktop.drag(140, 140, gap + 40, 140, steps=10)
        last = [None]
        def settled():
            time.sleep(0.3)
            place, last[0] = last[0], self.desktop.geometry(window)[:2]
            return place == last[0]
        self.wait_until(settled, message="the window to settle")
        shown = last[0]
        self.desktop.screenshot().save(self.artifact_path("dropped.png"))
        self.assertNotEqual(shown[0], gap, "the window manager left the window in the gap")
        self.assertEqual(sandbox.read_ini(), self.ini(sx=left * self.twips, ux=shown[0] * self.twips,
                                                      uy=shown[1] * self.twips),
                         f"shown at {shown}")
        # The next start shows it there.
        self.exit_by_menu(app, window)
        again = self.start_app(sandbox)
        self.wait_at(again.wait_for_window(), *shown)

    def test_the_display_on_the_command_line_is_the_one_watched(self):
        # DISPLAY names another live server: the window and the pointer the
        # rabbit follows are both those of -display.
        other, name = start_server()
        self.addCleanup(other.wait)
        self.addCleanup(other.kill)
        app = self.start_app(env={"DISPLAY": name}, args=("-display", self.desktop.display))
        window = app.wait_for_window()
        wx, wy = self.desktop.geometry(window)[:2]
        rx, ry = wx + 28, wy + 21
        for dx, dy in ((150, 0), (0, 150), (-150, 0)):
            self.desktop.move_pointer(rx + dx, ry + dy)
            d = direction_for(dx, dy)
            self.wait_until(lambda: self.looks(wx, wy, d), message=f"the face of direction {d}")

    def test_an_unreachable_display_on_the_command_line_says_so(self):
        # Not an abort: one line, status 1, and the settings left alone.
        app = self.start_app(args=("-display", ":4711"))
        self.assertEqual(app.wait_exit(10), 1)
        lines = [line for line in app.stderr().splitlines() if line.strip()]
        self.assertEqual(len(lines), 1, lines)
        self.assertIn(":4711", lines[0])
        self.assertIsNone(app.read_ini())

    def test_a_place_on_no_monitor_comes_up_centred(self):
        sandbox = self.new_sandbox()
        before = self.ini(sx=self.desktop.width * self.twips,
                          ux=(self.desktop.width + 200) * self.twips, uy=100 * self.twips)
        sandbox.write_ini(before)
        app = self.start_app(sandbox)
        window = app.wait_for_window()
        self.wait_at(window, (self.desktop.width - SIDE) // 2, (self.desktop.height - SIDE) // 2)
        self.assertEqual(app.read_ini(), before)

    def test_a_monitor_that_goes_takes_the_mascot_along(self):
        # Two monitors side by side on the one screen; the left one first.
        half, height = self.desktop.width // 2, self.desktop.height
        self.desktop.run("xrandr", "--setmonitor", "marumi-left", f"{half}/100x{height}/100+0+0", "screen")
        self.addCleanup(self.desktop.run, "xrandr", "--delmonitor", "marumi-left")
        self.desktop.run("xrandr", "--setmonitor", "marumi-right", f"{half}/100x{height}/100+{half}+0", "none")
        self.addCleanup(self._remove_monitor, "marumi-right")
        sandbox = self.new_sandbox()
        before = self.ini(sx=half * self.twips, ux=(half + 100) * self.twips, uy=100 * self.twips)
        sandbox.write_ini(before)
        app = self.start_app(sandbox)
        window = app.wait_for_window()
        self.wait_at(window, half + 100, 100)
        self._remove_monitor("marumi-right")
        self.wait_at(window, (half - SIDE) // 2, (height - SIDE) // 2)
        self.assertEqual(app.read_ini(), before)

    def _remove_monitor(self, name):
        if name in self.desktop.run("xrandr", "--listmonitors").decode():
            self.desktop.run("xrandr", "--delmonitor", name)

    def test_a_frame_moved_without_a_word_is_followed(self):
        # A window manager that takes the window in puts it into a frame in
        # the corner and moves the frame to the place later, telling the
        # window nothing: the window keeps its place in the frame, so no
        # event comes to it. The rabbit looks from where the window is.
        # Played on a server of our own, with this test as the window manager.
        server, name = start_server()
        self.addCleanup(server.wait)
        self.addCleanup(server.kill)
        state = os.path.join(self.new_sandbox().root, "bare.state")
        with open(state, "w", encoding="utf-8") as f:
            f.write(f"DISPLAY={name}\nWIDTH=800\nHEIGHT=600\nDPI=96\nWM=openbox\n"
                    f"STATE_DIR={os.path.dirname(state)}\n")
        self.desktop = Desktop(state)
        app = self.start_app()
        x = self.desktop.x
        def top_level():  # no window manager lists it
            for w in x.screen().root.query_tree().children:
                w = w.id
                if self.desktop.is_viewable(w) and self.desktop.pid(w) == app.pid \
                        and "marumi2" in (self.desktop.wm_class(w) or ()):
                    return w
            return None
        window = self.wait_until(top_level, message="the mascot's window")
        # The pointer's watch on the window has begun: its connections are open.
        self.wait_until(lambda: x_connections(app.pid) >= 2, message="the pointer's connections")
        frame = x.screen().root.create_window(0, 0, SIDE, SIDE, 0, x.screen().root_depth,
                                              override_redirect=True)
        frame.map()
        x.create_resource_object("window", window).reparent(frame, 0, 0)
        x.sync()
        for fx, fy in ((0, 0), (200, 150), (520, 380)):
            frame.configure(x=fx, y=fy)
            x.sync()
            self.wait_until(lambda: self.desktop.geometry(window)[:2] == (fx, fy),
                            message=f"the frame at {(fx, fy)}")
            # Right of the window where it is; from where it was, the
            # direction would differ.
            rx, ry = fx + 28, fy + 21
            self.desktop.warp_pointer(rx + 150, ry)
            self.wait_until(lambda: self.looks(fx, fy, direction_for(150, 0)),
                            message=f"the face looking right of the window at {(fx, fy)}")
            self.desktop.warp_pointer(rx, ry + 150)
            self.wait_until(lambda: self.looks(fx, fy, direction_for(0, 150)),
                            message=f"the face looking down from the window at {(fx, fy)}")
