# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""Faults from outside: the X server dies, another program kills the
mascot's connection or destroys its window. Each ends the program at once
and cleanly, while the pointer moves, every time. A kill right after a drag
leaves a whole place in the file; a display or platform it cannot show on
is refused in one line; the single-copy lock holds whatever happens to its
folders."""

import os
import random
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

from Xlib import X, display as xdisplay, error as xerror
from Xlib.ext import xtest

from fake_x_server import FakeServer, whole_junk
from harness import E2ETestCase

ROUNDS = 20
# Kills after a drag's release; a place written in two steps was caught
# half written in about one round of forty.
PLACE_ROUNDS = int(os.environ.get("MARUMI_E2E_PLACE_ROUNDS", "160"))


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

    def test_a_dying_server_after_text_was_drawn_ends_it_cleanly(self):
        # The menu's and the dialog's text fill the font caches, which live
        # as long as the process (and, under LeakSanitizer, must not show).
        server, name = start_server()
        self.addCleanup(server.wait)
        self.addCleanup(server.kill)
        env = {**self.env, "DISPLAY": name}
        app = self.start_app(env=env)
        self.wait_for_mascot(name)
        tool = {"DISPLAY": name, "PATH": os.environ.get("PATH", "/usr/bin")}
        subprocess.run(["xdotool", "mousemove", "400", "300", "click", "3"], env=tool, check=True)
        time.sleep(0.5)
        subprocess.run(["xdotool", "key", "a"], env=tool, check=True)
        time.sleep(1)
        server.kill()
        self.assertEndedCleanly(app, 1)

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
        x = self.desktop.x
        earlier = {client.resource_base for client in x.res_query_clients().clients}
        app = self.start_app(sandbox=sandbox, env=self.env)
        window = app.wait_for_window()
        before = app.read_ini()
        time.sleep(1.5)  # the watches start once the window shows
        # The mascot's clients are the ones that came with it; Qt's is the one
        # its window belongs to.
        clients = x.res_query_clients().clients
        mask = clients[0].resource_mask
        others = [client.resource_base for client in clients
                  if client.resource_base not in earlier and window & ~mask != client.resource_base]
        self.assertGreaterEqual(len(others), 2, "the watches' own connections")
        for base in others:
            # One gone meanwhile is as good as killed: its error is caught here,
            # not left for the next test on this connection.
            x.create_resource_object("window", base).kill_client(onerror=xerror.CatchError())
        x.sync()
        time.sleep(0.5)
        self.assertTrue(app.running(), app.stderr())
        self.desktop.xdotool("windowclose", str(window))
        self.assertEqual(app.wait_exit(timeout=10), 0, app.stderr())
        self.assertEqual(app.read_ini(), before)
        again = self.start_app(sandbox=sandbox, env=self.env)
        again.wait_for_window()
        self.assertTrue(again.running(), again.stderr())

class PlaceKilledTest(E2ETestCase):

    def test_a_kill_after_a_release_leaves_a_whole_place(self):
        twips = round(1440 / self.desktop.dpi)
        sandbox = self.sandbox_at(300, 200)
        rng = random.Random(31)
        place = lambda: tuple(int(v) for v in re.findall(rb"^u[xy]=(-?\d+)", sandbox.read_ini(), re.M))
        for round_ in range(PLACE_ROUNDS):
            app = self.start_app(sandbox)
            window = app.wait_for_window()
            x, y = self.desktop.geometry(window)[:2]
            before = place()
            dx, dy = (40, 30) if round_ % 2 == 0 else (-40, -30)
            self.desktop.drag(x + 40, y + 40, x + 40 + dx, y + 40 + dy, steps=2, step_delay=0.01)
            time.sleep(rng.uniform(0, 0.03))
            os.killpg(app.pid, signal.SIGKILL)
            app.wait_exit()
            after = (before[0] + dx * twips, before[1] + dy * twips)
            self.assertIn(place(), (before, after), f"round {round_}: {sandbox.read_ini()!r}")
            self.wait_until(lambda: not self.desktop.exists(window), message="the killed window to go")


class FileAtTheCapTest(E2ETestCase):

    CAP = 16 * 1024 * 1024  # the largest settings file the program reads

    def test_a_write_past_the_cap_leaves_the_file_and_the_mascot_goes_on(self):
        twips = round(1440 / self.desktop.dpi)
        sandbox = self.new_sandbox()
        head = f"[settei]\nsx={self.desktop.width * twips}\nux={40 * twips}\nuy={200 * twips}\n; "
        content = (head + "x" * (self.CAP - len(head) - 1) + "\n").encode()
        self.assertEqual(len(content), self.CAP)
        sandbox.write_ini(content)
        app = self.start_app(sandbox)
        window = app.wait_for_window()
        x, y = self.desktop.geometry(window)[:2]
        self.assertEqual((x, y), self.desktop.placed(40, 200))  # the file was read
        for step in (40, 40):  # the place grows by a digit: no room for it
            self.desktop.drag(x + 40, y + 40, x + 40 + step, y + 40, steps=4)
            x += step
            self.wait_until(lambda: self.desktop.geometry(window)[:2] == (x, y),
                            message=lambda: f"the window at {self.desktop.geometry(window)}")
        self.wait_until(lambda: app.stderr(), message="the line about the file")
        time.sleep(0.3)
        self.assertEqual(app.stderr(), f"marumi2: cannot save the settings in {sandbox.ini_path}: it would be"
                                       f" larger than the {self.CAP} bytes it may have\n")
        self.assertTrue(sandbox.read_ini() == content)
        self.assertTrue(app.running())


class StartRefusalsTest(E2ETestCase):
    """A display, screen or platform it cannot show on: one line on stderr,
    status 1, no core, nothing written, whatever the cause."""

    def fake(self, *args, **kwargs):
        server = FakeServer(*args, **kwargs)
        self.addCleanup(server.stop)
        return server.display

    def test_bad_displays_and_platforms_are_refused_in_one_line(self):
        real = self.desktop.display
        junk = bytes(random.Random(5).randrange(256) for _ in range(64))
        cases = [
            # what, arguments, environment, what the line says
            ("no such display", ["-display", ":4711"], {}, 'cannot open display ":4711"'),
            ("no such screen", ["-display", real + ".7"], {}, f'display "{real}.7" has no screen 7'),
            ("the last -display counts", ["-display", real, "-display", ":4711"], {},
             'cannot open display ":4711"'),
            ("a server that never answers", [], {"DISPLAY": self.fake()},
             "did not answer within 5 s"),
            ("junk, then the end", [], {"DISPLAY": self.fake(junk, close=True)}, "cannot open display"),
            ("the start of an answer, then nothing",
             [], {"DISPLAY": self.fake(whole_junk()[:8] + b"\0" * 8)}, "did not answer within 5 s"),
            ("an answer of junk", [], {"DISPLAY": self.fake(whole_junk())},
             "did not answer as an X server"),
            ("-platform offscreen", ["-platform", "offscreen"], {}, 'not on the platform "offscreen"'),
            ("-platform bogus", ["-platform", "bogus"], {}, 'not on the platform "bogus"'),
            ("QT_QPA_PLATFORM=bogus", [], {"QT_QPA_PLATFORM": "bogus"}, 'not on the platform "bogus"'),
            ("QT_QPA_PLATFORM=minimal", [], {"QT_QPA_PLATFORM": "minimal"}, 'platform "minimal"'),
            ("control characters", ["-display", ":1\x1b]0;owned\x07\x1b[2J"], {},
             'cannot open display ":1\\x1b]0;owned\\x07\\x1b[2J"'),
        ]
        for what, args, env, said in cases:
            with self.subTest(what):
                sandbox = self.new_sandbox()
                app = self.start_app(sandbox, env={"DISPLAY": real, **env}, args=args)
                self.assertEqual(app.wait_exit(timeout=15), 1, app.stderr())
                self.assertRegex(app.stderr(), r"\Amarumi2: [^\n\x1b\x07]*\n\Z")
                self.assertIn(said, app.stderr())
                for folder in (sandbox.config_home, sandbox.runtime_dir, sandbox.home, sandbox.cwd):
                    self.assertEqual(os.listdir(folder), [], folder)


def cpu_seconds(pid):
    """User and system time the process has used so far."""
    with open(f"/proc/{pid}/stat", encoding="ascii") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class FarClockTest(E2ETestCase):

    def test_a_clock_past_2100_leaves_it_at_rest(self):
        # A dead RTC battery or a mistyped year: the clock far ahead. The
        # kernel's word on clock steps must still come only for steps.
        # The fake clock comes before AddressSanitizer's runtime, where it runs.
        app = self.start_app(faketime="@2101-03-04 05:06:07",
                             env={"ASAN_OPTIONS": "verify_asan_link_order=0:" + os.environ.get("ASAN_OPTIONS", "")})
        app.wait_for_window()
        time.sleep(2)  # past what runs once after the start
        before = cpu_seconds(app.pid)
        time.sleep(5)
        used = cpu_seconds(app.pid) - before
        self.assertLessEqual(used, 0.2, f"{used:.2f} s of CPU in 5 s at rest")
        self.assertTrue(app.running(), app.stderr())
        self.assertEqual(app.stderr(), "")


class OutsideTextTest(E2ETestCase):
    """Names from outside that reach stderr come out escaped, whoever prints
    them, Qt included; the mascot goes on."""

    PWN = "\x1b]0;pwn\x07"
    ESCAPED = "\\x1b]0;pwn\\x07"

    def start_and_read(self, sandbox=None, env=None, args=(), said=""):
        app = self.start_app(sandbox, env=env, args=args)
        app.wait_for_window()
        self.wait_until(lambda: said in app.stderr(), message=lambda: f"{said!r} on stderr: {app.stderr()!r}")
        time.sleep(0.3)
        self.assertTrue(app.running(), app.stderr())
        self.assertRegex(app.stderr(), r"\A[^\x00-\x09\x0b-\x1f\x7f]*\Z", "a raw control character")
        return app

    def test_qt_and_the_zone_file_name_are_escaped(self):
        sandbox = self.new_sandbox()
        # A FIFO for the zone file: the C library's read of it would wait for
        # good. Shown as UTC, and said.
        fifo = os.path.join(sandbox.root, "zone" + self.PWN)
        os.mkfifo(fifo)
        cases = [
            ("a style Qt does not know", {}, ["-style", self.PWN], f"'{self.ESCAPED}'"),
            ("a FIFO for the zone file", {"TZ": ":" + fifo}, [],
             f"marumi2: the time zone file {sandbox.root}/zone{self.ESCAPED} is not a regular file;"
             " showing UTC\n"),
        ]
        for what, env, args, said in cases:
            with self.subTest(what):
                self.start_and_read(env=env, args=args, said=said).kill()
                self.wait_until(lambda: not self.desktop.find_windows(wm_class="marumi2"),
                                message="the mascot to go")

    def test_an_unknown_pointer_feed_is_named_escaped(self):
        self.start_and_read(env={"MARUMI2_POINTER": self.PWN}, said=f"MARUMI2_POINTER={self.ESCAPED} is none")


class SingleCopyTest(E2ETestCase):

    def start_refused(self, sandbox):
        second = self.start_app(sandbox)
        self.assertEqual(second.wait_exit(), 0, second.stderr())
        # The running copy is brought to the front, and says so.
        self.assertEqual(second.stderr(), f"marumi2: already running on display {self.desktop.display};"
                                          " brought to the front\n")

    def test_one_copy_when_the_runtime_folder_comes_later_and_the_lock_file_goes(self):
        sandbox = self.new_sandbox()
        os.rmdir(sandbox.runtime_dir)  # the session has not made it yet
        first = self.start_app(sandbox)
        first.wait_for_window()
        lock = os.path.join(sandbox.runtime_dir, "marumi2.lock")
        self.assertEqual(os.stat(sandbox.runtime_dir).st_mode & 0o777, 0o700)
        self.start_refused(sandbox)
        # Removed under the running copy: it makes it again at once.
        for _ in range(3):
            os.unlink(lock)
            self.wait_until(lambda: os.path.exists(lock), message="the lock file to come back")
            self.start_refused(sandbox)
        self.assertTrue(first.running())
        self.assertEqual(len(self.desktop.find_windows(wm_class="marumi2")), 1)
        self.assertEqual(first.stderr(), "")

    def test_one_copy_with_every_shared_name_squatted_by_another_user(self):
        # No runtime folder (su, ssh without logind), and another user has
        # made every name in the temp folder the mascot could be expected
        # to use: the lock goes under the user's own home all the same.
        if os.geteuid() != 0:
            self.skipTest("only root can act as another user")
        shared = tempfile.mkdtemp(prefix="marumi2-shared-")
        self.addCleanup(shutil.rmtree, shared, ignore_errors=True)
        os.chmod(shared, 0o1777)  # as /tmp is
        uid = os.geteuid()
        names = [f"marumi2-{uid}"] + [f"marumi2-{uid}-{spare}" for spare in range(1, 33)]
        subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "mkdir", "-m", "0700",
                        *(os.path.join(shared, name) for name in names)], check=True)
        self.assertEqual(os.stat(os.path.join(shared, names[0])).st_uid, 65534)
        sandbox = self.new_sandbox()
        env = {"XDG_RUNTIME_DIR": None, "TMPDIR": shared}
        first = self.start_app(sandbox, env=env)
        first.wait_for_window()
        lock = os.path.join(sandbox.home, ".local", "state", "marumi2", "marumi2.lock")
        self.assertTrue(os.path.exists(lock), first.stderr())
        self.assertEqual(os.stat(os.path.dirname(lock)).st_mode & 0o777, 0o700)
        for _ in range(2):
            second = self.start_app(sandbox, env=env)
            self.assertEqual(second.wait_exit(), 0, second.stderr())
            self.assertIn("marumi2: already running on display", second.stderr())
        self.assertEqual(len(self.desktop.find_windows(wm_class="marumi2")), 1)
        quit_ = self.start_app(sandbox, env=env, args=["--quit"])
        self.assertEqual(quit_.wait_exit(10), 0, quit_.stderr())
        self.assertEqual(first.wait_exit(), 0, first.stderr())
        # Theirs, left as they were (the toolkit makes a runtime folder of its own there).
        self.assertEqual(sorted(n for n in os.listdir(shared) if n.startswith("marumi2")), sorted(names))
        self.assertEqual({os.stat(os.path.join(shared, n)).st_uid for n in names}, {65534})

    def test_no_private_place_for_the_lock_is_refused_in_one_line(self):
        sandbox = self.new_sandbox()
        blocker = os.path.join(sandbox.root, "file")
        with open(blocker, "w") as f:
            f.write("in the way")
        env = {"XDG_RUNTIME_DIR": None, "XDG_STATE_HOME": os.path.join(blocker, "state"),
               "XDG_CACHE_HOME": os.path.join(blocker, "cache")}
        app = self.start_app(sandbox, env=env)
        self.assertEqual(app.wait_exit(), 1, app.stderr())
        self.assertEqual(app.stderr(), "marumi2: no folder of this user's alone for the single-copy lock"
                                       f" (tried: {blocker}/state/marumi2, {blocker}/cache/marumi2);"
                                       " not starting\n")
        self.assertEqual(self.desktop.find_windows(wm_class="marumi2"), [])
        self.assertIsNone(sandbox.read_ini())
