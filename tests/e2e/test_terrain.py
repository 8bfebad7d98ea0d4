"""test_terrain.py - the demo landscape as a user meets it: textured over the green grid,
plain green when its texture is missing, and simply absent when its heightmap is.

"Texture colours" are judged against the demo's own terrain.tga: a pixel counts when some
texel of the image has nearly its colour (linear filtering blends neighbouring texels, so the
match is by coarse colour cells and their neighbours).
"""

import os

from harness import CONFIG, ViewerTestCase, is_grid_green

CELL = 16  # colour cell edge, per channel


def scene_files():
    with open(os.path.join(CONFIG["demo"], "scene.txt")) as f:
        heightmap, _, _, _, texture = f.read().split()[:5]
    return heightmap, texture


def texture_cells(path):
    """The colour cells of a type-2 true-colour TGA's texels, grown by one cell each way."""
    with open(path, "rb") as f:
        data = f.read()
    width, height, bits = data[12] | data[13] << 8, data[14] | data[15] << 8, data[16]
    step = bits // 8
    pixels = data[18 + data[0]:18 + data[0] + width * height * step]
    cells = set()
    for i in range(0, len(pixels), step):
        b, g, r = pixels[i], pixels[i + 1], pixels[i + 2]
        cells.add((r // CELL, g // CELL, b // CELL))
    grown = set()
    for r, g, b in cells:
        for dr in (-1, 0, 1):
            for dg in (-1, 0, 1):
                for db in (-1, 0, 1):
                    grown.add((r + dr, g + dg, b + db))
    return grown


def sample(shot, rect, stride=4):
    x0, y0, w, h = rect
    for y in range(y0, y0 + h, stride):
        for x in range(x0, x0 + w, stride):
            yield shot.pixel(x, y)


def is_black(pixel):
    return pixel == (0, 0, 0)


class Landscape(ViewerTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.heightmap, cls.texture = scene_files()
        cls.cells = texture_cells(os.path.join(CONFIG["demo"], cls.texture))

    def textured(self, pixel):
        r, g, b = pixel
        return not is_grid_green(r, g, b) and (r // CELL, g // CELL, b // CELL) in self.cells

    def census(self, shot, client):
        """Shares of the sampled client pixels: textured, pure green, background."""
        pixels = list(sample(shot, client))
        n = float(len(pixels))
        return (sum(1 for p in pixels if self.textured(p)) / n,
                sum(1 for p in pixels if is_grid_green(*p)) / n,
                sum(1 for p in pixels if is_black(p)) / n)

    def client(self):
        x, y, w, h = self.geometry()
        self.assertEqual((w, h), (800, 600))
        return (x, y, w, h)

    def test_demo_shows_the_textured_landscape_over_the_grid(self):
        self.start("scene.txt")
        self.wait_window()
        client = self.client()
        # Both conditions: a window not yet drawn in may be all white, one of the texture's
        # colours (snow).
        shot = self.settled_screenshot(
            lambda s: s.count(client, is_grid_green) > 5000 and self.census(s, client)[0] > 0.2,
            keep_as="landscape")
        textured, green, black = self.census(shot, client)
        # From the start camera the landscape fills a good part of the picture...
        self.assertGreater(textured, 0.2)
        # ... and what is neither background nor grid is the texture's colours, but for the
        # few pixels of the frame-rate text.
        other = 1.0 - textured - green - black
        self.assertLess(other, 0.01)
        # The grid stays in sight beside it.
        self.assertGreater(shot.count(client, is_grid_green), 5000)
        self.close()
        self.assertEqual(self.exit_code(), 0)

    def test_missing_texture_leaves_green_patches_after_the_readers_boxes(self):
        self.remove(self.texture)
        self.start("scene.txt")
        # The reader says it could not open the file, then names it.
        self.dismiss_box("ERROR")
        self.dismiss_box("ERROR")
        self.wait_window()
        client = self.client()
        shot = self.settled_screenshot(
            lambda s: self.census(s, client)[1] > 0.2, keep_as="landscape-green")
        textured, green, _ = self.census(shot, client)
        # Solid green where the landscape stands: far more than the grid's lines alone.
        self.assertGreater(green, 0.2)
        self.assertLess(textured, 0.01)
        self.close()
        self.assertEqual(self.exit_code(), 0)

    def test_missing_heightmap_leaves_the_grid_alone(self):
        self.remove(self.heightmap)
        self.start("scene.txt")
        self.wait_window()
        client = self.client()
        shot = self.settled_screenshot(
            lambda s: s.count(client, is_grid_green) > 5000, keep_as="no-landscape")
        textured, green, _ = self.census(shot, client)
        self.assertGreater(shot.count(client, is_grid_green), 5000)
        self.assertLess(textured, 0.01)
        self.assertLess(green, 0.15)
        self.close()
        self.assertEqual(self.exit_code(), 0)
