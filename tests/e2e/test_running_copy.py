# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""The way back to a running mascot: a second start brings it to the front,
and --quit ends it as the menu's exit does."""

import os
import socket
import subprocess
import threading
import time
import unittest

from harness import E2ETestCase, load_atlas
from test_mascot import SIDE, direction_for, shows_face

ABOVE = "_NET_WM_STATE_ABOVE"


class RunningCopyTest(E2ETestCase):

    def setUp(self):
        super().setUp()
        self.sandbox = self.sandbox_at(300, 200)
        self.app = self.start_app(self.sandbox)
        self.mascot = self.app.wait_for_window()
        self.wait_until(lambda: self.desktop.geometry(self.mascot)[:2] == self.desktop.placed(300, 200),
                        message=lambda: f"the mascot at its place: {self.desktop.describe(self.mascot)}")

    def above(self, window, other):
        stack = self.desktop.stacking_list()
        return stack.index(window) > stack.index(other)

    def test_a_second_start_brings_a_covered_mascot_to_the_front(self):
        x, y = self.desktop.geometry(self.mascot)[:2]
        self.desktop.click(x + 40, y + 40, 3)
        self.app.wait_for_popup()
        self.desktop.key("t")  # always on top: off
        # i3 has no "above" state: its floating windows stay above the tiled ones.
        if not self.desktop.wm.tiling:
            self.wait_until(lambda: ABOVE not in self.desktop.wm_state(self.mascot),
                            message="always on top to go off")
        self.app.wait_for_no_window(managed=False)
        # A full-screen window of the user's, raised and focused.
        cover = self.open_other_window("cover", (0, 0, self.desktop.width, self.desktop.height))
        self.desktop.activate(cover)
        self.desktop._ask_window_manager(cover, "_NET_WM_STATE", 1,
                                         self.desktop.x.get_atom("_NET_WM_STATE_FULLSCREEN"), 0, 2)
        self.wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in self.desktop.wm_state(cover),
                        message="the cover to fill the screen")
        self.wait_until(lambda: self.above(cover, self.mascot),
                        message=lambda: "the cover over the mascot:\n" + self.desktop.describe_all())
        before = self.sandbox.read_ini()

        second = self.start_app(self.sandbox)
        self.assertEqual(second.wait_exit(5), 0, second.stderr())
        self.assertEqual(second.stderr(),
                         f"marumi2: already running on display {self.desktop.display};"
                         " brought to the front\n")
        self.wait_until(lambda: self.above(self.mascot, cover),
                        message=lambda: "the mascot over the cover:\n" + self.desktop.describe_all())
        if not self.desktop.wm.rootless:
            self.desktop.screenshot().save(self.artifact_path("shown.png"))
        # For a moment only: always on top stays off as the user chose.
        if not self.desktop.wm.tiling:
            self.wait_until(lambda: ABOVE not in self.desktop.wm_state(self.mascot), timeout=6,
                            message="the mascot to leave the band of always-on-top windows")
        # The mascot took the keyboard to get in front of the full-screen
        # window; with the moment over, the keys are back where they were.
        self.wait_until(lambda: self.desktop.input_focus() == cover, timeout=6,
                        message=lambda: "the keyboard back with the cover; windows now:\n"
                        + self.desktop.describe_all())
        self.assertEqual(self.sandbox.read_ini(), before)
        self.assertEqual(len(self.desktop.find_windows(wm_class="marumi2")), 1)
        self.assertTrue(self.app.running())

    def test_quit_ends_the_running_copy_and_writes_nothing(self):
        before = os.stat(self.sandbox.ini_path)
        content = self.sandbox.read_ini()
        time.sleep(0.05)
        quit_ = self.start_app(self.sandbox, args=["--quit"])
        self.assertEqual(quit_.wait_exit(10), 0, quit_.stderr())
        self.assertEqual((quit_.stdout(), quit_.stderr()), ("", ""))
        # Ended as by the menu's exit.
        self.assertEqual(self.app.wait_exit(), 0, self.app.stderr())
        after = os.stat(self.sandbox.ini_path)
        self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns))
        self.assertEqual(self.sandbox.read_ini(), content)

        again = self.start_app(self.sandbox, args=["--quit"])
        self.assertEqual(again.wait_exit(5), 1, again.stderr())
        self.assertEqual(again.stderr(), "marumi2: not running\n")
        self.assertEqual(self.sandbox.read_ini(), content)


class Dripper:
    """A client of the running copy's socket that sends a byte now and then
    and never a line end, over and over, until stopped."""

    def __init__(self, path, payload=b"show", gap=0.15):
        self.path, self.payload, self.gap = path, payload, gap
        self.stop_flag = threading.Event()
        self.connections = 0
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while not self.stop_flag.is_set():
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
                try:
                    client.connect(self.path)
                    self.connections += 1
                    for i in range(1000):
                        if self.stop_flag.wait(self.gap):
                            return
                        client.send(self.payload[i % len(self.payload):][:1])
                except OSError:  # let go by the mascot: come again
                    time.sleep(self.gap)

    def stop(self):
        self.stop_flag.set()
        self.thread.join(timeout=5)


class SlowPeerTest(E2ETestCase):
    """Peers on the socket that send slowly, or too much, hold up nothing:
    the face keeps following the pointer, and a real asker is still heard."""

    def test_the_face_follows_while_clients_drip_into_the_socket(self):
        atlas = load_atlas()
        sandbox = self.new_sandbox()
        app = self.start_app(sandbox)
        window = app.wait_for_window()
        path = os.path.join(sandbox.runtime_dir, "marumi2.sock")
        self.wait_until(lambda: os.path.exists(path), message="the running copy's socket")
        drippers = [Dripper(path) for _ in range(4)] + [Dripper(path, b"x" * 64, gap=0.01)]
        for dripper in drippers:
            self.addCleanup(dripper.stop)
        wx, wy = self.desktop.geometry(window)[:2]
        rx, ry = wx + 28, wy + 21
        time.sleep(0.5)
        for dx, dy in ((0, -150), (150, 0), (0, 150), (-150, 0), (150, 150), (-150, -150)) * 2:
            d = direction_for(dx, dy)
            self.desktop.move_pointer(rx + dx, ry + dy)
            self.wait_until(lambda: shows_face(self.desktop.window_contents(window, SIDE, SIDE), 0, 0, atlas, d),
                            timeout=0.4, interval=0.02,
                            message=f"the face of direction {d} within 0.4 s, with clients dripping")
            time.sleep(0.2)
        # The slow ones were let go and came again, and a real asker gets through.
        self.assertTrue(all(dripper.connections >= 2 for dripper in drippers),
                        [dripper.connections for dripper in drippers])
        second = self.start_app(sandbox)
        self.assertEqual(second.wait_exit(5), 0, second.stderr())
        self.assertEqual(second.stderr(), f"marumi2: already running on display {self.desktop.display};"
                                          " brought to the front\n")
        self.assertTrue(app.running())
        self.assertEqual(app.stderr(), "")


class SessionBusTest(E2ETestCase):
    """Where there is a session bus, the running mascot takes a well-known
    name there and answers org.freedesktop.Application."""

    NAME, PATH = "org.marumi2.Marumi2", "/org/marumi2/Marumi2"

    def setUp(self):
        super().setUp()
        self.address = self.private_session_bus()

    def call(self, method, *args):
        done = subprocess.run(["gdbus", "call", "--address", self.address, "--dest", self.NAME,
                               "--object-path", self.PATH, "--method", method, *args],
                              capture_output=True, text=True, timeout=10)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def name_owned(self):
        done = subprocess.run(["gdbus", "call", "--address", self.address, "--dest",
                               "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                               "--method", "org.freedesktop.DBus.NameHasOwner", self.NAME],
                              capture_output=True, text=True, timeout=10)
        return done.stdout.strip() == "(true,)"

    def test_activate_shows_and_the_quit_action_ends_it(self):
        sandbox = self.new_sandbox()
        app = self.start_app(sandbox, env={"DBUS_SESSION_BUS_ADDRESS": self.address})
        mascot = app.wait_for_window()
        self.wait_until(self.name_owned, message=f"{self.NAME} on the bus")
        # i3 has no "above" state to see the request by.
        layered = not self.desktop.wm.tiling
        if layered:
            x, y = self.desktop.geometry(mascot)[:2]
            self.desktop.click(x + 40, y + 40, 3)
            app.wait_for_popup()
            self.desktop.key("t")  # always on top: off
            self.wait_until(lambda: ABOVE not in self.desktop.wm_state(mascot),
                            message="always on top to go off")
            app.wait_for_no_window(managed=False)
        content = sandbox.read_ini()

        self.call("org.freedesktop.Application.Activate", "@a{sv} {}")
        if layered:
            self.wait_until(lambda: ABOVE in self.desktop.wm_state(mascot),
                            message="the mascot brought above the other windows")
        self.call("org.freedesktop.Application.ActivateAction", "Quit", "@av []", "@a{sv} {}")
        self.assertEqual(app.wait_exit(), 0, app.stderr())
        self.assertEqual(sandbox.read_ini(), content)


if __name__ == "__main__":
    unittest.main()
