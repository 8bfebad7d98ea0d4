"""test_no_libgl.py - the SDL program on a system whose libGL.so.1 cannot be loaded, hidden
behind a private library path that finds an empty file of that name first: the pixel-format
box of a display without OpenGL, SDL's own reason on standard error, exit code 0.

The SDL program only. The Win32 program has no standard error to say anything on (a
window-system program, no console): its one channel is the box, and what its box says where
no OpenGL can be had is test_failures' NoOpenGLDisplay, for both programs. Hiding libGL.so.1
from Wine would test Wine's own loading of it, not the viewer.
"""

import os
import tempfile

from harness import TITLE, ViewerTestCase, require_program

# Ours, before SDL's own words.
LINE = "Tarvok: SDL gives the window no OpenGL: "


class HiddenLibGLCase(ViewerTestCase):
    """A private library path whose libGL.so.1 is an empty file, for the viewer alone."""

    @classmethod
    def setUpClass(cls):
        require_program("sdl", "only the SDL program loads libGL.so.1 through SDL")
        super().setUpClass()
        libraries = tempfile.mkdtemp(prefix="no-libgl-", dir=cls.scratch)
        cls.library = os.path.join(libraries, "libGL.so.1")
        open(cls.library, "wb").close()
        cls.hidden = {"LD_LIBRARY_PATH": libraries}

    def assert_reason_names_the_library(self):
        """One line gives SDL's reason, and it names the file it could not load."""
        reason = [line for line in self.printed() if line.startswith(LINE)]
        self.assertEqual(len(reason), 1, self.printed())
        self.assertIn(self.library, reason[0])


class HiddenLibGL(HiddenLibGLCase):

    def test_the_box_shows_and_standard_error_names_the_library(self):
        self.write("options.txt", "800 600 500 24 0\n")
        self.start("scene.txt", env=self.hidden)
        self.wait_window(TITLE)
        self.dismiss_box("Error")
        self.assertEqual(self.exit_code(), 0)
        self.assert_reason_names_the_library()


class HiddenLibGLNoBoxes(HiddenLibGLCase):
    """No core fonts either: SDL can show no box, so the box's text is on standard error too,
    where the test reads it word for word beside SDL's reason."""

    xserver_arguments = ("-fp", "built-ins")

    def test_the_box_text_is_the_pixel_format_s_beside_the_reason(self):
        self.write("options.txt", "800 600 500 24 0\n")
        self.start("scene.txt", env=self.hidden)
        self.assertEqual(self.exit_code(), 0)
        # The box of a display without OpenGL, as the Win32 program's says, and no other.
        self.assertEqual([line for line in self.printed() if line.startswith("Tarvok: Error: ")],
                         ["Tarvok: Error: ChoosePixelFormat failed"])
        self.assert_reason_names_the_library()
