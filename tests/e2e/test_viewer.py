"""test_viewer.py - the viewer as a user meets it: window, grid, boxes, closing."""

import os

from harness import ViewerTestCase, is_grid_green, require_program


class StartAndClose(ViewerTestCase):

    def test_grid_is_drawn_and_a_close_request_exits_zero(self):
        self.write("options.txt", "800 600 500 24 0\n")
        self.start("scene.txt")
        self.wait_window()
        x, y, w, h = self.geometry()
        self.assertEqual((w, h), (800, 600))
        # At the screen's top-left corner; a window frame may stand around the client.
        self.assertLess(x, 40)
        self.assertLess(y, 40)
        client = (x, y, w, h)
        shot = self.settled_screenshot(
            lambda s: s.count(client, is_grid_green) > 5000, keep_as="grid")
        self.assertGreater(shot.count(client, is_grid_green), 5000)
        # The grid lies around the origin, which the start camera looks at: the picture's
        # centre column crosses it.
        centre = (x + w // 2 - 20, y, 40, h)
        self.assertGreater(shot.count(centre, is_grid_green), 500)
        self.close()
        self.assertEqual(self.exit_code(), 0)

    def test_colour_bits_below_zero_are_taken_as_one_byte(self):
        # As a pixel format request holds them, by both programs: -24 asks for 232 bits, and
        # the closest format there is draws the scene.
        self.write("options.txt", "800 600 500 -24 0\n")
        self.start("scene.txt")
        self.wait_window()
        client = self.geometry()
        shot = self.settled_screenshot(lambda s: s.count(client, is_grid_green) > 5000)
        self.assertGreater(shot.count(client, is_grid_green), 5000)
        self.assertIsNone(self.xwin("find", "Error"))
        self.close()
        self.assertEqual(self.exit_code(), 0)

    def test_missing_options_shows_a_box_then_a_default_window(self):
        self.remove("options.txt")
        self.start("scene.txt")
        self.dismiss_box("Error")
        self.wait_window()
        _, _, w, h = self.geometry()
        self.assertEqual((w, h), (640, 480))
        self.close()
        self.assertEqual(self.exit_code(), 0)

    def test_fullscreen_mode_the_display_lacks_is_refused_and_exits_zero(self):
        # The X server offers only its own 1024 x 768.
        self.write("options.txt", "800 600 500 24 1\n")
        self.start("scene.txt")
        self.dismiss_box("Error")
        self.assertEqual(self.exit_code(), 0)

    def test_fullscreen_in_the_display_s_own_mode_draws_and_closes(self):
        self.write("options.txt", "1024 768 500 24 1\n")
        self.start("scene.txt")
        self.wait_window()
        x, y, w, h = self.geometry()
        self.assertEqual((x, y, w, h), (0, 0, 1024, 768))
        shot = self.settled_screenshot(lambda s: s.count((0, 0, w, h), is_grid_green) > 5000)
        self.assertGreater(shot.count((0, 0, w, h), is_grid_green), 5000)
        self.close()
        self.assertEqual(self.exit_code(), 0)

    def test_quoted_command_line_is_taken_as_it_stands(self):
        # The quotes are part of the path, so no such scene file exists.
        self.write("options.txt", "320 240 500 24 0\n")
        self.start('"scene.txt"')
        self.dismiss_box("Error")
        self.wait_window()
        self.close()
        self.assertEqual(self.exit_code(), 0)


class NoBoxCanBeShown(ViewerTestCase):
    """An X server without core fonts, on which SDL cannot make its own message box: the
    message then goes to standard error, and the viewer carries on as after OK."""

    xserver_arguments = ("-fp", "built-ins")

    @classmethod
    def setUpClass(cls):
        require_program("sdl", "Wine draws its boxes with fonts of its own")
        super().setUpClass()

    def test_message_goes_to_standard_error_and_the_viewer_goes_on(self):
        self.remove("options.txt")
        self.start("scene.txt")
        self.wait_window()
        _, _, w, h = self.geometry()
        self.assertEqual((w, h), (640, 480))
        self.assertIsNone(self.xwin("find", "Error"))
        self.close()
        self.assertEqual(self.exit_code(), 0)
        with open(self.workdir + "/viewer.log", encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        # Once: the line every box gets is the one that stands in for the box.
        self.assertEqual(lines.count(
            "Tarvok: Error: Can't Open Options file, reverting to defaults."), 1)


class NoDisplay(ViewerTestCase):
    """No X server where DISPLAY points: SDL's fallback drivers would run the viewer in a window
    nobody can see, so it ends as when a window cannot be made, and says why."""

    @classmethod
    def setUpClass(cls):
        require_program("sdl", "Wine needs a display to start at all")
        super().setUpClass()

    def test_viewer_without_a_display_ends_with_one_and_says_why(self):
        unused = next(n for n in range(200, 400)
                      if not os.path.exists("/tmp/.X11-unix/X%d" % n))
        self.env = dict(self.env, DISPLAY=":%d" % unused)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.remove("options.txt")
        self.start("scene.txt")
        self.assertEqual(self.exit_code(), 1)
        with open(self.workdir + "/viewer.log", encoding="utf-8", errors="replace") as f:
            printed = f.read()
        # The box that cannot be shown, then the reason there is no window.
        self.assertIn("Tarvok: Error: Can't Open Options file, reverting to defaults.\n", printed)
        self.assertIn("no display can be reached", printed)
