"""test_font.py - the frame-rate read-out: light text near the bottom-left corner, and nothing
else added to the picture.

The scene under the text may be the bare grid or a landscape, so each check compares the
viewer with its own font image against the same viewer with an all-black font image, which
adds nothing: the difference between the two pictures is the text alone.
"""

import math
import subprocess
import time

from harness import CONFIG, ViewerTestCase

# A black 64 x 32 true-colour TGA: additive glyphs cut from it leave the frame unchanged.
BLACK_FONT = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 32, 0, 24, 0]) + bytes(64 * 32 * 3)

# "FPS " and up to four digits, in glyphs of 16 x 16 units from (10, 10) of an 800 x 600 screen.
MOST_GLYPHS = 8


def lit(after, before):
    """Whether a pixel was lightened by something added over it: no channel darker, a clear
    gain, and no channel left dark."""
    return (all(a >= b for a, b in zip(after, before)) and sum(after) - sum(before) >= 96
            and min(after) >= 96)


def lit_pixels(after, before, rect):
    x0, y0, w, h = rect
    return sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w)
               if lit(after.pixel(x, y), before.pixel(x, y)))


def lit_outside(after, before, client, hole):
    """Lightened pixels of the client outside the rectangle hole."""
    cx, cy, cw, ch = client
    hx, hy, hw, hh = hole
    n = 0
    for y in range(cy, cy + ch):
        start, end = 3 * (y * after.width + cx), 3 * (y * after.width + cx + cw)
        if after.rgb[start:end] == before.rgb[start:end]:
            continue
        for x in range(cx, cx + cw):
            if hx <= x < hx + hw and hy <= y < hy + hh:
                continue
            if lit(after.pixel(x, y), before.pixel(x, y)):
                n += 1
    return n


def light_count(shot, rect):
    return shot.count(rect, lambda r, g, b: min(r, g, b) >= 96)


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

    def steady(self, client, hole, ready, timeout=30):
        """A screenshot once two taken a moment apart agree outside hole (the count changes)
        and ready(shot) holds."""
        previous = self.screenshot()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            time.sleep(0.5)
            shot = self.screenshot()
            if ready(shot) and self.same_outside(previous, shot, client, hole):
                return shot
            previous = shot
        self.fail("the picture did not settle within %d s" % timeout)

    @staticmethod
    def same_outside(a, b, client, hole):
        cx, cy, cw, ch = client
        hx, hy, hw, hh = hole
        for y in range(cy, cy + ch):
            start, end = 3 * (y * a.width + cx), 3 * (y * a.width + cx + cw)
            if a.rgb[start:end] == b.rgb[start:end]:
                continue
            if not hy <= y < hy + hh:
                return False
            # Only the hole may differ on this row.
            left, right = 3 * (y * a.width + cx), 3 * (y * a.width + hx)
            if a.rgb[left:right] != b.rgb[left:right]:
                return False
            left, right = 3 * (y * a.width + hx + hw), end
            if a.rgb[left:right] != b.rgb[left:right]:
                return False
        return True

    def picture(self, size, font_image, ready=lambda shot, client: True, keep_as=None):
        """Runs the viewer at size with the given font image and returns the client rectangle
        and a settled screenshot for which ready(shot, client) holds; the viewer is closed
        again."""
        self.write("Data/Font/baseFont.tga", font_image)
        self.write("options.txt", "%d %d 500 24 0\n" % size)
        # The first mouse look turns the view by where the pointer stands: every run starts
        # it at the same place (the middle of the configured size), so both see the same view.
        subprocess.run(["xdotool", "mousemove", str(size[0] // 2), str(size[1] // 2)],
                       env=self.env, check=True)
        if CONFIG["program"] == "wine":
            # A wineserver left from the run before remembers the cursor, which a fresh one
            # does not: each run gets a fresh one, so that both start alike.
            subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=self.env, timeout=60)
        self.start("scene.txt")
        self.wait_window()
        client = self.geometry()
        self.assertEqual(client[2:], size)
        shot = self.steady(client, self.text_area(client), lambda s: ready(s, client))
        if keep_as:
            self.screenshot(keep_as=keep_as)
        self.close()
        self.assertEqual(self.exit_code(), 0)
        return client, shot

    def check_read_out(self, size, keep_as):
        client, scene = self.picture(size, BLACK_FONT)

        def text_shown(shot, at):
            return lit_pixels(shot, scene, self.glyph_rect(at, 0)) > 0

        client_a, shot = self.picture(size, self.shipped_font, text_shown, keep_as)
        self.assertEqual(client_a, client)

        # "F", "P", "S" and the first digit each lighten their own cell; the space none.
        for k, glyph in enumerate("FPS"):
            self.assertGreater(lit_pixels(shot, scene, self.glyph_rect(client, k)), 10,
                               "glyph %r is not drawn in cell %d" % (glyph, k))
        self.assertEqual(lit_pixels(shot, scene, self.glyph_rect(client, 3)), 0,
                         "the space lightens its cell")
        self.assertGreater(lit_pixels(shot, scene, self.glyph_rect(client, 4)), 5,
                           "no count after \"FPS \"")

        # Nothing outside the text is lightened, and the picture there holds no more light
        # pixels than the scene alone.
        hole = self.text_area(client)
        self.assertEqual(lit_outside(shot, scene, client, hole), 0)
        self.assertLessEqual(light_count(shot, client) - light_count(shot, hole),
                             light_count(scene, client) - light_count(scene, hole))

    def setUp(self):
        super().setUp()
        with open(self.workdir + "/Data/Font/baseFont.tga", "rb") as f:
            self.shipped_font = f.read()

    def test_read_out_at_800_x_600(self):
        self.check_read_out((800, 600), "fps-800x600")

    def test_read_out_scales_with_the_window(self):
        # The virtual screen is always 800 x 600: at 640 x 480 the text is 0.8 times as large.
        self.check_read_out((640, 480), "fps-640x480")
