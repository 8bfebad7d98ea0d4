"""test_tiles.py - a scene with tiles=, on the real program: make_terrain's tile pyramid of a
2049² landscape drawn textured from its tiles, paged as the camera flies low over it, and a
pyramid that cannot be opened drawn as its overview after one line.
"""

import os
import shutil
import subprocess
import unittest

from harness import CONFIG, TITLE, ViewerTestCase, census, texture_colours

SIZE = 2049


def make_pyramid_scene(test):
    """make_terrain's pyramid scene of a SIZE² landscape in the test's working directory, as
    test.scene, and test.colours, its texture's colours that show the landscape."""
    make_terrain = CONFIG.get("make_terrain")
    if not make_terrain or not os.path.exists(make_terrain):
        raise unittest.SkipTest("make_terrain with --tiles was not built")
    test.scene = os.path.join(test.workdir, "pyramid")
    subprocess.run([make_terrain, "--tiles", test.scene, str(SIZE), "3"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Not its snow's near-white, which a window shows before its first frame too.
    test.colours = {c for c in texture_colours(os.path.join(test.scene, "texture.tga"))
                    if min(c) < 13}
    # Its far plane, which reaches past the model from the start: options.txt is read from
    # the working directory.
    shutil.copy(os.path.join(test.scene, "options.txt"), test.workdir)


class TilePyramid(ViewerTestCase):

    def setUp(self):
        super().setUp()
        make_pyramid_scene(self)

    def landscape(self, keep_as):
        """The first picture that shows the landscape in the overview's colours over a fifth of
        the client area, and the share it shows."""
        self.wait_window()
        client = self.geometry()
        x, y, w, h = client
        shot = self.settled_screenshot(lambda s: census(s, client, self.colours).textured > 0.2,
                                       keep_as=keep_as)
        return census(shot, client, self.colours).textured

    def test_the_pyramid_is_drawn_textured_and_flown_over(self):
        # The overview's heightmap is not read when the pyramid opens: without it, only the
        # pyramid can show the landscape.
        os.remove(os.path.join(self.scene, "heights.raw"))
        self.start(os.path.join("pyramid", "scene.txt"))
        share = self.landscape("tiles-start")
        self.assertGreater(share, 0.2, "no textured landscape (the viewer: %s)" % self.state())
        # Low over the model: tiles are paged in, and the picture stays the landscape.
        self.xdotool("search", "--name", "^%s$" % TITLE, "windowfocus", "--sync")
        self.xdotool("keydown", "w", "sleep", "4", "keyup", "w")
        self.assertGreater(self.landscape("tiles-flown"), 0.2)
        self.close()
        self.assertEqual(self.exit_code(), 0)
        self.assertEqual(self.printed(), [])

    def test_with_clearance_w_held_for_18_s_slides_over_the_pyramid(self):
        # At 120 units a second the 18 s fly 2160 units along the start view's line of sight,
        # which meets the model's middle 1900 units off: without the word, under the ground.
        path = os.path.join(self.scene, "scene.txt")
        with open(path) as f:
            words = [w for w in f.read().split() if not w.startswith("speed=")]
        for clearance in (True, False):
            with self.subTest(clearance=clearance):
                with open(path, "w") as f:
                    f.write(" ".join(words + ["speed=120"] + ["clearance=2"] * clearance) + "\n")
                self.start(os.path.join("pyramid", "scene.txt"))
                self.assertGreater(self.landscape("tiles-clearance-start"), 0.2)
                self.xdotool("search", "--name", "^%s$" % TITLE, "windowfocus", "--sync")
                self.xdotool("keydown", "w", "sleep", "18", "keyup", "w")
                x, y, w, h = client = self.geometry()
                view = (x, y, w, 2 * h // 3)
                shot = self.steady_picture_of(view)
                self.screenshot(keep_as="tiles-clearance-%s" % ("on" if clearance else "off"))
                share = census(shot, client, self.colours).textured
                if clearance:
                    self.assertGreater(share, 0.3, "the camera went into the ground")
                else:
                    self.assertLess(share, 0.01, "the flight should have gone under the ground")
                self.close()
                self.assertEqual(self.exit_code(), 0)
                self.log.close()
                self.log, self.viewer = None, None
                if CONFIG["program"] == "wine":
                    self.stop_wineserver()

    def steady_picture_of(self, view):
        self.view = view
        return self.steady_picture()

    def test_a_pyramid_that_cannot_be_opened_draws_the_overview(self):
        shutil.rmtree(os.path.join(self.scene, "tiles", "chunks"))
        self.start(os.path.join("pyramid", "scene.txt"))
        self.assertGreater(self.landscape("tiles-overview"), 0.2)
        self.close()
        self.assertEqual(self.exit_code(), 0)
        printed = self.printed()
        self.assertEqual(len(printed), 1, printed)
        self.assertIn("tile pyramid", printed[0])
        self.assertIn("drawing the overview instead", printed[0])
