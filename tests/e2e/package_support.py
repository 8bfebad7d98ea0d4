"""package_support.py - what the tests of the packages share: the package that
scripts/package.sh made, a read-only installed demo, and the landscape a launcher must show."""

import glob
import os
import stat
import subprocess
import tempfile
import unittest

from harness import CONFIG, ViewerTestCase, census, is_grid_green, texture_colours


def find_package(pattern):
    """The one package of this kind in the packages folder; skips the class without it."""
    folder = CONFIG["packages"]
    found = sorted(glob.glob(os.path.join(folder, pattern))) if folder else []
    if len(found) != 1:
        raise unittest.SkipTest("no single %s in %s (scripts/package.sh makes it)"
                                % (pattern, folder))
    return found[0]


def make_read_only(path):
    for folder, _, files in os.walk(path):
        for name in [""] + files:
            full = os.path.join(folder, name)
            os.chmod(full, os.stat(full).st_mode & ~(stat.S_IWUSR | stat.S_IWGRP | stat.S_IWOTH))


class InstalledLandscape(ViewerTestCase):
    """What both package tests check once their launcher has been started."""

    demo = None  # the installed demo folder, set by each class

    @classmethod
    def tearDownClass(cls):
        # Writable again, or the scratch folder cannot be removed.
        if cls.demo:
            for folder, _, _ in os.walk(cls.demo):
                os.chmod(folder, 0o755)
        super().tearDownClass()

    def launch(self, command, cwd=None):
        """Starts a launcher from an empty directory (or cwd), so that only the demo it finds
        itself can give the viewer a scene."""
        elsewhere = cwd or tempfile.mkdtemp(prefix="elsewhere-", dir=self.scratch)
        self.log = open(os.path.join(self.workdir, "viewer.log"), "wb")
        self.viewer = subprocess.Popen(command, cwd=elsewhere, env=self.env,
                                       stdout=self.log, stderr=subprocess.STDOUT)
        return self.viewer

    def assert_landscape(self, keep_as, texture=None, least_grid=5000):
        self.wait_window()
        x, y, w, h = self.geometry()
        self.assertEqual((w, h), (800, 600))
        client = (x, y, w, h)
        colours = texture_colours(texture or os.path.join(self.demo, "terrain.tga"))

        def textured_share(shot):
            return census(shot, client, colours).textured

        shot = self.settled_screenshot(
            lambda s: s.count(client, is_grid_green) > least_grid and textured_share(s) > 0.2,
            keep_as=keep_as)
        self.assertGreater(textured_share(shot), 0.2, "no landscape in the window")
        self.assertGreater(shot.count(client, is_grid_green), least_grid, "no grid in the window")
