"""test_example_model.py - the importer's example elevation model, examples/dem.tif, is what
our own tools make of it (scripts/make-example-model.sh: make_terrain's fractal placed by
GDAL): the same heights, georeferencing and no-data value, and a projected coordinate system.

    test_example_model.py --make-terrain PATH --source-dir DIR
"""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np
from osgeo import gdal, osr

gdal.UseExceptions()
CONFIG = {}


class ExampleModel(unittest.TestCase):

    def test_committed_model_is_the_one_our_tools_make(self):
        committed = os.path.join(CONFIG["source"], "examples", "dem.tif")
        with tempfile.TemporaryDirectory() as work:
            made = os.path.join(work, "dem.tif")
            subprocess.run(["sh", os.path.join(CONFIG["source"], "scripts",
                                               "make-example-model.sh"),
                            CONFIG["make_terrain"], made], check=True, timeout=120)
            ours, theirs = gdal.Open(made), gdal.Open(committed)
            self.assertEqual((theirs.RasterXSize, theirs.RasterYSize), (769, 769))
            self.assertEqual(theirs.GetGeoTransform(), ours.GetGeoTransform())
            srs = osr.SpatialReference(wkt=theirs.GetProjection())
            self.assertTrue(srs.IsProjected())
            self.assertTrue(srs.IsSame(osr.SpatialReference(wkt=ours.GetProjection())))
            band, made_band = theirs.GetRasterBand(1), ours.GetRasterBand(1)
            self.assertEqual(band.GetNoDataValue(), made_band.GetNoDataValue())
            heights = band.ReadAsArray()
            self.assertTrue(np.array_equal(heights, made_band.ReadAsArray()),
                            "examples/dem.tif is not what scripts/make-example-model.sh makes")
            self.assertEqual((int(heights.min()), int(heights.max())), (400, 2200))
        # A few hundred KB, as a package carries it.
        self.assertLess(os.path.getsize(committed), 512 * 1024)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--make-terrain", required=True)
    parser.add_argument("--source-dir", required=True)
    options = parser.parse_args(argv)
    CONFIG["make_terrain"] = os.path.abspath(options.make_terrain)
    CONFIG["source"] = os.path.abspath(options.source_dir)
    suite = unittest.TestLoader().loadTestsFromTestCase(ExampleModel)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
