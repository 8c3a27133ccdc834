# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""The program starts, shows its window and ends cleanly when the window
manager closes it."""

import unittest

from harness import APP_CLASS, E2ETestCase


class StartupTest(E2ETestCase):

    def test_window_appears_and_closing_it_ends_the_program(self):
        app = self.start_app()
        window = app.wait_for_window()

        self.assertEqual(self.desktop.wm_class(window), (APP_CLASS, APP_CLASS))
        self.assertEqual(self.desktop.pid(window), app.pid)
        geometry = self.desktop.geometry(window)
        self.assertGreater(geometry.width, 0)
        self.assertGreater(geometry.height, 0)
        # Wherever it is placed, some of it must be on the screen.
        self.assertLess(geometry.x, self.desktop.width)
        self.assertLess(geometry.y, self.desktop.height)
        self.assertGreater(geometry.x + geometry.width, 0)
        self.assertGreater(geometry.y + geometry.height, 0)

        self.desktop.close_window(window)
        self.assertEqual(app.wait_exit(), 0, app.stderr())
        self.assertFalse(self.desktop.exists(window))


if __name__ == "__main__":
    unittest.main()
