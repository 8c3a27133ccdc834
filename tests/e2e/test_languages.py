# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""The language the menu and dialogs speak, chosen from the user's language
settings: English under en_US.UTF-8, with its own access keys; Japanese
where the settings put Japanese first. Every other e2e test runs in the C
locale (harness.py), where the captions are Japanese."""

import time
import unittest

from harness import E2ETestCase


class LanguagesTest(E2ETestCase):

    def start(self, **env):
        self.sandbox = self.sandbox_at(300, 200)
        env.setdefault("LANG", "en_US.UTF-8")
        self.app = self.start_app(self.sandbox, env=env)
        self.mascot = self.app.wait_for_window()

    def choose(self, key):
        self.desktop.click(*self.desktop.geometry(self.mascot).center, 3)
        self.app.wait_for_popup()
        self.desktop.key(key)
        self.app.wait_for_no_window(managed=False)

    def test_english_menu_and_dialogs_by_their_access_keys(self):
        self.start()
        # &Rabbit Settings...: the dialog, where &Coco is the third rabbit.
        self.choose("r")
        dialog = self.app.wait_for_window(title="Rabbit Settings")
        self.desktop.activate(dialog)
        self.wait_until(lambda: self.desktop.active_window() == dialog,
                        message="the dialog to take the focus")
        self.desktop.key("alt+c")
        time.sleep(0.3)
        box = self.desktop.geometry(dialog)
        self.desktop.click(box.x + 16 + 40, box.y + 212 + 12, 1)  # OK
        self.app.wait_for_no_window(title="Rabbit Settings")
        self.assertIn(b"Ushu=3\n", self.app.read_ini())

        # &About Marumi2...
        self.choose("a")
        about = self.app.wait_for_window(title="About Marumi2")
        self.desktop.close_window(about)
        self.app.wait_for_no_window(title="About Marumi2")

        # Always on &Top, then E&xit.
        # Above again once the last dialog is gone.
        above = "_NET_WM_STATE_ABOVE"
        self.wait_until(lambda: above in self.desktop.wm_state(self.mascot),
                        message=lambda: f"above again: {self.desktop.wm_state(self.mascot)}")
        self.choose("t")
        self.wait_until(lambda: above not in self.desktop.wm_state(self.mascot),
                        message=lambda: f"no longer above: {self.desktop.wm_state(self.mascot)}")
        self.desktop.click(*self.desktop.geometry(self.mascot).center, 3)
        self.app.wait_for_popup()
        self.desktop.key("x")
        self.assertEqual(self.app.wait_exit(), 0, self.app.stderr())

    def test_the_users_languages_choose_the_captions(self):
        cases = [
            ({"LANG": "en_US.UTF-8"}, "r", "Rabbit Settings"),
            ({"LANG": "de_DE.UTF-8"}, "r", "Rabbit Settings"),
            ({"LANG": "ja_JP.UTF-8"}, "u", "うさぎの設定"),
            ({"LANGUAGE": "ja:en", "LANG": "en_US.UTF-8"}, "u", "うさぎの設定"),
            ({"LANG": "C"}, "u", "うさぎの設定"),
        ]
        for env, key, title in cases:
            with self.subTest(env=env):
                self.start(**env)
                self.choose(key)
                self.app.wait_for_window(title=title)
                self._stop_app(self.app)


if __name__ == "__main__":
    unittest.main()
