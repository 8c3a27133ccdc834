# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""The two dialogs, opened from the mascot's real menu, and where they stand
beside the mascot."""

import time
import unittest

from harness import E2ETestCase, load_atlas, region_equals, wait_until

RABBIT_TITLE = "うさぎの設定"
ABOUT_TITLE = "まるみ2バージョン情報"


def settled(desktop, dialog):
    """The dialog's place once it stops moving: it centres itself again when
    the window manager has told it the size of its frame."""
    last = [None]
    def still():
        time.sleep(0.15)
        box = desktop.geometry(dialog)
        same, last[0] = box == last[0], box
        return box if same else None
    return wait_until(still, message="the dialog to settle")


class DialogsTest(E2ETestCase):

    def setUp(self):
        super().setUp()
        self.atlas = load_atlas()
        self.sandbox = self.sandbox_at(300, 200)
        self.app = self.start_app(self.sandbox)
        self.mascot = self.app.wait_for_window()

    def settled(self, dialog):
        return settled(self.desktop, dialog)

    def focus(self, dialog):
        self.desktop.activate(dialog)
        self.wait_until(lambda: self.desktop.active_window() == dialog,
                        message="the dialog to take the focus")

    def choose(self, key):
        self.desktop.click(*self.desktop.geometry(self.mascot).center, 3)
        self.app.wait_for_popup()
        self.desktop.key(key)
        self.app.wait_for_no_window(managed=False)

    def test_choosing_a_rabbit_stores_it_and_the_mascot_shows_it(self):
        self.choose("u")
        dialog = self.app.wait_for_window(title=RABBIT_TITLE)
        # The four rabbit icons stand in the picture column (once the dialog
        # has painted and settled where the window manager framed it).
        def icons_shown():
            box = self.desktop.geometry(dialog)
            shot = self.desktop.screenshot()
            return all(region_equals(shot, box.x + 146 + 2, box.y + 40 + 34 * k,
                                     self.atlas, 80 + 32 * k, 395, 32, 32) for k in range(4))
        self.wait_until(icons_shown, message="the four rabbit icons")
        box = self.settled(dialog)
        self.assertEqual((box.width, box.height), (216, 244))
        # A second request while it is open opens nothing more.
        self.choose("u")
        self.assertEqual(len(self.app.windows(title=RABBIT_TITLE)), 1)

        self.focus(dialog)
        self.desktop.key("alt+c")
        # An access key "clicks" the option with a short press animation;
        # a person's next click comes later than that.
        time.sleep(0.3)
        self.desktop.click(box.x + 16 + 40, box.y + 212 + 12, 1)  # OK
        self.app.wait_for_no_window(title=RABBIT_TITLE)
        self.assertIn(b"Ushu=3\n", self.app.read_ini())

        wx, wy = self.desktop.geometry(self.mascot)[:2]
        def shows_kind_3():
            shot = self.desktop.screenshot()
            return any(region_equals(shot, wx + 24, wy + 12, self.atlas, 32 * d, 192 + 32 * f, 32, 32)
                       for d in range(8) for f in range(3))
        self.wait_until(shows_kind_3, message="the mascot to show rabbit 3")
        self.assertTrue(self.app.running())

    def test_cancel_writes_nothing(self):
        before = self.sandbox.read_ini()
        self.choose("u")
        dialog = self.app.wait_for_window(title=RABBIT_TITLE)
        box = self.settled(dialog)
        self.focus(dialog)
        self.desktop.key("alt+h")
        time.sleep(0.3)
        self.desktop.key("Escape")  # does not close it
        self.assertEqual(len(self.app.windows(title=RABBIT_TITLE)), 1)
        self.desktop.click(box.x + 120 + 40, box.y + 212 + 12, 1)  # キャンセル
        self.app.wait_for_no_window(title=RABBIT_TITLE)
        self.assertEqual(self.sandbox.read_ini(), before)
        self.assertTrue(self.app.running())

    def test_about_dialog_shows_its_icon_once_and_closes_with_ok(self):
        self.choose("a")
        dialog = self.app.wait_for_window(title=ABOUT_TITLE)
        box = self.settled(dialog)
        self.assertEqual((box.width, box.height), (366, 80))
        self.wait_until(lambda: region_equals(self.desktop.screenshot(), box.x + 318, box.y + 8,
                                              self.atlas, 208, 395, 32, 32),
                        message="the about icon")
        self.choose("a")
        self.assertEqual(len(self.app.windows(title=ABOUT_TITLE)), 1)
        self.desktop.click(box.x + 286 + 32, box.y + 48 + 10, 1)  # OK
        self.app.wait_for_no_window(title=ABOUT_TITLE)
        self.assertTrue(self.app.running())

    def test_a_dialog_destroyed_by_another_program_opens_again(self):
        for key, title in (("u", RABBIT_TITLE), ("a", ABOUT_TITLE)):
            with self.subTest(title):
                self.choose(key)
                dialog = self.app.wait_for_window(title=title)
                # Its window destroyed, not closed: the program hears no
                # word of it from the window manager.
                self.desktop.xdotool("windowclose", str(dialog))
                self.app.wait_for_no_window(title=title)
                self.choose(key)
                again = self.app.wait_for_window(title=title)
                self.assertNotEqual(again, dialog)
                self.desktop.close_window(again)
                self.app.wait_for_no_window(title=title)
        self.assertTrue(self.app.running())
        self.assertEqual(self.app.stderr(), "")

    def test_keys_choose_and_press_the_focused_button(self):
        self.choose("u")
        dialog = self.app.wait_for_window(title=RABBIT_TITLE)
        self.settled(dialog)
        self.focus(dialog)
        # Tab from OK past キャンセル enters the options at the checked one
        # (rabbit 1), Down chooses the next, Tab goes back to OK, Return
        # presses it.
        self.desktop.key("Tab", "Tab", "Down", "Tab", "Return")
        self.app.wait_for_no_window(title=RABBIT_TITLE)
        self.assertIn(b"Ushu=2\n", self.app.read_ini())

        self.choose("a")
        about = self.app.wait_for_window(title=ABOUT_TITLE)
        self.settled(about)
        self.focus(about)
        self.desktop.key("Escape")
        time.sleep(0.3)
        self.assertEqual(len(self.app.windows(title=ABOUT_TITLE)), 1)
        self.desktop.key("KP_Enter")
        self.app.wait_for_no_window(title=ABOUT_TITLE)
        self.assertTrue(self.app.running())

    def test_exit_closes_open_dialogs(self):
        self.choose("a")
        self.app.wait_for_window(title=ABOUT_TITLE)
        self.choose("u")
        self.app.wait_for_window(title=RABBIT_TITLE)
        before = self.sandbox.read_ini()
        self.choose("x")
        self.assertEqual(self.app.wait_exit(), 0, self.app.stderr())
        self.assertEqual(self.sandbox.read_ini(), before)


class DialogsAboveTheMascotTest(E2ETestCase):
    """The mascot stays above every window, and a dialog opens at the centre
    of the screen, where a first start puts the mascot too: while open, the
    dialog stays above it."""

    SIDE = 80

    def setUp(self):
        super().setUp()
        self.atlas = load_atlas()

    def start_at(self, x, y):
        self.app = self.start_app(self.sandbox_at(x, y))
        return self.app.wait_for_window()

    def open_by_menu(self, mascot, key, title):
        box = self.desktop.geometry(mascot)
        self.desktop.click(box.x + box.width // 2, box.y + box.height // 2, 3)
        self.app.wait_for_popup()
        self.desktop.key(key)
        self.app.wait_for_no_window(managed=False)
        dialog = self.app.wait_for_window(title=title)
        return dialog, settled(self.desktop, dialog)

    def assert_above(self, dialog, mascot, what):
        stack = self.desktop.stacking_list()
        self.assertGreater(stack.index(dialog), stack.index(mascot),
                           f"{what}: the dialog under the mascot; windows now:\n"
                           + self.desktop.describe_all())

    def face_shown(self, mascot):
        """Whether any face of the first rabbit shows at the mascot's face."""
        box = self.desktop.geometry(mascot)
        shot = self.desktop.screenshot()
        return any(region_equals(shot, box.x + 24, box.y + 12, self.atlas, 32 * d, 32 * f, 32, 32)
                   for d in range(8) for f in range(3))

    def test_a_dialog_opens_centred_over_the_centred_mascot(self):
        self.app = self.start_app()
        mascot = self.app.wait_for_window()
        box = self.desktop.geometry(mascot)
        self.assertEqual(box[:2], self.desktop.placed((self.desktop.width - self.SIDE) // 2,
                                                      (self.desktop.height - self.SIDE) // 2))
        self.wait_until(lambda: self.face_shown(mascot), message="the mascot's face")

        dialog, place = self.open_by_menu(mascot, "u", RABBIT_TITLE)
        self.assert_above(dialog, mascot, "opened")
        # Centred with its frame, as it places itself (i3 places floating
        # windows by its own rule).
        left, right, top, bottom = self.desktop.frame_extents(dialog)
        outer = (place.width + left + right, place.height + top + bottom)
        if not self.desktop.wm.tiling:
            self.assertEqual((place.x - left, place.y - top),
                             ((self.desktop.width - outer[0]) // 2, (self.desktop.height - outer[1]) // 2))
        # The rabbit dialog is larger than the mascot and covers all of it.
        self.wait_until(lambda: not self.face_shown(mascot),
                        message="the dialog to cover the mascot's face")

    def test_a_click_on_the_mascot_leaves_the_dialog_above(self):
        if self.desktop.wm.tiling:
            self.skipTest("i3 raises a clicked floating window over the dialogs it owns")
        # The mascot half under the right edge of the about dialog (366
        # pixels wide, centred), half beside it.
        x, y = self.desktop.width // 2 + 183 - self.SIDE // 2, (self.desktop.height - self.SIDE) // 2
        mascot = self.start_at(x, y)
        dialog, place = self.open_by_menu(mascot, "a", ABOUT_TITLE)
        self.assert_above(dialog, mascot, "opened")
        box = self.desktop.geometry(mascot)
        right = place.x + place.width + self.desktop.frame_extents(dialog)[1]
        self.assertLess(right, box.x + self.SIDE - 12, "no part of the mascot beside the dialog")
        self.desktop.click(box.x + self.SIDE - 10, box.y + self.SIDE // 2, 1)
        time.sleep(0.5)
        self.assert_above(dialog, mascot, "after a click on the mascot")
        self.assertTrue(self.app.running())

    def test_another_window_covers_a_dialog_and_the_mascot_goes_back_above(self):
        if self.desktop.wm.tiling:
            self.skipTest("i3 keeps floating windows, the dialogs among them, above tiled ones")
        mascot = self.start_at(300, 200)
        dialog, place = self.open_by_menu(mascot, "a", ABOUT_TITLE)
        self.assert_above(dialog, mascot, "opened")
        other = self.desktop.open_window("another program", tuple(place))
        self.desktop.activate(other)
        def covered():
            stack = self.desktop.stacking_list()
            return other in stack and stack.index(other) > stack.index(dialog)
        self.wait_until(covered, message=lambda: "another window over the dialog; windows now:\n"
                        + self.desktop.describe_all())
        self.desktop.close_window(dialog)
        self.app.wait_for_no_window(title=ABOUT_TITLE)
        above = "_NET_WM_STATE_ABOVE"
        self.wait_until(lambda: above in self.desktop.wm_state(mascot),
                        message=lambda: f"the mascot above again: {self.desktop.wm_state(mascot)}")
        self.wait_until(lambda: self.desktop.stacking_list().index(mascot)
                        > self.desktop.stacking_list().index(other),
                        message="the mascot above the other window again")
        self.desktop.destroy_window(other)


if __name__ == "__main__":
    unittest.main()
