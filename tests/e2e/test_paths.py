"""test_paths.py - a scene started from another folder: its heightmap, texture and font beside
the scene file, or the font where the packages install it, or beside the program.

The working directory of these runs holds options.txt alone (it is read from there), and the
scene is named by a relative path that goes up out of it.
"""

import os
import shutil

from harness import CONFIG, ViewerTestCase, census, is_grid_green, texture_colours
from tarvok_files import read_scene

# Where the font goes in a package, and where the program, below its root: the Linux packages'
# bin/ and share/tarvok/demo/, the Windows zip's top folder and its demo/.
LAYOUT = {
    "sdl": ("bin", "share/tarvok/demo"),
    "wine": ("", "demo"),
}


class SceneFromAnotherFolder(ViewerTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        scene = read_scene(CONFIG["demo"])
        cls.colours = texture_colours(os.path.join(CONFIG["demo"], scene.texture))

    def setUp(self):
        super().setUp()
        self.elsewhere = os.path.join(self.workdir, "elsewhere")
        self.write("elsewhere/options.txt", "800 600 500 24 0\n")
        separator = "\\" if CONFIG["program"] == "wine" else "/"
        self.scene = ".." + separator + "scene.txt"

    def move_font(self, folder):
        """Moves the demo's font image from beside the scene into folder (below the working
        copy), where the viewer finds it at the same relative path."""
        target = os.path.join(self.workdir, folder, "Data", "Font")
        os.makedirs(target, exist_ok=True)
        shutil.move(os.path.join(self.workdir, "Data", "Font", "baseFont.tga"), target)

    def program_copy(self):
        """A copy of the program in a package's layout below the working copy; its root."""
        root = os.path.join(self.workdir, "package")
        bindir = os.path.join(root, LAYOUT[CONFIG["program"]][0])
        os.makedirs(bindir, exist_ok=True)
        self.binary = os.path.join(bindir, os.path.basename(CONFIG["binary"]))
        shutil.copy2(CONFIG["binary"], self.binary)
        return root

    def assert_landscape_shown(self, binary=None):
        self.start(self.scene, cwd=self.elsewhere, binary=binary)
        self.wait_window()
        client = self.geometry()
        # A box on the way (a file not found) holds the start-up, and no landscape comes. Both
        # conditions: a window not yet drawn in may be all white, one of the texture's colours.
        shot = self.settled_screenshot(
            lambda s: s.count(client, is_grid_green) > 5000
            and census(s, client, self.colours).textured > 0.2, timeout=60,
            keep_as="scene-from-another-folder")
        self.assertGreater(census(shot, client, self.colours).textured, 0.2)
        self.assertGreater(shot.count(client, is_grid_green), 5000)
        self.assertIsNone(self.xwin("find", "ERROR"))
        self.assertIsNone(self.xwin("find", "Error"))
        self.close()
        self.assertEqual(self.exit_code(), 0)

    def test_heightmap_texture_and_font_beside_the_scene(self):
        self.assert_landscape_shown()

    def test_font_in_the_installed_data_folder(self):
        root = self.program_copy()
        self.move_font(os.path.join(root, LAYOUT[CONFIG["program"]][1]))
        self.assert_landscape_shown(self.binary)

    def test_font_beside_the_program(self):
        root = self.program_copy()
        self.move_font(os.path.join(root, LAYOUT[CONFIG["program"]][0]))
        self.assert_landscape_shown(self.binary)
