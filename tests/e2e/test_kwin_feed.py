# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""The KWin feed against a stand-in for KWin's scripting (fake_kwin.py) on a
bus of the test's own, on an X display: the script loaded and run under
Plasma 5's and 6's paths, unloaded at the end, loaded again for a new KWin,
the gaze worked out from the frame KWin tells, and calls from anyone but
KWin ignored."""

import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

from harness import E2ETestCase, load_atlas, wait_until
from test_mascot import SIDE, direction_for, shows_face

PLUGIN = "marumi2-pointer"
FAKE_KWIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_kwin.py")


class FakeKWin:
    def __init__(self, address, plasma):
        self.said = []
        self.proc = subprocess.Popen([sys.executable, FAKE_KWIN, address, str(plasma)], text=True,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        threading.Thread(target=self._read, daemon=True).start()
        wait_until(lambda: "ready" in self.said, message="the stand-in for KWin to start")

    def _read(self):
        for line in self.proc.stdout:
            self.said.append(line.strip())

    def tell(self, *numbers):
        """Calls the mascot back as KWin's script does."""
        sent = self.said.count("sent")
        self.proc.stdin.write(" ".join(str(n) for n in numbers) + "\n")
        self.proc.stdin.flush()
        wait_until(lambda: self.said.count("sent") > sent, message="the call to return")

    def leave_a_script(self):
        """As if a mascot had ended without unloading its script."""
        self.proc.stdin.write("leftover\n")
        self.proc.stdin.flush()
        wait_until(lambda: "left" in self.said, message="the leftover in place")
        self.said.remove("left")

    def close(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            self.proc.kill()
            self.proc.wait()


class KWinFeedTest(E2ETestCase):

    def setUp(self):
        super().setUp()
        self.atlas = load_atlas()
        folder = tempfile.mkdtemp(prefix="marumi2-bus-")
        self.address = f"unix:path={folder}/bus"
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", f"--address={self.address}",
                                        "--nofork", "--print-address"],
                                       stdout=subprocess.PIPE, text=True)
        self.daemon.stdout.readline()
        self.addCleanup(self.daemon.wait)
        self.addCleanup(self.daemon.kill)

    def start_kwin(self, plasma):
        kwin = FakeKWin(self.address, plasma)
        self.addCleanup(kwin.close)
        return kwin

    def start_mascot(self):
        app = self.start_app(env={"DBUS_SESSION_BUS_ADDRESS": self.address, "MARUMI2_POINTER": "kwin"})
        window = app.wait_for_window()
        return app, window

    def mascot_looking_right(self, kwin):
        """A mascot whose script runs in `kwin`, told the pointer is to its
        right: (app, window, its place)."""
        app, window = self.start_mascot()
        wait_until(lambda: "run" in kwin.said, message="the script run")
        wx, wy = self.desktop.geometry(window)[:2]
        kwin.tell(wx + 28 + 200, wy + 21, wx, wy, 80, 80)
        self.wait_for_face(window, direction_for(200, 0), "the pointer to the right")
        return app, window, (wx, wy)

    def face_shown(self, window, direction):
        return shows_face(self.desktop.window_contents(window, SIDE, SIDE), 0, 0, self.atlas, direction)

    def wait_for_face(self, window, direction, why):
        wait_until(lambda: self.face_shown(window, direction), timeout=2,
                   message=f"the face of direction {direction} for {why}")

    def test_loaded_run_and_unloaded_under_plasma_5_and_6(self):
        # Plasma 6 with a leftover of a run that crashed: unloaded first.
        # Ended by SIGTERM (as the signal ends it elsewhere) or by closing
        # its window (as the menu's exit does).
        for plasma, leftover, end in ((5, False, "SIGTERM"), (6, True, "closed")):
            with self.subTest(plasma=plasma):
                kwin = self.start_kwin(plasma)
                if leftover:
                    kwin.leave_a_script()
                app, window = self.start_mascot()
                wait_until(lambda: "run" in kwin.said, message=f"the script run; KWin heard {kwin.said}")
                self.assertEqual(kwin.said, ["ready"] + ["unload " + PLUGIN] * leftover
                                 + ["load " + PLUGIN, "run"])
                if end == "SIGTERM":
                    app.proc.send_signal(signal.SIGTERM)
                    self.assertEqual(app.wait_exit(), -signal.SIGTERM)
                else:
                    self.desktop.close_window(window)
                    self.assertEqual(app.wait_exit(), 0)
                wait_until(lambda: kwin.said[-1] == f"unload {PLUGIN}", timeout=2,
                           message=lambda: f"the script unloaded; KWin heard {kwin.said}")
                kwin.close()

    def test_the_gaze_comes_from_the_frame_kwin_tells(self):
        kwin = self.start_kwin(6)
        app, window = self.start_mascot()
        wait_until(lambda: "run" in kwin.said, message="the script run")
        wx, wy = self.desktop.geometry(window)[:2]
        # KWin sees the window elsewhere, and at 1.5 times the size: the
        # pointer is placed from that frame, not from X's.
        frame = (wx + 300, wy + 200, 120, 120)
        for dx, dy in ((0, -150), (200, 3), (-130, 120)):
            x = frame[0] + round((28 + dx) * 1.5)
            y = frame[1] + round((21 + dy) * 1.5)
            kwin.tell(x, y, *frame)
            self.wait_for_face(window, direction_for(dx, dy), f"{(dx, dy)} from the frame's eyes")

    def test_a_new_kwin_gets_the_script_again_and_no_one_else_is_heard(self):
        kwin = self.start_kwin(5)
        app, window, (wx, wy) = self.mascot_looking_right(kwin)
        # Another program calling as KWin's script would is not heard.
        import dbus
        bus = dbus.bus.BusConnection(self.address)
        self.addCleanup(bus.close)
        name = [n for n in bus.list_names() if n.startswith(":") and n != bus.get_unique_name()]
        for target in name:
            try:
                bus.call_blocking(target, "/org/marumi2/Pointer", "org.marumi2.Pointer", "Moved",
                                  "iiiiii", (wx + 28 - 200, wy + 21, wx, wy, 80, 80), timeout=2)
            except dbus.DBusException:
                pass
        # A pass would have shown it within a tick and some slack.
        time.sleep(0.5)
        self.assertTrue(self.face_shown(window, direction_for(200, 0)), "the face turned for a stranger")
        # KWin gone, as after a crash: the X server's pointer meanwhile.
        kwin.close()
        self.desktop.move_pointer(wx + 28 - 200, wy + 21)
        self.wait_for_face(window, direction_for(-200, 0), "the X pointer to the left, KWin gone")
        # And back: the script is loaded again, and KWin tells again.
        kwin = self.start_kwin(6)
        wait_until(lambda: "run" in kwin.said, message=f"the script run again; KWin heard {kwin.said}")
        kwin.tell(wx + 28, wy + 21 + 200, wx, wy, 80, 80)
        self.wait_for_face(window, direction_for(0, 200), "the pointer below, told by the new KWin")

    def test_the_bus_gone_the_x_feed_stands_in(self):
        kwin = self.start_kwin(6)
        app, window, (wx, wy) = self.mascot_looking_right(kwin)
        self.daemon.kill()
        self.daemon.wait()
        # A pass looks at least once a minute; the first move after the
        # bus went wakes none, so move on until the face turns.
        def follows():
            self.desktop.move_pointer(wx + 28, wy + 21 + 200)
            time.sleep(0.2)
            self.desktop.move_pointer(wx + 28, wy + 21 + 201)
            return self.face_shown(window, direction_for(0, 200))
        wait_until(follows, timeout=70, interval=0.5, message="the face to follow the X pointer, the bus gone")
        self.assertTrue(app.running())

    def test_numbers_that_are_no_place_are_left_out(self):
        kwin = self.start_kwin(6)
        app, window, (wx, wy) = self.mascot_looking_right(kwin)
        for numbers in (("nan", wy + 21, wx, wy, 80, 80), (wx + 28, "inf", wx, wy, 80, 80),
                        (2147483647, 2147483647, -2147483648, -2147483648, 80, 80),
                        (wx + 28, wy + 221, 0, 0, 2147483647, 2147483647),
                        (1e300, 0, wx, wy, 80, 80), (wx + 28, wy + 221, wx, wy, -80, 80)):
            with self.subTest(numbers=numbers):
                kwin.tell(*numbers)
                time.sleep(0.3)
                self.assertTrue(self.face_shown(window, direction_for(200, 0)), "a reading taken")
        # Readings after them are taken again.
        kwin.tell(wx + 28, wy + 21 + 200, wx, wy, 80, 80)
        self.wait_for_face(window, direction_for(0, 200), "the pointer below")
        self.assertTrue(app.running())
        self.assertEqual(app.stderr(), "")
