"""test_flight.py - flying with the mouse and the keys, on the real program.

The scene may be the bare grid or a landscape over it, so the checks compare pictures taken
before and after the input rather than looking for particular colours.
"""

import subprocess

from harness import (CONFIG, PARKED, TITLE, ViewerTestCase, differing, hold_for, pointer_home,
                     wait_until)


def unmatched(before, after, rect, tolerance=48):
    """How many pixels inside rect have, in `after`, a colour that no pixel of `before` next to
    or at the same place has (each channel within tolerance): the same picture drawn from a view
    a fraction of a pixel apart has none but a few, as edges and texels only shift."""
    x0, y0, w, h = rect
    n = 0
    for y in range(y0 + 1, y0 + h - 1):
        for x in range(x0 + 1, x0 + w - 1):
            if before.pixel(x, y) == after.pixel(x, y):
                continue
            colour = after.pixel(x, y)
            near = (before.pixel(x + i, y + j) for i in (-1, 0, 1) for j in (-1, 0, 1))
            if not any(all(abs(c - d) <= tolerance for c, d in zip(colour, other))
                       for other in near):
                n += 1
    return n


def lit_columns(shot, rect):
    """How many pixels of each column inside rect are not black, left to right."""
    x0, y0, w, h = rect
    columns = [0] * w
    for y in range(y0, y0 + h):
        start = 3 * (y * shot.width + x0)
        row = shot.rgb[start:start + 3 * w]
        for x in range(w):
            if row[3 * x] or row[3 * x + 1] or row[3 * x + 2]:
                columns[x] += 1
    return columns


def horizontal_shift(before, after):
    """How many pixels to the right the scene moved from one column profile to the other:
    the shift at which they agree best over at least half the width."""
    w = len(before)

    def mismatch(shift):
        pairs = range(max(0, -shift), min(w, w - shift))
        return sum(abs(after[x + shift] - before[x]) for x in pairs) / len(pairs)

    return min(range(-w // 2, w // 2 + 1), key=mismatch)


class Flight(ViewerTestCase):

    def lit(self, shot):
        """How many pixels of the compared region are not black."""
        return shot.count(self.view, lambda r, g, b: r or g or b)

    def start_with_pointer_at(self, where, timeout=60):
        """Starts the viewer with the pointer parked at `where` and waits for its first drawn
        picture (a black window may be one whose first frame has not come yet), knowing the
        viewer by nothing but its frames."""
        self.write("options.txt", "800 600 500 24 0\n")
        self.xdotool("mousemove", str(where[0]), str(where[1]))
        self.start("scene.txt")
        self.wait_window()
        # As a window manager gives a new window the focus.
        self.xwin("activate", TITLE)
        x, y, w, h = self.geometry()
        self.home = pointer_home((x, y, w, h))
        self.view = (x, y, w, 2 * h // 3)
        drawn = wait_until(lambda: self.lit(self.screenshot()) > w * h // 10, timeout, step=0.2)
        self.assertTrue(drawn, "nothing was drawn (the viewer: %s)" % self.state())

    def assert_closes_with_zero(self):
        self.close()
        self.assertEqual(self.exit_code(), 0)

    def test_holding_w_for_a_second_flies_forwards(self):
        before = self.start_flying()
        # Nothing moves while nothing is pressed.
        hold_for(1)
        self.assertEqual(differing(before, self.screenshot(), self.view), 0)

        self.hold("w", 1)
        after = self.steady_picture()
        self.screenshot(keep_as="flight-forwards")
        # 50 units nearer the origin: the grid (or the land) fills more of the view.
        self.assertGreater(differing(before, after, self.view), 2000)
        self.assert_closes_with_zero()

    # Each key the viewer reads, in the order pressed, and how it moves: "nearer" fills more of
    # the view, "left" moves the camera left and so the scene right in the picture. Each arrow
    # is followed by the letter of the opposite way, so that a swap inside either table, or a
    # key that works like another, shows as a wrong way or as no way back to the start.
    KEYS = [("Up", "nearer"), ("s", "farther"), ("Left", "left"), ("d", "right"),
            ("w", "nearer"), ("Down", "farther"), ("a", "left"), ("Right", "right")]

    def test_each_key_moves_its_own_way_and_its_opposite_comes_back(self):
        start = self.start_flying()
        previous = start
        lit_moved, shifted = [], []
        for key, way in self.KEYS:
            self.hold(key, 0.5)
            shot = self.steady_picture()
            # Half a second at 50 units a second is 25 units: some 4000 pixels more or fewer
            # lit, or the scene 70 px to the side. The bounds are a fraction of that, as a frame
            # that stalls moves less (three usual frames' worth, or a tenth of a second's).
            lit_change = self.lit(shot) - self.lit(previous)
            shift = horizontal_shift(lit_columns(previous, self.view), lit_columns(shot, self.view))
            message = "%s (%s): %d more lit pixels, the scene %d px to the right" % (
                key, way, lit_change, shift)
            if way in ("nearer", "farther"):
                self.assertGreater(lit_change if way == "nearer" else -lit_change, 1000, message)
                lit_moved.append(abs(lit_change))
            else:
                self.assertGreater(shift if way == "left" else -shift, 10, message)
                shifted.append(abs(shift))
            previous = shot
        # Opposite keys move at the same speed: what is left after the four pairs is a held
        # key's timing, well under one key's motion.
        self.assertLess(abs(self.lit(previous) - self.lit(start)), min(lit_moved) / 2)
        self.assertLess(abs(horizontal_shift(lit_columns(start, self.view),
                                             lit_columns(previous, self.view))), min(shifted) / 2)
        self.assert_closes_with_zero()

    def move_and_wait_home(self, dx, dy):
        self.xdotool("mousemove", str(self.home[0] + dx), str(self.home[1] + dy))
        self.assertTrue(wait_until(lambda: self.pointer() == self.home, 10),
                        "the cursor was not sent back home, it is at %s" % (self.pointer(),))

    def test_mouse_motion_turns_the_view_and_the_cursor_goes_home(self):
        before = self.start_flying()
        self.assertEqual(self.pointer(), self.home)

        self.move_and_wait_home(60, 0)
        turned = self.steady_picture()
        self.screenshot(keep_as="flight-turned")
        self.assertGreater(differing(before, turned, self.view), 2000)

        # Each motion is taken once: the same motion the other way turns about +y by the
        # opposite angle, back to (nearly) the start view, however often it is repeated.
        self.move_and_wait_home(-60, 0)
        for _ in range(5):
            self.move_and_wait_home(60, 0)
            self.move_and_wait_home(-60, 0)
        back = self.steady_picture()
        x, y, w, h = self.view
        self.assertLess(differing(before, back, self.view), w * h // 100)
        self.assert_closes_with_zero()

    def test_a_full_turn_of_motions_one_way_comes_back_to_the_start_view(self):
        # 500 pixels a radian: 3142 pixels to the right, in steps, turn the view once about +y,
        # to within 0.0008 rad (under a pixel). A motion read twice, or a warp home that does not
        # happen (the next tick reads the same offset again), leaves it turned by a step or more;
        # motions back and forth, as above, would cancel such errors out.
        before = self.start_flying()
        for dx in [100] * 31 + [42]:
            self.move_and_wait_home(dx, 0)
        around = self.steady_picture()
        self.screenshot(keep_as="flight-full-turn")
        x, y, w, h = self.view
        self.assertLess(unmatched(before, around, self.view), w * h // 1000)
        self.assert_closes_with_zero()

    def test_first_picture_is_the_start_view_wherever_the_pointer_was(self):
        self.start_with_pointer_at(PARKED)
        start_view = self.steady_picture()
        self.assert_closes_with_zero()
        # Far from the middle: 600 px left and 440 px up of it would be a turn of more than a
        # radian each way.
        self.start_with_pointer_at((1000, 740))
        parked = self.steady_picture()
        self.screenshot(keep_as="flight-parked-pointer")
        self.assertEqual(self.pointer(), self.home)
        x, y, w, h = self.view
        self.assertLess(differing(start_view, parked, self.view), w * h // 100)
        self.assert_closes_with_zero()

    def test_w_held_from_start_up_keeps_the_landscape_in_view(self):
        self.xdotool("keydown", "w")
        try:
            self.start_with_pointer_at(PARKED)
            hold_for(1)
            shot = self.screenshot(keep_as="flight-w-held-from-start")
        finally:
            self.xdotool("keyup", "w")
        # Not thrown thousands of units away by the time since the system started: the view is
        # still full of the scene.
        x, y, w, h = self.view
        self.assertGreater(self.lit(shot), w * h // 10)
        self.assert_closes_with_zero()

    def test_pointer_is_left_alone_while_another_window_has_the_focus(self):
        before = self.start_flying()
        other = subprocess.Popen([CONFIG["xwin"], "hold", "Another application"], env=self.env,
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(other.stdout.readline().strip(), "ready")
            # The user takes the pointer over to the other window, and stays there.
            self.xdotool("mousemove", "935", "115")
            hold_for(1.5)
            self.assertEqual(self.pointer(), (935, 115))
            self.assertEqual(differing(before, self.screenshot(), self.view), 0)
        finally:
            other.stdin.close()
            other.wait(10)
        # Back in the viewer: the pointer goes home, and where it was left turns nothing.
        self.xwin("activate", TITLE)
        self.assertTrue(wait_until(lambda: self.pointer() == self.home, 10),
                        "the cursor was not sent home, it is at %s" % (self.pointer(),))
        back = self.steady_picture()
        self.assertEqual(differing(before, back, self.view), 0)
        self.assert_closes_with_zero()
