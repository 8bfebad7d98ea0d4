"""test_import.py - an elevation model brought in with tarvok-import, as a user would: the
folder it writes is started as it stands and shows the landscape over the grid."""

import os
import subprocess

from harness import CONFIG, ViewerTestCase, census, is_grid_green, texture_colours
from tarvok_files import write_ascii_grid


class ImportedModel(ViewerTestCase):

    def setUp(self):
        super().setUp()
        if not CONFIG.get("importer") or not os.path.exists(CONFIG["importer"]):
            self.skipTest("tarvok-import was not built")

    def test_imported_folder_runs_as_it_stands_and_shows_the_landscape(self):
        source = os.path.join(self.workdir, "model.asc")
        write_ascii_grid(source)
        scene = os.path.join(self.workdir, "imported")
        result = subprocess.run([CONFIG["importer"], "-q", source, scene],
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        # Started in the folder the importer wrote, with nothing of the demo's beside it.
        self.workdir = scene
        colours = texture_colours(os.path.join(scene, "texture.tga"))
        self.start("scene.txt")
        self.wait_window()
        x, y, w, h = self.geometry()
        self.assertEqual((w, h), (800, 600))
        client = (x, y, w, h)

        # Both conditions: a window not yet drawn in may be all white, which the texture's
        # summits are too.
        shot = self.settled_screenshot(
            lambda s: census(s, client, colours).textured > 0.2
            and s.count(client, is_grid_green) > 2000, keep_as="imported")
        # The landscape fills a good part of the picture, in the texture's colours, and the
        # grid shows beside it.
        self.assertGreater(census(shot, client, colours).textured, 0.2)
        self.assertGreater(shot.count(client, is_grid_green), 2000)
        # Nothing the viewer had to live through: no line of its own on standard error.
        with open(self.log.name, "rb") as f:
            self.assertNotIn(b"Tarvok:", f.read())
        self.close()
        self.assertEqual(self.exit_code(), 0)
