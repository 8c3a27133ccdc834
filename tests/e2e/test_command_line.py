# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""The command line on the real program: --help, --version and mistakes end
it at once without a display, a lock or a settings file; Qt's -display still
reaches Qt."""

import os
import unittest

from harness import E2ETestCase
from test_mascot import x_connections

NO_DISPLAY = {"DISPLAY": None, "QT_QPA_PLATFORM": None, "WAYLAND_DISPLAY": None}


class CommandLineTest(E2ETestCase):

    def test_help_version_and_mistakes_need_nothing_and_leave_nothing(self):
        cases = [
            # arguments, exit status, what stdout starts with, what stderr starts with
            (["--help"], 0, "Usage: marumi2 [options]\n", ""),
            (["-help"], 0, "Usage: marumi2 [options]\n", ""),
            (["-h"], 0, "Usage: marumi2 [options]\n", ""),
            (["--version"], 0, "marumi2 1.1.0\n", ""),
            (["-v"], 0, "marumi2 1.1.0\n", ""),
            (["--bogus"], 2, "", "marumi2: Unknown option 'bogus'.\nUsage: marumi2 [options]\n"),
            (["-display"], 2, "", "marumi2: Missing value after '-display'.\nUsage:"),
        ]
        for args, status, out, err in cases:
            with self.subTest(args=args):
                sandbox = self.new_sandbox()
                app = self.start_app(sandbox, env=NO_DISPLAY, args=args)
                self.assertEqual(app.wait_exit(), status, app.stderr())
                self.assertTrue(app.stdout().startswith(out), app.stdout())
                self.assertTrue(app.stderr().startswith(err), app.stderr())
                if not out:
                    self.assertEqual(app.stdout(), "")
                if not err:
                    self.assertEqual(app.stderr(), "")
                # No settings file, no lock, nothing else anywhere in its home.
                for folder in (sandbox.config_home, sandbox.runtime_dir, sandbox.home, sandbox.cwd):
                    self.assertEqual(os.listdir(folder), [], folder)

    def test_display_option_shows_the_mascot_there_without_DISPLAY(self):
        # Given twice, the last one counts, for Qt and for the program alike.
        for args in (["-display", self.desktop.display], ["-display", ":4711", "-display", self.desktop.display]):
            with self.subTest(args=args):
                app = self.start_app(env=NO_DISPLAY, args=args)
                window = app.wait_for_window()
                self.assertEqual(self.desktop.pid(window), app.pid)
                # The pointer is watched on a connection of its own to that
                # same display.
                self.wait_until(lambda: x_connections(app.pid) >= 2, timeout=5,
                                message="the pointer's own connection")
                self.desktop.close_window(window)
                self.assertEqual(app.wait_exit(), 0, app.stderr())
                self.assertEqual(app.stderr(), "")


if __name__ == "__main__":
    unittest.main()
