# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""The command line on the real program: --help, --version and mistakes end
it at once without a display, a lock or a settings file; Qt's -display still
reaches Qt."""

import os
import unittest

from harness import E2ETestCase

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
        app = self.start_app(env=NO_DISPLAY, args=["-display", self.desktop.display])
        window = app.wait_for_window()
        self.assertEqual(self.desktop.pid(window), app.pid)
        self.desktop.close_window(window)
        self.assertEqual(app.wait_exit(), 0, app.stderr())


if __name__ == "__main__":
    unittest.main()
