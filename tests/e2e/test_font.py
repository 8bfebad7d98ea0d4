"""test_font.py - the frame-rate read-out: light text near the bottom-left corner, and nothing
else added to the picture.

Each check runs the viewer on the demo heightmap with an all-black texture: what remains of
the scene is black land, black sky and the pure green grid, none of which is a light pixel (all
three channels bright), wherever the camera looks. Every light pixel in the picture is then the
text's, and one run shows where it is, with no second picture to compare against.
"""

import math
import os

from harness import ViewerTestCase, is_grid_green
from tarvok_files import read_scene, write_scene, write_tga

# "FPS " and up to four digits, in glyphs of 16 x 16 units from (10, 10) of an 800 x 600 screen.
MOST_GLYPHS = 8


def is_light(r, g, b):
    return min(r, g, b) >= 96


class FrameRateText(ViewerTestCase):

    def virtual_rect(self, client, x0, y0, x1, y1, inset=0):
        """Screen pixels of the virtual-screen rectangle (x0, y0)-(x1, y1), which stretches
        800 x 600 over the client with y up; inset shrinks it on every side."""
        cx, cy, cw, ch = client
        left = cx + math.floor(x0 * cw / 800) + inset
        right = cx + math.ceil(x1 * cw / 800) - inset
        top = cy + ch - math.ceil(y1 * ch / 600) + inset
        bottom = cy + ch - math.floor(y0 * ch / 600) - inset
        return (left, top, right - left, bottom - top)

    def glyph_rect(self, client, k, inset=1):
        return self.virtual_rect(client, 10 + 16 * k, 10, 26 + 16 * k, 26, inset)

    def text_area(self, client):
        """Where the text may be, a few pixels to spare for filtering at its edges."""
        return self.virtual_rect(client, 10, 10, 10 + 16 * MOST_GLYPHS, 26, inset=-3)

    def check_read_out(self, size, keep_as):
        write_tga(os.path.join(self.workdir, "black.tga"), 2, 2, bytes(2 * 2 * 3))
        write_scene(self.workdir, read_scene(self.workdir)._replace(texture="black.tga"))
        self.write("options.txt", "%d %d 500 24 0\n" % size)
        self.start("scene.txt")
        self.wait_window()
        client = self.geometry()
        self.assertEqual(client[2:], size)

        # Frames are drawn once the grid shows and the first digit's cell has light (a window
        # not yet drawn in may be all white).
        digit = self.glyph_rect(client, 4)
        shot = self.settled_screenshot(
            lambda s: s.count(client, is_grid_green) > 1000 and s.count(digit, is_light) > 5,
            keep_as=keep_as)

        # "F", "P", "S" and the first digit each lighten their own cell; the space none.
        for k, glyph in enumerate("FPS"):
            self.assertGreater(shot.count(self.glyph_rect(client, k), is_light), 10,
                               "glyph %r is not drawn in cell %d" % (glyph, k))
        self.assertEqual(shot.count(self.glyph_rect(client, 3), is_light), 0,
                         "the space lightens its cell")
        self.assertGreater(shot.count(digit, is_light), 5, "no count after \"FPS \"")

        # Nothing outside the text is light: the overlay adds nothing else to the picture.
        self.assertEqual(shot.count(client, is_light),
                         shot.count(self.text_area(client), is_light))
        self.close()
        self.assertEqual(self.exit_code(), 0)

    def test_read_out_at_800_x_600(self):
        self.check_read_out((800, 600), "fps-800x600")

    def test_read_out_scales_with_the_window(self):
        # The virtual screen is always 800 x 600: at 640 x 480 the text is 0.8 times as large.
        self.check_read_out((640, 480), "fps-640x480")
