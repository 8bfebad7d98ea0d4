"""test_real_model.py - an elevation model imported with tarvok-import's defaults (16-bit
heights, a vertical scale, a start view and a speed of its own), as a user first meets it:
the first picture shows the model, and the keys fly at the speed the scene gives.

The model is a hill country inside a flat rim (tarvok_files.write_rimmed_hills), so that the
line of sight meets the ground at the same height on both side edges: the model's width along
the picture's middle row then says how far the eye is from those edge points, whichever way
the hills in between lie, and flying along the line of sight changes only that distance.
"""

import math
import os
import subprocess

from harness import (CONFIG, PARKED, TITLE, ViewerTestCase, census, colour_cell, is_grid_green,
                     texture_colours)
from tarvok_files import read_scene, scene_numbers, write_rimmed_hills

FIELD_OF_VIEW = 45.0  # degrees, as the viewer's projection (src/app/projection.h)


class RealModel(ViewerTestCase):

    def setUp(self):
        super().setUp()
        if not CONFIG.get("importer") or not os.path.exists(CONFIG["importer"]):
            self.skipTest("tarvok-import was not built")
        source = os.path.join(self.workdir, "hills.asc")
        write_rimmed_hills(source)
        scene = os.path.join(self.workdir, "imported")
        result = subprocess.run([CONFIG["importer"], "-q", source, scene],
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        # Started in the folder the importer wrote, as it stands.
        self.workdir = scene
        self.scene = read_scene(scene)
        self.assertEqual(self.scene.words["heights"], "16")
        self.colours = texture_colours(os.path.join(scene, "texture.tga"))

    def start_at_home(self):
        """Starts the viewer with the pointer parked, so that the mouse look turns nothing,
        and waits for its loop; sets self.client and self.view (the client's upper two
        thirds, clear of the frame-rate text)."""
        self.xdotool("mousemove", str(PARKED[0]), str(PARKED[1]))
        self.start("scene.txt")
        self.wait_window()
        self.client = self.geometry()
        x, y, w, h = self.client
        self.assertEqual((w, h), (800, 600))
        self.view = (x, y, w, 2 * h // 3)
        self.wait_first_frame()
        self.xdotool("search", "--name", "^%s$" % TITLE, "windowfocus", "--sync")
        return self.steady_picture()

    def textured(self, pixel):
        return (pixel != (0, 0, 0) and not is_grid_green(*pixel)
                and colour_cell(*pixel) in self.colours)

    def middle_row_width(self, shot):
        """Pixels from the first to the last pixel of the model along the picture's middle
        row."""
        x, y, w, h = self.client
        row = [x + i for i in range(w) if self.textured(shot.pixel(x + i, y + h // 2))]
        self.assertTrue(row, "the middle row shows nothing of the model")
        return row[-1] - row[0] + 1

    def geometry_of_start(self):
        """The model's width in world units, and how far the start eye is from where its
        line of sight meets the rim, from the scene file and the rim's first sample."""
        start = scene_numbers(self.scene, "start")
        vertical = float(self.scene.words["vertical"])
        with open(os.path.join(self.workdir, "terrain.raw"), "rb") as f:
            rim = int.from_bytes(f.read(2), "little") * vertical
        down = start[1] - start[4]
        sine = down / math.hypot(down, start[2] - start[5], start[0] - start[3])
        return self.grid_width() - 1, (start[1] - rim) / sine

    def grid_width(self):
        # The model's samples along x: the heightmap's own under lod=, else from the
        # heightmap laid out twice as wide for the patches.
        if "lod" in self.scene.words:
            return self.scene.width
        return (self.scene.width // self.scene.patch - 1) // 2 * self.scene.patch + 1

    def focal_pixels(self):
        """Pixels a world unit at one unit's distance, in the 600-pixel-high client."""
        return (self.client[3] / 2) / math.tan(math.radians(FIELD_OF_VIEW / 2))

    def test_first_picture_shows_the_model_from_its_start_view(self):
        first = self.start_at_home()
        self.screenshot(keep_as="real-model-first")
        shares = census(first, self.client, self.colours)
        # The model, not the grid, over the picture's bulk: it spans the middle row of the
        # picture and covers more than a third of it, as much as a box seen from 35 degrees
        # above fills a 4:3 frame.
        self.assertGreater(shares.textured, 0.33, shares)
        self.assertLess(shares.green, shares.textured / 5, shares)
        x, y, w, h = self.client
        self.assertTrue(self.textured(first.pixel(x + w // 2, y + h // 2)))
        # Where the scene's start and heights put the eye: the model's width along the middle
        # row is its width in world units seen from the rim's distance.
        extent, distance = self.geometry_of_start()
        expected = extent * self.focal_pixels() / distance
        self.assertLess(abs(self.middle_row_width(first) - expected), 0.02 * expected,
                        "the model spans %d pixels of the middle row, %.0f expected"
                        % (self.middle_row_width(first), expected))
        with open(self.log.name, "rb") as f:
            self.assertNotIn(b"Tarvok:", f.read())
        self.close()
        self.assertEqual(self.exit_code(), 0)

    def test_w_flies_along_the_line_of_sight_at_the_scenes_speed(self):
        first = self.start_at_home()
        speed = float(self.scene.words["speed"])
        extent, _ = self.geometry_of_start()
        focal = self.focal_pixels()
        # Three seconds at 8 units a second: 24 units nearer the rim, some 70 pixels wider
        # along the middle row. A key's start and end each count within a frame, and a
        # pixel each side within the picture, so the bounds are loose; the default speed of
        # 50 units a second would have flown 150 units, past the rim's points.
        seconds = 3.0
        self.hold("w", seconds)
        flown = self.steady_picture()
        self.screenshot(keep_as="real-model-flown")
        before, after = self.middle_row_width(first), self.middle_row_width(flown)
        travelled = extent * focal * (1.0 / before - 1.0 / after)
        self.assertGreater(travelled / (speed * seconds), 0.8,
                           "%.1f units in %g s at %g units a second (%d to %d pixels)"
                           % (travelled, seconds, speed, before, after))
        self.assertLess(travelled / (speed * seconds), 1.25,
                        "%.1f units in %g s at %g units a second (%d to %d pixels)"
                        % (travelled, seconds, speed, before, after))
        self.close()
        self.assertEqual(self.exit_code(), 0)
