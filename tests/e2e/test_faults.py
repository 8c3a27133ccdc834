# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""Faults from outside: the X server dies, another program kills the
mascot's connection or destroys its window. Each ends the program at once
and cleanly, while the pointer moves, every time."""

import os
import subprocess
import threading
import time

from Xlib import X, display as xdisplay
from Xlib.ext import res, xtest

from harness import E2ETestCase

ROUNDS = 20


class PointerMover:
    """Moves the pointer of `display_name` in small circles until stopped,
    as a busy mouse does, through XTEST on a connection of its own."""

    def __init__(self, display_name):
        self.display = xdisplay.Display(display_name)
        self.stop_flag = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        step = 0
        try:
            while not self.stop_flag.is_set():
                step += 1
                xtest.fake_input(self.display, X.MotionNotify, x=200 + step % 40 * 5, y=200 + step % 7 * 9)
                self.display.sync()
                time.sleep(0.004)
        except Exception:  # the server went: that is the point
            pass

    def stop(self):
        self.stop_flag.set()
        self.thread.join(timeout=5)
        try:
            self.display.close()
        except Exception:
            pass


def start_server():
    """A private Xvfb on a free display number: (process, ":N")."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "800x600x24",
                               "-nolisten", "tcp"], pass_fds=(write,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    with os.fdopen(read, "rb") as r:
        while not number.endswith(b"\n"):
            chunk = r.read(1)
            if not chunk:
                raise AssertionError("Xvfb did not start")
            number += chunk
    return server, ":" + number.decode().strip()


class FaultsTest(E2ETestCase):

    def setUp(self):
        super().setUp()
        # Waits after the exit handlers, so that anything that outlives them
        # (a thread, a second close) is caught in the act.
        self.env = {"LD_PRELOAD": os.environ["MARUMI_EXIT_DELAY"],
                    "ASAN_OPTIONS": "verify_asan_link_order=0:"
                                    + os.environ.get("ASAN_OPTIONS", "")}

    def assertEndedCleanly(self, app, status):
        self.assertEqual(app.wait_exit(timeout=10), status, app.stderr())
        lines = [line for line in app.stderr().splitlines() if line.strip()]
        self.assertLessEqual(len(lines), 1, app.stderr())
        self.assertNotIn("Sanitizer", app.stderr())

    def wait_for_mascot(self, display_name):
        # Debian 12's xdotool ends a search, --sync or not, with status 1
        # when a window it looks at goes while it looks (fixed upstream
        # after that release): such a search is made again.
        deadline = time.monotonic() + 10
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                self.fail(f"no mascot on {display_name} within 10 s")
            try:
                subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--class", "marumi2"],
                               env={"DISPLAY": display_name, "PATH": os.environ.get("PATH", "/usr/bin")},
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=left)
                return
            except subprocess.CalledProcessError:
                time.sleep(0.1)
            except subprocess.TimeoutExpired:
                self.fail(f"no mascot on {display_name} within 10 s")

    def test_a_dying_server_ends_it_with_status_one(self):
        for _ in range(ROUNDS):
            server, name = start_server()
            try:
                app = self.start_app(env={**self.env, "DISPLAY": name})
                self.wait_for_mascot(name)
                before = app.read_ini()
                mover = PointerMover(name)
                time.sleep(0.3)
                server.kill()
                server.wait()
                self.assertEndedCleanly(app, 1)
                self.assertEqual(app.read_ini(), before)
                mover.stop()
            finally:
                server.kill()
                server.wait()

    def test_a_killed_connection_ends_it_with_status_one(self):
        mover = PointerMover(self.desktop.display)
        self.addCleanup(mover.stop)
        for _ in range(ROUNDS):
            app = self.start_app(env=self.env)
            window = app.wait_for_window()
            before = app.read_ini()
            time.sleep(0.2)
            self.desktop.xdotool("windowkill", str(window))
            self.assertEndedCleanly(app, 1)
            self.assertEqual(app.read_ini(), before)

    def test_a_destroyed_window_ends_it_as_exit_does(self):
        mover = PointerMover(self.desktop.display)
        self.addCleanup(mover.stop)
        sandbox = self.new_sandbox()
        for _ in range(3):
            app = self.start_app(sandbox=sandbox, env=self.env)
            window = app.wait_for_window()
            before = app.read_ini()
            time.sleep(0.2)
            self.desktop.xdotool("windowclose", str(window))
            # Status 0, nothing written, nothing said, and the lock is free:
            # the next round starts a new mascot.
            self.assertEqual(app.wait_exit(timeout=10), 0, app.stderr())
            self.assertEqual(app.stderr().strip(), "")
            self.assertEqual(app.read_ini(), before)

    def test_its_own_connections_killed_the_window_still_ends_it(self):
        # Another client kills every connection of the mascot's but Qt's
        # (xkill on each): the pointer goes on through what is left, and the
        # watch on the window opens its connection again, so the window
        # destroyed afterwards still ends the mascot, and the next start
        # finds the lock free.
        mover = PointerMover(self.desktop.display)
        self.addCleanup(mover.stop)
        sandbox = self.new_sandbox()
        app = self.start_app(sandbox=sandbox, env=self.env)
        window = app.wait_for_window()
        before = app.read_ini()
        time.sleep(1.5)  # the watches start once the window shows
        x = self.desktop.x
        ids = x.res_query_client_ids([{"client": 0, "mask": res.LocalClientPIDMask}]).ids
        bases = [i.spec.client for i in ids if i.value and i.value[0] == app.pid]
        mask = x.res_query_clients().clients[0].resource_mask
        others = [base for base in bases if window & ~mask != base]
        self.assertGreaterEqual(len(others), 2, "the watches' own connections")
        for base in others:
            x.create_resource_object("window", base).kill_client()
        x.sync()
        time.sleep(0.5)
        self.assertTrue(app.running(), app.stderr())
        self.desktop.xdotool("windowclose", str(window))
        self.assertEqual(app.wait_exit(timeout=10), 0, app.stderr())
        self.assertEqual(app.read_ini(), before)
        again = self.start_app(sandbox=sandbox, env=self.env)
        again.wait_for_window()
        self.assertTrue(again.running(), again.stderr())
