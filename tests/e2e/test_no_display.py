# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""A session without an X display (Wayland alone): the refusal reaches the
desktop as a notification, for a start from a menu has no terminal."""

import os
import subprocess
import sys
import time
import unittest

from harness import E2ETestCase
NOTICE_WAIT_S = 2  # desktop_notice::kWait

HERE = os.path.dirname(os.path.abspath(__file__))
REFUSAL = "marumi2: no X display (DISPLAY is not set); on Wayland it needs XWayland\n"


class NoDisplayTest(E2ETestCase):

    def setUp(self):
        super().setUp()
        self.address = self.private_session_bus()

    def notifications(self, *mode):
        service = subprocess.Popen([sys.executable, os.path.join(HERE, "fake_notifications.py"),
                                    self.address, *mode], stdout=subprocess.PIPE, text=True)
        self.addCleanup(service.wait)
        self.addCleanup(service.kill)
        self.assertEqual(service.stdout.readline(), "ready\n")
        return service

    def start_without_display(self, **env):
        return self.start_app(env={"DISPLAY": None, "WAYLAND_DISPLAY": "wayland-9", **env})

    def test_the_desktop_is_told(self):
        service = self.notifications()
        app = self.start_without_display(DBUS_SESSION_BUS_ADDRESS=self.address)
        self.assertEqual(app.wait_exit(10), 1)
        self.assertEqual(app.stderr(), REFUSAL)
        summary, body = service.stdout.readline().rstrip("\n").split("|")
        self.assertEqual(summary, "marumi2 cannot start")
        self.assertIn("XWayland", body)

    def test_a_stalled_service_or_none_keeps_no_start_waiting(self):
        for case, env, mode in (("stalled", {"DBUS_SESSION_BUS_ADDRESS": self.address}, ("stall",)),
                                ("no service", {"DBUS_SESSION_BUS_ADDRESS": self.address}, None),
                                ("no bus", {"DBUS_SESSION_BUS_ADDRESS": None, "XDG_RUNTIME_DIR": None},
                                 None)):
            with self.subTest(case):
                if mode:
                    self.notifications(*mode)
                started = time.monotonic()
                app = self.start_without_display(**env)
                self.assertEqual(app.wait_exit(10), 1)
                self.assertLess(time.monotonic() - started, NOTICE_WAIT_S + 1.5, case)
                self.assertEqual(app.stderr(), REFUSAL)


if __name__ == "__main__":
    unittest.main()
