"""test_import.py - tarvok-import from outside: elevation files made here with GDAL, the
scene folders it writes read back byte by byte, beside the report it writes with --report.

    test_import.py --importer PATH --demo DIR [--test ID ...]   runs the tests (all by default)
    test_import.py --list                                        prints the id of every test

Needs an interpreter with GDAL's Python bindings and numpy (Debian: python3-gdal).
"""

import argparse
import json
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from xml.sax.saxutils import escape

import numpy as np
from osgeo import gdal, osr

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import tarvok_files  # noqa: E402
from tarvok_files import read_scene  # noqa: E402

gdal.UseExceptions()

CONFIG = {"importer": None, "demo": None}

# crs.txt: for a source that names its coordinate system, as every one these lists check does.
SCENE_FILES = {"scene.txt", "options.txt", "terrain.raw", "texture.tga", "crs.txt",
               "Data/Font/baseFont.tga", "Data/Font/LICENSE.txt"}
# The scene folder's whole tree as tree() gives it: its files and the folders that hold them.
SCENE_TREE = SCENE_FILES | {"Data/", "Data/Font/"}
GREY = (128, 128, 128)


# --- fixtures ----------------------------------------------------------------------------------

def utm_wkt():
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(32632)
    return srs.ExportToWkt()


def wgs84_wkt():
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    return srs.ExportToWkt()


def write_raster(path, heights, driver="GTiff", geotransform=None, wkt=None, nodata=None,
                 data_type=gdal.GDT_Float32, options=(), unit=None):
    """Writes heights (north row first) through GDAL; drivers that only copy get a MEM copy."""
    rows, cols = heights.shape
    memory = gdal.GetDriverByName("MEM").Create("", cols, rows, 1, data_type)
    if geotransform is not None:
        memory.SetGeoTransform(geotransform)
    if wkt is not None:
        memory.SetProjection(wkt)
    band = memory.GetRasterBand(1)
    if nodata is not None:
        band.SetNoDataValue(nodata)
    if unit is not None:
        band.SetUnitType(unit)
    band.WriteArray(heights)
    gdal.GetDriverByName(driver).CreateCopy(path, memory, options=list(options))
    memory = None


def write_vrt(path, size, wkt, geotransform, source=None, overview=None):
    """A VRT declaring size x size Float32 samples: read from `source` (never opened before its
    samples are), or from nowhere; `overview` (a file) its one overview."""
    band = ""
    if source is not None:
        band += ('<SimpleSource><SourceFilename relativeToVRT="0">%s</SourceFilename>'
                 '<SourceBand>1</SourceBand><SourceProperties RasterXSize="%d" RasterYSize="%d" '
                 'DataType="Float32" BlockXSize="256" BlockYSize="256"/></SimpleSource>'
                 % (escape(source), size, size))
    if overview is not None:
        band += ('<Overview><SourceFilename relativeToVRT="0">%s</SourceFilename>'
                 '<SourceBand>1</SourceBand></Overview>' % escape(overview))
    with open(path, "w") as f:
        f.write('<VRTDataset rasterXSize="%d" rasterYSize="%d"><SRS>%s</SRS>'
                '<GeoTransform>%s</GeoTransform><VRTRasterBand dataType="Float32" band="1">%s'
                '</VRTRasterBand></VRTDataset>'
                % (size, size, escape(wkt), ", ".join(repr(v) for v in geotransform), band))


def integer_ramp(cols=33, rows=21):
    """Rising 7 m a sample to the east and 3 m a sample to the north: every orientation
    mistake (a flip, a transposition) moves the lowest and highest samples."""
    col = np.arange(cols)[None, :]
    north = (rows - 1 - np.arange(rows))[:, None]
    return (500 + 7 * col + 3 * north).astype(np.float32)


def utm_geotransform(cell=30.0):
    return [500000.0, cell, 0.0, 5200000.0, 0.0, -cell]


# --- reading what was written ------------------------------------------------------------------

def read_heightmap(folder):
    """The heightmap's samples, rows x columns, as scene.txt lays them out: bytes, or with
    heights=16 unsigned little-endian 16-bit samples."""
    scene = read_scene(folder)
    kind = np.dtype("<u2") if scene.words.get("heights") == "16" else np.dtype(np.uint8)
    data = np.fromfile(os.path.join(folder, "terrain.raw"), dtype=kind)
    if data.size * kind.itemsize != os.path.getsize(os.path.join(folder, "terrain.raw")) \
            or data.size != scene.width * scene.depth:
        raise AssertionError("terrain.raw holds %d samples, not %d x %d"
                             % (data.size, scene.width, scene.depth))
    return data.reshape(scene.depth, scene.width)


def box_corners(report):
    """The eight corners of the model's box in world units, from the report's view."""
    box = report["view"]["box"]
    return [(x, y, z) for x in (0, box["extent_x"]) for y in (box["bottom"], box["top"])
            for z in (0, box["extent_z"])]


def read_tga(path, with_alpha=False):
    """(header fields, pixels as rows x cols x (r, g, b), or with_alpha (r, g, b, a), north row
    first)."""
    header, pixels = tarvok_files.read_tga(path, with_alpha)
    shape = (header["height"], header["width"], 4 if with_alpha else 3)
    return header, np.frombuffer(pixels, dtype=np.uint8).reshape(shape).astype(np.int32)


def texel_centres(size, samples):
    """Where texel centres fall in sample coordinates: the texture spans samples 0 to n-1."""
    return (np.arange(size) + 0.5) * (samples - 1) / size


def tree(root):
    """Every path under root (folders end in /), with the bytes of each file."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs:
            found[os.path.relpath(os.path.join(folder, name), root) + "/"] = None
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found


def remove_new(root, before):
    """Removes what is under root but not in before, so that one case's leftovers do not
    fail the next."""
    for path in sorted(set(tree(root)) - set(before), key=len):
        full = os.path.join(root, path)
        if os.path.isdir(full):
            shutil.rmtree(full, ignore_errors=True)
        elif os.path.lexists(full):
            os.remove(full)


class ImportTestCase(unittest.TestCase):

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tarvok-import-test-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        # The reports, apart from the work folder, whose every file the tests account for.
        self.reports = tempfile.mkdtemp(prefix="tarvok-import-reports-")
        self.addCleanup(shutil.rmtree, self.reports, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def run_import(self, *arguments, timeout=120):
        return subprocess.run([CONFIG["importer"], *arguments], capture_output=True, text=True,
                              timeout=timeout)

    def import_ok(self, source, out, *options):
        """Imports quietly with --report: the report, and what was printed."""
        report_path = os.path.join(self.reports, "report%d.json" % len(os.listdir(self.reports)))
        result = self.run_import("-q", "--report", report_path, *options, source, out)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stderr, "")
        with open(report_path) as f:
            return json.load(f), result.stdout

    def grid(self, report):
        """The model's samples along x and z, and the metres a sample."""
        grid = report["grid"]
        return grid["width"], grid["depth"], grid["cell_metres"]

    def heights(self, report):
        """The lowest and highest height, the top sample, the metres a step, the exaggeration."""
        heights = report["heights"]
        return (heights["lowest"], heights["highest"], heights["top_step"],
                heights["metres_a_step"], heights["exaggeration"])

    def assert_samples_follow(self, heightmap, heights, step, lowest_step=0):
        """The model in the heightmap's top-left corner as lowest_step + round((h - lowest) /
        step), nothing but zeros beside and below it. Half a step of slack only where the
        exact value is a tie, which float arithmetic may round either way."""
        rows, cols = heights.shape
        exact = lowest_step + (heights.astype(np.float64) - heights.min()) / step
        got = heightmap[:rows, :cols].astype(np.float64)
        off = np.abs(got - exact)
        tie = np.abs(exact - np.floor(exact) - 0.5) < 1e-3
        worst = np.unravel_index(np.argmax(np.where(tie, 0, off)), off.shape)
        self.assertTrue(np.all(off[~tie] < 0.5) and np.all(off[tie] <= 0.5 + 1e-3),
                        "sample at x=%d z=%d is %d, %.3f expected"
                        % (worst[1], worst[0], got[worst], exact[worst]))
        self.assertFalse(heightmap[rows:, :].any(), "rows below the model are not zero")
        self.assertFalse(heightmap[:, cols:].any(), "columns east of the model are not zero")

    def assert_view_holds_the_model(self, out, report):
        """scene.txt and options.txt give the report's view, and its far plane reaches every
        corner of the model's box from the start eye, which stands south of the model."""
        scene = read_scene(out)
        start = tarvok_files.scene_numbers(scene, "start")
        view = report["view"]
        for written, planned in zip(start, view["eye"] + view["target"]):
            self.assertAlmostEqual(written, planned, delta=1e-5 * max(1.0, abs(planned)))
        self.assertEqual(np.float32(scene.words["speed"]), np.float32(report["scene"]["speed"]))
        with open(os.path.join(out, "options.txt")) as f:
            far = int(f.read().split()[2])
        self.assertEqual(far, report["options"]["far_plane"])
        self.assertGreater(start[2], view["box"]["extent_z"])
        for corner in box_corners(report):
            self.assertGreater(far, math.dist(start[:3], corner))

    def assert_tree(self, root, expected):
        """root holds exactly the paths expected, folders (ending in /) included: an empty
        folder left inside counts as much as a file."""
        found = set(tree(root))
        self.assertEqual(found, set(expected), "%s: more %s, fewer %s" % (
            root, sorted(found - set(expected)), sorted(set(expected) - found)))

    def assert_nothing_left(self, before, result):
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertTrue(lines[0].startswith("tarvok-import: "), result.stderr)
        # The whole work folder as it was: no OUT_DIR, no staging beside it or inside it.
        after = tree(self.work)
        self.assertEqual(sorted(after), sorted(before), "left behind or removed: %s"
                         % sorted(set(after) ^ set(before)))
        self.assertEqual(after, before, "a file was changed")


# --- the tests ---------------------------------------------------------------------------------

class ReportDocumented(ImportTestCase):

    def test_every_field_of_the_report_and_of_its_view_is_in_the_importers_page(self):
        source = self.path("ramp.tif")
        write_raster(source, integer_ramp(), geotransform=utm_geotransform(), wkt=utm_wkt())
        report, _ = self.import_ok(source, self.path("scene"))
        page = os.path.join(os.path.dirname(os.path.abspath(CONFIG["demo"])), "docs",
                            "importer.md")
        with open(page, encoding="utf-8") as f:
            text = f.read()
        table = text[text.index("\n## The report\n"):]
        fields = list(report) + list(report["view"]) + list(report["view"]["box"])
        self.assertEqual([f for f in fields if "`%s`" % f not in table], [],
                         "fields of the report that docs/importer.md does not tell")


class SceneFolder(ImportTestCase):

    def test_folder_holds_the_scene_files_and_nothing_else(self):
        source = self.path("ramp.tif")
        write_raster(source, integer_ramp(), geotransform=utm_geotransform(), wkt=utm_wkt())
        out = self.path("nested", "scene")
        report, stdout = self.import_ok(source, out)
        written = tree(out)
        self.assert_tree(out, SCENE_TREE)
        # Renamed into place whole: no staging folder beside it, nor beside its parent.
        self.assertEqual(os.listdir(self.path("nested")), ["scene"])
        self.assertEqual(sorted(os.listdir(self.work)), ["nested", "ramp.tif"])
        for name in ("baseFont.tga", "LICENSE.txt"):
            with open(os.path.join(CONFIG["demo"], "Data", "Font", name), "rb") as f:
                self.assertEqual(written["Data/Font/" + name], f.read(), name)

        width, depth, cell = self.grid(report)
        self.assertEqual((width, depth, cell), (33, 21, 30.0))
        heights, view = report["heights"], report["view"]
        # 16-bit heights, the start view, the speed, the camera's clearance (5 m is under the
        # near plane's 1.5 world units) and the map; the words as the report has them.
        scene = written["scene.txt"].decode()
        words = read_scene(out).words
        self.assertEqual(scene, "terrain.raw 33 21 2 texture.tga heights=16 vertical=%s start=%s "
                         "speed=1.6 lod=1 clearance=1.5 map=%s triangles=250000\n"
                         % (words["vertical"], words["start"], words["map"]))
        self.assertAlmostEqual(float(read_scene(out).words["vertical"]) / heights["vertical"],
                               1.0, places=7)
        self.assertEqual(written["options.txt"].decode(), "800 600 500 24 0\n")
        self.assert_view_holds_the_model(out, report)
        # The report tells what the folder holds, and the lines printed are the report's.
        self.assertEqual(report["scene"]["text"], scene)
        self.assertEqual(report["options"]["far_plane"], 500)
        self.assertEqual(set(report["files"]), SCENE_FILES)
        self.assertEqual((report["folder"], report["out_dir"]), (out, out))
        # 284 m over the shorter side's 600 m is more than 5 %: true scale.
        self.assertEqual((heights["bits"], heights["exaggeration"], heights["exaggeration_rule"]),
                         (16, 1, "true_scale"))
        self.assertEqual(heights["top_step"], 65535)
        self.assertEqual(stdout, (
            "{source}: 33 x 21 samples\n"
            "Grid: 33 x 21 samples of 30 m (one world unit), north up\n"
            "Heights: 500.0 m to 784.0 m as 16-bit steps {low} to 65535: {step:.4g} m a height "
            "step, vertical exaggeration 1 x (true scale: the relief stands at 5 % of the "
            "shorter side or more)\n"
            "  warning: spiky: the relief stands at 47 % of the shorter side, over 25 %: the "
            "model shows as needles (--exaggeration below 0.528)\n"
            "Start: over the south edge looking north, 35 degrees down, from ({x:.0f}, {y:.0f}, "
            "{z:.0f}), the lowest ground {ground:.3g} world units above the grid; the keys fly "
            "1.6 world units a second, 20 s across\n"
            "Wrote {out}: terrain.raw (33 x 21, drawn by level of detail, lod=1), texture.tga "
            "(128 x 64), "
            "scene.txt, options.txt (far plane 500), crs.txt (EPSG:32632 WGS 84 / UTM zone 32N), "
            "Data/Font/\n"
            "View it: tarvok {out}/scene.txt\n").format(
                source=source, out=out, low=heights["lowest_step"],
                step=heights["metres_a_step"], x=view["eye"][0], y=view["eye"][1],
                z=view["eye"][2], ground=view["box"]["bottom"]))

        header, pixels = read_tga(os.path.join(out, "texture.tga"))
        self.assertEqual((header["id_length"], header["colour_map"], header["type"],
                          header["x_origin"], header["y_origin"], header["bits"],
                          header["descriptor"]), (0, 0, 2, 0, 0, 24, 0))
        # The largest powers of two at most 4 texels a cell of the 32 x 20 cells: 128 x 64,
        # not 256 (from the 33 samples) nor 128 (rounding 80 up); without a hole, 24 bits.
        self.assertEqual((header["width"], header["height"]), (128, 64))
        self.assertEqual((report["texture"]["width"], report["texture"]["height"]), (128, 64))
        self.assertEqual(header["size"], 18 + 128 * 64 * 3)

    def test_force_writes_the_scene_into_a_folder_and_keeps_its_other_files(self):
        source = self.path("ramp.tif")
        write_raster(source, integer_ramp(), geotransform=utm_geotransform(), wkt=utm_wkt())
        out = self.path("scene")
        os.makedirs(os.path.join(out, "Data", "Font"))
        keep = {"notes.md": b"mine\n", "Data/other.tga": b"not the importer's"}
        for name, data in keep.items():
            with open(os.path.join(out, name), "wb") as f:
                f.write(data)
        with open(os.path.join(out, "scene.txt"), "w") as f:
            f.write("old.raw 3 3 2 old.tga\n")
        self.import_ok(source, out, "--force")
        written = tree(out)
        self.assert_tree(out, SCENE_TREE | set(keep))
        for name, data in keep.items():
            self.assertEqual(written[name], data, name)
        self.assertTrue(written["scene.txt"].decode().startswith("terrain.raw 33 21 2 texture.tga "))
        self.assertEqual(sorted(os.listdir(self.work)), ["ramp.tif", "scene"])
        # An empty folder needs no --force, and keeps no staging folder inside.
        empty = self.path("empty")
        os.mkdir(empty)
        self.import_ok(source, empty)
        self.assert_tree(empty, SCENE_TREE)
        self.assertEqual(sorted(os.listdir(self.work)), ["empty", "ramp.tif", "scene"])


class ForceReplace(ImportTestCase):

    def test_force_swaps_in_a_whole_new_folder_or_leaves_the_old_one_as_it_was(self):
        source = self.path("ramp.tif")
        write_raster(source, integer_ramp(), geotransform=utm_geotransform(), wkt=utm_wkt())
        out = self.path("scene")
        os.makedirs(os.path.join(out, "Data", "Font"))
        os.makedirs(os.path.join(out, "maps", "old"))
        mine = {"notes.md": b"mine\n", "maps/old/a.bin": b"\x00\x01", "Data/x.txt": b"x"}
        old = {"scene.txt": b"old.raw 3 3 2 old.tga\n", "terrain.raw": b"\x07" * 9,
               "Data/Font/baseFont.tga": b"old font"}
        for name, data in {**mine, **old}.items():
            with open(os.path.join(out, name), "wb") as f:
                f.write(data)
        os.chmod(os.path.join(out, "notes.md"), 0o600)
        os.utime(os.path.join(out, "notes.md"), ns=(10**18, 10**18))
        os.symlink("notes.md", os.path.join(out, "link"))
        os.chmod(os.path.join(out, "maps", "old"), 0o555)
        os.utime(os.path.join(out, "maps"), ns=(2 * 10**18, 2 * 10**18))
        os.chmod(out, 0o750)

        def state():
            """Every path's bytes, and its mode, modification time and file (not a copy)."""
            found = {}
            for path in tree(self.work):
                full = os.path.join(self.work, path)
                info = os.lstat(full)
                found[path] = (info.st_mode, info.st_ino if not path.endswith("/") else None,
                               info.st_mtime_ns if path != "scene/" else None)
            return found

        # A folder where the texture goes, found only once the scene is staged: the old
        # folder as it was, none of the scene's files in it.
        os.mkdir(os.path.join(out, "texture.tga"))
        before, before_state = tree(self.work), state()
        result = self.run_import("-q", "--force", source, out)
        self.assert_nothing_left(before, result)
        self.assertIn(out + "/texture.tga: a folder where the scene writes a file", result.stderr)
        self.assertEqual(state(), before_state)

        # Out of the way, the new folder goes in whole; the user's files are the same files,
        # with their modes and times, and the folder keeps its mode.
        os.rmdir(os.path.join(out, "texture.tga"))
        kept = {path: value for path, value in state().items()
                if path[len("scene/"):] in mine or path in ("scene/maps/", "scene/maps/old/",
                                                            "scene/link")}
        self.import_ok(source, out, "--force")
        written = tree(out)
        self.assert_tree(out, SCENE_TREE | set(mine) | {"link", "maps/", "maps/old/"})
        for name, data in mine.items():
            self.assertEqual(written[name], data, name)
        after = state()
        for path, value in kept.items():
            self.assertEqual(after[path], value, path)
        self.assertEqual(os.readlink(os.path.join(out, "link")), "notes.md")
        self.assertEqual(os.stat(out).st_mode & 0o7777, 0o750)
        self.assertNotEqual(written["terrain.raw"], old["terrain.raw"])
        self.assertEqual(sorted(os.listdir(self.work)), ["ramp.tif", "scene"])


class ReportFile(ImportTestCase):

    def test_the_report_replaces_a_file_or_goes_in_with_the_scene(self):
        source = self.path("ramp.tif")
        write_raster(source, integer_ramp(), geotransform=utm_geotransform(), wkt=utm_wkt())
        # Over an earlier report: replaced whole, its mode kept, nothing left beside it.
        report = os.path.join(self.reports, "report.json")
        with open(report, "w") as f:
            f.write("an earlier report, longer than nothing " * 400)
        os.chmod(report, 0o640)
        out = self.path("scene")
        result = self.run_import("-q", "--report", report, source, out)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        with open(report) as f:
            self.assertEqual(json.load(f)["folder"], out)
        self.assertEqual(os.stat(report).st_mode & 0o777, 0o640)
        self.assertEqual(os.listdir(self.reports), ["report.json"])
        # Inside a new OUT_DIR: one more file of the folder, which names the scene's own.
        second = self.path("second")
        result = self.run_import("-q", "--report", os.path.join(second, "report.json"),
                                 source, second)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        with open(os.path.join(second, "report.json")) as f:
            self.assertEqual(set(json.load(f)["files"]), SCENE_FILES)
        self.assert_tree(second, SCENE_TREE | {"report.json"})
        self.assertEqual(sorted(os.listdir(self.work)), ["ramp.tif", "scene", "second"])


class ProgressLines(ImportTestCase):

    def test_each_bar_ends_its_line_before_the_next_line(self):
        # A rotated source, whose warp skips blocks no source pixel reaches and so never
        # reports its end, beside an ordinary one.
        rotated = self.path("rotated.tif")
        write_raster(rotated, integer_ramp(300, 200), geotransform=(500000.0, 30.0, 10.0,
                                                                  5200000.0, 10.0, -30.0),
                     wkt=utm_wkt())
        plain = self.path("ramp.tif")
        write_raster(plain, integer_ramp(), geotransform=utm_geotransform(), wkt=utm_wkt())
        bar = re.compile(r"^(Resampling|Filling holes|Heightmap|Texture: [a-z ]+) "
                         r"0\.\.\.10\.\.\.20\.\.\.30\.\.\.40\.\.\.50\.\.\.60\.\.\.70\.\.\."
                         r"80\.\.\.90\.\.\.100 - done\.$")
        for source in (rotated, plain):
            with self.subTest(source=source):
                out = self.path(os.path.basename(source) + ".scene")
                result = self.run_import(source, out)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                bars = [line for line in result.stdout.splitlines() if "0..." in line]
                self.assertGreaterEqual(len(bars), 4, result.stdout)
                for line in bars:
                    self.assertRegex(line, bar)


class Heights(ImportTestCase):

    def test_ramp_bytes_for_each_source_and_height_scale(self):
        heights = integer_ramp()  # 33 x 21 samples, 284 m from lowest to highest
        sources = {
            "ramp.tif": dict(geotransform=utm_geotransform(), wkt=utm_wkt()),
            # No coordinate system: its coordinates taken as metres.
            "ramp.asc": dict(driver="AAIGrid", geotransform=utm_geotransform(),
                             data_type=gdal.GDT_Int32),
            # A raw band beside a text header, as BIL/ENVI exports come.
            "ramp.envi": dict(driver="ENVI", geotransform=utm_geotransform(), wkt=utm_wkt(),
                              data_type=gdal.GDT_Int16),
            # No georeferencing at all: the first row is north, cells are --cell-size.
            "ramp.png": dict(driver="PNG", data_type=gdal.GDT_UInt16),
        }
        for name, how in sources.items():
            write_raster(self.path(name), heights, **how)
        cases = [
            # source, options, cell metres, exaggeration, its rule. The shorter side is 20
            # cells: 5 % of it is 30 m on 30 m cells, under the 284 m relief.
            ("ramp.tif", [], 30.0, 1.0, "true_scale"),
            ("ramp.tif", ["--exaggeration", "10"], 30.0, 10.0, "asked"),
            # More than a byte would hold: 16 bits take any exaggeration.
            ("ramp.tif", ["--exaggeration", "27"], 30.0, 27.0, "asked"),
            ("ramp.asc", [], 30.0, 1.0, "true_scale"),
            ("ramp.envi", [], 30.0, 1.0, "true_scale"),
            ("ramp.png", [], 1.0, 1.0, "true_scale"),
            # 5 % of 20 cells of 600 m is 600 m: raised 600 / 284 times.
            ("ramp.png", ["--cell-size", "600"], 600.0, 600 / 284, "raised"),
            # 5 % of 60 km is 3 km, 10.6 times the relief: the cap.
            ("ramp.png", ["--cell-size", "3000"], 3000.0, 10.0, "capped"),
        ]
        # Drawn by level of detail, the heightmap the model itself; or, with --no-lod, by
        # patches, the model in the corner of a map twice its size.
        layouts = [([], (33, 21), "1"), (["--no-lod"], (66, 42), None)]
        cases = [(name, layout + options, cell, exaggeration, rule, shape, lod)
                 for layout, shape, lod in layouts
                 for name, options, cell, exaggeration, rule in cases]
        for index, (name, options, cell, exaggeration, rule, shape, lod) in enumerate(cases):
            with self.subTest(source=name, options=options):
                out = self.path("out%d" % index)
                report, _ = self.import_ok(self.path(name), out, *options)
                width, depth, cell_metres = self.grid(report)
                self.assertEqual((width, depth), (33, 21))
                self.assertAlmostEqual(cell_metres / cell, 1.0, places=12)
                low, high, top, step, got = self.heights(report)
                self.assertEqual((low, high), (500.0, 784.0))
                self.assertAlmostEqual(got / exaggeration, 1.0, places=12)
                self.assertEqual(report["heights"]["exaggeration_rule"], rule)
                scene = read_scene(out)
                self.assertEqual(scene[:5], ("terrain.raw", *shape, 2, "texture.tga"))
                self.assertEqual(scene.words.get("lod"), lod)
                self.assertEqual(report["grid"]["lod"], lod is not None)
                self.assertEqual(report["scene"]["lod"], 1 if lod else 0)
                self.assertEqual(scene.words["heights"], "16")
                # The scene draws a step at vertical world units, a world unit a cell: the
                # exaggeration exactly.
                vertical = float(scene.words["vertical"])
                self.assertEqual(np.float32(vertical), np.float32(report["heights"]["vertical"]))
                self.assertAlmostEqual(vertical * cell_metres / step / exaggeration, 1.0,
                                       places=7)
                # The relief over the whole 16-bit range, from a lowest step that lifts the
                # ground off the grid by eight of the depth buffer's steps at the far plane.
                lowest_step = report["heights"]["lowest_step"]
                self.assertIn(top, (65534, 65535))
                self.assertEqual(top - lowest_step, round(284 / step))
                far = report["options"]["far_plane"]
                self.assertGreaterEqual(lowest_step * vertical,
                                        max(0.25, 8 * far * far / 2 ** 24) * (1 - 1e-6))
                self.assertLess(lowest_step * vertical, 0.5)
                heightmap = read_heightmap(out)
                self.assert_samples_follow(heightmap, heights, step, lowest_step)
                self.assertEqual(heightmap[:21, :33].min(), lowest_step)
                self.assert_view_holds_the_model(out, report)

    def test_eight_bit_bytes_for_each_source_and_height_scale_as_before(self):
        heights = integer_ramp()
        write_raster(self.path("ramp.tif"), heights, geotransform=utm_geotransform(),
                     wkt=utm_wkt())
        write_raster(self.path("ramp.png"), heights, driver="PNG", data_type=gdal.GDT_UInt16)
        cases = [
            # source, options, cell metres, metres a step, the rule
            # The default's rule, as with 16 bits: 5 % of the 600 m shorter side is under the
            # 284 m relief, which stands at true scale, a step a cell.
            ("ramp.tif", [], 30.0, 30.0, "true_scale"),
            ("ramp.tif", ["--true-scale"], 30.0, 30.0, "asked"),
            ("ramp.tif", ["--exaggeration", "10"], 30.0, 3.0, "asked"),
            # Just under the largest exaggeration (255 * 30 / 284 = 26.94): 254.7 steps.
            ("ramp.tif", ["--exaggeration", "26.9"], 30.0, 30.0 / 26.9, "asked"),
            # 5 % of 6 km is 300 m: raised 300 / 284 times, its steps the cell over that.
            ("ramp.png", ["--cell-size", "300"], 300.0, 284.0, "raised"),
            ("ramp.png", ["--cell-size", "30", "--true-scale"], 30.0, 30.0, "asked"),
        ]
        layouts = [([], (33, 21), ["clearance", "lod", "speed", "start", "triangles"]),
                   (["--no-lod"], (66, 42), ["clearance", "speed", "start"])]
        cases = [(name, layout + options, cell, step, rule, shape, words)
                 for layout, shape, words in layouts
                 for name, options, cell, step, rule in cases]
        for index, (name, options, cell, step, rule, shape, words) in enumerate(cases):
            with self.subTest(source=name, options=options):
                out = self.path("out%d" % index)
                report, _ = self.import_ok(self.path(name), out, "--bits", "8", *options)
                low, high, top, printed_step, exaggeration = self.heights(report)
                self.assertEqual((low, high), (500.0, 784.0))
                self.assertEqual(top, round(284 / step))
                self.assertAlmostEqual(printed_step / step, 1.0, places=3)
                self.assertAlmostEqual(exaggeration / (cell / step), 1.0, places=2)
                self.assertEqual(report["heights"]["exaggeration_rule"], rule)
                scene = read_scene(out)
                # Bytes a world unit apart, as scene files always were; the view is new, and
                # the map for a source on one.
                self.assertEqual(scene[:5], ("terrain.raw", *shape, 2, "texture.tga"))
                self.assertEqual(sorted(scene.words),
                                 sorted(words + (["map"] if name == "ramp.tif" else [])))
                self.assert_samples_follow(read_heightmap(out), heights, step)
                self.assert_view_holds_the_model(out, report)

    def test_a_flat_model_and_a_gentle_one_are_drawn_soundly_and_shaded(self):
        cols, rows = 97, 97
        x = np.arange(cols)[None, :]
        z = np.arange(rows)[:, None]
        models = {
            "flat": np.full((rows, cols), 12.0, np.float32),
            # Half a metre of swell on 30 m cells: at ten times, slopes of under 2 degrees.
            "gentle": (12.0 + 0.5 * np.sin(x / 6.0) * np.cos(z / 9.0)).astype(np.float32),
        }
        for name, heights in models.items():
            with self.subTest(model=name):
                source = self.path(name + ".tif")
                write_raster(source, heights, geotransform=utm_geotransform(), wkt=utm_wkt())
                out = self.path(name)
                report, _ = self.import_ok(source, out)
                self.assertEqual(report["heights"]["exaggeration"], 10)
                self.assertEqual(report["heights"]["exaggeration_rule"],
                                 "flat" if name == "flat" else "capped")
                model = read_heightmap(out)[:rows, :cols]
                self.assertGreater(model.min(), 0)
                self.assertAlmostEqual(model.min() * report["heights"]["vertical"],
                                       report["view"]["box"]["bottom"], places=5)
                self.assert_view_holds_the_model(out, report)
                _, texture = read_tga(os.path.join(out, "texture.tga"))
                light = texture.sum(axis=2)
                if name == "flat":
                    self.assertEqual(model.max(), model.min())
                    self.assertEqual(light.max(), light.min())
                else:
                    # The swell shows in the shading: at the scene's ten times its light
                    # would change by 7 levels of 255 from slope to slope (the channels' sum
                    # by some 20); raised until its steep slopes shade at 15 degrees, by 80.
                    self.assertGreater(report["texture"]["shading_factor"], 10)
                    self.assertGreater(np.percentile(light, 95) - np.percentile(light, 5), 150)


class Coverage(ImportTestCase):

    def test_the_level_of_detail_map_is_the_model_at_the_source_resolution(self):
        cases = [
            # source cols x rows, options, model samples expected, note expected
            ((33, 21), [], (33, 21), None),
            ((40, 30), [], (40, 30), None),        # even sides keep every sample
            ((20, 61), [], (20, 61), None),        # portrait
            ((17, 17), ["--size", "33"], (33, 33), None),  # upsampled
            ((2049, 20), [], (2049, 20), None),    # past the patches' cap of 1025
            ((2049, 20), ["--no-lod"], (1025, 9), "capped at 1025"),
        ]
        for index, ((cols, rows), options, (width, depth), note) in enumerate(cases):
            with self.subTest(source=(cols, rows), options=options):
                heights = 1000.0 + np.arange(cols)[None, :] + np.arange(rows)[:, None]
                source = self.path("model%d.tif" % index)
                write_raster(source, heights.astype(np.float32),
                             geotransform=utm_geotransform(10.0), wkt=utm_wkt())
                out = self.path("out%d" % index)
                # Drawn so that the heights take 100 of the bytes on the source's 10 m cells
                # (200 on the upsampled model's 5 m ones).
                exaggeration = "%.17g" % (10.0 * 100 / np.ptp(heights))
                report, _ = self.import_ok(source, out, "--bits", "8", "--exaggeration",
                                           exaggeration, *options)
                self.assertEqual(self.grid(report)[:2], (width, depth))
                notes = "\n".join(report["notes"])
                if note:
                    self.assertIn(note, notes)
                else:
                    self.assertNotIn("capped", notes)
                heightmap = read_heightmap(out)
                lod = "--no-lod" not in options
                self.assertEqual(read_scene(out).words.get("lod"), "1" if lod else None)
                if lod:
                    self.assertEqual(heightmap.shape, (depth, width))
                # The heights rise from 0 at the north-west corner to 100 at the south-east;
                # in between each sample is its share of the way, rounded.
                if (width, depth) == (cols, rows):
                    self.assert_samples_follow(heightmap, heights,
                                               report["heights"]["metres_a_step"])
                # The model box's far corner is the last sample: the texture and the view
                # span the same cells the patches would.
                box = report["view"]["box"]
                self.assertEqual((box["extent_x"], box["extent_z"]), (width - 1, depth - 1))
                self.assert_view_holds_the_model(out, report)

    def test_patches_reach_the_far_edges_of_the_model(self):
        cases = [
            # source cols x rows, options, model samples expected, note expected
            ((33, 21), [], (33, 21), None),
            ((40, 30), [], (39, 29), None),               # even sides: one sample less
            ((37, 23), ["--patch", "4"], (37, 21), None),
            ((20, 61), [], (19, 61), None),               # portrait
            ((50, 50), ["--patch", "6", "--size", "40"], (37, 37), "rounded down to 37"),
            ((17, 17), ["--size", "33"], (33, 33), None),  # upsampled
            ((1100, 20), [], (1025, 17), "capped at 1025"),
            ((1100, 20), ["--patch", "4"], (1097, 17), None),  # its cap is 2049
            ((4101, 9), ["--size", "4101"], (4101, 9), None),  # texture at its 4096 cap
        ]
        for index, ((cols, rows), options, (width, depth), note) in enumerate(cases):
            with self.subTest(source=(cols, rows), options=options):
                # Lowest only at the north-west corner, far below the rest: every sample
                # away from it is well above byte 0, so the model's edges show against the
                # zero padding.
                heights = 1000.0 + np.arange(cols)[None, :] + np.arange(rows)[:, None]
                heights[0, 0] = 0
                source = self.path("model%d.tif" % index)
                write_raster(source, heights.astype(np.float32),
                             geotransform=utm_geotransform(10.0), wkt=utm_wkt())
                out = self.path("out%d" % index)
                report, _ = self.import_ok(source, out, "--no-lod", *options)
                self.assertEqual(self.grid(report)[:2], (width, depth))
                notes = "\n".join(report["notes"])
                if note:
                    self.assertIn(note, notes)
                else:
                    self.assertNotIn("capped", notes)
                _, map_width, map_depth, s, _ = read_scene(out)[:5]
                self.assertEqual(s, int(options[options.index("--patch") + 1])
                                 if "--patch" in options else 2)
                # The viewer's own count of patches.
                self.assertEqual((map_width // s - 1) // 2 * s, width - 1)
                self.assertEqual((map_depth // s - 1) // 2 * s, depth - 1)
                heightmap = read_heightmap(out)
                self.assertTrue(heightmap[:depth, width - 1].all(), "east edge without data")
                self.assertTrue(heightmap[depth - 1, :width].all(), "south edge without data")
                self.assertFalse(heightmap[depth:, :].any() or heightmap[:, width:].any())
                header, _ = read_tga(os.path.join(out, "texture.tga"))
                # At most 4 texels a cell, a power of two, at most 4096.
                expected = [min(4096, 1 << ((4 * (n - 1)).bit_length() - 1))
                            for n in (width, depth)]
                self.assertEqual([header["width"], header["height"]], expected)


class Geographic(ImportTestCase):

    def test_degrees_become_metres_at_the_centre_latitude(self):
        # 121 x 121 samples of 1/1200 degree around 47 N: cells 0.68 as wide as they are high.
        n = 121
        col = np.arange(n)[None, :]
        north = (n - 1 - np.arange(n))[:, None]
        source = self.path("geographic.tif")
        write_raster(source, (1000.0 + 2.0 * col + 3.0 * north).astype(np.float32),
                     geotransform=[7.0, 1 / 1200, 0.0, 47.0 + n / 2400, 0.0, -1 / 1200],
                     wkt=wgs84_wkt())
        out = self.path("out")
        report, _ = self.import_ok(source, out)
        width, depth, cell = self.grid(report)
        self.assertIn("geographic coordinates: converted to metres at latitude 47.000",
                      report["notes"])
        # Cells as narrow as the source's keep its samples across, and take more down.
        self.assertEqual(width, n)
        exact = n / math.cos(math.radians(47.0))
        self.assertLess(abs(depth - exact), 1)
        # 1/1200 degree of longitude at 47 degrees is about 63.2 m.
        self.assertAlmostEqual(cell / 63.2, 1.0, delta=0.01)
        # Heights linear in longitude and latitude stay linear on the grid: east rises by the
        # same step everywhere, and the north is higher than the south.
        model = read_heightmap(out)[:depth, :width].astype(int)
        heights = report["heights"]
        self.assertEqual((model[0, width - 1], model[depth - 1, 0]),
                         (heights["top_step"], heights["lowest_step"]))
        # In metres: the warper's transformation is exact to an eighth of a source sample, a
        # quarter of a metre here.
        metres = (model - heights["lowest_step"]) * heights["metres_a_step"]
        east = np.diff(metres, axis=1)
        # The first and last rows lie within the source's outer half sample, which the
        # bilinear resampling holds level rather than carry the slope past its last centre.
        south = np.diff(metres, axis=0)[1:-1]
        self.assertLess(east.max() - east.min(), 0.25)
        self.assertGreater(east.min(), 0)
        self.assertLess(south.max() - south.min(), 0.25)
        self.assertLess(south.max(), 0)


WGS84_A = 6378137.0
WGS84_E2 = 0.00669437999014


def ellipsoid_radii(lat):
    """The WGS 84 ellipsoid's radii of curvature at a latitude: along the meridian (north-
    south) and across it (east-west, the parallel's radius being this times cos lat)."""
    w = 1 - WGS84_E2 * math.sin(math.radians(lat)) ** 2
    return WGS84_A * (1 - WGS84_E2) / w ** 1.5, WGS84_A / math.sqrt(w)


def bumps(lons, lats, features, sigma_metres):
    """100 m ground with a 500 m round hill of sigma_metres on each (lon, lat) of features,
    on samples at lons x lats (centres), distances taken on the ellipsoid's local radii."""
    lon, lat = np.meshgrid(lons, lats)
    heights = np.full(lon.shape, 100.0)
    for flon, flat in features:
        meridian, normal = ellipsoid_radii(flat)
        dlon = (lon - flon + 180) % 360 - 180
        # Across the pole a hill lies on both sides of it: distances on the polar plane.
        if abs(flat) > 80:
            rho = lambda la: meridian * np.radians(90 - np.abs(la))
            x = rho(lat) * np.sin(np.radians(lon)) - rho(flat) * math.sin(math.radians(flon))
            y = rho(lat) * np.cos(np.radians(lon)) - rho(flat) * math.cos(math.radians(flon))
            d2 = x ** 2 + y ** 2
        else:
            d2 = (np.radians(dlon) * normal * np.cos(np.radians(lat))) ** 2 + \
                 (np.radians(lat - flat) * meridian) ** 2
        heights += 500.0 * np.exp(-d2 / (2 * sigma_metres ** 2))
    return heights.astype(np.float32)


def hill_centres(model, count):
    """The (x, z) centre of each of the `count` hills in a model, in samples: the mean of
    the samples well above the ground around each of its highest points."""
    above = model - np.median(model)
    centres = []
    work = above.copy()
    for _ in range(count):
        z, x = np.unravel_index(np.argmax(work), work.shape)
        peak = above[z, x]
        zs, xs = np.nonzero(above > 0.3 * peak)
        near = (xs - x) ** 2 + (zs - z) ** 2 < (0.15 * max(model.shape)) ** 2
        weights = above[zs[near], xs[near]] - 0.3 * peak
        centres.append((np.average(xs[near], weights=weights),
                        np.average(zs[near], weights=weights)))
        work[zs[near], xs[near]] = 0
    return centres


class HighLatitudes(ImportTestCase):

    def model_distance(self, out, report, count, pair):
        width, depth, cell = self.grid(report)
        step = report["heights"]["metres_a_step"]
        model = read_heightmap(out)[:depth, :width].astype(np.float64) * step
        centres = sorted(hill_centres(model, count))
        (x0, z0), (x1, z1) = centres[pair[0]], centres[pair[1]]
        return math.hypot(x1 - x0, z1 - z0) * cell

    def test_a_svalbard_tile_comes_out_true_east_west_and_north_south(self):
        # 77 to 79 N, 10 to 14 E on cells of 1/120 degree: the equirectangular grid, true at
        # 78 N, would stretch the north edge 9 % east-west. Hills on the north-west,
        # north-east and south-west, 78.8 and 77.2 N.
        cols, rows = 480, 240
        lons = 10.0 + (np.arange(cols) + 0.5) * 4 / cols
        lats = 79.0 - (np.arange(rows) + 0.5) * 2 / rows
        features = [(10.6, 78.8), (13.4, 78.8), (10.6, 77.2)]
        source = self.path("svalbard.tif")
        write_raster(source, bumps(lons, lats, features, 3000.0),
                     geotransform=[10.0, 4 / cols, 0.0, 79.0, 0.0, -2 / rows], wkt=wgs84_wkt())
        out = self.path("out")
        report, _ = self.import_ok(source, out, "--size", "1200")
        meridian, normal = ellipsoid_radii(78.8)
        east_west = normal * math.cos(math.radians(78.8)) * math.radians(2.8)
        meridian, _ = ellipsoid_radii(78.0)
        north_south = meridian * math.radians(1.6)
        # Sorted west to east, then south to north: the south-west hill, the north-west's,
        # the north-east's.
        self.assertAlmostEqual(self.model_distance(out, report, 3, (1, 2)) / east_west, 1.0,
                               delta=0.002)
        self.assertAlmostEqual(self.model_distance(out, report, 3, (0, 1)) / north_south, 1.0,
                               delta=0.002)
        note = [n for n in report["notes"] if n.startswith("geographic coordinates")]
        self.assertEqual(len(note), 1, report["notes"])
        self.assertIn("on a transverse Mercator grid centred on latitude 78.000, longitude "
                      "12.000", note[0])
        self.assertIn("stretch east-west by 9.0 %", note[0])

    def test_an_antarctic_cap_round_the_pole_comes_out_true(self):
        # 85 to 90 S on cells of 1 x 0.05 degree; hills 3 degrees from the pole, a quarter
        # turn apart. On the pole's plane they are sqrt(2) times their distance from it apart,
        # within 0.03 % of the geodesic.
        cols, rows = 360, 100
        lons = -180.0 + (np.arange(cols) + 0.5)
        lats = -85.0 - (np.arange(rows) + 0.5) * 0.05
        features = [(0.0, -87.0), (90.0, -87.0)]
        source = self.path("antarctic.tif")
        write_raster(source, bumps(lons, lats, features, 20000.0),
                     geotransform=[-180.0, 1.0, 0.0, -85.0, 0.0, -0.05], wkt=wgs84_wkt())
        out = self.path("out")
        report, _ = self.import_ok(source, out, "--size", "1000")
        meridian, _ = ellipsoid_radii(-90.0)
        # The angle between them seen from the earth's centre, on the sphere of the pole's
        # radius of curvature.
        colatitude = math.radians(3.0)
        angle = math.acos(math.cos(colatitude) ** 2)
        geodesic = meridian * angle
        self.assertAlmostEqual(self.model_distance(out, report, 2, (0, 1)) / geodesic, 1.0,
                               delta=0.002)
        self.assertTrue(any(n.startswith("geographic coordinates: converted to metres on an "
                                         "azimuthal equidistant grid centred on the south "
                                         "pole") for n in report["notes"]), report["notes"])
        # Square and round: as wide as deep, the corners outside the cap without heights.
        width, depth, _ = self.grid(report)
        self.assertLessEqual(abs(width - depth), 1)
        self.assertGreater(report["gaps"]["missing"], 0.2 * width * depth)


class GeographicResolution(ImportTestCase):

    def test_samples_are_kept_along_both_sides_whichever_is_longer_in_metres(self):
        # 30 arc-second cells around 49.8 N, 597 m wide and 926 m tall: 95 x 90 samples are
        # longer across in samples and down in metres, 90 x 95 longer down in both.
        cell = 1 / 120
        cases = [
            # columns, rows, the model's columns, rows
            (95, 90, 95, 140),
            (90, 95, 90, 148),
        ]
        for cols, rows, width, depth in cases:
            with self.subTest(samples=(cols, rows)):
                source = self.path("lux%dx%d.tif" % (cols, rows))
                heights = (300 + 2 * np.arange(cols)[None, :] + np.arange(rows)[:, None])
                write_raster(source, heights.astype(np.float32),
                             geotransform=[5.7, cell, 0.0, 49.8 + rows * cell / 2, 0.0, -cell],
                             wkt=wgs84_wkt())
                report, _ = self.import_ok(source, self.path("out%d" % cols))
                self.assertEqual(self.grid(report)[:2], (width, depth))
                self.assertAlmostEqual(self.grid(report)[2] / (926.6 * math.cos(
                    math.radians(49.8))), 1.0, delta=0.01)
                self.assertEqual(report["gaps"]["missing"], 0)


class Srtm(ImportTestCase):

    def test_srtm_tile_with_voids(self):
        # One 3-arc-second tile, N46E007: 1201 x 1201 big-endian int16 samples, -32768 for
        # no data. A hill on a plain, with two voids.
        n = 1201
        col = np.arange(n)[None, :] / (n - 1)
        north = 1.0 - np.arange(n)[:, None] / (n - 1)
        heights = 800 + 2000 * np.exp(-((col - 0.7) ** 2 + (north - 0.7) ** 2) * 8)
        heights = np.round(heights).astype(np.int16)
        heights[300:306, 300:306] = -32768   # small: filled
        # 120 x 100 samples, about 70 x 85 on the grid: large only for the 64-sample cap (an
        # eighth of the grid would be 88 x 128).
        heights[800:900, 150:270] = -32768
        valid = heights[heights != -32768]
        source = self.path("N46E007.hgt")
        write_raster(source, heights, driver="SRTMHGT", data_type=gdal.GDT_Int16,
                     geotransform=[7.0 - 1 / 2400, 1 / 1200, 0.0, 47.0 + 1 / 2400, 0.0,
                                   -1 / 1200], wkt=wgs84_wkt(), nodata=-32768)
        self.assertEqual(os.path.getsize(source), n * n * 2)
        with open(source, "rb") as f:
            self.assertEqual(int.from_bytes(f.read(2), "big", signed=True), heights[0, 0])

        out = self.path("out")
        # At the patches' cap, against which the voids were sized.
        report, _ = self.import_ok(source, out, "--no-lod")
        width, depth, cell = self.grid(report)
        self.assertIn("longer side capped at 1025 samples, to stay interactive (--size to change)",
                      report["notes"])
        self.assertEqual(depth, 1025)
        exact = depth * math.cos(math.radians(46.5))
        self.assertLessEqual(width, exact)
        self.assertGreater(width, exact - 3)
        # 1201 samples of 92.7 m over 1025.
        self.assertAlmostEqual(cell / (1201 * 92.7 / 1025), 1.0, delta=0.01)
        low, high, top, _, _ = self.heights(report)
        self.assertIn(top, (65534, 65535))
        self.assertGreaterEqual(low, valid.min() - 0.5)
        self.assertLessEqual(high, valid.max() + 0.5)
        self.assertGreater(high - low, 0.95 * (valid.max() - valid.min()))
        filled, missing = report["gaps"]["filled"], report["gaps"]["missing"]
        self.assertGreater(filled, 0)
        self.assertGreater(missing, 60 * 80)

        model = read_heightmap(out)[:depth, :width]
        # Near enough where a source sample falls: the grid spans the tile, a little narrower.
        def at(source_row, source_col):
            return (round(source_row * (depth - 1) / (n - 1)),
                    round(source_col * (width - 1) / (n - 1)))
        small = at(303, 303)
        self.assertGreater(model[small], model.min())
        # The large void is filled from the plain around it, which rises from the model's
        # lowest corner towards the hill: above the lowest, below the hill's slopes.
        large = at(850, 210)
        inside = model[large[0] - 20:large[0] + 21, large[1] - 20:large[1] + 21]
        self.assertGreater(inside.min(), model.min())
        self.assertLess(inside.max() - model.min(), 0.05 * (top - model.min()))
        # The summit where the hill is: the middle of the samples at the top.
        top_z, top_x = np.nonzero(model >= top - 50)
        self.assertLess(abs(top_z.mean() - 0.3 * (depth - 1)), 3)
        self.assertLess(abs(top_x.mean() - 0.7 * (width - 1)), 3)
        self.assert_view_holds_the_model(out, report)


class NoData(ImportTestCase):

    def test_small_holes_are_filled_and_large_gaps_cut_out_over_heights_from_their_rims(self):
        # 97 x 49: a hole counts as small up to 12 samples across (x) and 6 down (z).
        cols, rows = 97, 49
        col = np.arange(cols)[None, :]
        north = (rows - 1 - np.arange(rows))[:, None]
        heights = (500.0 + 2.0 * col + 3.0 * north).astype(np.float32)
        holes = {
            "3 x 3": ((slice(20, 23), slice(10, 13)), True),
            "12 across": ((slice(30, 31), slice(20, 32)), True),
            "13 across": ((slice(40, 41), slice(20, 33)), False),
            "6 down": ((slice(5, 11), slice(50, 51)), True),
            "7 down": ((slice(20, 27), slice(50, 51)), False),
            # The north-east corner: far larger than any hole.
            "corner": ((slice(0, 16), slice(64, 97)), False),
        }
        for where, _ in holes.values():
            heights[where] = -9999
        source = self.path("holes.tif")
        write_raster(source, heights, geotransform=utm_geotransform(), wkt=utm_wkt(),
                     nodata=-9999)
        out = self.path("out")
        report, stdout = self.import_ok(source, out)
        self.assertEqual(self.grid(report)[:2], (cols, rows))
        model = read_heightmap(out)[:rows, :cols].astype(int)
        bytes_out = self.path("bytes")
        self.import_ok(source, bytes_out, "--bits", "8")
        byte_model = read_heightmap(bytes_out)[:rows, :cols].astype(int)
        counts = {True: 0, False: 0}
        large = np.zeros(model.shape, bool)
        for name, (where, filled) in holes.items():
            with self.subTest(hole=name):
                counts[filled] += heights[where].size
                if not filled:
                    large[where] = True
                gap = np.zeros(model.shape, bool)
                gap[where] = True
                rim = np.zeros(model.shape, bool)
                rim[1:, :] |= gap[:-1, :]
                rim[:-1, :] |= gap[1:, :]
                rim[:, 1:] |= gap[:, :-1]
                rim[:, :-1] |= gap[:, 1:]
                rim &= ~gap
                # Filled or cut out, between the lowest and highest of the samples around it,
                # in both bits: no plate below the land, no 0 in bytes.
                for grid in (model, byte_model):
                    self.assertGreaterEqual(grid[where].min(), grid[rim].min())
                    self.assertLessEqual(grid[where].max(), grid[rim].max())
                if filled:
                    continue
                # Its edge runs on from its rim: each sample beside the land is the mean of
                # the land beside it (to a step), so that the cut edge shows no wall.
                for z, x in zip(*np.nonzero(gap)):
                    known = [model[j, i] for j, i in ((z - 1, x), (z + 1, x), (z, x - 1),
                                                     (z, x + 1))
                             if 0 <= j < rows and 0 <= i < cols and not gap[j, i]]
                    if known:
                        self.assertLessEqual(abs(model[z, x] - np.mean(known)), 1.0, (z, x))
        self.assertEqual((report["gaps"]["filled"], report["gaps"]["missing"]),
                         (counts[True], counts[False]))
        self.assertIn("No data: %d samples filled by interpolation, %d left without a height "
                      "(holes in the terrain, holes=1)\n" % (counts[True], counts[False]),
                      stdout)
        self.assertEqual(read_scene(out).words["holes"], "1")
        self.assertEqual(read_scene(bytes_out).words["holes"], "1")

        # A 32-bit texture, its alpha 0 exactly at the texels whose nearest sample is in a
        # large gap (the cut edge half way between a sample with a height and one without),
        # 255 elsewhere, over the small holes filled too.
        for folder in (out, bytes_out):
            header, texture = read_tga(os.path.join(folder, "texture.tga"), with_alpha=True)
            self.assertEqual((header["bits"], header["descriptor"]), (32, 8))
            th, tw = texture.shape[:2]
            self.assertEqual((tw, th), (256, 128))
            nearest_x = np.floor(texel_centres(tw, cols) + 0.5).astype(int)
            nearest_z = np.floor(texel_centres(th, rows) + 0.5).astype(int)
            expected = np.where(large[nearest_z[:, None], nearest_x[None, :]], 0, 255)
            self.assertTrue(np.array_equal(texture[:, :, 3], expected),
                            "%d texels' alpha wrong" % np.sum(texture[:, :, 3] != expected))
            # The colours under the cut are the filled heights', never the grey of old.
            self.assertFalse(np.all(texture[:, :, :3] == GREY, axis=2).any())


class Texture(ImportTestCase):

    def test_a_peak_in_the_north_east_is_brightest_there(self):
        # 65 x 49 samples, flat but for one peak at x = 48, z = 12.
        cols, rows = 65, 49
        x = np.arange(cols)[None, :]
        z = np.arange(rows)[:, None]
        peak = (48, 12)
        heights = 200 + 600 * np.exp(-((x - peak[0]) ** 2 + (z - peak[1]) ** 2) / 40.0)
        source = self.path("peak.tif")
        write_raster(source, heights.astype(np.float32), geotransform=utm_geotransform(),
                     wkt=utm_wkt())
        out = self.path("out")
        self.import_ok(source, out)
        model = read_heightmap(out)[:rows, :cols]
        self.assertEqual(np.unravel_index(np.argmax(model), model.shape), (peak[1], peak[0]))

        _, texture = read_tga(os.path.join(out, "texture.tga"))
        th, tw = texture.shape[:2]
        # 4 texels a cell across its 64 cells, 128 / 48 down its 48: the largest power of two.
        self.assertEqual((tw, th), (256, 128))
        # Shaded at that resolution from the heights resampled between the samples, not a
        # cell's texels alike: on the peak's slopes next texels along a row differ.
        xs, zs = texel_centres(tw, cols), texel_centres(th, rows)
        slope = (np.hypot(xs[None, :-1] - peak[0], zs[:, None] - peak[1]) > 2) & \
            (np.hypot(xs[None, :-1] - peak[0], zs[:, None] - peak[1]) < 8)
        same = np.all(texture[:, 1:] == texture[:, :-1], axis=2)
        self.assertLess(same[slope].mean(), 0.2)
        # Whitest: snow on top, the plain around it green.
        whiteness = texture.min(axis=2)
        row, column = np.unravel_index(np.argmax(whiteness), whiteness.shape)
        tx, tz = texel_centres(tw, cols)[column], texel_centres(th, rows)[row]
        self.assertLess(math.hypot(tx - peak[0], tz - peak[1]), 3.0, (tx, tz))
        self.assertGreater(whiteness[row, column], 150)
        for corner in ((0, 0), (th - 1, 0), (th - 1, tw - 1)):  # on the plain: green
            r, g, b = texture[corner]
            self.assertGreater(g, max(r, b), corner)
        # Earth tones on the slopes, never blue: red and blue in the right places of the file.
        red, blue = texture[:, :, 0], texture[:, :, 2]
        self.assertTrue(np.all(red >= blue - 1))
        self.assertGreater((red - blue).max(), 30)


class SeaLevel(ImportTestCase):

    def test_a_model_spanning_0_m_is_blue_below_it_and_land_above_it(self):
        # 65 x 33 samples rising 10 m a sample eastwards, from `west` metres, with a ripple
        # north-south so that the light is not flat.
        cols, rows = 65, 33
        x = np.arange(cols)[None, :]
        z = np.arange(rows)[:, None]
        colours = self.path("colours.txt")
        with open(colours, "w") as f:
            f.write("0% 200 30 30\n100% 30 200 30\n")
        cases = [
            # west edge's height, options, blue wanted below 0 m
            (-300.0, [], True),
            (-10.0, [], True),
            (10.0, [], False),     # all above 0: the land's colours, as ever
            (-700.0, [], False),   # all below 0: no coast to show, the land's ramp
            (-300.0, ["--colors", colours], False),  # the user's colours, whatever the heights
        ]
        for index, (west, options, sea) in enumerate(cases):
            with self.subTest(west=west, options=options):
                heights = (west + 10.0 * x + 2.0 * np.sin(z / 3.0)).astype(np.float32)
                source = self.path("coast%d.tif" % index)
                write_raster(source, heights, geotransform=utm_geotransform(), wkt=utm_wkt())
                out = self.path("out%d" % index)
                self.import_ok(source, out, *options)
                _, texture = read_tga(os.path.join(out, "texture.tga"))
                th, tw = texture.shape[:2]
                # The height under each texel: the ramp's, to the ripple's 2 m.
                under = np.broadcast_to(west + 10.0 * texel_centres(tw, cols), (th, tw))
                r, g, b = texture[:, :, 0], texture[:, :, 1], texture[:, :, 2]
                blue = (b > r + 20) & (b > g)
                below, above = under < -3.0, under > 3.0
                if sea:
                    self.assertTrue(blue[below].all(), "not blue below 0 m")
                    self.assertFalse(blue[above].any(), "blue above 0 m")
                    # Deeper is darker: the texels' brightness falls westwards under the sea.
                    brightness = texture.sum(axis=2).mean(axis=0)
                    deep = texel_centres(tw, cols) < (-west - 20.0) / 10.0
                    if deep.sum() > 8:
                        self.assertGreater(brightness[deep][-1], brightness[deep][0] + 30)
                else:
                    self.assertFalse(blue.any())


class Georeferencing(ImportTestCase):

    def test_coordinates_without_a_system_within_the_globe_are_degrees(self):
        # The downloads that leave out the .prj: a .bil of 3 arc-second cells at 36 N, an
        # ASCII grid of 0.05 degree cells at 46 N; and coordinates that are not degrees.
        n = 121
        bil = self.path("dem.bil")
        write_raster(bil, integer_ramp(n, n), driver="EHdr", data_type=gdal.GDT_Int16,
                     geotransform=[7.0, 1 / 1200, 0.0, 36.0 + n / 2400, 0.0, -1 / 1200])
        asc = self.path("coarse.asc")
        write_raster(asc, integer_ramp(20, 20), driver="AAIGrid",
                     geotransform=[7.0, 0.05, 0.0, 46.5, 0.0, -0.05])
        # A local grid of 1 m cells from 0, 0: within the globe as well, so taken as degrees
        # unless --srs none says they are metres.
        local = self.path("local.asc")
        write_raster(local, integer_ramp(40, 30), driver="AAIGrid",
                     geotransform=[0.0, 1.0, 0.0, 30.0, 0.0, -1.0])
        utm = self.path("utm.tif")
        write_raster(utm, integer_ramp(), geotransform=utm_geotransform())
        for name in ("dem.prj", "coarse.prj", "local.prj"):
            self.assertFalse(os.path.exists(self.path(name)))
        assumed = ("no coordinate system: its coordinates, all within +-180 x +-90, taken as "
                   "WGS 84 degrees (--srs EPSG:CODE names another, --srs none takes them as "
                   "metres)")
        metres = "no coordinate system: its coordinates taken as metres (--srs)"
        cases = [
            # source, options, where the system came from, the note, metres a cell: the
            # samples' width, the narrower side of a geographic cell
            (bil, [], "degrees", assumed, (74.5, 75.2)),  # 3 arc-seconds at 36 N
            (asc, [], "degrees", assumed, (3800, 3870)),  # 0.05 degree at 46.25 N
            (local, [], "degrees", assumed, (1e5, 1.2e5)),
            (local, ["--srs", "none"], "none", metres, (1.0, 1.0)),
            (utm, [], "none", metres, (30.0, 30.0)),
        ]
        for index, (source, options, came_from, note, cell) in enumerate(cases):
            with self.subTest(source=os.path.basename(source), options=options):
                out = self.path("out%d" % index)
                report, printed = self.import_ok(source, out, *options)
                self.assertEqual(report["source"]["srs"]["from"], came_from)
                self.assertIn(note, report["notes"])
                self.assertIn(note, printed)
                self.assertEqual(sum(n.startswith("no coordinate system") for n in report["notes"]),
                                 1)
                self.assertFalse(any("degree" in n for n in report["notes"]
                                     if n.startswith("warning:")))
                self.assertGreaterEqual(self.grid(report)[2], cell[0])
                self.assertLessEqual(self.grid(report)[2], cell[1])
                if came_from == "degrees":
                    # What --srs EPSG:4326 makes of it, to the byte.
                    said, _ = self.import_ok(source, out + "-said", "--srs", "EPSG:4326")
                    self.assertEqual(said["grid"], report["grid"])
                    for name in ("terrain.raw", "texture.tga"):
                        with open(os.path.join(out, name), "rb") as a, \
                                open(os.path.join(out + "-said", name), "rb") as b:
                            self.assertEqual(a.read(), b.read(), name)

        # Three spellings of one coordinate system: one scene.
        said = [("EPSG code", "EPSG:4326"), ("WKT", wgs84_wkt()),
                ("PROJ string", "+proj=longlat +datum=WGS84 +no_defs")]
        results = []
        for index, (name, definition) in enumerate(said):
            with self.subTest(srs=name):
                out = self.path("spelt%d" % index)
                report, _ = self.import_ok(bil, out, "--srs", definition)
                self.assertEqual(report["source"]["srs"]["from"], "--srs")
                self.assertIn("geographic coordinates: converted to metres at latitude 36.000",
                              report["notes"])
                width, depth, cell = self.grid(report)
                self.assertEqual(width, n)
                self.assertLess(abs(depth - n / math.cos(math.radians(36.0))), 1)
                self.assertAlmostEqual(cell / (92.7 * math.cos(math.radians(36.0))), 1.0,
                                       delta=0.01)
                results.append((report["grid"], read_heightmap(out).tobytes()))
        self.assertEqual(results[1:], results[:1] * 2)

    def test_srs_replaces_the_files_own(self):
        # The ramp's UTM metres said to be US survey feet of a state plane.
        source = self.path("ramp.tif")
        write_raster(source, integer_ramp(), geotransform=utm_geotransform(), wkt=utm_wkt())
        report, _ = self.import_ok(source, self.path("out"), "--srs", "EPSG:2263")
        self.assertEqual(report["source"]["srs"]["from"], "--srs")
        self.assertIn("New York", report["source"]["srs"]["wkt"])
        self.assertAlmostEqual(self.grid(report)[2], 30 * 1200 / 3937, places=9)
        self.assertEqual(self.grid(report)[:2], (33, 21))


class ControlPoints(ImportTestCase):

    def test_control_points_and_rpcs_place_the_samples_as_gdalwarp_does(self):
        # The ramp and a geographic one, each placed by a geotransform, and the same samples
        # placed by control points (at the four corners and the middle) or by RPCs instead.
        cols, rows = 33, 21
        ramp = integer_ramp(cols, rows)
        wgs84 = osr.SpatialReference()
        wgs84.ImportFromEPSG(4326)
        utm = osr.SpatialReference()
        utm.ImportFromEPSG(32632)
        degrees = [7.0, 1 / 1200, 0.0, 47.0, 0.0, -1 / 1200]

        def placed(path, geotransform, srs, by):
            memory = gdal.GetDriverByName("MEM").Create("", cols, rows, 1, gdal.GDT_Float32)
            memory.GetRasterBand(1).WriteArray(ramp)
            if by == "geotransform":
                memory.SetGeoTransform(geotransform)
                memory.SetSpatialRef(srs)
            elif by == "gcps":
                g = geotransform
                memory.SetGCPs([gdal.GCP(g[0] + c * g[1], g[3] + r * g[5], 0, c, r)
                                for c, r in [(0, 0), (cols, 0), (0, rows), (cols, rows),
                                             (cols / 2, rows / 2)]], srs or "")
            else:
                # Columns the longitude and rows the latitude, through the RPCs' offsets and
                # scales: sample = SAMP_OFF + SAMP_SCALE * (lon - LONG_OFF) / LONG_SCALE.
                g = geotransform
                ones = " ".join(["1"] + ["0"] * 19)
                term = lambda k, sign: " ".join("%d" % sign if i == k else "0" for i in range(20))
                memory.SetMetadata({
                    "LINE_OFF": str(rows / 2 - 0.5), "SAMP_OFF": str(cols / 2 - 0.5),
                    "LAT_OFF": repr(g[3] + g[5] * rows / 2),
                    "LONG_OFF": repr(g[0] + g[1] * cols / 2),
                    "HEIGHT_OFF": "0", "LINE_SCALE": str(rows / 2), "SAMP_SCALE": str(cols / 2),
                    "LAT_SCALE": repr(-g[5] * rows / 2), "LONG_SCALE": repr(g[1] * cols / 2),
                    "HEIGHT_SCALE": "1000",
                    "LINE_NUM_COEFF": term(2, -1), "LINE_DEN_COEFF": ones,
                    "SAMP_NUM_COEFF": term(1, 1), "SAMP_DEN_COEFF": ones,
                }, "RPC")
            gdal.GetDriverByName("GTiff").CreateCopy(path, memory)

        cases = [
            # name, geotransform, coordinate system, placed by, the note, where the system
            # came from
            ("utm", utm_geotransform(), utm, "gcps", "placed by its 5 control points", "file"),
            ("degrees", degrees, wgs84, "gcps", "placed by its 5 control points", "file"),
            ("degrees", degrees, wgs84, "rpcs", "placed by its RPCs at height 0", "RPCs"),
            # Points in degrees that name no system, as the gridded ones are taken.
            ("degrees", degrees, None, "gcps", "placed by its 5 control points", "degrees"),
        ]
        for index, (name, geotransform, srs, by, note, came_from) in enumerate(cases):
            with self.subTest(source=name, by=by, srs=came_from):
                gridded = self.path("%s.tif" % name)
                placed(gridded, geotransform, srs or wgs84, "geotransform")
                expected, _ = self.import_ok(gridded, self.path("expected%d" % index))
                source = self.path("%s-%s-%d.tif" % (name, by, index))
                placed(source, geotransform, srs, by)
                out = self.path("out%d" % index)
                report, _ = self.import_ok(source, out)
                self.assertIn(note + ", as gdalwarp places it", report["notes"])
                self.assertEqual(report["source"]["srs"]["from"], came_from)
                self.assertEqual(self.grid(report)[:2], self.grid(expected)[:2])
                self.assertAlmostEqual(self.grid(report)[2], self.grid(expected)[2], places=6)
                for a, b in zip(report["heights_warp"]["extent"],
                                expected["heights_warp"]["extent"]):
                    self.assertAlmostEqual(a, b, delta=1e-3)
                self.assertEqual((report["heights"]["lowest"], report["heights"]["highest"]),
                                 (expected["heights"]["lowest"], expected["heights"]["highest"]))
                # Within a step of the samples the geotransform gives.
                step = expected["heights"]["metres_a_step"]
                got = read_heightmap(out).astype(np.int64)
                want = read_heightmap(self.path("expected%d" % index)).astype(np.int64)
                self.assertLessEqual(np.abs(got - want).max() * step, 0.05 + step)

        # Signed bytes are read through a view of their own, which keeps the points.
        memory = gdal.GetDriverByName("MEM").Create("", cols, rows, 1, gdal.GDT_Byte)
        signed = (-100 + 5 * np.arange(cols)[None, :] + np.arange(rows)[:, None]).astype(np.int8)
        memory.GetRasterBand(1).WriteArray(signed.view(np.uint8))
        memory.SetGCPs([gdal.GCP(500000 + 30 * c, 5200000 - 30 * r, 0, c, r)
                        for c, r in [(0, 0), (cols, 0), (0, rows), (cols, rows)]], utm)
        source = self.path("signed-gcps.tif")
        gdal.GetDriverByName("GTiff").CreateCopy(source, memory, options=["PIXELTYPE=SIGNEDBYTE"])
        report, _ = self.import_ok(source, self.path("signed"))
        self.assertIn("placed by its 4 control points, as gdalwarp places it", report["notes"])
        self.assertEqual(self.grid(report), (cols, rows, 30.0))
        self.assertEqual((report["heights"]["lowest"], report["heights"]["highest"]),
                         (-100.0, 80.0))

class SourceValues(ImportTestCase):

    def test_nodata_set_overridden_or_removed(self):
        heights = integer_ramp()
        block = (slice(5, 13), slice(10, 22))
        heights[block] = -9999
        sources = {"undeclared.tif": None, "declared.tif": -9999}
        for name, nodata in sources.items():
            write_raster(self.path(name), heights, geotransform=utm_geotransform(),
                         wkt=utm_wkt(), nodata=nodata)
        ramp_lowest = float(heights[heights > -9999].min())
        cases = [
            # source, options, lowest, samples without a height, where the value came from
            ("undeclared.tif", [], -9999.0, 0, ("none", None)),
            ("undeclared.tif", ["--nodata", "-9999"], ramp_lowest, 96, ("--nodata", -9999)),
            ("declared.tif", [], ramp_lowest, 96, ("file", -9999)),
            # A value no sample has: every sample is a height, the block's too.
            ("declared.tif", ["--nodata", "12345"], -9999.0, 0, ("--nodata", 12345)),
            ("declared.tif", ["--nodata", "none"], -9999.0, 0, ("none", None)),
        ]
        for index, (name, options, lowest, gaps, nodata) in enumerate(cases):
            with self.subTest(source=name, options=options):
                out = self.path("out%d" % index)
                report, _ = self.import_ok(self.path(name), out, *options)
                self.assertEqual(report["heights"]["lowest"], lowest)
                self.assertEqual(report["heights"]["highest"], 784.0)
                self.assertEqual(report["gaps"]["filled"] + report["gaps"]["missing"], gaps)
                self.assertEqual((report["source"]["nodata"]["from"],
                                  report["source"]["nodata"]["value"]), nodata)
                step = report["heights"]["metres_a_step"]
                model = read_heightmap(out)[:21, :33].astype(np.float64)
                # Away from the block, the samples of the ramp above the lowest height.
                outside = np.ones(heights.shape, bool)
                outside[block] = False
                exact = report["heights"]["lowest_step"] + (heights - lowest) / step
                self.assertLess(np.abs(model - exact)[outside].max(), 0.5 + 1e-3)

    def test_z_unit_says_what_the_band_does_not(self):
        cases = [
            # band unit, options, metres a unit, where that came from, a note expected
            (None, [], 1.0, "metres", False),
            ("ft", [], 0.3048, "band unit ft", False),
            ("ft", ["--z-unit", "m"], 1.0, "--z-unit", False),
            (None, ["--z-unit", "ft"], 0.3048, "--z-unit", False),
            (None, ["--z-unit", "0.01"], 0.01, "--z-unit", False),
            ("furlong", [], 1.0, "metres", True),
            ("furlong", ["--z-unit", "201.168"], 201.168, "--z-unit", False),
        ]
        for index, (unit, options, metres, came_from, note) in enumerate(cases):
            with self.subTest(unit=unit, options=options):
                source = self.path("ramp%d.tif" % index)
                write_raster(source, integer_ramp(), geotransform=utm_geotransform(),
                             wkt=utm_wkt(), unit=unit)
                report, _ = self.import_ok(source, self.path("out%d" % index), *options)
                self.assertEqual(report["source"]["z_unit"],
                                 {"from": came_from, "metres": metres})
                low, high = report["heights"]["lowest"], report["heights"]["highest"]
                # Within float's precision of the stored numbers times the unit.
                self.assertAlmostEqual(low / (500 * metres), 1.0, places=6)
                self.assertAlmostEqual(high / (784 * metres), 1.0, places=6)
                self.assertEqual(any("unknown" in n for n in report["notes"]), note)

    def test_signed_bytes_are_read_as_signed(self):
        cols, rows = 33, 21
        ramp = (-100 + 5 * np.arange(cols)[None, :] + np.arange(rows)[:, None]).astype(np.int8)
        holes = ramp.copy()
        holes[2:5, 2:5] = -128

        def signedbyte(path, values, nodata):
            memory = gdal.GetDriverByName("MEM").Create("", cols, rows, 1, gdal.GDT_Byte)
            memory.SetGeoTransform(utm_geotransform())
            memory.SetProjection(utm_wkt())
            band = memory.GetRasterBand(1)
            band.WriteArray(values.view(np.uint8))  # the bytes as they are stored
            if nodata is not None:
                band.SetNoDataValue(nodata)
            gdal.GetDriverByName("GTiff").CreateCopy(path, memory,
                                                     options=["PIXELTYPE=SIGNEDBYTE"])

        def int8(path, values, nodata):
            write_raster(path, values, geotransform=utm_geotransform(), wkt=utm_wkt(),
                         nodata=nodata, data_type=gdal.GDT_Int8)

        cases = [
            ("PIXELTYPE=SIGNEDBYTE", signedbyte, ramp, None, 0),
            ("PIXELTYPE=SIGNEDBYTE, no-data -128", signedbyte, holes, -128, 9),
            ("Int8", int8, ramp, None, 0),
        ]
        for index, (name, write, values, nodata, gaps) in enumerate(cases):
            with self.subTest(kind=name):
                if write is int8 and not hasattr(gdal, "GDT_Int8"):
                    self.skipTest("GDAL %s has no Int8 type" % gdal.__version__)
                source = self.path("signed%d.tif" % index)
                write(source, values, nodata)
                out = self.path("out%d" % index)
                report, _ = self.import_ok(source, out)
                self.assertTrue(report["source"]["signed_bytes"])
                self.assertIn("signed 8-bit samples: read as -128 to 127", report["notes"])
                self.assertEqual((report["heights"]["lowest"], report["heights"]["highest"]),
                                 (-100.0, 80.0))
                self.assertEqual(report["gaps"]["filled"] + report["gaps"]["missing"], gaps)
                if gaps == 0:
                    self.assert_samples_follow(read_heightmap(out), values.astype(np.float32),
                                               report["heights"]["metres_a_step"],
                                               report["heights"]["lowest_step"])


class HeightsInFeet(ImportTestCase):

    def test_a_map_in_feet_has_its_heights_in_its_feet_unless_told(self):
        us_foot = 1200 / 3937
        cases = [
            # coordinate system, band unit, options, metres a unit, where that came from, noted
            ("EPSG:2263", None, [], us_foot, "coordinate system unit US survey foot", True),
            ("EPSG:2913", None, [], 0.3048, "coordinate system unit foot", True),
            ("EPSG:2263", None, ["--z-unit", "m"], 1.0, "--z-unit", False),
            ("EPSG:2263", "m", [], 1.0, "band unit m", False),
            # A compound system's vertical part says the heights' unit. (In ENVI, which keeps
            # it and names no band unit; a GeoTIFF's band takes the vertical part's unit.)
            ("EPSG:2263+6360", None, [], us_foot, "coordinate system unit US survey foot", True),
            ("EPSG:2263+5703", None, [], 1.0, "metres", False),
            # A map in metres: metres, as always.
            ("EPSG:32632", None, [], 1.0, "metres", False),
        ]
        for index, (definition, unit, options, metres, came_from, noted) in enumerate(cases):
            with self.subTest(srs=definition, unit=unit, options=options):
                srs = osr.SpatialReference()
                srs.SetFromUserInput(definition)
                driver = "ENVI" if "+" in definition else "GTiff"
                source = self.path("ramp%d.%s" % (index, driver.lower()))
                write_raster(source, integer_ramp(), driver=driver, wkt=srs.ExportToWkt(),
                             unit=unit, geotransform=[1000000.0, 100.0, 0.0, 200000.0, 0.0,
                                                      -100.0])
                report, _ = self.import_ok(source, self.path("out%d" % index), *options)
                self.assertEqual(report["source"]["z_unit"]["from"], came_from)
                self.assertAlmostEqual(report["source"]["z_unit"]["metres"], metres, places=12)
                self.assertAlmostEqual(report["heights"]["lowest"] / (500 * metres), 1.0,
                                       places=6)
                self.assertAlmostEqual(report["heights"]["highest"] / (784 * metres), 1.0,
                                       places=6)
                said = [n for n in report["notes"] if "--z-unit m" in n]
                self.assertEqual(len(said), 1 if noted else 0, report["notes"])


class MapWords(ImportTestCase):

    def test_the_map_word_and_crs_txt_place_the_scene_on_the_sources_map(self):
        us_foot = 1200 / 3937
        feet = [1000000.0, 100.0, 0.0, 200000.0, 0.0, -100.0]
        degrees = [7.0 - 1 / 2400, 1 / 1200, 0.0, 47.0 + 1 / 2400, 0.0, -1 / 1200]
        cases = [
            # what, coordinate system, geotransform, samples, options, crs.txt's first line,
            # metres a height unit, source samples a world unit (None: resampled)
            ("UTM", "EPSG:32632", utm_geotransform(), (33, 21), [],
             "EPSG:32632 WGS 84 / UTM zone 32N", 1.0, 1),
            # Eastings and northings in the map's feet; heights in its feet, read out in metres.
            ("feet", "EPSG:2263", feet, (33, 21), [],
             "EPSG:2263 NAD83 / New York Long Island (ftUS)", us_foot, 1),
            # A pyramid's world unit is its overview's cell: every other sample here.
            ("pyramid", "EPSG:32632", utm_geotransform(), (1101, 21), ["--tiles"],
             "EPSG:32632 WGS 84 / UTM zone 32N", 1.0, 2),
            # Degrees: the map is the metric grid the model is made on, which crs.txt names.
            ("degrees", "EPSG:4326", degrees, (33, 21), [], "local equirectangular, WGS 84",
             1.0, None),
            # Metres of no coordinate system: the map, nothing to name.
            ("no system", None, utm_geotransform(), (33, 21), ["--srs", "none"], None, 1.0, 1),
        ]
        for index, (what, definition, g, (cols, rows), options, name, metres, step) in \
                enumerate(cases):
            with self.subTest(what):
                heights = integer_ramp(cols, rows)
                wkt = None
                if definition is not None:
                    srs = osr.SpatialReference()
                    srs.SetFromUserInput(definition)
                    wkt = srs.ExportToWkt()
                source = self.path("map%d.tif" % index)
                write_raster(source, heights, geotransform=g, wkt=wkt)
                out = self.path("out%d" % index)
                report, stdout = self.import_ok(source, out, *options)
                scene = read_scene(out)
                x0, y0, cell, z0, zstep = tarvok_files.scene_numbers(scene, "map")
                vertical = float(scene.words["vertical"])
                crs_path = os.path.join(out, "crs.txt")
                if name is None:
                    self.assertFalse(os.path.exists(crs_path))
                    self.assertIsNone(report["crs"])
                    grid_srs = None
                else:
                    with open(crs_path) as f:
                        first, rest = f.read().split("\n", 1)
                    self.assertEqual(first, name)
                    self.assertEqual(report["crs"], name)
                    self.assertIn("crs.txt (%s)" % name, stdout)
                    self.assertIn("crs.txt", report["files"])
                    grid_srs = osr.SpatialReference()
                    grid_srs.ImportFromWkt(rest.strip())
                if step is not None:
                    # World (0, 0) is the first sample's centre; a world unit `step` samples.
                    self.assertEqual((x0, y0, cell), (g[0] + g[1] / 2, g[3] + g[5] / 2,
                                                      g[1] * step))
                    if grid_srs is not None:
                        self.assertTrue(grid_srs.IsSame(srs))
                # Each sample's read-out, its map point carried back to the source and its
                # height in metres, is the source's height there (the ramp's, exact between
                # samples) to a height step.
                samples = read_heightmap(out).astype(np.float64)
                depth, width = samples.shape
                east = np.broadcast_to(x0 + np.arange(width)[None, :] * cell, samples.shape)
                north = np.broadcast_to(y0 - np.arange(depth)[:, None] * cell, samples.shape)
                if grid_srs is not None and not grid_srs.IsSame(srs):
                    grid_srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
                    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
                    back = osr.CoordinateTransformation(grid_srs, srs)
                    points = back.TransformPoints(np.column_stack([east.ravel(),
                                                                   north.ravel()]).tolist())
                    east = np.array([p[0] for p in points]).reshape(samples.shape)
                    north = np.array([p[1] for p in points]).reshape(samples.shape)
                col = (east - g[0]) / g[1] - 0.5
                row = (north - g[3]) / g[5] - 0.5
                inside = (col > -1e-6) & (col < cols - 1 + 1e-6) & (row > -1e-6) & \
                    (row < rows - 1 + 1e-6)
                self.assertGreater(inside.mean(), 0.9)
                source_height = (500 + 7 * col + 3 * (rows - 1 - row)) * metres
                read_out = z0 + samples * vertical * zstep
                worst = np.abs(read_out - source_height)[inside].max()
                self.assertLessEqual(worst, report["heights"]["metres_a_step"] + 1e-6)

        # A plain image of heights has no map: no map= word, no crs.txt.
        source = self.path("plain.png")
        write_raster(source, integer_ramp(), driver="PNG", data_type=gdal.GDT_UInt16)
        report, _ = self.import_ok(source, self.path("plain"))
        self.assertNotIn("map", read_scene(self.path("plain")).words)
        self.assertFalse(os.path.exists(self.path("plain", "crs.txt")))


class UndeclaredVoids(ImportTestCase):

    def test_minus_32768_of_a_signed_16_bit_band_without_no_data_is_no_data(self):
        heights = integer_ramp()
        heights[5:13, 10:22] = -32768  # 96 samples, the usual void of 16-bit elevations
        ramp_lowest = float(heights[heights > -32768].min())
        note = ("signed 16-bit samples without a no-data value: -32768, the usual void, taken "
                "as no data (--nodata none keeps it a height)")
        cases = [
            # data type, declared no-data, options, lowest, samples without a height, the
            # no-data value's source and value, the note
            (gdal.GDT_Int16, None, [], ramp_lowest, 96, ("signed 16-bit void", -32768), True),
            (gdal.GDT_Int16, None, ["--nodata", "none"], -32768.0, 0, ("none", None), False),
            # What the file or the user says no-data is, is what it is.
            (gdal.GDT_Int16, -9999, [], -32768.0, 0, ("file", -9999), False),
            (gdal.GDT_Int16, None, ["--nodata", "-9999"], -32768.0, 0, ("--nodata", -9999),
             False),
            # Only the signed 16-bit band's smallest number is a void.
            (gdal.GDT_Int32, None, [], -32768.0, 0, ("none", None), False),
        ]
        for index, (kind, nodata, options, lowest, gaps, came_from, noted) in enumerate(cases):
            with self.subTest(type=gdal.GetDataTypeName(kind), nodata=nodata, options=options):
                source = self.path("voids%d.tif" % index)
                write_raster(source, heights, geotransform=utm_geotransform(), wkt=utm_wkt(),
                             data_type=kind, nodata=nodata)
                report, _ = self.import_ok(source, self.path("out%d" % index), *options)
                self.assertEqual(report["heights"]["lowest"], lowest)
                self.assertEqual(report["gaps"]["filled"] + report["gaps"]["missing"], gaps)
                self.assertEqual((report["source"]["nodata"]["from"],
                                  report["source"]["nodata"]["value"]), came_from)
                self.assertEqual(note in report["notes"], noted, report["notes"])


class Bands(ImportTestCase):

    def scene_bytes(self, out):
        return {name: tree(out)[name] for name in ("terrain.raw", "texture.tga", "scene.txt")}

    def test_a_band_of_several_is_read_as_a_file_of_it_alone(self):
        # 3 Float32 bands of 800 x 800 with overviews, band 2 in feet with a scale and offset
        # of its own; and 2 signed-byte bands, band 2 the one with negative heights.
        n = 800
        col, row = np.arange(n)[None, :], np.arange(n)[:, None]
        layers = [(100.0 * b + (b + 1) * col + 2.0 * row).astype(np.float32) for b in (1, 2, 3)]

        def floats(path, arrays):
            memory = gdal.GetDriverByName("MEM").Create("", n, n, len(arrays), gdal.GDT_Float32)
            memory.SetGeoTransform(utm_geotransform())
            memory.SetProjection(utm_wkt())
            for index, values in enumerate(arrays):
                band = memory.GetRasterBand(index + 1)
                band.WriteArray(values)
                if values is layers[1]:
                    band.SetScale(0.5)
                    band.SetOffset(1000.0)
                    band.SetUnitType("ft")
            gdal.GetDriverByName("GTiff").CreateCopy(path, memory)
            memory = None
            dataset = gdal.Open(path, gdal.GA_Update)
            dataset.BuildOverviews("AVERAGE", [2, 4])
            dataset = None

        signed = [(-100 + 5 * np.arange(33)[None, :] + np.arange(21)[:, None] - 40 * b)
                  .astype(np.int8) for b in (0, 1)]

        def signed_bytes(path, arrays):
            memory = gdal.GetDriverByName("MEM").Create("", 33, 21, len(arrays), gdal.GDT_Byte)
            memory.SetGeoTransform(utm_geotransform())
            memory.SetProjection(utm_wkt())
            for index, values in enumerate(arrays):
                memory.GetRasterBand(index + 1).WriteArray(values.view(np.uint8))
            gdal.GetDriverByName("GTiff").CreateCopy(path, memory,
                                                     options=["PIXELTYPE=SIGNEDBYTE"])

        floats(self.path("three.tif"), layers)
        floats(self.path("first.tif"), layers[:1])
        floats(self.path("second.tif"), layers[1:2])
        signed_bytes(self.path("two-signed.tif"), signed)
        signed_bytes(self.path("second-signed.tif"), signed[1:])
        cases = [
            # several bands, options, the one band alone, band read, bands
            ("three.tif", [], "first.tif", 1, 3),
            ("three.tif", ["--band", "2"], "second.tif", 2, 3),
            # Read through the chosen band's overview of 200 x 200.
            ("three.tif", ["--band", "2", "--size", "200"], "second.tif", 2, 3),
            ("three.tif", ["--band", "3", "--region", "506000", "5191000", "509000", "5194000"],
             None, 3, 3),
            ("two-signed.tif", ["--band", "2"], "second-signed.tif", 2, 2),
        ]
        for index, (name, options, alone, band, bands) in enumerate(cases):
            with self.subTest(source=name, options=options):
                out = self.path("out%d" % index)
                report, _ = self.import_ok(self.path(name), out, *options)
                self.assertEqual((report["source"]["band"], report["source"]["bands"]),
                                 (band, bands))
                self.assertEqual("%d bands: band 1 taken as the heights (--band N for "
                                 "another)" % bands in report["notes"], not options)
                if alone is None:
                    # The window of band 3 alone: 100 x 100 samples of its ramp.
                    self.assertEqual(self.grid(report)[:2], (100, 100))
                    low = 300 + 4 * 200 + 2 * 200
                    self.assertEqual((report["heights"]["lowest"], report["heights"]["highest"]),
                                     (low, low + 4 * 99 + 2 * 99))
                    continue
                out_alone = self.path("alone%d" % index)
                alone_options = options[2:] if options[:1] == ["--band"] else options
                report_alone, _ = self.import_ok(self.path(alone), out_alone, *alone_options)
                self.assertEqual(report["source"]["read"], report_alone["source"]["read"])
                self.assertEqual(report["heights"], report_alone["heights"])
                self.assertEqual(self.scene_bytes(out), self.scene_bytes(out_alone))
                if "--size" in options:
                    self.assertEqual(report["source"]["read"]["overview"], 1)
                if name == "three.tif" and band == 2 and "--size" not in options:
                    # 0.5 ft a stored unit above 1000 ft.
                    self.assertAlmostEqual(report["heights"]["lowest"],
                                           (1000 + 0.5 * 200) * 0.3048, places=3)


class Subdatasets(ImportTestCase):

    def test_a_subdataset_is_read_by_its_name_as_gdal_names_it(self):
        if gdal.GetDriverByName("netCDF") is None:
            self.skipTest("this GDAL has no netCDF driver")
        # Two variables in one netCDF file, each a subdataset of 33 x 21 samples.
        memory = gdal.GetDriverByName("MEM").Create("", 33, 21, 2, gdal.GDT_Float32)
        memory.SetGeoTransform(utm_geotransform())
        memory.SetProjection(utm_wkt())
        memory.GetRasterBand(1).WriteArray(integer_ramp())
        memory.GetRasterBand(2).WriteArray(integer_ramp() + 1000)
        container = self.path("two variables.nc")
        gdal.GetDriverByName("netCDF").CreateCopy(container, memory)
        memory = None
        write_raster(self.path("ramp.tif"), integer_ramp() + 1000,
                     geotransform=utm_geotransform(), wkt=utm_wkt())
        for name in ('NETCDF:"%s":Band2' % container, "NETCDF:%s:Band2" % container):
            with self.subTest(name=name):
                out = self.path("out")
                report, _ = self.import_ok(name, out)
                self.assertEqual(report["source"]["path"], name)
                self.assertEqual((report["heights"]["lowest"], report["heights"]["highest"]),
                                 (1500.0, 1784.0))
                self.assertEqual(self.grid(report), (33, 21, 30.0))
                report_tif, _ = self.import_ok(self.path("ramp.tif"), self.path("tif"))
                self.assertEqual(read_heightmap(out).tobytes(),
                                 read_heightmap(self.path("tif")).tobytes())
                shutil.rmtree(out)
                shutil.rmtree(self.path("tif"))


class Region(ImportTestCase):

    def test_a_region_inside_or_crossing_the_edge_is_what_is_imported(self):
        heights = integer_ramp()  # 33 x 21 samples of 30 m from 500000, 5200000
        write_raster(self.path("ramp.tif"), heights, geotransform=utm_geotransform(),
                     wkt=utm_wkt())
        write_raster(self.path("ramp.png"), heights, driver="PNG", data_type=gdal.GDT_UInt16)
        cases = [
            # source, region, samples expected (rows, columns), clipped
            ("ramp.tif", ["500150", "5199520", "500780", "5199910"],
             (slice(3, 16), slice(5, 26)), False),
            # Past the west, north and south edges: cut back to them.
            ("ramp.tif", ["499000", "5199000", "500330", "5201000"],
             (slice(0, 21), slice(0, 11)), True),
            # Without georeferencing: columns and rows from the top left.
            ("ramp.png", ["5", "3", "26", "16"], (slice(3, 16), slice(5, 26)), False),
        ]
        for index, (name, region, (rows, cols), clipped) in enumerate(cases):
            with self.subTest(source=name, region=region):
                out = self.path("out%d" % index)
                report, _ = self.import_ok(self.path(name), out, "--region", *region)
                part = heights[rows, cols]
                self.assertEqual(self.grid(report)[:2], (part.shape[1], part.shape[0]))
                facts = report["source"]["region"]
                self.assertEqual(facts["window"], [cols.start, rows.start, part.shape[1],
                                                   part.shape[0]])
                self.assertEqual((facts["given"], facts["clipped"]), (True, clipped))
                self.assertEqual(any("--region reaches past" in n for n in report["notes"]),
                                 clipped)
                self.assertEqual((report["heights"]["lowest"], report["heights"]["highest"]),
                                 (part.min(), part.max()))
                self.assert_samples_follow(read_heightmap(out), part,
                                           report["heights"]["metres_a_step"],
                                           report["heights"]["lowest_step"])


class RotatedRegion(ImportTestCase):

    def test_a_region_of_a_rotated_source_is_the_region_at_its_resolution(self):
        # 200 x 200 samples of 30 m, the rows turned 30 degrees anticlockwise from east, the
        # heights a plane in map coordinates, so that every sample's height is known.
        n, cell, turn = 200, 30.0, math.radians(30.0)
        x0, y0 = 500000.0, 5200000.0
        g = [x0, cell * math.cos(turn), cell * math.sin(turn),
             y0, cell * math.sin(turn), -cell * math.cos(turn)]
        col, row = np.meshgrid(np.arange(n) + 0.5, np.arange(n) + 0.5)
        xs = g[0] + col * g[1] + row * g[2]
        ys = g[3] + col * g[4] + row * g[5]
        plane = lambda x, y: 500.0 + 0.02 * (x - x0) + 0.05 * (y - y0)
        source = self.path("rotated.tif")
        write_raster(source, plane(xs, ys).astype(np.float32), geotransform=g, wkt=utm_wkt())
        # Its top-left corner is its westmost, at 500000, 5200000; its middle at 504098,
        # 5198902; its rows run up to the east-north-east, its columns down to the
        # south-south-east.
        cases = [
            # region, the part of it inside the source, clipped
            ([503000, 5198000, 505000, 5200000], [503000, 5198000, 505000, 5200000], False),
            # Round its west corner: from the corner east, the region's top and bottom.
            ([498000, 5197000, 502000, 5201000], [500000, 5197000, 502000, 5201000], True),
        ]
        for index, (region, inside, clipped) in enumerate(cases):
            with self.subTest(region=region):
                out = self.path("out%d" % index)
                report, _ = self.import_ok(source, out, "--region", *map(str, region))
                width, depth, metres = self.grid(report)
                extent = report["heights_warp"]["extent"]
                facts = report["source"]["region"]
                self.assertEqual((facts["given"], facts["clipped"]), (True, clipped))
                self.assertEqual(any("--region reaches past" in n for n in report["notes"]),
                                 clipped)
                # What is asked for, to within a cell, on cells of the source's size.
                for got, asked in zip(extent, inside):
                    self.assertAlmostEqual(got, asked, delta=cell)
                self.assertAlmostEqual(metres / cell, 1.0, delta=0.02)
                if not clipped:
                    self.assertEqual((report["gaps"]["filled"], report["gaps"]["missing"]),
                                     (0, 0))
                else:
                    # Only the wedges north-west and south-west of the corner lack heights.
                    self.assertLess(report["gaps"]["missing"], 0.5 * width * depth)
                # Every height the plane's at its sample, where the source has one a sample in
                # from its edge, within what the warper's approximate transformation (an
                # eighth of a sample) and a step make of it.
                step = report["heights"]["metres_a_step"]
                model = read_heightmap(out)[:depth, :width].astype(np.float64)
                gx = extent[0] + (np.arange(width) + 0.5) * metres
                gy = extent[3] - (np.arange(depth) + 0.5) * metres
                mx, my = np.meshgrid(gx, gy)
                exact = report["heights"]["lowest_step"] + \
                    (plane(mx, my) - report["heights"]["lowest"]) / step
                determinant = g[1] * g[5] - g[2] * g[4]
                scol = ((mx - g[0]) * g[5] - (my - g[3]) * g[2]) / determinant
                srow = ((my - g[3]) * g[1] - (mx - g[0]) * g[4]) / determinant
                known = (scol > 1) & (scol < n - 1) & (srow > 1) & (srow < n - 1)
                self.assertGreater(known.sum(), 0.5 * width * depth)
                self.assertLess(np.abs(model - exact)[known].max() * step,
                                0.125 * cell * math.hypot(0.02, 0.05) + step)


class Footprint(ImportTestCase):

    def test_every_edge_holds_data_at_every_size(self):
        # 56 x 351 samples of 3 arc-seconds at 36 N: the box GDAL suggests for its warp reaches
        # some 45 m past its south and east edges, which left whole rows and columns there
        # without data once the model's cells were smaller than that.
        cols, rows = 56, 351
        heights = 1000.0 + np.arange(cols)[None, :] + np.arange(rows)[:, None]
        heights[0, 0] = 0  # byte 0 only near the north-west corner
        source = self.path("strip.tif")
        write_raster(source, heights.astype(np.float32), wkt=wgs84_wkt(),
                     geotransform=[7.0, 1 / 1200, 0.0, 36.0 + rows / 2400, 0.0, -1 / 1200])
        geographic = osr.SpatialReference()
        geographic.ImportFromEPSG(4326)
        geographic.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        for size in (None, 1025, 3501, 3851, 4097):
            with self.subTest(size=size):
                out = self.path("out%s" % size)
                report, _ = self.import_ok(source, out, *(["--size", str(size)] if size else []))
                width, depth, _ = self.grid(report)
                # By default, cells as narrow as the source's: more samples down than it has.
                if size:
                    self.assertEqual(depth, size)
                else:
                    self.assertEqual(width, cols)
                    self.assertLess(abs(depth - rows / math.cos(math.radians(36.0))), 1)
                self.assertEqual((report["gaps"]["filled"], report["gaps"]["missing"]), (0, 0))
                model = read_heightmap(out)[:depth, :width]
                self.assertTrue(model[depth - 1, :].all(), "south edge without data")
                self.assertTrue(model[:, width - 1].all(), "east edge without data")
                # The grid lies within the source's own outline, and spans it north to south.
                grid = osr.SpatialReference(wkt=report["heights_warp"]["srs_wkt"])
                grid.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
                carry = osr.CoordinateTransformation(geographic, grid)
                west, north, _ = carry.TransformPoint(7.0, 36.0 + rows / 2400)
                east, south, _ = carry.TransformPoint(7.0 + cols / 1200, 36.0 - rows / 2400)
                min_x, min_y, max_x, max_y = report["heights_warp"]["extent"]
                self.assertGreaterEqual(min_x, west - 1e-6)
                self.assertLessEqual(max_x, east + 1e-6)
                self.assertAlmostEqual(min_y, south, delta=1e-6)
                self.assertAlmostEqual(max_y, north, delta=1e-6)


class RotatedSources(ImportTestCase):

    def test_what_a_rotated_source_does_not_cover_is_no_data(self):
        # A constant 500 m tile turned 45 degrees: its corners of the grid lie outside it, some
        # in warp chunks that no source sample reaches, which the warper skips.
        n, cell, turn = 300, 30.0, math.radians(45)
        g = [500000.0, cell * math.cos(turn), cell * math.sin(turn),
             5200000.0, cell * math.sin(turn), -cell * math.cos(turn)]
        source = self.path("rotated.tif")
        write_raster(source, np.full((n, n), 500.0, np.float32), wkt=utm_wkt(), geotransform=g)
        out = self.path("out")
        report, stdout = self.import_ok(source, out)
        self.assertEqual((report["heights"]["lowest"], report["heights"]["highest"]),
                         (500.0, 500.0))
        self.assertIn("Heights: 500.0 m to 500.0 m", stdout)
        width, depth, _ = self.grid(report)
        model = read_heightmap(out)[:depth, :width]
        # The gaps lie at their rim's height, the tile's own: one sample throughout.
        self.assertEqual(model.min(), model.max())
        # What lies outside the tile is without a height, up to a sample at its outline.
        min_x, _, max_x, max_y = report["heights_warp"]["extent"]
        step = (max_x - min_x) / width
        x = min_x + (np.arange(width)[None, :] + 0.5) * step
        y = max_y - (np.arange(depth)[:, None] + 0.5) * step
        det = g[1] * g[5] - g[2] * g[4]
        col = ((x - g[0]) * g[5] - (y - g[3]) * g[2]) / det
        row = ((y - g[3]) * g[1] - (x - g[0]) * g[4]) / det
        inside = np.minimum(np.minimum(col, n - col), np.minimum(row, n - row))
        missing = report["gaps"]["missing"] + report["gaps"]["filled"]
        self.assertGreaterEqual(missing, int((inside < -1.5).sum()))
        self.assertLessEqual(missing, int((inside < 1.5).sum()))
        # Cut out of the terrain at the grid's corners (alpha 0), the tile at its middle.
        _, texture = read_tga(os.path.join(out, "texture.tga"), with_alpha=True)
        side = texture.shape[0]
        for corner in (texture[2, 2], texture[2, side - 3], texture[side - 3, 2],
                       texture[side - 3, side - 3]):
            self.assertEqual(corner[3], 0)
        self.assertEqual(texture[side // 2, side // 2, 3], 255)


class HugeInputs(ImportTestCase):

    def test_a_huge_declared_raster_is_refused_or_read_through_its_overview(self):
        # 10^12 samples of 1 m, declared by a VRT; read whole, they would take hours.
        overview = self.path("overview.tif")
        small = (1000 + 0.1 * np.arange(2000)[None, :] + 0.2 * np.arange(2000)[:, None])
        write_raster(overview, small.astype(np.float32))
        place = [500000.0, 1.0, 0.0, 5200000.0, 0.0, -1.0]
        write_vrt(self.path("huge.vrt"), 1000000, utm_wkt(), place)
        write_vrt(self.path("huge-with-overview.vrt"), 1000000, utm_wkt(), place,
                  overview=overview)
        before = tree(self.work)
        result = self.run_import(self.path("huge.vrt"), self.path("out"), timeout=60)
        self.assert_nothing_left(before, result)
        self.assertIn("1000000 x 1000000 samples to read, without overviews", result.stderr)
        self.assertIn("--size", result.stderr)

        report_path = os.path.join(self.reports, "huge.json")
        result = self.run_import("--report", report_path, "--size", "1025",
                                 self.path("huge-with-overview.vrt"), self.path("out"),
                                 timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(report_path) as f:
            report = json.load(f)
        self.assertEqual(report["source"]["read"], {"overview": 0, "width": 2000, "height": 2000})
        self.assertIn("read through its overview of 2000 x 2000 samples", report["notes"])
        self.assertEqual(self.grid(report)[:2], (1025, 1025))
        self.assertEqual(report["gaps"]["missing"], 0)
        self.assertGreater(report["heights"]["highest"] - report["heights"]["lowest"], 590)
        # The resampling's bar runs from 0 to the end.
        bar = next(line for line in result.stdout.splitlines() if line.startswith("Resampling"))
        self.assertIn("0...10...20...30...40...50...60...70...80...90...100 - done.", bar)


class Upsampling(ImportTestCase):

    def test_a_size_beyond_the_sources_resolution_is_said(self):
        ramp = self.path("ramp.tif")
        write_raster(ramp, integer_ramp(), geotransform=utm_geotransform(), wkt=utm_wkt())
        note = ("--size 66 is 2 times the source's resolution (33 samples along the longer "
                "side): upsampled, with no detail the source does not hold")
        for options, said in ([], False), (["--size", "33"], False), (["--size", "66"], True), \
                (["--no-lod", "--size", "33"], False), (["--no-lod", "--size", "67"], True):
            with self.subTest(options=options):
                out = self.path("out%d" % len(os.listdir(self.work)))
                report, _ = self.import_ok(ramp, out, *options)
                self.assertEqual(any(n.startswith("--size") for n in report["notes"]),
                                 said, report["notes"])
                if options == ["--size", "66"]:
                    self.assertIn(note, report["notes"])
                    self.assertEqual(self.grid(report)[:2], (66, 42))


class Interruption(ImportTestCase):

    def test_a_second_interrupt_removes_the_staged_folder_before_the_end(self):
        # A source whose samples come through a FIFO nobody writes to: the read that opens it
        # never returns, so the first interrupt cannot end the import and the second must.
        elsewhere = tempfile.mkdtemp(prefix="tarvok-import-fifo-")
        self.addCleanup(shutil.rmtree, elsewhere, ignore_errors=True)
        fifo = os.path.join(elsewhere, "samples.tif")
        os.mkfifo(fifo)
        tiny = self.path("tiny.tif")  # an overview too coarse to be read
        write_raster(tiny, np.zeros((3, 3), np.float32))
        source = self.path("blocked.vrt")
        write_vrt(source, 4000, utm_wkt(), utm_geotransform(), source=fifo, overview=tiny)
        existing = self.path("existing")
        os.mkdir(existing)
        with open(os.path.join(existing, "mine.txt"), "w") as f:
            f.write("keep me\n")
        cases = [
            # OUT_DIR, options, where the staging folder is made
            (self.path("new", "deeper", "out"), [], self.path("new", "deeper")),
            (existing, ["--force"], self.work),
        ]
        before = tree(self.work)
        for out, options, staged_in in cases:
            with self.subTest(out=out):
                process = subprocess.Popen([CONFIG["importer"], "-q", *options, source, out],
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                           text=True)
                self.addCleanup(process.kill)
                deadline = time.monotonic() + 60
                while not (os.path.isdir(staged_in) and any(
                        ".tarvok-import-" in name for name in os.listdir(staged_in))):
                    self.assertIsNone(process.poll(), "ended before it staged anything")
                    self.assertLess(time.monotonic(), deadline, "nothing staged")
                    time.sleep(0.01)
                process.send_signal(signal.SIGINT)
                time.sleep(0.2)
                self.assertIsNone(process.poll(), "the first interrupt ended a blocked read")
                process.send_signal(signal.SIGINT)
                _, stderr = process.communicate(timeout=60)
                self.assertEqual(process.returncode, -signal.SIGINT)
                self.assertEqual(stderr, "tarvok-import: interrupted; nothing written\n")
                after = tree(self.work)
                self.assertEqual(sorted(after), sorted(before))
                remove_new(self.work, before)


class GapInterruption(ImportTestCase):

    def test_the_gap_steps_answer_an_interrupt_at_once(self):
        # 4097 x 4097 samples read from a 257 x 257 tile, nearly all one gap, which takes many
        # seconds to class; the resampling's bar, printed just before, says it is reached.
        heights = np.add.outer(np.arange(257), np.arange(257)).astype(np.float32)
        heights[10:247, 10:247] = -9999
        tile = self.path("tile.tif")
        write_raster(tile, heights, geotransform=(500000.0, 16.0, 0.0, 5200000.0, 0.0, -16.0),
                     wkt=utm_wkt(), nodata=-9999)
        source = self.path("large.vrt")
        gdal.Translate(source, tile, format="VRT", width=4097, height=4097)
        before = tree(self.work)
        process = subprocess.Popen([CONFIG["importer"], source, self.path("out")],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(process.kill)
        for line in process.stdout:
            if line.startswith("Resampling ") and line.endswith("100 - done.\n"):
                break
        else:
            self.fail("the resampling was never done")
        process.send_signal(signal.SIGINT)
        rest, stderr = process.communicate(timeout=60)
        # Answered inside the step (which takes seconds, a minute under the sanitizers), not at
        # its end: its report line, printed when it is done, never comes. A clock would
        # measure the machine's load and the sanitizers' own exit as well.
        self.assertNotIn("No data:", rest)
        self.assertEqual((process.returncode, stderr),
                         (1, "tarvok-import: interrupted; nothing written\n"))
        self.assertEqual(tree(self.work), before)


class Leftovers(ImportTestCase):

    def blocked_source(self):
        """A source whose samples come through a FIFO nobody writes to: an import of it
        stages its folder, then waits in its read until it is killed."""
        elsewhere = tempfile.mkdtemp(prefix="tarvok-import-fifo-")
        self.addCleanup(shutil.rmtree, elsewhere, ignore_errors=True)
        fifo = os.path.join(elsewhere, "samples.tif")
        os.mkfifo(fifo)
        tiny = os.path.join(elsewhere, "tiny.tif")
        write_raster(tiny, np.zeros((3, 3), np.float32))
        source = os.path.join(elsewhere, "blocked.vrt")
        write_vrt(source, 4000, utm_wkt(), utm_geotransform(), source=fifo, overview=tiny)
        return source

    def staged(self, out):
        return sorted(name for name in os.listdir(os.path.dirname(out))
                      if name.startswith("." + os.path.basename(out) + ".tarvok-import-"))

    def start_blocked(self, source, out, *options):
        """An import into out that has staged its folder and waits."""
        before = self.staged(out)
        process = subprocess.Popen([CONFIG["importer"], "-q", *options, source, out],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(process.kill)
        deadline = time.monotonic() + 60
        while self.staged(out) == before:
            self.assertIsNone(process.poll(), "ended before it staged anything")
            self.assertLess(time.monotonic(), deadline, "nothing staged")
            time.sleep(0.01)
        return process

    def test_a_dead_runs_staging_is_removed_by_the_next_run_and_a_live_ones_kept(self):
        blocked = self.blocked_source()
        ramp = self.path("ramp.tif")
        write_raster(ramp, integer_ramp(), geotransform=utm_geotransform(), wkt=utm_wkt())
        new, empty, shared = self.path("new"), self.path("empty"), self.path("shared")
        os.mkdir(empty)
        # Killed once staged: into a new folder, and with --force into an existing one.
        left = []
        for out, options in ((new, []), (empty, ["--force"])):
            process = self.start_blocked(blocked, out, *options)
            process.kill()
            process.wait()
            left += [os.path.join(self.work, name) for name in self.staged(out)]
        self.assertEqual(len(left), 2)
        # As an earlier importer left it, inside the existing folder; a report's temporary
        # file; and what only looks like ours, which stays.
        os.makedirs(os.path.join(empty, ".tarvok-import-Ab12Cd", "Data"))
        left.append(os.path.join(empty, ".tarvok-import-Ab12Cd"))
        with open(self.path(".report.json.tarvok-import-Zz9Yy8"), "w") as f:
            f.write("{")
        left.append(self.path(".report.json.tarvok-import-Zz9Yy8"))
        not_ours = [self.path(".new.tarvok-import-mine"), self.path(".new.tarvok-import-abcdef")]
        os.mkdir(not_ours[0])
        with open(not_ours[1], "w") as f:
            f.write("a file, not a staging folder\n")
        # A live run's staging, under the very name the next run sweeps.
        live = self.start_blocked(blocked, shared)
        live_staging = self.staged(shared)
        result = self.run_import("-q", "--report", self.path("report.json"), ramp, new)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        result2 = self.run_import("-q", ramp, empty)
        self.assertEqual((result2.returncode, result2.stderr), (0, ""))
        result3 = self.run_import("-q", ramp, shared)
        self.assertEqual((result3.returncode, result3.stderr), (0, ""))
        notes = result.stdout + result2.stdout + result3.stdout
        for path in left:
            self.assertFalse(os.path.lexists(path), path)
            self.assertIn("  note: removed %s, left by an import that did not finish\n" % path,
                          notes)
        self.assertEqual(notes.count("note: removed"), len(left))
        for path in not_ours:
            self.assertTrue(os.path.lexists(path), path)
        self.assertEqual(self.staged(shared), live_staging)
        self.assertIsNone(live.poll())
        for out in (new, empty, shared):
            self.assert_tree(out, SCENE_TREE)
        # Beside them, the sources and what is not ours, and the live run's staging alone.
        self.assertEqual(sorted(os.listdir(self.work)),
                         sorted(["ramp.tif", "new", "empty", "shared", "report.json"] +
                                [os.path.basename(path) for path in not_ours] + live_staging))

    def test_a_reader_that_stops_early_does_not_stop_the_import(self):
        source = self.path("ramp.tif")
        write_raster(source, integer_ramp(), geotransform=utm_geotransform(), wkt=utm_wkt())
        out = self.path("scene")
        # Standard output's reader gone before the first line, as `| head -0` leaves it.
        process = subprocess.Popen([CONFIG["importer"], source, out], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        self.addCleanup(process.kill)
        process.stdout.close()
        _, stderr = process.communicate(timeout=60)
        self.assertEqual((process.returncode, stderr), (0, b""))
        self.assert_tree(out, SCENE_TREE)
        self.assertEqual(sorted(os.listdir(self.work)), ["ramp.tif", "scene"])


class Look(ImportTestCase):

    def test_a_colour_file_colours_the_texture_as_it_asks(self):
        # The ramp, 500 m to 1092 m, with a block without heights too large to fill.
        heights = integer_ramp(65, 49)
        heights[12:36, 20:44] = -9999
        source = self.path("ramp.tif")
        write_raster(source, heights, geotransform=utm_geotransform(), wkt=utm_wkt(),
                     nodata=-9999)
        colours = self.path("colours.txt")
        with open(colours, "w") as f:
            f.write("# red at the lowest, green half way, blue at the highest\r\n"
                    "0% 255 0 0\n"
                    "50%, 0, 255, 0, 128\n"
                    "\n"
                    "1092\t0\t0\t255\n"
                    "nv 255 0 255\n")
        report, _ = self.import_ok(source, self.path("out"), "--colors", colours)
        texture = report["texture"]
        self.assertGreater(report["gaps"]["missing"], 0)
        self.assertEqual(texture["colours"], {"from": "file", "file": colours,
                                              "nodata": [255, 0, 255], "image": None,
                                              "image_shaded": False})
        self.assertEqual(texture["colour_table"],
                         "500 255 0 0\n796 0 255 0\n1092 0 0 255\nnv 128 128 128\n")
        _, pixels = read_tga(self.path("out", "texture.tga"))
        th, tw = pixels.shape[:2]
        # North row first: the lowest corner is the south-west one, the highest the north-east.
        r, g, b = pixels[th - 1, 0]
        self.assertTrue(r > 4 * g and b == 0, (r, g, b))
        r, g, b = pixels[0, tw - 1]
        self.assertTrue(b > 4 * g and r == 0, (r, g, b))
        # Half way up, on the diagonal outside the block: green.
        r, g, b = pixels[th - 1, tw // 2 + 4]
        self.assertTrue(g > 2 * max(r, b), (r, g, b))
        # The block's middle has no height: cut out of the terrain, its colours the file's
        # for the heights filled in under it (the no-data colour is a pyramid's, whose tiles
        # have no alpha).
        _, rgba = read_tga(self.path("out", "texture.tga"), with_alpha=True)
        self.assertEqual(rgba[th // 2, tw // 2, 3], 0)
        self.assertNotEqual(tuple(rgba[th // 2, tw // 2, :3]), (255, 0, 255))

        # Without the file: our colours, as the report says.
        report, _ = self.import_ok(source, self.path("ours"))
        self.assertEqual(report["texture"]["colours"], {"from": "built_in", "file": None,
                                                        "nodata": list(GREY), "image": None,
                                                        "image_shaded": False})
        _, rgba = read_tga(self.path("ours", "texture.tga"), with_alpha=True)
        self.assertEqual(rgba[th // 2, tw // 2, 3], 0)
        # A pyramid's tiles have no alpha: its no-data is the file's colour, unlit, in its
        # overview's texture too.
        self.import_ok(source, self.path("tiled"), "--colors", colours, "--tiles")
        header, pixels = read_tga(self.path("tiled", "texture.tga"))
        self.assertEqual(header["bits"], 24)
        self.assertEqual(tuple(pixels[pixels.shape[0] // 2, pixels.shape[1] // 2]),
                         (255, 0, 255))

    def test_one_sun_lights_the_side_it_stands_on(self):
        # A round peak in the middle of a plain.
        cols = rows = 65
        x = np.arange(cols)[None, :]
        z = np.arange(rows)[:, None]
        heights = 200 + 600 * np.exp(-((x - 32) ** 2 + (z - 32) ** 2) / 60.0)
        source = self.path("peak.tif")
        write_raster(source, heights.astype(np.float32), geotransform=utm_geotransform(),
                     wkt=utm_wkt())

        def light(*options):
            out = self.path("out%d" % len(os.listdir(self.work)))
            report, _ = self.import_ok(source, out, *options)
            _, pixels = read_tga(os.path.join(out, "texture.tga"))
            return report["texture"], pixels.sum(axis=2)

        # The flanks a few samples east and west of the top, on its row.
        texture, several = light()
        self.assertEqual(texture["light"], {"multidirectional": True, "azimuth": None,
                                            "altitude": None})
        centre = several.shape[0] // 2
        east = lambda lit: lit[centre - 2:centre + 2, centre + 4:centre + 10].mean()
        west = lambda lit: lit[centre - 2:centre + 2, centre - 10:centre - 4].mean()
        for azimuth, lit_side, dark_side in ((90, east, west), (270, west, east)):
            with self.subTest(azimuth=azimuth):
                texture, lit = light("--azimuth", str(azimuth))
                self.assertEqual(texture["light"], {"multidirectional": False,
                                                    "azimuth": azimuth, "altitude": 45})
                self.assertEqual(texture["hillshade"][:5],
                                 ["-compute_edges", "-az", str(azimuth), "-alt", "45"])
                self.assertGreater(lit_side(lit), dark_side(lit) + 100)
        # A low sun leaves the plain darker than a high one.
        texture, low = light("--altitude", "10")
        self.assertEqual(texture["light"]["azimuth"], 315)
        _, high = light("--altitude", "80", "--azimuth", "90")
        self.assertLess(low[0, 0] + 100, high[0, 0])


class Warnings(ImportTestCase):

    def test_flat_and_spiky_results_are_warned_of_and_a_sound_ramp_is_not(self):
        cols = rows = 65
        x = np.arange(cols)[None, :]
        z = np.arange(rows)[:, None]
        ramp = integer_ramp(cols, rows)
        models = {
            # (heights, cell metres, the warnings' starts)
            "plane": (np.full((rows, cols), 12.0, np.float32), 30.0, ["flat"]),
            # Heights stored to the nearest 100 m: 7 levels, however fine the steps.
            "terraces": (np.round(ramp / 100.0) * 100.0, 90.0, ["flat"]),
            # 3 km of needle over 1.9 km of ground.
            "needle": (100 + 3000 * np.exp(-((x - 32) ** 2 + (z - 32) ** 2) / 20.0), 30.0,
                       ["spiky"]),
            # 692 m over 5.8 km: neither.
            "ramp": (ramp, 90.0, []),
        }
        for name, (heights, cell, warned) in models.items():
            with self.subTest(model=name):
                source = self.path(name + ".tif")
                write_raster(source, heights.astype(np.float32),
                             geotransform=utm_geotransform(cell), wkt=utm_wkt())
                report, stdout = self.import_ok(source, self.path(name))
                warnings = [n for n in report["notes"] if n.startswith("warning: ")]
                self.assertEqual([w.split(":")[1].strip() for w in warnings], warned)
                # Printed under the heights, as the other notes are under the grid.
                lines = stdout.splitlines()
                at = [i for i, line in enumerate(lines) if line.startswith("Heights: ")][0]
                self.assertEqual(lines[at + 1:at + 1 + len(warnings)],
                                 ["  " + w for w in warnings])
                self.assertFalse(lines[at + 1 + len(warnings)].startswith("  "))
                if name == "terraces":
                    self.assertEqual(report["heights"]["levels"], 7)


class Levels(ImportTestCase):

    def test_levels_and_the_flat_warning_count_the_samples_the_heightmap_holds(self):
        cols = rows = 65
        x = np.arange(cols)[None, :]
        z = np.arange(rows)[:, None]
        ramp = (500 + 7 * x + 3 * z).astype(np.float32)
        cases = [
            # name, heights, source options, import options, flat warned
            # 20 m over 1.9 km, raised 4.8 times: 129 heights, in 21 whole metres.
            ("20 m of relief", 100 + 20 * (x + z) / (2 * (cols - 1)),
             dict(geotransform=utm_geotransform(), wkt=utm_wkt()), [], False),
            # 640 m on cells of 10^6 km: the relief takes 2 of the 65535 steps above ground
            # raised a quarter of a cell.
            ("absurd cells", ramp, dict(driver="PNG", data_type=gdal.GDT_UInt16),
             ["--cell-size", "1e9"], True),
        ]
        for index, (name, heights, how, options, flat) in enumerate(cases):
            with self.subTest(model=name):
                source = self.path("model%d.%s" % (index, "png" if "driver" in how else "tif"))
                write_raster(source, heights.astype(np.float32), **how)
                out = self.path("out%d" % index)
                report, _ = self.import_ok(source, out, *options)
                written = len(np.unique(read_heightmap(out)[:rows, :cols]))
                self.assertEqual(report["heights"]["levels"], written)
                self.assertEqual(any(n.startswith("warning: flat") for n in report["notes"]),
                                 flat, report["notes"])


def value_noise(rows, cols, seed, octaves=7):
    """Heights that look like hills and valleys: random values on ever finer grids, each
    interpolated bilinearly over the whole and weighted by its coarseness."""
    rng = np.random.default_rng(seed)
    heights = np.zeros((rows, cols))
    for octave in range(octaves):
        n = 2 ** (octave + 1) + 1
        grid = rng.uniform(-1, 1, (n, n))
        z = np.linspace(0, n - 1, rows)
        x = np.linspace(0, n - 1, cols)
        z0 = np.minimum(z.astype(int), n - 2)
        x0 = np.minimum(x.astype(int), n - 2)
        fz = (z - z0)[:, None]
        fx = (x - x0)[None, :]
        top = grid[z0][:, x0] * (1 - fx) + grid[z0][:, x0 + 1] * fx
        bottom = grid[z0 + 1][:, x0] * (1 - fx) + grid[z0 + 1][:, x0 + 1] * fx
        heights += (top * (1 - fz) + bottom * fz) / 1.8 ** octave
    return heights


def read_level0(folder, width, depth):
    """A pyramid's level-0 heights, depth x width, from its 257 x 257 16-bit PNG tiles read
    with GDAL; each tile's columns and rows past the map repeat its last."""
    heights = np.zeros((depth, width), np.int64)
    for tz in range(max(1, -(-(depth - 1) // 256))):
        for tx in range(max(1, -(-(width - 1) // 256))):
            path = os.path.join(folder, "heights", "0", str(tz), "%d.png" % tx)
            dataset = gdal.Open(path)
            assert dataset.GetRasterBand(1).DataType == gdal.GDT_UInt16, path
            tile = dataset.ReadAsArray().astype(np.int64)
            assert tile.shape == (257, 257), path
            x0, z0 = 256 * tx, 256 * tz
            w, d = min(257, width - x0), min(257, depth - z0)
            heights[z0:z0 + d, x0:x0 + w] = tile[:d, :w]
            assert (tile[:, w:] == tile[:, w - 1:w]).all(), path + ": past the map's east"
            assert (tile[d:, :] == tile[d - 1:d, :]).all(), path + ": past the map's south"
    return heights


class Pyramid(ImportTestCase):

    def steps(self, report, heights):
        """Heights in metres as the pyramid's samples: the report's steps above the lowest."""
        h = report["heights"]
        return h["lowest_step"] + np.round((heights - h["lowest"]) / h["metres_a_step"])

    def assert_overview_of(self, out, report, level0):
        """scene.txt names the pyramid and its overview: terrain.raw every 2^L-th sample of
        level 0 (the last column and row clamped), the scene's words in its world units."""
        scene = read_scene(out)
        pyramid = report["pyramid"]
        self.assertEqual(scene.words.get("tiles"), "tiles")
        self.assertEqual((scene.width, scene.depth),
                         (pyramid["overview_width"], pyramid["overview_depth"]))
        depth, width = level0.shape
        span = 2 ** pyramid["overview_level"]
        columns = np.minimum(np.arange(scene.width) * span, width - 1)
        rows = np.minimum(np.arange(scene.depth) * span, depth - 1)
        np.testing.assert_array_equal(read_heightmap(out), level0[rows][:, columns])
        self.assertEqual(report["view"]["box"]["extent_x"], scene.width - 1)
        self.assertEqual(report["view"]["box"]["extent_z"], scene.depth - 1)
        self.assertAlmostEqual(pyramid["world_unit_metres"],
                               self.grid(report)[2] * (width - 1) / (scene.width - 1))
        self.assertEqual(np.float32(scene.words["vertical"]),
                         np.float32(report["heights"]["vertical"]))
        self.assert_view_holds_the_model(out, report)
        header, _ = read_tga(os.path.join(out, "texture.tga"))
        self.assertEqual([header["width"], header["height"]],
                         [min(4096, 1 << (n - 2).bit_length()) for n in (scene.width,
                                                                         scene.depth)])
        with open(os.path.join(out, "tiles", "tiles.txt")) as f:
            index = f.read().splitlines()
        self.assertEqual(index[0], "tarvok-tiles 1")
        self.assertIn("width=%d" % width, index)
        self.assertIn("depth=%d" % depth, index)

    def test_the_pyramids_heights_are_gdalwarps_within_a_step(self):
        # Hills of one arc-second at 46.5 N, converted to metres on the importer's own grid,
        # with small voids to fill and a lake left without a height.
        rows, cols = 500, 620
        heights = 900 + 700 * value_noise(rows, cols, seed=7)
        heights[100:104, 300:305] = -9999      # a void, filled
        heights[400, 50] = -9999
        heights[200:330, 420:600] = -9999      # a lake, a gap
        source = self.path("hills.tif")
        write_raster(source, heights.astype(np.float32),
                     geotransform=[7.0, 1 / 3600, 0.0, 46.6, 0.0, -1 / 3600],
                     wkt=wgs84_wkt(), nodata=-9999)
        out = self.path("out")
        report, _ = self.import_ok(source, out, "--tiles")
        width, depth, _ = self.grid(report)
        level0 = read_level0(os.path.join(out, "tiles"), width, depth)
        warp = report["heights_warp"]
        expected = gdal.Warp("", source, format="MEM", dstSRS=warp["srs_wkt"],
                             outputBounds=warp["extent"], width=warp["width"],
                             height=warp["height"], resampleAlg="bilinear", dstNodata=math.nan,
                             outputType=gdal.GDT_Float32).ReadAsArray().astype(np.float64)
        known = np.isfinite(expected)
        off = np.abs(level0 - self.steps(report, np.where(known, expected, 0)))[known]
        self.assertLessEqual(off.max(), 1, "beyond a height step of gdalwarp's")
        self.assertGreater(report["gaps"]["filled"], 20)
        self.assertGreater(report["gaps"]["missing"], 10000)
        # The lake lies at the model's lowest; the filled voids within the hills around them.
        missing = ~known
        self.assertEqual(int((level0[missing] == report["heights"]["lowest_step"]).sum()),
                         report["gaps"]["missing"])
        self.assertGreater(report["heights"]["highest"] - report["heights"]["lowest"], 500)
        self.assert_overview_of(out, report, level0)

    def test_an_image_in_degrees_is_draped_where_it_lies_and_shaded_when_asked(self):
        # Hills on 10 m UTM cells centred on the zone's central meridian (easting 500000, 9 E),
        # where a meridian runs straight down the grid; an image in degrees of four colours
        # split at 9 E and the model's middle latitude, reaching only three quarters east.
        heights = self.path("hills.tif")
        n = 257
        write_raster(heights, (600 + 300 * value_noise(n, n, seed=3)).astype(np.float32),
                     geotransform=[500000 - 1285.0, 10.0, 0.0, 5200000 + 1285.0, 0.0, -10.0],
                     wkt=utm_wkt())
        utm, degrees = osr.SpatialReference(), osr.SpatialReference()
        utm.ImportFromEPSG(32632)
        degrees.ImportFromEPSG(4326)
        for srs in (utm, degrees):
            srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        to_degrees = osr.CoordinateTransformation(utm, degrees)
        west, south = to_degrees.TransformPoint(500000 - 1400.0, 5200000 - 1400.0)[:2]
        east, north = to_degrees.TransformPoint(500000 + 640.0, 5200000 + 1400.0)[:2]
        middle = to_degrees.TransformPoint(500000.0, 5200000.0)[1]
        cell = (9.0 - west) / 200
        cols, rows = int(round((east - west) / cell)), int(round((north - south) / cell))
        top = middle + cell * int(round((north - middle) / cell))
        colours = {"nw": (200, 30, 30), "ne": (30, 200, 30), "sw": (30, 30, 200),
                   "se": (220, 220, 40)}
        picture = np.zeros((3, rows, cols), np.uint8)
        split_row = int(round((top - middle) / cell))
        for name, (r, c) in {"nw": (0, 0), "ne": (0, 1), "sw": (1, 0), "se": (1, 1)}.items():
            rs = slice(0, split_row) if r == 0 else slice(split_row, rows)
            cs = slice(0, 200) if c == 0 else slice(200, cols)
            picture[:, rs, cs] = np.array(colours[name], np.uint8)[:, None, None]
        # A fourth band, an alpha of 0 all over, that the drape does not read.
        image = self.path("photo.tif")
        memory = gdal.GetDriverByName("MEM").Create("", cols, rows, 4, gdal.GDT_Byte)
        memory.SetGeoTransform([west, cell, 0.0, top, 0.0, -cell])
        memory.SetProjection(wgs84_wkt())
        for band in range(3):
            memory.GetRasterBand(band + 1).WriteArray(picture[band])
        gdal.GetDriverByName("GTiff").CreateCopy(image, memory, options=["ALPHA=YES"])
        memory = None

        def texture(out):
            """Level 0's texels, one tile here: 256 rows x 256 x red, green, blue."""
            tile = gdal.Open(os.path.join(out, "tiles", "texture", "0", "0", "0.jpg"))
            return tile.ReadAsArray().transpose(1, 2, 0).astype(np.int64)

        relief, _ = self.import_ok(heights, self.path("relief"), "--tiles")
        report, told = self.import_ok(heights, self.path("draped"), "--image", image)
        self.assertNotIn("covers none", told)
        self.assertTrue(report["pyramid"])
        self.assertEqual(report["texture"]["colours"]["image"], image)
        shaded, _ = self.import_ok(heights, self.path("shaded"), "--image", image,
                                   "--image-shade")
        width, depth, _ = self.grid(report)
        self.assertEqual((width, depth), (n, n))
        plain = texture(self.path("relief"))
        draped = texture(self.path("draped"))
        lit = texture(self.path("shaded"))
        warp = report["heights_warp"]
        min_x, _, max_x, max_y = warp["extent"]
        step = (max_x - min_x) / warp["width"]

        def expected(u, v):
            """What the image shows at texel (u, v): a quadrant's name, or None past it."""
            x = min_x + (u * 256 / 255 + 0.5) * step
            y = max_y - (v * 256 / 255 + 0.5) * step
            lon, lat = to_degrees.TransformPoint(x, y)[:2]
            if lon > west + cols * cell:
                return None
            return ("n" if lat > middle else "s") + ("w" if lon < 9.0 else "e")

        # Texels three or more from any edge of the image's colours (JPEG's blocks blur a
        # sharp edge of colour over two or three): the quadrant's colour, or
        # past the image the colour relief as it is without one.
        checked = {name: 0 for name in [*colours, None]}
        for v in range(2, 254, 3):
            for u in range(2, 254, 3):
                name = expected(u, v)
                if any(expected(u + du, v + dv) != name
                       for du in (-3, 0, 3) for dv in (-3, 0, 3)):
                    continue
                checked[name] += 1
                want = plain[v, u] if name is None else np.array(colours[name])
                self.assertLessEqual(np.abs(draped[v, u] - want).max(), 24 if name is None else 16,
                                     (u, v, name))
        self.assertTrue(all(count > 200 for count in checked.values()), checked)
        # An image that lies elsewhere is said to, and leaves the colour relief.
        far = self.path("far.tif")
        memory = gdal.GetDriverByName("MEM").Create("", 8, 8, 3, gdal.GDT_Byte)
        memory.SetGeoTransform([600000.0, 10.0, 0.0, 5200000.0, 0.0, -10.0])
        memory.SetProjection(utm_wkt())
        gdal.GetDriverByName("GTiff").CreateCopy(far, memory)
        memory = None
        _, told = self.import_ok(heights, self.path("far"), "--image", far)
        self.assertIn("warning: --image %s covers none of the model" % far, told)
        self.assertLessEqual(np.abs(texture(self.path("far")) - plain).max(), 1)
        # Shaded: darker, by the hillshade, on the slopes turned from the light; never lighter.
        covered = np.array([[expected(u, v) is not None for u in range(256)]
                            for v in range(256)])
        ratio = (lit.sum(axis=2) / np.maximum(draped.sum(axis=2), 1))[covered]
        self.assertLess(np.quantile(ratio, 0.1), 0.8)
        self.assertLessEqual(np.quantile(ratio, 0.99), 1.05)
        self.assertGreater(np.quantile(ratio, 0.9) - np.quantile(ratio, 0.1), 0.15)

    def test_a_vrt_mosaic_above_one_textures_reach_is_a_pyramid_and_no_tiles_keeps_one_map(self):
        # 4201 x 300 samples of 10 m in six GeoTIFF tiles: one texture of 4096 texels would
        # give less than a texel a sample, so the default is a pyramid.
        cols, rows = 4201, 300
        heights = (300 + 200 * value_noise(rows, cols, seed=3)).astype(np.float32)
        tiles = []
        for ty, (z0, z1) in enumerate([(0, 150), (150, 300)]):
            for tx, (x0, x1) in enumerate([(0, 1400), (1400, 2800), (2800, 4201)]):
                tile = self.path("tile_%d_%d.tif" % (ty, tx))
                write_raster(tile, heights[z0:z1, x0:x1],
                             geotransform=[500000.0 + 10 * x0, 10.0, 0.0, 5200000.0 - 10 * z0,
                                           0.0, -10.0], wkt=utm_wkt())
                tiles.append(tile)
        mosaic = self.path("mosaic.vrt")
        gdal.BuildVRT(mosaic, tiles)
        out = self.path("out")
        report, printed = self.import_ok(mosaic, out)
        self.assertEqual(self.grid(report), (cols, rows, 10.0))
        self.assertIn("as a tile pyramid of", printed)
        level0 = read_level0(os.path.join(out, "tiles"), cols, rows)
        # On the source's own grid the resampling gives its samples.
        self.assertLessEqual(np.abs(level0 - self.steps(report, heights)).max(), 1)
        self.assert_overview_of(out, report, level0)
        found = set(tree(out))
        self.assertTrue(SCENE_TREE <= found)
        self.assertIn("tiles/tiles.txt", found)
        self.assertIn("tiles/texture/0/1/16.jpg", found)
        self.assertFalse({name for name in found - SCENE_TREE if not name.startswith("tiles/")})

        flat = self.path("flat")
        report, _ = self.import_ok(mosaic, flat, "--no-tiles")
        self.assertNotIn("pyramid", report)
        self.assert_tree(flat, SCENE_TREE)
        self.assertNotIn("tiles", read_scene(flat).words)
        self.assertEqual(read_heightmap(flat).shape, (rows, cols))

    def test_a_large_model_is_streamed_in_bounded_memory_and_stops_when_asked(self):
        # 2049 x 49153 samples (100 million: 400 MB as floats, 1.6 GB at the in-memory
        # import's 16 bytes a sample) read through a VRT that resamples a small tile.
        small = self.path("small.tif")
        write_raster(small, (500 + 400 * value_noise(97, 2, seed=5, octaves=4).repeat(
            1, axis=1)).astype(np.float32)[:, :1].repeat(33, axis=1),
            geotransform=[500000.0, 62.09, 0.0, 5200000.0, 0.0, -506.7], wkt=utm_wkt())
        source = self.path("long.vrt")
        gdal.Translate(source, small, format="VRT", width=2049, height=49153,
                       resampleAlg="bilinear")
        out = self.path("out")
        before = tree(self.work)
        # Interrupted while the strips stream: nothing is left.
        process = subprocess.Popen([CONFIG["importer"], "-q", "--tiles", source, out],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(process.kill)
        deadline = time.monotonic() + 60
        while not any(os.path.isdir(os.path.join(self.work, name, "tiles"))
                      for name in os.listdir(self.work) if ".tarvok-import-" in name):
            self.assertIsNone(process.poll(), "ended before it staged the pyramid")
            self.assertLess(time.monotonic(), deadline, "no pyramid staged")
            time.sleep(0.02)
        process.send_signal(signal.SIGINT)
        _, stderr = process.communicate(timeout=10)
        self.assertEqual(process.returncode, 1, stderr)
        self.assertEqual(stderr, "tarvok-import: interrupted; nothing written\n")
        self.assertEqual(sorted(tree(self.work)), sorted(before))

        import resource
        report, _ = self.import_ok(source, out, "--tiles")
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
        print("peak resident memory of a 2049 x 49153 pyramid import: %.0f MB (writer %.0f MB)"
              % (peak / 1e6, report["pyramid"]["writer_peak_bytes"] / 1e6), file=sys.stderr)
        self.assertEqual(self.grid(report)[:2], (2049, 49153))
        self.assertLess(peak, 1 << 30)


class Failures(ImportTestCase):

    def test_each_failure_says_so_in_one_line_and_leaves_nothing(self):
        ramp = self.path("ramp.tif")
        write_raster(ramp, integer_ramp(), geotransform=utm_geotransform(), wkt=utm_wkt())
        with open(self.path("notes.txt"), "w") as f:
            f.write("these are not heights\n")
        rgb = self.path("photo.tif")
        memory = gdal.GetDriverByName("MEM").Create("", 17, 17, 3, gdal.GDT_Byte)
        for band in range(3):
            memory.GetRasterBand(band + 1).Fill(40 * band)
        gdal.GetDriverByName("GTiff").CreateCopy(rgb, memory, options=["PHOTOMETRIC=RGB"])
        memory = None
        empty = self.path("empty.tif")
        write_raster(empty, np.full((17, 17), -9999, np.float32), geotransform=utm_geotransform(),
                     wkt=utm_wkt(), nodata=-9999)
        full = self.path("full")
        os.makedirs(os.path.join(full, "Data"))
        with open(os.path.join(full, "Data", "mine.txt"), "w") as f:
            f.write("keep me\n")
        with open(self.path("file"), "w") as f:
            f.write("a file, not a folder\n")
        write_raster(self.path("ramp.png"), integer_ramp(), driver="PNG",
                     data_type=gdal.GDT_UInt16)
        out = self.path("out")
        # Outside the work folder, which the check reads whole: a FIFO would hold that up too.
        elsewhere = tempfile.mkdtemp(prefix="tarvok-import-fifo-")
        self.addCleanup(shutil.rmtree, elsewhere, ignore_errors=True)
        fifo = os.path.join(elsewhere, "heights.tif")
        os.mkfifo(fifo)
        cases = [
            ("no arguments", []),
            ("one argument", [ramp]),
            ("unknown option", ["--frobnicate", ramp, out]),
            ("missing file", [self.path("missing.tif"), out]),
            ("missing file, OUT_DIR's parents not there",
             [self.path("missing.tif"), self.path("new", "deeper", "out")]),
            ("text file", [self.path("notes.txt"), out]),
            ("a FIFO, never opened", [fifo, out]),
            ("RGB image", [rgb, out]),
            ("all no data", [empty, out]),
            ("size too small", ["--size", "2", ramp, out]),
            ("size too large for the patches", ["--no-lod", "--size", "20000", ramp, out]),
            ("odd patch", ["--patch", "3", ramp, out]),
            ("bits neither 8 nor 16", ["--bits", "12", ramp, out]),
            # 284 m of 30 m cells at 27 times: 255.6 steps, more than a byte holds.
            ("exaggeration too large for bytes", ["--bits", "8", "--exaggeration", "27", ramp,
                                                   out]),
            ("true scale of 1 m cells in bytes", ["--bits", "8", "--cell-size", "1",
                                                  "--true-scale", self.path("ramp.png"), out]),
            # 284 m on 1 m cells at 1000 times: 284 km high over 32 x 20 cells.
            ("a model taller than any far plane", ["--exaggeration", "1000",
                                                   self.path("ramp.png"), out]),
            ("folder not empty", [ramp, full]),
            ("forced, failing later", ["--force", "--exaggeration", "1000",
                                       self.path("ramp.png"), full]),
            ("a report asked for, failing later",
             ["--report", self.path("report.json"), "--bits", "8", "--exaggeration", "27", ramp,
              out]),
            ("out is a file", [ramp, self.path("file")]),
            ("image with a shade of none", ["--image-shade", ramp, out]),
        ]
        # What the source is said to be, each fault named in the line.
        said = [
            # 10^6 x 636 samples at 16 bytes each: 10 GB; the message says how far it goes.
            ("size beyond the machine's memory", ["--no-tiles", "--size", "1000000", ramp, out],
             "--size 1000000 gives 1000000 x 636363 samples, whose import needs about"),
            # A pyramid's strips grow with its side.
            ("size beyond a tile pyramid's", ["--size", "1000000", ramp, out],
             "--size 1000000 is too large: a tile pyramid has at most 131073 samples a side"),
            ("tiles of a scene drawn by patches", ["--tiles", "--no-lod", ramp, out],
             "--tiles and --no-lod: a tile pyramid is drawn by level of detail"),
            ("missing file, OUT_DIR not empty", [self.path("missing.tif"), full],
             self.path("missing.tif") + ": no such file"),
            ("unknown coordinate system", ["--srs", "EPSG:999999", ramp, out],
             "--srs EPSG:999999: not a coordinate system GDAL knows"),
            ("not a coordinate system", ["--srs", "somewhere north", ramp, out],
             "--srs somewhere north: not a coordinate system GDAL knows"),
            ("a coordinate system for a plain image", ["--srs", "EPSG:32632",
                                                       self.path("ramp.png"), out],
             "has no georeferencing"),
            ("cell size of a georeferenced file", ["--cell-size", "30", ramp, out],
             ramp + " is georeferenced, its cells 30 x 30 units of its own; --cell-size is for "
             "a file without georeferencing"),
            ("nodata not a number", ["--nodata", "sea", ramp, out], "--nodata sea"),
            ("z unit unknown", ["--z-unit", "yd", ramp, out], "--z-unit yd: not m, ft"),
            ("z unit zero", ["--z-unit", "0", ramp, out], "--z-unit 0: not m, ft"),
            ("region outside", ["--region", "0", "0", "1000", "1000", ramp, out],
             "--region 0 0 1000 1000: outside " + ramp + ", which spans 500000 5199370 500990 "
             "5200000"),
            ("region of one sample", ["--region", "500100", "5199500", "500120", "5199600",
                                      ramp, out], "too few to cut into patches"),
            ("region reversed", ["--region", "500990", "5199370", "500000", "5200000",
                                 ramp, out], "MINX must be below MAXX"),
        ]
        # The draped image: each fault named with its file, before OUT_DIR.
        two_bands = self.path("two.tif")
        memory = gdal.GetDriverByName("MEM").Create("", 17, 17, 2, gdal.GDT_Byte)
        memory.SetGeoTransform(utm_geotransform())
        memory.SetProjection(utm_wkt())
        gdal.GetDriverByName("GTiff").CreateCopy(two_bands, memory)
        memory = None
        said += [
            ("image with one map", ["--no-tiles", "--image", rgb, ramp, out],
             "--image and --no-tiles: an image is draped on a tile pyramid only"),
            ("image missing", ["--image", self.path("none.tif"), ramp, out],
             "--image %s: no such file" % self.path("none.tif")),
            ("image not a raster", ["--image", self.path("notes.txt"), ramp, full],
             "--image %s: not a raster GDAL can read" % self.path("notes.txt")),
            ("image without georeferencing", ["--image", self.path("ramp.png"), ramp, out],
             "--image %s has no georeferencing" % self.path("ramp.png")),
            ("image of two bands", ["--image", two_bands, ramp, out],
             "--image %s has 2 bands" % two_bands),
            ("image of floats", ["--image", ramp, ramp, out], "band 1 is not 8-bit"),
        ]
        # The colour table: each fault named with its file and line, before OUT_DIR.
        colour_files = {"stopless.txt": "# nothing but a comment\nnv 0 0 0\n",
                        "three.txt": "0 0 0 0\n# fine so far\n100 255 255\n",
                        "channel.txt": "0% 0 0 0\n100% 256 0 0\n"}
        for name, text in colour_files.items():
            with open(self.path(name), "w") as f:
                f.write(text)
        os.mkfifo(os.path.join(elsewhere, "colours.txt"))
        said += [
            ("colour table without a stop", ["--colors", self.path("stopless.txt"), ramp, out],
             "--colors %s: no colour stop" % self.path("stopless.txt")),
            ("colour line not a stop", ["--colors", self.path("three.txt"), ramp, out],
             "--colors %s line 3: '100 255 255' is not a stop" % self.path("three.txt")),
            ("colour out of range", ["--colors", self.path("channel.txt"), ramp, full],
             "--colors %s line 2: colour value '256'" % self.path("channel.txt")),
            ("colour table missing", ["--colors", self.path("none.txt"), ramp, out],
             "--colors %s: no such file" % self.path("none.txt")),
            ("colour table a FIFO, never opened",
             ["--colors", os.path.join(elsewhere, "colours.txt"), ramp, out],
             "colours.txt: not a regular file"),
            ("colour table a folder", ["--colors", self.work, ramp, out], "not a regular file"),
            ("azimuth past a turn", ["--azimuth", "400", ramp, out],
             "--azimuth 400: not from 0 to 360 degrees"),
            ("altitude below the horizon", ["--altitude", "-5", ramp, out],
             "--altitude -5: not from 0 to 90 degrees"),
        ]
        # Georeferencing the importer cannot take, each said in one line.
        beyond = self.path("beyond.tif")
        write_raster(beyond, integer_ramp(), wkt=wgs84_wkt(),
                     geotransform=[7.0, 0.05, 0.0, 90.5, 0.0, -0.05])
        memory = gdal.GetDriverByName("MEM").Create("", 33, 21, 1, gdal.GDT_Float32)
        memory.GetRasterBand(1).WriteArray(integer_ramp())
        utm = osr.SpatialReference()
        utm.ImportFromEPSG(32632)
        memory.SetGCPs([gdal.GCP(500000 + 30 * c, 5200000 - 30 * r, 0, c, r)
                        for c, r in [(0, 0), (33, 0), (0, 21), (33, 21)]], utm)
        points = self.path("points.tif")
        gdal.GetDriverByName("GTiff").CreateCopy(points, memory)
        memory = None
        said += [
            ("latitudes beyond the pole", [beyond, out],
             beyond + ": its latitudes run from 89.45 to 90.5, beyond -90 to 90: not latitudes"),
            ("a region of a source placed by control points",
             ["--region", "500100", "5199500", "500500", "5199900", points, out],
             points + " is placed by its control points, not on a grid"),
            ("cell size of a source placed by control points", ["--cell-size", "30", points, out],
             "--cell-size: " + points + " is placed by its control points"),
            # Bytes at the default's exaggeration, which is true scale here: 284 m on 1 m cells.
            ("bytes at the default's true scale of 1 m cells",
             ["--bits", "8", self.path("ramp.png"), out],
             "at 1 times true scale the heights span 284 steps, more than the 255 a byte holds: "
             "at most --exaggeration 0.8978 here"),
        ]
        # Bands and subdatasets: the band asked for, and the names of a container's parts.
        said += [
            ("a band the source does not have", ["--band", "2", ramp, out],
             "--band 2: %s has one band" % ramp),
            ("RGB image, its second band", ["--band", "2", rgb, out],
             "band 2 is the Green band of an image, not elevations"),
            ("a subdataset of a missing file", ['NETCDF:"%s":elevation' % self.path("none.nc"),
                                                out], ": no such file"),
            ("a subdataset of a FIFO, never opened",
             ['NETCDF:"%s":elevation' % fifo, out], "heights.tif is not a regular file"),
            ("a subdataset of a FIFO, unquoted", ["NETCDF:%s:elevation" % fifo, out],
             "heights.tif is not a regular file"),
            # 30000 x 19090 samples of a 33 x 21 source: beyond a minute (or the memory).
            ("upsampled beyond a minute", ["--size", "30000", ramp, out],
             "--size 30000 gives 30000 x 19090 samples"),
            # Numbers of 303 digits, printed in six at most.
            ("cells of 1e-300 m in bytes", ["--bits", "8", "--cell-size", "1e-300",
                                            "--exaggeration", "1", self.path("ramp.png"), out],
             "at 1 times true scale the heights span 2.84e+302 steps"),
            ("cells of 1e-300 m, no far plane", ["--cell-size", "1e-300", "--true-scale",
                                                 self.path("ramp.png"), out],
             "the model stands 2.84e+302 world units high"),
        ]
        if gdal.GetDriverByName("netCDF") is not None:
            container = self.path("two.nc")
            memory = gdal.GetDriverByName("MEM").Create("", 33, 21, 2, gdal.GDT_Float32)
            memory.SetGeoTransform(utm_geotransform())
            memory.SetProjection(utm_wkt())
            gdal.GetDriverByName("netCDF").CreateCopy(container, memory)
            memory = None
            said.append(("a container of subdatasets", [container, out],
                         '%s: holds no raster band of its own but subdatasets, each taken as '
                         'ELEVATION_FILE by its name: NETCDF:"%s":Band1 [21x33], '
                         'NETCDF:"%s":Band2 [21x33]' % (container, container, container)))
        # What is in the way of OUT_DIR, and the report, checked with it before any work.
        os.link(ramp, self.path("linked.tif"))
        with open(self.path("colours.txt"), "w") as f:
            f.write("0% 0 0 0\n100% 255 255 255\n")
        os.mkfifo(os.path.join(elsewhere, "report.json"))
        said += [
            ("folder not empty, named", [ramp, full], full + ": is not empty: it holds Data "),
            ("no output folder", [ramp, ""], "no output folder given"),
            ("report in a missing folder", ["--report", self.path("missing", "report.json"),
                                            ramp, out],
             "cannot write %s: No such file or directory" % self.path("missing", "report.json")),
            ("report over the input", ["--report", ramp, ramp, out],
             "--report %s: is %s, which the import reads" % (ramp, ramp)),
            ("report over the input by another name",
             ["--report", self.path("linked.tif"), ramp, out], "which the import reads"),
            ("report over the colour table", ["--colors", self.path("colours.txt"), "--report",
                                              self.path("colours.txt"), ramp, out],
             "which the import reads"),
            ("report a folder", ["--report", self.work, ramp, out], "is a folder"),
            ("report a FIFO", ["--report", os.path.join(elsewhere, "report.json"), ramp, out],
             "not a regular file"),
            ("report a device", ["--report", "/dev/null", ramp, out], "not a regular file"),
            ("report one of the scene's files",
             ["--report", os.path.join(out, "scene.txt"), ramp, out],
             "is one of the scene's files"),
            ("report inside a folder the new OUT_DIR lacks",
             ["--report", os.path.join(out, "reports", "r.json"), ramp, out], "cannot write"),
        ]
        before = tree(self.work)
        for name, arguments, *message in cases + said:
            with self.subTest(case=name):
                try:
                    result = self.run_import(*arguments)
                    self.assert_nothing_left(before, result)
                    if message:
                        self.assertIn(message[0], result.stderr)
                finally:
                    remove_new(self.work, before)

    def test_help_and_version_exit_zero_and_write_nothing(self):
        out = self.path("out")
        result = self.run_import("--help", self.path("missing.tif"), out)
        self.assertEqual(result.returncode, 0)
        self.assertIn("Usage: tarvok-import", result.stdout)
        self.assertEqual(result.stderr, "")
        result = self.run_import(self.path("missing.tif"), "--version", out)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertRegex(result.stdout, r"^tarvok-import \d+\.\d+\n$")
        self.assertEqual(os.listdir(self.work), [])


# --- running -----------------------------------------------------------------------------------

def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--importer")
    parser.add_argument("--demo")
    parser.add_argument("--test", action="append", default=[])
    options = parser.parse_args(argv)
    loader = unittest.TestLoader()
    module = sys.modules[__name__]
    if options.list:
        for case in loader.loadTestsFromModule(module):
            for test in case:
                print(test.id().split(".", 1)[1])
        return 0
    if not options.importer or not options.demo:
        parser.error("--importer and --demo are needed")
    CONFIG["importer"] = os.path.abspath(options.importer)
    CONFIG["demo"] = os.path.abspath(options.demo)
    suite = (loader.loadTestsFromNames(options.test, module) if options.test
             else loader.loadTestsFromModule(module))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
