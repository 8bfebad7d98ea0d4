"""test_failures.py - a display that refuses what the viewer asks of it.

An X server without its GLX extension has no OpenGL visual and no pixel format at all. The
window is made all the same (the Win32 program makes it before it chooses a pixel format, the
SDL program makes a plain one when no GL window can be had), the pixel-format step fails in
front of the user, and the viewer ends as after any start-up failure: exit code 0.

Not here: a fullscreen switch that SDL itself refuses after the viewer found the mode listed.
Xvfb's RandR switches to every mode its output lists, and refuses a mode larger than its screen
already when the mode is added, so no listed mode can fail there; the mode the display does not
list at all is refused before any switch (test_viewer's StartAndClose). The viewer's handling
of a switch that fails with the window is checked with the unit tests' backend instead.
"""

from harness import TITLE, ViewerTestCase, require_program


class NoOpenGLDisplay(ViewerTestCase):

    xserver_arguments = ("-extension", "GLX")

    def test_no_pixel_format_shows_its_box_and_exits_zero(self):
        self.write("options.txt", "800 600 500 24 0\n")
        self.start("scene.txt")
        self.wait_window(TITLE)
        self.dismiss_box("Error")
        # The one box: a second one (the context, say) would hold the viewer here.
        self.assertEqual(self.exit_code(), 0)

    def test_fullscreen_start_fails_the_same_way(self):
        # The display's own mode: the switch succeeds, and only the pixel format fails.
        self.write("options.txt", "1024 768 500 24 1\n")
        self.start("scene.txt")
        self.dismiss_box("Error")
        self.assertEqual(self.exit_code(), 0)


class NoOpenGLNoBoxes(ViewerTestCase):
    """No GLX and no core fonts: SDL can show no box, so what the boxes say is on standard
    error, where the test can read it word for word."""

    xserver_arguments = ("-extension", "GLX", "-fp", "built-ins")

    @classmethod
    def setUpClass(cls):
        require_program("sdl", "Wine draws its boxes with fonts of its own")
        super().setUpClass()

    def test_the_pixel_format_message_is_all_that_is_said(self):
        self.write("options.txt", "800 600 500 24 0\n")
        self.start("scene.txt")
        self.assertEqual(self.exit_code(), 0)
        with open(self.workdir + "/viewer.log", encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        self.assertIn("Tarvok: Error: ChoosePixelFormat failed", lines)
        # Neither a second box for the context nor SDL's own log of what the box said.
        self.assertEqual([line for line in lines if line.startswith("Tarvok: Error: ")],
                         ["Tarvok: Error: ChoosePixelFormat failed"])
        self.assertEqual([line for line in lines if "platform_sdl" in line], [])
