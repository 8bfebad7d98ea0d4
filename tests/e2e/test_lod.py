"""test_lod.py - a large map drawn by level of detail (lod=1), on the real program: a 4097²
heightmap whose model fills the first picture from the scene's start view, flown over with the
keys, and closed with exit code 0.
"""

import math
import subprocess
import time

from harness import TITLE, ViewerTestCase

# The middle of the configured 800 x 600, where the viewer holds the cursor: a pointer parked
# there turns nothing.
HOME = (400, 300)
SIZE = 4097


def heightmap():
    """Bytes of a SIZE² map: ridges along x raised and lowered along z. Each row is the x
    profile through a byte table of its own, so that the 16 MB take a moment to make."""
    profile = bytes(int(90 + 60 * math.sin(x / 230.0) * math.cos(x / 97.0)) for x in range(SIZE))
    rows = []
    for z in range(SIZE):
        lift = int(50 * math.sin(z / 310.0) + 25 * math.sin(z / 61.0))
        rows.append(profile.translate(bytes(min(255, max(0, b + lift)) for b in range(256))))
    return b"".join(rows)


def texture():
    """A 64 x 64 true-colour TGA in reds and browns: no texel near the grid's green or black."""
    header = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 64, 0, 24, 0])
    pixels = bytearray()
    for row in range(64):
        for col in range(64):
            pixels += bytes([30 + (row + col) * 40 // 126, 40 + row * 60 // 63,
                             150 + col * 100 // 63])
    return header + bytes(pixels)


def is_model(r, g, b):
    return r >= 140 and g <= 110 and b <= 80


def differing(before, after, rect):
    x0, y0, w, h = rect
    n = 0
    for y in range(y0, y0 + h):
        start = 3 * (y * before.width + x0)
        a, b = before.rgb[start:start + 3 * w], after.rgb[start:start + 3 * w]
        if a != b:
            n += sum(1 for i in range(0, 3 * w, 3) if a[i:i + 3] != b[i:i + 3])
    return n


class LevelOfDetail(ViewerTestCase):

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def steady(self, rect, timeout=30):
        """A screenshot once two taken a moment apart agree over rect."""
        previous = self.screenshot()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            time.sleep(0.5)
            shot = self.screenshot()
            if differing(previous, shot, rect) == 0:
                return shot
            previous = shot
        self.fail("the picture did not settle within %d s" % timeout)

    def test_a_4097_map_shows_its_model_flies_and_closes(self):
        self.write("lod.raw", heightmap())
        self.write("lod.tga", texture())
        # From above the map's near edge, looking at its middle; the far plane beyond its far
        # corners.
        self.write("scene.txt", "lod.raw 4097 4097 2 lod.tga lod=1 "
                                "start=2048,2600,6400,2048,0,2048 speed=600\n")
        self.write("options.txt", "800 600 12000 24 0\n")
        self.xdotool("mousemove", str(HOME[0]), str(HOME[1]))
        self.start("scene.txt")
        self.wait_window()
        x, y, w, h = self.geometry()
        self.assertEqual((w, h), (800, 600))
        client = (x, y, w, h)
        first = self.settled_screenshot(lambda s: s.count(client, is_model) > w * h // 5,
                                        keep_as="lod-model")
        self.assertGreater(first.count(client, is_model), w * h // 5,
                           "the model does not fill the first picture (the viewer: %s)"
                           % self.state())

        # The upper two thirds: the frame-rate text in the bottom-left corner changes by itself.
        view = (x, y, w, 2 * h // 3)
        self.xdotool("search", "--name", "^%s$" % TITLE, "windowfocus", "--sync")
        before = self.steady(view)
        self.xdotool("keydown", "w", "sleep", "1", "keyup", "w")
        after = self.steady(view)
        self.screenshot(keep_as="lod-flown")
        # Up to 600 units nearer the middle: the model grows in the picture.
        self.assertGreater(differing(before, after, view), 20000)
        self.assertGreater(after.count(view, is_model), before.count(view, is_model))

        self.close()
        self.assertEqual(self.exit_code(), 0)
