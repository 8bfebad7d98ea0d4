"""test_keys.py - the keys beside the flight's: Escape closes the viewer as its close box does,
and Home brings back the picture it started with, on the real program.
"""

from harness import (CONFIG, PARKED, TITLE, ViewerTestCase, differing, hold_for, pointer_home,
                     wait_until)


class Keys(ViewerTestCase):

    def press_in_viewer(self, key):
        """Presses key in the viewer's window: the focus first, then the key through the X
        server's test input, which names no window (the one it closes may be gone before a
        command that names it is done)."""
        self.xdotool("search", "--name", "^%s$" % TITLE, "windowfocus", "--sync")
        self.xdotool("key", key)

    def assert_escape_closes_with_zero(self, options):
        self.write("options.txt", options)
        self.start("scene.txt")
        self.wait_window()
        self.home = pointer_home(self.geometry())
        self.wait_first_frame()
        self.press_in_viewer("Escape")
        self.assertEqual(self.exit_code(), 0)
        if CONFIG["program"] == "sdl":
            # Nothing said on the way out: the close box's shutdown, not a failure.
            self.assertEqual(self.printed(), [])

    def test_escape_closes_a_window_with_zero(self):
        self.assert_escape_closes_with_zero("800 600 500 24 0\n")

    def test_escape_closes_a_fullscreen_viewer_with_zero(self):
        self.assert_escape_closes_with_zero("1024 768 500 24 1\n")

    def outside_the_frame_rate(self, before, after):
        """How many pixels of the client differ between two pictures, but for the corner where
        the frame-rate text is drawn (bottom-left, 16 units high at 10 units from the edges of
        an 800 x 600 screen)."""
        x, y, w, h = self.client
        corner = h // 10
        return (differing(before, after, (x, y, w, h - corner)) +
                differing(before, after, (x + w // 4, y + h - corner, w - w // 4, corner)))

    def start_picture(self):
        """Starts the viewer and returns its first steady picture, the start view: the pointer
        is parked before the start and then left alone (the viewer only sends it home), the
        window then given the focus for the keys."""
        self.write("options.txt", "800 600 500 24 0\n")
        self.xdotool("mousemove", str(PARKED[0]), str(PARKED[1]))
        self.start("scene.txt")
        self.wait_window()
        self.client = x, y, w, h = self.geometry()
        self.home = pointer_home(self.client)
        self.view = (x, y, w, 2 * h // 3)
        lit = wait_until(lambda: self.screenshot().count(self.view, lambda r, g, b: r or g or b)
                         > w * h // 10, 60, step=0.2)
        self.assertTrue(lit, "nothing was drawn (the viewer: %s)" % self.state())
        self.xdotool("search", "--name", "^%s$" % TITLE, "windowfocus", "--sync")
        self.assertTrue(wait_until(lambda: self.pointer() == self.home, 10))
        return self.steady_picture()

    def test_home_after_a_flight_gives_the_start_picture_again(self):
        first = self.start_picture()
        # The flight: forwards, a turn to the right and up, then to the side.
        self.hold("w", 0.5)
        self.xdotool("mousemove", str(self.home[0] + 80), str(self.home[1] - 30))
        self.assertTrue(wait_until(lambda: self.pointer() == self.home, 10))
        self.hold("d", 0.3)
        flown = self.steady_picture()
        self.assertGreater(self.outside_the_frame_rate(first, flown), 2000)

        # Home held while the pointer moves: the pointer's motion stays no turn.
        self.xdotool("keydown", "Home", "mousemove", str(self.home[0] + 50), str(self.home[1]),
                     "sleep", "0.3", "keyup", "Home")
        back = self.steady_picture()
        self.screenshot(keep_as="home-key")
        self.assertEqual(self.outside_the_frame_rate(first, back), 0)
        self.assertTrue(wait_until(lambda: self.pointer() == self.home, 10))
        # And it stays there: the ticks after the key turn nothing.
        hold_for(0.5)
        self.assertEqual(self.outside_the_frame_rate(first, self.screenshot()), 0)
        self.press_in_viewer("Escape")
        self.assertEqual(self.exit_code(), 0)
