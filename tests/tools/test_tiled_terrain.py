"""test_tiled_terrain.py - make_terrain's tiled form read back through GDAL: its height and
texture tiles open as any raster does, and hold the overview's samples where the levels put
them; its scene names the overview and the pyramid.

    test_tiled_terrain.py --make-terrain PATH

Needs an interpreter with GDAL's Python bindings and numpy (Debian: python3-gdal).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy as np
from osgeo import gdal

gdal.UseExceptions()

CONFIG = {"make_terrain": None}
# Small enough that the overview is the whole map (level 0), so that it is the reference.
SIZE = 600


class TiledTerrainTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="tarvok_tiled_")
        subprocess.run([CONFIG["make_terrain"], "--tiles", cls.folder, str(SIZE), "3"],
                       check=True, capture_output=True)
        cls.overview = np.fromfile(os.path.join(cls.folder, "heights.raw"),
                                   dtype="<u2").reshape(SIZE, SIZE)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def raster(self, relative):
        return gdal.Open(os.path.join(self.folder, "tiles", relative))

    def test_gdal_reads_height_tiles_as_the_clamped_samples_of_their_level(self):
        for level, tx, tz in ((0, 0, 0), (0, 2, 1), (1, 1, 0), (2, 0, 0)):
            step = 1 << level
            tile = self.raster("heights/%d/%d/%d.png" % (level, tz, tx))
            self.assertEqual((tile.RasterXSize, tile.RasterYSize, tile.RasterCount),
                             (257, 257, 1))
            band = tile.GetRasterBand(1)
            self.assertEqual(band.DataType, gdal.GDT_UInt16)
            rows = np.minimum((tz * 256 + np.arange(257)) * step, SIZE - 1)
            columns = np.minimum((tx * 256 + np.arange(257)) * step, SIZE - 1)
            np.testing.assert_array_equal(band.ReadAsArray(),
                                          self.overview[np.ix_(rows, columns)],
                                          "level %d tile %d, %d" % (level, tx, tz))

    def test_gdal_reads_texture_tiles_as_rgb(self):
        tile = self.raster("texture/0/1/2.jpg")
        self.assertEqual((tile.RasterXSize, tile.RasterYSize, tile.RasterCount), (256, 256, 3))
        self.assertEqual(tile.GetRasterBand(1).DataType, gdal.GDT_Byte)
        self.assertGreater(float(tile.ReadAsArray().std()), 1.0)

    def test_scene_names_the_overview_and_the_pyramid(self):
        with open(os.path.join(self.folder, "scene.txt")) as f:
            words = f.read().split()
        self.assertEqual(words[:5], ["heights.raw", str(SIZE), str(SIZE), "2", "texture.tga"])
        for word in ("heights=16", "vertical=0.00390625", "lod=2", "tiles=tiles"):
            self.assertIn(word, words[5:])
        with open(os.path.join(self.folder, "tiles", "tiles.txt")) as f:
            index = f.read().splitlines()
        self.assertEqual(index[0], "tarvok-tiles 1")
        self.assertIn("low=%d" % self.overview.min(), index)
        self.assertIn("high=%d" % self.overview.max(), index)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--make-terrain", required=True)
    args, rest = parser.parse_known_args(argv)
    CONFIG["make_terrain"] = args.make_terrain
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main(sys.argv[1:])
