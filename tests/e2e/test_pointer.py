"""test_pointer.py - where the viewer holds the pointer, on windows the screen cannot hold."""

import subprocess
import time

from harness import SCREEN, ViewerTestCase, pointer_home, wait_until
from test_flight import differing


class WindowLargerThanTheScreen(ViewerTestCase):
    """A window more than twice the screen's size (the Windows program's frame is cut to the
    screen by the system, the SDL program's is not): the pointer can only be held where a warp
    can put it, the middle of the part of the client area on the screen, and then nothing turns
    by itself."""

    def pointer(self):
        result = subprocess.run(["xdotool", "getmouselocation", "--shell"], env=self.env,
                                capture_output=True, text=True, check=True)
        values = dict(line.split("=", 1) for line in result.stdout.split())
        return int(values["X"]), int(values["Y"])

    def test_pointer_is_held_on_the_screen_and_the_view_stays(self):
        self.write("options.txt", "2400 1600 500 24 0\n")
        subprocess.run(["xdotool", "mousemove", "100", "100"], env=self.env, check=True)
        self.start("scene.txt")
        self.wait_window()
        x, y, w, h = self.geometry()
        home = pointer_home((x, y, w, h))
        self.assertTrue(wait_until(lambda: self.pointer() == home, 30),
                        "the pointer was not held at %s but is at %s" % (home, self.pointer()))
        # What the screen shows of the client but its left quarter, where the frame-rate text
        # may be (it changes on its own): from the start camera, a part of the grid and the land.
        left, top = max(x, 0), max(y, 0)
        right, bottom = min(x + w, SCREEN[0]), min(y + h, SCREEN[1])
        quarter = (right - left) // 4
        seen = (left + quarter, top, right - left - quarter, bottom - top)
        drawn = wait_until(
            lambda: (lambda s: s if s.count(seen, lambda r, g, b: r or g or b) > 2000 else None)(
                self.screenshot()), 30, step=0.5)
        self.assertTrue(drawn, "nothing was drawn (the viewer: %s)" % self.state())
        time.sleep(0.5)
        before = self.screenshot()
        time.sleep(0.3)
        after = self.screenshot(keep_as="larger-than-the-screen")
        self.assertEqual(differing(before, after, seen), 0)
        self.assertEqual(self.pointer(), home)
        self.close()
        self.assertEqual(self.exit_code(), 0)
