"""test_terrain.py - the demo landscape as a user meets it: textured over the green grid,
plain green when its texture is missing, and simply absent when its heightmap is.

"Texture colours" are judged against the demo's own terrain.tga (harness.texture_colours).
"""

import os

from harness import CONFIG, ViewerTestCase, census, is_grid_green, texture_colours
from tarvok_files import read_scene


class Landscape(ViewerTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        scene = read_scene(CONFIG["demo"])
        cls.heightmap, cls.texture = scene.heightmap, scene.texture
        cls.colours = texture_colours(os.path.join(CONFIG["demo"], cls.texture))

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
            lambda s: s.count(client, is_grid_green) > 5000
            and census(s, client, self.colours).textured > 0.2,
            keep_as="landscape")
        textured, green, black = census(shot, client, self.colours)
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
            lambda s: census(s, client, self.colours).green > 0.2, keep_as="landscape-green")
        textured, green, _ = census(shot, client, self.colours)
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
        textured, green, _ = census(shot, client, self.colours)
        self.assertGreater(shot.count(client, is_grid_green), 5000)
        self.assertLess(textured, 0.01)
        self.assertLess(green, 0.15)
        self.close()
        self.assertEqual(self.exit_code(), 0)
