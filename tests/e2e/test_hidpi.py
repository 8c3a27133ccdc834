# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the marumi2 developers
"""On a 192-dpi screen the 80-pixel mascot is drawn twice as large with
whole, unblurred pixels, and the settings keep logical twips; below 192 dpi
it keeps its 80 pixels, and the rest of the resolution goes into the twips."""

import unittest

from harness import E2ETestCase, load_atlas


class HiDpiTest(E2ETestCase):

    def test_mascot_is_a_crisp_double_size_copy(self):
        self.assertEqual(self.desktop.dpi, 192)
        app = self.start_app()
        window = app.wait_for_window()
        box = self.desktop.geometry(window)
        self.assertEqual((box.width, box.height), (160, 160))
        self.assertEqual((box.x, box.y), ((self.desktop.width - 160) // 2,
                                          (self.desktop.height - 160) // 2))
        # Logical width 1024 at 15 twips per pixel.
        self.assertEqual(app.read_ini(), f"[settei]\nsx={self.desktop.width // 2 * 15}\n".encode())

        atlas = load_atlas()
        inside = self.desktop.shape_mask(window)

        def first_wrong_pixel():
            """Dial pixels away from the rabbit and the clock must each be a
            2 x 2 block of exactly the atlas colour; the first that is not."""
            shot = self.desktop.capture(box)
            for y in range(2, 79, 3):
                for x in range(2, 79, 3):
                    if 24 <= x < 56 and 12 <= y < 44 or 20 <= x < 58 and 50 <= y < 61:
                        continue
                    if not all(inside(2 * x + i, 2 * y + j) for i in (0, 1) for j in (0, 1)):
                        continue
                    want = atlas.pixel(x + 1, y + 385)
                    block = {shot.pixel(2 * x + i, 2 * y + j) for i in (0, 1) for j in (0, 1)}
                    if block != {want}:
                        return (x, y, block, want)
            return None

        self.wait_until(lambda: first_wrong_pixel() is None,
                        message=lambda: f"crisp doubled dial pixels; first wrong: {first_wrong_pixel()}")

        # Faces drawn by the ticks are doubled as crisply. The reference point
        # is 28 and 21 logical pixels into the window; the pointer goes 150
        # logical pixels below right, then above left of it.
        rx, ry = box.x + 2 * 28, box.y + 2 * 21

        def shows_face(direction):
            shot = self.desktop.capture(box)
            return any(all(shot.pixel(2 * (24 + x) + i, 2 * (12 + y) + j)
                           == atlas.pixel(32 * direction + x, 32 * frame + y)
                           for y in range(32) for x in range(32) for i in (0, 1) for j in (0, 1))
                       for frame in range(3))

        for direction, (dx, dy) in ((3, (300, 300)), (7, (-300, -300))):
            self.desktop.move_pointer(rx + dx, ry + dy)
            self.wait_until(lambda: shows_face(direction),
                            message=f"a crisp doubled face of direction {direction}")


class UnscaledTest(E2ETestCase):

    def test_the_mascot_keeps_its_80_pixels(self):
        self.assertLess(self.desktop.dpi, 192)
        app = self.start_app()
        window = app.wait_for_window()
        box = self.desktop.geometry(window)
        self.assertEqual(tuple(box), ((self.desktop.width - 80) // 2,
                                      (self.desktop.height - 80) // 2, 80, 80))
        # 10 twips per pixel at 144 dpi.
        twips = round(1440 / self.desktop.dpi)
        self.assertEqual(app.read_ini(), f"[settei]\nsx={self.desktop.width * twips}\n".encode())


if __name__ == "__main__":
    unittest.main()
