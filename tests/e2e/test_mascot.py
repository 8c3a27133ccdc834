# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""The mascot on a real desktop: where it comes up, what kind of window it is,
what it shows, and the one-copy rule."""

import os
import re
import time
import unittest

from harness import E2ETestCase, load_atlas, region_equals

SIDE = 80
FACE = (24, 12)       # where the face cell goes in the window
DIGITS_X = (20, 29, 42, 51)
COLON_X = 38
GLYPH_Y = 50


def direction_for(dx, dy):
    """Direction index for a pointer offset (right and down positive) from the
    reference point, by the same angle rule the program uses."""
    import math
    up = -dy
    if dx == 0:
        angle = 90 if up >= 0 else 270
    else:
        angle = round(math.atan(up / dx) * 180 / 3.14)
        if dx > 0 and angle < 0:
            angle += 360
        elif dx < 0:
            angle += 180
    for lo, hi, d in ((68, 112, 0), (23, 67, 1), (338, 359, 2), (0, 22, 2), (293, 337, 3),
                      (248, 292, 4), (203, 247, 5), (158, 202, 6), (113, 157, 7)):
        if lo <= angle <= hi:
            return d
    raise AssertionError(angle)


def shows_face(picture, wx, wy, atlas, direction):
    """`picture` shows the window at (wx, wy) with a face of `direction`, in
    any blink frame."""
    return any(region_equals(picture, wx + FACE[0], wy + FACE[1], atlas, 32 * direction, 32 * f, 32, 32)
               for f in range(3))


def listening_sockets():
    """Inodes of the Unix sockets that listen (for later starts to call)."""
    with open("/proc/net/unix", encoding="ascii") as f:
        rows = [line.split() for line in f.readlines()[1:]]
    return {f"socket:[{row[6]}]" for row in rows if len(row) > 6 and int(row[3], 16) & 0x10000}


def x_connections(pid):
    """Sockets the process holds, but the one where it listens for later
    starts: the program opens no others than its connections to the X
    server."""
    fds = f"/proc/{pid}/fd"
    listening = listening_sockets()
    links = [os.readlink(os.path.join(fds, fd)) for fd in os.listdir(fds)]
    return sum(1 for link in links if link.startswith("socket:") and link not in listening)


def plant_leftover(sandbox, name, seconds_ago):
    """A temporary file as a killed write leaves it beside the settings file."""
    path = os.path.join(sandbox.config_home, name)
    with open(path, "wb") as f:
        f.write(b"[settei]\n")
    when = time.time() - seconds_ago
    os.utime(path, (when, when))
    return path


class MascotTest(E2ETestCase):

    def setUp(self):
        super().setUp()
        self.twips = round(1440 / self.desktop.dpi)
        self.atlas = load_atlas()

    def centre(self):
        """Where the window shows when it is centred on the screen."""
        return self.desktop.placed((self.desktop.width - SIDE) // 2,
                                   (self.desktop.height - SIDE) // 2)

    def ini_with(self, **keys):
        lines = ["[settei]"] + [f"{k}={v}" for k, v in keys.items()]
        return ("\n".join(lines) + "\n").encode()

    def screen_width_twips(self):
        return self.desktop.width * self.twips

    def test_first_start_is_centred_round_above_and_out_of_the_taskbar(self):
        app = self.start_app()
        window = app.wait_for_window()
        geometry = self.desktop.geometry(window)
        self.assertEqual((geometry.width, geometry.height), (SIDE, SIDE))
        self.assertEqual((geometry.x, geometry.y), self.centre())
        self.assertEqual(app.read_ini(), self.ini_with(sx=self.screen_width_twips()))

        states = self.desktop.wm_state(window)
        for state in ("_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                      "_NET_WM_STATE_SKIP_PAGER"):
            self.assertIn(state, states)
        extents = self.desktop.frame_extents(window)
        self.assertFalse(extents and any(extents), f"a frame: {extents}")

        inside = self.desktop.shape_mask(window)
        self.assertTrue(self.desktop.is_shaped(window))
        self.assertTrue(inside(40, 40))
        for x, y in ((0, 0), (0, 40), (40, 0), (2, 2), (78, 78), (79, 79)):
            self.assertFalse(inside(x, y), (x, y))
        for x, y in ((1, 40), (40, 1), (79, 40), (40, 79)):
            self.assertTrue(inside(x, y), (x, y))

    def test_screen_shows_the_time_and_the_face_the_pointer_calls_for(self):
        app = self.start_app(faketime="2024-01-02 21:15:30")
        window = app.wait_for_window()
        wx, wy = self.desktop.geometry(window)[:2]
        # The clock: 21:15, steady colon.
        def clock_shown():
            shot = self.desktop.screenshot()
            return self.shows_time(shot, wx, wy, (2, 1, 1, 5)) and \
                self.region(shot, wx + COLON_X, wy + GLYPH_Y, 150, 384, 2, 11)
        self.wait_until(clock_shown, message="the clock to show 21:15")

        # The rabbit looks where the pointer is, from 28 right and 21 below
        # the window's corner.
        rx, ry = wx + 28, wy + 21
        for dx, dy in ((0, -150), (150, -150), (200, 3), (120, 130), (2, 200),
                       (-130, 120), (-200, -5), (-100, -140), (0, 0)):
            px = min(max(rx + dx, 0), self.desktop.width - 1)
            py = min(max(ry + dy, 0), self.desktop.height - 1)
            d = direction_for(px - rx, py - ry)
            self.desktop.move_pointer(px, py)
            self.wait_until(lambda: self.shows_face(self.desktop.screenshot(), wx, wy, d),
                            message=f"the face of direction {d} for pointer {(px, py)}")

    def test_the_clock_follows_the_minute_over_midnight(self):
        app = self.start_app(faketime="@2024-01-02 23:59:50")
        window = app.wait_for_window()
        wx, wy = self.desktop.geometry(window)[:2]

        def shows(digits):
            return self.shows_time(self.desktop.screenshot(), wx, wy, digits)
        self.wait_until(lambda: shows((2, 3, 5, 9)), message="the clock to show 23:59")
        self.wait_until(lambda: shows((0, 0, 0, 0)), timeout=20, message="the clock to turn to 00:00")

    def test_the_face_follows_device_motion_and_warps_alike(self):
        # Device motion and a program's warp turn the rabbit alike, also the
        # first of either after a second and more at rest.
        if not self.server_has("XTEST"):
            self.skipTest("no XTEST on this server: no device motion to make")
        self.follow((("warp", (0, -150)), ("motion", (150, 0)),
                     ("warp", (0, 150)), ("warp", (-150, 0)),
                     ("motion", (0, -150)), ("warp", (150, 150)),
                     ("motion after a rest", (-150, -150)),
                     ("warp after a rest", (150, 0))))

    def test_a_lone_move_on_a_quiet_display_shows_within_a_tick(self):
        # The server holds motion records back until it sends some client
        # something; a lone move of the mouse, with nothing else talking,
        # must still turn the face at the next tick.
        if not self.server_has("XTEST"):
            self.skipTest("no XTEST on this server: no device motion to make")
        app = self.start_app()
        window = app.wait_for_window()
        wx, wy = self.desktop.geometry(window)[:2]
        rx, ry = wx + 28, wy + 21
        self.desktop.warp_pointer(rx + 200, ry)
        self.wait_until(lambda: self.shows_face(self.desktop.screenshot(), wx, wy, 2), timeout=5,
                        message="the face of direction 2 at the start")
        for step in range(4):
            time.sleep(1.6)  # at rest: the mascot sleeps until the next move
            dx, d = (-400, 6) if step % 2 == 0 else (400, 2)
            self.desktop.move_pointer_quietly(dx, 0)
            time.sleep(0.3)  # a tick and some slack, asking the server nothing
            self.assertTrue(self.shows_face(self.desktop.screenshot(), wx, wy, d),
                            f"the face of direction {d} within a tick of move {step}")
        # And a stroke of small moves across, the pointer in motion for a
        # while: the face follows it to its end.
        time.sleep(1.6)
        for _ in range(40):
            self.desktop.move_pointer_quietly(-10, 0)
            time.sleep(0.015)
        time.sleep(0.3)
        self.assertTrue(self.shows_face(self.desktop.screenshot(), wx, wy, 6),
                        "the face of direction 6 at the end of a stroke")
        # At rest again, a lone move wakes it as before the stroke.
        time.sleep(1.6)
        self.desktop.move_pointer_quietly(400, 0)
        time.sleep(0.3)
        self.assertTrue(self.shows_face(self.desktop.screenshot(), wx, wy, 2),
                        "the face of direction 2 within a tick of a lone move after the stroke")

    def test_the_face_follows_warps_alone(self):
        # A warp is no device motion; where the server keeps no motion
        # records, nothing reports it and the mascot has to ask.
        self.follow((("warp", (0, -150)), ("warp", (150, 0)), ("warp", (0, 150)),
                     ("warp after a rest", (-150, 0)), ("warp after a rest", (150, 150))))

    def test_the_face_follows_on_after_the_motion_records_end(self):
        # Another client may end the records the mascot reads; it then
        # listens and asks, as where the server keeps none.
        if not (self.server_has("RECORD") and self.server_has("XTEST")):
            self.skipTest("no motion records to end, or no device motion to make")
        self.follow((("warp", (0, -150)), ("motion", (150, 0)), ("warp", (0, 150)),
                     ("motion after a rest", (-150, 0)), ("warp after a rest", (150, 150))),
                    end_records=True)

    def test_a_face_uncovered_comes_back_as_it_is_now(self):
        # The menu covers the face; once it closes, the face shows as the
        # pointer has it now, not as the mascot first drew it.
        cx, cy = self.centre()
        rx, ry = cx + 28, cy + 21
        self.desktop.move_pointer(rx + 150, ry + 150)
        app = self.start_app()
        window = app.wait_for_window()
        wx, wy = self.desktop.geometry(window)[:2]
        self.assertEqual((wx, wy), (cx, cy))
        self.wait_until(lambda: self.shows_face(self.desktop.screenshot(), wx, wy, direction_for(150, 150)),
                        message="the face of the pointer at the start")
        # A right press up and left of the face turns it and opens the menu
        # over it.
        px, py = wx + 22, wy + 12
        now = direction_for(px - rx, py - ry)
        self.assertNotEqual(now, direction_for(150, 150))
        self.desktop.move_pointer(px, py)
        self.wait_until(lambda: self.shows_face(self.desktop.screenshot(), wx, wy, now),
                        message="the face turned toward the pointer")
        self.desktop.xdotool("click", 3)
        app.wait_for_popup()
        self.desktop.key("Escape")
        app.wait_for_no_window(managed=False)
        # Before the next blink could put the face anew.
        time.sleep(0.3)
        self.assertTrue(self.shows_face(self.desktop.screenshot(), wx, wy, now),
                        "the face as it was before the menu covered it")

    def follow(self, steps, end_records=False):
        """Moves the pointer by each (how, offset from the gaze reference
        point) step and waits for the face of that direction. Where the
        server keeps records of pointer motion the mascot reads them on a
        connection of its own and never asks; elsewhere it listens for device
        motion where it can and asks now and then for the warps nothing
        reports, less often after a second at rest, when the first report
        wakes it. With end_records, the records are ended before the first
        step, and the mascot goes on as where there are none."""
        clients = self.server_clients()
        app = self.start_app()
        window = app.wait_for_window()
        if end_records:
            time.sleep(1.2)  # the feeds start once the window shows
            opened = x_connections(app.pid)
            self.assertGreaterEqual(self.desktop.end_motion_records(), 1)
            self.wait_until(lambda: x_connections(app.pid) == opened - 1, timeout=5,
                            message="the records' connection to close")
        wx, wy = self.desktop.geometry(window)[:2]
        rx, ry = wx + 28, wy + 21
        for how, (dx, dy) in steps:
            px, py = rx + dx, ry + dy
            d = direction_for(dx, dy)
            if how.endswith("after a rest"):
                time.sleep(1.6)
            if how.startswith("warp"):
                self.desktop.warp_pointer(px, py)
            else:
                self.desktop.move_pointer(px, py)
            self.wait_until(lambda: self.shows_face(self.desktop.screenshot(), wx, wy, d), timeout=5,
                            message=f"the face of direction {d} after a {how} to {(px, py)}")
        # Its exit leaves none of its connections to the server behind.
        self.desktop.close_window(window)
        self.assertEqual(app.wait_exit(), 0, app.stderr())
        self.wait_until(lambda: self.server_clients() == clients, timeout=5,
                        message="the server to have the clients it had before the start")

    def server_clients(self):
        return len(self.desktop.x.res_query_clients().clients)

    def server_has(self, extension):
        listing = self.desktop.run("xdpyinfo", "-queryExtensions").decode(errors="replace")
        return re.search(rf"^\s+{re.escape(extension)}\b", listing, re.M) is not None

    def shows_face(self, shot, wx, wy, direction):
        return shows_face(shot, wx, wy, self.atlas, direction)

    def shows_time(self, shot, wx, wy, digits):
        """The window at (wx, wy) shows the four `digits`."""
        return all(self.region(shot, wx + x, wy + GLYPH_Y, 80 + 7 * d, 384, 7, 11)
                   for x, d in zip(DIGITS_X, digits))

    def region(self, shot, sx, sy, ax, ay, w, h):
        from harness import region_equals
        return region_equals(shot, sx, sy, self.atlas, ax, ay, w, h)

    def test_restart_restores_the_stored_place_even_off_screen(self):
        sandbox = self.new_sandbox()
        left, top = -20 * self.twips, 100 * self.twips
        before = self.ini_with(sx=self.screen_width_twips(), ux=left, uy=top)
        sandbox.write_ini(before)
        app = self.start_app(sandbox)
        geometry = self.desktop.geometry(app.wait_for_window())
        self.assertEqual((geometry.x, geometry.y), self.desktop.placed(-20, 100))
        self.assertEqual(app.read_ini(), before)

    def test_restart_on_another_width_centres_and_keeps_the_old_place(self):
        sandbox = self.new_sandbox()
        sandbox.write_ini(self.ini_with(sx=4321, ux=150, uy=300))
        app = self.start_app(sandbox)
        geometry = self.desktop.geometry(app.wait_for_window())
        self.assertEqual((geometry.x, geometry.y), self.centre())
        self.assertEqual(app.read_ini(),
                         self.ini_with(sx=self.screen_width_twips(), ux=150, uy=300))

    def test_second_copy_leaves_at_once_without_touching_the_file(self):
        sandbox = self.new_sandbox()
        first = self.start_app(sandbox)
        first.wait_for_window()
        stat = os.stat(sandbox.ini_path)
        content = sandbox.read_ini()
        # Litter old enough to clear: a second copy must leave it to the first.
        leftover = plant_leftover(sandbox, ".marumi2.ini.Ab3xYz", 120)
        time.sleep(0.05)
        display = self.desktop.display
        for env, args, said in (
                (None, (), f"on display {display}"),
                ({"DISPLAY": ":98"}, ("-display", display), f"on display {display}"),
                ({"DISPLAY": ":98"}, (), f"on another display, {display}")):
            with self.subTest(env=env, args=args):
                second = self.start_app(sandbox, env=env, args=args)
                self.assertEqual(second.wait_exit(5), 0, second.stderr())
                self.assertEqual(second.stderr(),
                                 f"marumi2: already running {said}; brought to the front\n")
        after = os.stat(sandbox.ini_path)
        self.assertEqual((after.st_ino, after.st_mtime_ns), (stat.st_ino, stat.st_mtime_ns))
        self.assertEqual(sandbox.read_ini(), content)
        self.assertTrue(os.path.exists(leftover))
        self.assertEqual(len(self.desktop.find_windows(wm_class="marumi2")), 1)
        self.assertTrue(first.running())

    def test_a_start_clears_old_leftovers_of_killed_writes(self):
        sandbox = self.new_sandbox()
        old = plant_leftover(sandbox, ".marumi2.ini.Ab3xYz", 120)
        new = plant_leftover(sandbox, ".marumi2.ini.Cd4wXv", 0)
        app = self.start_app(sandbox)
        app.wait_for_window()
        self.assertFalse(os.path.exists(old))
        self.assertTrue(os.path.exists(new))

    def test_lock_left_by_a_killed_copy_does_not_block(self):
        sandbox = self.new_sandbox()
        first = self.start_app(sandbox)
        first.wait_for_window()
        first.kill()  # SIGKILL: no chance to clean up
        self.wait_until(lambda: not self.desktop.find_windows(wm_class="marumi2"),
                        message="the killed copy's window to go")
        second = self.start_app(sandbox)
        second.wait_for_window()
        self.assertTrue(second.running())

    def test_an_unwritable_config_folder_does_not_stop_it(self):
        sandbox = self.new_sandbox()
        blocker = os.path.join(sandbox.root, "not-a-folder")
        with open(blocker, "w") as f:
            f.write("a file where the config folder should be\n")
        app = self.start_app(sandbox, env={"XDG_CONFIG_HOME": os.path.join(blocker, "config")})
        window = app.wait_for_window()
        self.assertEqual(self.desktop.geometry(window)[:2], self.centre())
        self.desktop.drag(self.centre()[0] + 40, self.centre()[1] + 40,
                          self.centre()[0] + 60, self.centre()[1] + 40, steps=4)
        self.assertTrue(app.running())

    def test_a_wayland_session_runs_it_through_xwayland(self):
        app = self.start_app(env={"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": "wayland-9"})
        window = app.wait_for_window()
        self.assertEqual(self.desktop.geometry(window)[:2], self.centre())

    def test_without_a_display_it_says_so_and_fails(self):
        app = self.start_app(env={"DISPLAY": "", "QT_QPA_PLATFORM": "", "WAYLAND_DISPLAY": ""})
        code = app.wait_exit(10)
        self.assertNotEqual(code, 0)
        lines = [line for line in app.stderr().splitlines() if line.strip()]
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("display", lines[0])
        self.assertIsNone(app.read_ini())


if __name__ == "__main__":
    unittest.main()
