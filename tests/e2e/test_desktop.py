# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""The mascot among the user's own windows: it leaves the keyboard focus
where it is, and it shows on every workspace."""

import time
import unittest

from Xlib import X, XK, display as xdisplay

from harness import E2ETestCase


class Editor:
    """A window of another program that takes the keyboard and records the
    keys typed into it: a stand-in for the user's editor."""

    def __init__(self, display_name, rect):
        self.x = xdisplay.Display(display_name)
        x, y, width, height = rect
        self.window = self.x.screen().root.create_window(
            x, y, width, height, 0, X.CopyFromParent,
            background_pixel=self.x.screen().white_pixel, event_mask=X.KeyPressMask)
        self.window.set_wm_name("editor")
        self.window.set_wm_class("marumi2-e2e", "Marumi2E2E")
        self.window.set_wm_hints(flags=1, input=1)
        self.window.map()
        self.x.sync()
        self.id = self.window.id

    def typed(self):
        """The keys that reached the window since the last call."""
        keys = ""
        while self.x.pending_events():
            event = self.x.next_event()
            if event.type == X.KeyPress:
                keys += XK.keysym_to_string(self.x.keycode_to_keysym(event.detail, 0)) or "?"
        return keys

    def close(self):
        self.window.destroy()
        self.x.close()


class DesktopTest(E2ETestCase):

    def setUp(self):
        super().setUp()
        self.sandbox = self.sandbox_at(300, 200)

    def start_mascot(self):
        self.app = self.start_app(self.sandbox)
        window = self.app.wait_for_window()
        self.wait_until(lambda: self.desktop.geometry(window)[:2] == self.desktop.placed(300, 200),
                        message=lambda: f"the mascot at its place: {self.desktop.describe(window)}")
        return window

    def open_editor(self, rect):
        """An Editor, managed and given the keyboard."""
        editor = Editor(self.desktop.display, rect)
        self.addCleanup(editor.close)
        self.wait_until(lambda: editor.id in self.desktop.find_windows(title="editor"),
                        message="the editor to be managed")
        self.desktop.activate(editor.id)
        self.wait_until(lambda: self.desktop.input_focus() == editor.id,
                        message="the editor to take the focus")
        return editor

    def assert_focus_stays(self, editor, mascot, what, seconds=0.6):
        """The editor keeps the keyboard for `seconds`: a window manager that
        hands the focus on does it within that."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertEqual(self.desktop.input_focus(), editor,
                             f"{what}: the keyboard focus left the editor;"
                             f" windows now:\n{self.desktop.describe_all()}")
            time.sleep(0.05)
        self.assertNotIn("_NET_WM_STATE_DEMANDS_ATTENTION", self.desktop.wm_state(mascot), what)
        # i3 makes a clicked window its active one even when the keys stay
        # where they are.
        if not self.desktop.wm.tiling:
            self.assertIn(self.desktop.active_window(), (editor, None), what)

    def test_the_focus_stays_with_the_users_window(self):
        editor = self.open_other_window("editor", (40, 40, 200, 120))
        self.desktop.activate(editor)
        self.wait_until(lambda: self.desktop.input_focus() == editor,
                        message="the editor to take the focus")

        mascot = self.start_mascot()
        self.assert_focus_stays(editor, mascot, "at start")

        self.desktop.click(340, 240, 1)
        self.assert_focus_stays(editor, mascot, "after a left click")

        x, y = self.desktop.geometry(mascot)[:2]
        self.desktop.drag(340, 240, 380, 260, steps=6)
        self.wait_until(lambda: self.desktop.geometry(mascot)[:2] == (x + 40, y + 20),
                        message=lambda: f"the dragged mascot: {self.desktop.describe(mascot)}")
        self.assert_focus_stays(editor, mascot, "after a drag")

        # The menu's access keys work while the editor holds the focus, and
        # a dialog opened from the menu takes the focus as asked.
        self.desktop.click(x + 80, y + 60, 3)
        self.app.wait_for_popup()
        self.assertEqual(self.desktop.input_focus(), editor)
        self.desktop.key("a")
        about = self.app.wait_for_window(title="まるみ2バージョン情報")
        self.wait_until(lambda: self.desktop.input_focus() == about,
                        message="the about dialog to take the focus")

    def test_the_keyboard_goes_back_after_a_dialog(self):
        editor = self.open_editor((40, 40, 200, 120))
        mascot = self.start_mascot()
        x, y = self.desktop.geometry(mascot)[:2]
        # Closed by its OK, by キャンセル, by the window manager's close.
        for key, title, close in (("a", "まるみ2バージョン情報", ("Return",)),
                                  ("u", "うさぎの設定", ("Tab", "Return")),
                                  ("a", "まるみ2バージョン情報", None)):
            self.desktop.click(x + 40, y + 40, 3)
            self.app.wait_for_popup()
            self.desktop.key(key)
            dialog = self.app.wait_for_window(title=title)
            self.wait_until(lambda: self.desktop.input_focus() == dialog,
                            message=f"the dialog {title} to take the focus")
            if close:
                self.desktop.key(*close)
            else:
                self.desktop.close_window(dialog)
            self.app.wait_for_no_window(title=title)
            self.wait_until(lambda: self.desktop.input_focus() == editor.id,
                            message=lambda: f"the keyboard back in the editor after {title}, not at"
                            f" {self.desktop.input_focus()}; windows now:\n{self.desktop.describe_all()}")
            editor.typed()
            self.desktop.key("q", "w")
            self.wait_until(lambda: editor.typed() == "qw", message="the keys typed in the editor")

    def test_the_way_back_leaves_the_keyboard_with_the_users_window(self):
        mascot = self.start_mascot()
        x, y = self.desktop.geometry(mascot)[:2]
        self.desktop.click(x + 40, y + 40, 3)
        self.app.wait_for_popup()
        self.desktop.key("t")  # always on top: off, so that the editor covers it
        self.app.wait_for_no_window(managed=False)
        editor = self.open_editor((x - 40, y - 40, 200, 160))

        second = self.start_app(self.sandbox)
        self.assertEqual(second.wait_exit(5), 0, second.stderr())
        def in_front():
            stack = self.desktop.stacking_list()
            return stack.index(mascot) > stack.index(editor.id)
        self.wait_until(in_front, message=lambda: "the mascot in front of the editor; windows now:\n"
                        + self.desktop.describe_all())
        # Through the moment in front and after it.
        self.assert_focus_stays(editor.id, mascot, "after a second start", seconds=3.5)
        editor.typed()
        self.desktop.key("q", "w")
        self.wait_until(lambda: editor.typed() == "qw", message="the keys typed in the editor")

    def test_it_shows_on_every_workspace(self):
        mascot = self.start_mascot()
        # The window manager hears the request after the window maps (KWin
        # first puts it on the current workspace): on a loaded machine later.
        self.wait_until(lambda: self.desktop.workspace(mascot) == self.desktop.ALL_WORKSPACES,
                        message=lambda: f"the mascot on every workspace, not on"
                        f" {self.desktop.workspace(mascot)}")
        self.addCleanup(self.desktop.switch_workspace, 0)
        for index in (1, 2, 0):
            self.desktop.switch_workspace(index)
            # i3 numbers only the workspaces it keeps, and it is done once
            # its command returns.
            if not self.desktop.wm.tiling:
                self.wait_until(lambda: self.desktop.property(
                    self.desktop.root.id, "_NET_CURRENT_DESKTOP")[2] == [index],
                    message=f"workspace {index} to show")
            self.assertTrue(self.desktop.is_viewable(mascot),
                            f"the mascot on workspace {index}: {self.desktop.describe(mascot)}")
            self.assertEqual(self.desktop.geometry(mascot)[:2], self.desktop.placed(300, 200))


if __name__ == "__main__":
    unittest.main()
