"""test_import.py - an elevation model brought in with tarvok-import, as a user would: the
folder it writes is started as it stands and shows the landscape over the grid."""

import math
import os
import subprocess

from harness import CONFIG, ViewerTestCase, is_grid_green
from test_terrain import texture_cells, CELL

SIDE = 257


def ascii_grid(path):
    """A 257 x 257 ESRI ASCII grid of 30 m cells: a ridge running south-west to north-east
    with a summit near the north-east corner, a valley across the south, some sea-level
    nodata in the south-west corner."""
    rows = []
    for row in range(SIDE):
        north = 1.0 - row / (SIDE - 1)
        values = []
        for col in range(SIDE):
            east = col / (SIDE - 1)
            h = 400 + 900 * math.exp(-((east - 0.8) ** 2 + (north - 0.8) ** 2) * 12)
            h += 250 * math.sin(east * 9 + north * 5) - 200 * math.exp(-(north - 0.2) ** 2 * 40)
            values.append("-9999" if east + north < 0.08 else "%.1f" % h)
        rows.append(" ".join(values))
    with open(path, "w") as f:
        f.write("ncols %d\nnrows %d\nxllcorner 500000\nyllcorner 5000000\n"
                "cellsize 30\nNODATA_value -9999\n" % (SIDE, SIDE))
        f.write("\n".join(rows) + "\n")


class ImportedModel(ViewerTestCase):

    def setUp(self):
        super().setUp()
        if not CONFIG.get("importer") or not os.path.exists(CONFIG["importer"]):
            self.skipTest("tarvok-import was not built")

    def test_imported_folder_runs_as_it_stands_and_shows_the_landscape(self):
        source = os.path.join(self.workdir, "model.asc")
        ascii_grid(source)
        scene = os.path.join(self.workdir, "imported")
        result = subprocess.run([CONFIG["importer"], "-q", source, scene],
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        # Started in the folder the importer wrote, with nothing of the demo's beside it.
        self.workdir = scene
        cells = texture_cells(os.path.join(scene, "texture.tga"))
        self.start("scene.txt")
        self.wait_window()
        x, y, w, h = self.geometry()
        self.assertEqual((w, h), (800, 600))
        client = (x, y, w, h)

        def textured(r, g, b):
            return not is_grid_green(r, g, b) and (r // CELL, g // CELL, b // CELL) in cells

        # Both conditions: a window not yet drawn in may be all white, which the texture's
        # summits are too.
        shot = self.settled_screenshot(
            lambda s: s.count(client, textured) > 0.2 * w * h
            and s.count(client, is_grid_green) > 2000, keep_as="imported")
        # Sampled every fourth pixel both ways: the landscape fills a good part of the picture,
        # in the texture's colours, and the grid shows beside it.
        samples = [shot.pixel(px, py) for py in range(y, y + h, 4) for px in range(x, x + w, 4)]
        share = sum(1 for p in samples if textured(*p)) / len(samples)
        self.assertGreater(share, 0.2)
        self.assertGreater(shot.count(client, is_grid_green), 2000)
        # Nothing the viewer had to live through: no line of its own on standard error.
        with open(self.log.name, "rb") as f:
            self.assertNotIn(b"Tarvok:", f.read())
        self.close()
        self.assertEqual(self.exit_code(), 0)
