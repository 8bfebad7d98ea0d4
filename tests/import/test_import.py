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

SCENE_FILES = {"scene.txt", "options.txt", "terrain.raw", "texture.tga",
               "Data/Font/baseFont.tga", "Data/Font/LICENSE.txt"}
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


def read_tga(path):
    """(header fields, pixels as rows x cols x (r, g, b), north row first)."""
    header, pixels = tarvok_files.read_tga(path)
    shape = (header["height"], header["width"], 3)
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

class SceneFolder(ImportTestCase):

    def test_folder_holds_the_scene_files_and_nothing_else(self):
        source = self.path("ramp.tif")
        write_raster(source, integer_ramp(), geotransform=utm_geotransform(), wkt=utm_wkt())
        out = self.path("nested", "scene")
        report, stdout = self.import_ok(source, out)
        written = tree(out)
        self.assertEqual({p for p in written if not p.endswith("/")}, SCENE_FILES)
        # Renamed into place whole: no staging folder beside it.
        self.assertEqual(os.listdir(self.path("nested")), ["scene"])
        for name in ("baseFont.tga", "LICENSE.txt"):
            with open(os.path.join(CONFIG["demo"], "Data", "Font", name), "rb") as f:
                self.assertEqual(written["Data/Font/" + name], f.read(), name)

        width, depth, cell = self.grid(report)
        self.assertEqual((width, depth, cell), (33, 21, 30.0))
        heights, view = report["heights"], report["view"]
        # 16-bit heights, the start view and the speed; the words as the report has them.
        scene = written["scene.txt"].decode()
        self.assertEqual(scene, "terrain.raw 33 21 2 texture.tga heights=16 vertical=%s start=%s "
                         "speed=1.6 lod=1\n" % (read_scene(out).words["vertical"],
                                          read_scene(out).words["start"]))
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
            "(32 x 32), "
            "scene.txt, options.txt (far plane 500), Data/Font/\n"
            "View it: cd {out} && tarvok scene.txt\n").format(
                source=source, out=out, low=heights["lowest_step"],
                step=heights["metres_a_step"], x=view["eye"][0], y=view["eye"][1],
                z=view["eye"][2], ground=view["box"]["bottom"]))

        header, pixels = read_tga(os.path.join(out, "texture.tga"))
        self.assertEqual((header["id_length"], header["colour_map"], header["type"],
                          header["x_origin"], header["y_origin"], header["bits"],
                          header["descriptor"]), (0, 0, 2, 0, 0, 24, 0))
        # Powers of two at least the patches' 32 x 20 cells: 32 x 32, not 64 (from the 33
        # samples) nor 16 (rounding down).
        self.assertEqual((header["width"], header["height"]), (32, 32))
        self.assertEqual((report["texture"]["width"], report["texture"]["height"]), (32, 32))
        self.assertEqual(header["size"], 18 + 32 * 32 * 3)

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
        files = {p for p in written if not p.endswith("/")}
        self.assertEqual(files, SCENE_FILES | set(keep))
        for name, data in keep.items():
            self.assertEqual(written[name], data, name)
        self.assertTrue(written["scene.txt"].decode().startswith("terrain.raw 33 21 2 texture.tga "))
        self.assertEqual(sorted(os.listdir(self.work)), ["ramp.tif", "scene"])
        # An empty folder needs no --force, and keeps no staging folder inside.
        empty = self.path("empty")
        os.mkdir(empty)
        self.import_ok(source, empty)
        self.assertEqual({p for p in tree(empty) if not p.endswith("/")}, SCENE_FILES)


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
        self.assertEqual({p for p in written if not p.endswith("/")},
                         SCENE_FILES | set(mine) | {"link"})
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
        self.assertEqual({p for p in tree(second) if not p.endswith("/")},
                         SCENE_FILES | {"report.json"})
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
            ("ramp.tif", [], 30.0, 284 / 255, "filled"),
            ("ramp.tif", ["--true-scale"], 30.0, 30.0, "asked"),
            ("ramp.tif", ["--exaggeration", "10"], 30.0, 3.0, "asked"),
            # Just under the largest exaggeration (255 * 30 / 284 = 26.94): 254.7 steps.
            ("ramp.tif", ["--exaggeration", "26.9"], 30.0, 30.0 / 26.9, "asked"),
            ("ramp.png", [], 1.0, 284 / 255, "filled"),
            ("ramp.png", ["--cell-size", "30", "--true-scale"], 30.0, 30.0, "asked"),
        ]
        layouts = [([], (33, 21), ["lod", "speed", "start"]),
                   (["--no-lod"], (66, 42), ["speed", "start"])]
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
                # Bytes a world unit apart, as scene files always were; the view is new.
                self.assertEqual(scene[:5], ("terrain.raw", *shape, 2, "texture.tga"))
                self.assertEqual(sorted(scene.words), words)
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
                report, _ = self.import_ok(source, out, "--bits", "8", *options)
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
                # The heights fill the bytes from 0 at the north-west corner to 255 at the
                # south-east; in between each sample is its share of the way, rounded.
                if (width, depth) == (cols, rows):
                    expected = np.floor(255 * (heights - heights.min()) / np.ptp(heights) + 0.5)
                    self.assertTrue(np.array_equal(heightmap[:depth, :width], expected))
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
                expected = [min(4096, 1 << (n - 2).bit_length()) for n in (width, depth)]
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
        self.assertEqual(depth, n)
        # At most one patch and a sample short of the exact width.
        exact = n * math.cos(math.radians(47.0))
        self.assertLessEqual(width, exact)
        self.assertGreater(width, exact - 3)
        # 1/1200 degree of latitude is about 92.7 m.
        self.assertAlmostEqual(cell / 92.7, 1.0, delta=0.01)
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
        south = np.diff(metres, axis=0)
        self.assertLess(east.max() - east.min(), 0.25)
        self.assertGreater(east.min(), 0)
        self.assertLess(south.max() - south.min(), 0.25)
        self.assertLess(south.max(), 0)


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
        # The large void lies level, at the height of the plain around it, which rises
        # from the model's lowest corner towards the hill.
        large = at(850, 210)
        inside = model[large[0] - 20:large[0] + 21, large[1] - 20:large[1] + 21]
        self.assertEqual(inside.min(), inside.max())
        self.assertGreater(inside.min(), model.min())
        self.assertLess(inside.max() - model.min(), 0.05 * (top - model.min()))
        # The summit where the hill is: the middle of the samples at the top.
        top_z, top_x = np.nonzero(model >= top - 50)
        self.assertLess(abs(top_z.mean() - 0.3 * (depth - 1)), 3)
        self.assertLess(abs(top_x.mean() - 0.7 * (width - 1)), 3)
        self.assert_view_holds_the_model(out, report)


class NoData(ImportTestCase):

    def test_small_holes_are_filled_and_large_gaps_lie_at_their_rims_lowest_and_grey(self):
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
        # Bytes, as they always were: a large gap at 0.
        bytes_out = self.path("bytes")
        self.import_ok(source, bytes_out, "--bits", "8")
        byte_model = read_heightmap(bytes_out)[:rows, :cols]
        counts = {True: 0, False: 0}
        for name, (where, filled) in holes.items():
            with self.subTest(hole=name):
                counts[filled] += heights[where].size
                inside = model[where]
                if not filled:
                    # Level, at the lowest of the samples beside it (up, down, left, right):
                    # its walls no taller than the land around it, and well above the model's
                    # lowest, the south-west corner.
                    gap = np.zeros(model.shape, bool)
                    gap[where] = True
                    rim = np.zeros(model.shape, bool)
                    rim[1:, :] |= gap[:-1, :]
                    rim[:-1, :] |= gap[1:, :]
                    rim[:, 1:] |= gap[:, :-1]
                    rim[:, :-1] |= gap[:, 1:]
                    rim &= ~gap
                    self.assertEqual((inside.min(), inside.max()),
                                     (model[rim].min(), model[rim].min()))
                    self.assertGreater(inside.min(), model.min())
                    self.assertFalse(byte_model[where].any(), "a large gap given bytes")
                    continue
                # Between the lowest and highest of the samples around it.
                r, c = where
                ring = model[max(r.start - 1, 0):r.stop + 1, max(c.start - 1, 0):c.stop + 1]
                around = ring[ring > 0]
                self.assertGreaterEqual(inside.min(), around.min())
                self.assertLessEqual(inside.max(), around.max())
        self.assertEqual((report["gaps"]["filled"], report["gaps"]["missing"]),
                         (counts[True], counts[False]))
        self.assertIn("No data: %d samples filled by interpolation, %d left at the lowest height "
                      "around them (grey in the texture)\n" % (counts[True], counts[False]),
                      stdout)

        _, texture = read_tga(os.path.join(out, "texture.tga"))
        th, tw = texture.shape[:2]
        self.assertEqual((tw, th), (128, 64))
        xs, zs = texel_centres(tw, cols), texel_centres(th, rows)
        grey = np.all(texture == GREY, axis=2)
        # Well inside the corner gap: grey; away from every gap: coloured.
        inside = (zs[:, None] < 13) & (xs[None, :] > 67)
        self.assertTrue(grey[inside].all(), "the gap is not grey where it lies")
        clear = (zs[:, None] > 28) & (xs[None, :] > 60)
        self.assertFalse(grey[clear].any())
        self.assertFalse(grey[(zs[:, None] < 13) & (xs[None, :] < 45)].any())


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
        self.assertEqual((tw, th), (64, 64))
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


class Georeferencing(ImportTestCase):

    def test_degrees_without_a_coordinate_system_warn_and_srs_says_what_they_are(self):
        # A .bil without its .prj: 3 arc-second cells at 36 N, taken as metres unless told.
        n = 121
        source = self.path("dem.bil")
        write_raster(source, integer_ramp(n, n), driver="EHdr", data_type=gdal.GDT_Int16,
                     geotransform=[7.0, 1 / 1200, 0.0, 36.0 + n / 2400, 0.0, -1 / 1200])
        self.assertFalse(os.path.exists(self.path("dem.prj")))
        # Taken as metres, its 1200 m of relief on cells of 1/1200 m stand too tall for any
        # far plane: the import is refused, after the warning that says what to do.
        result = self.run_import(source, self.path("plain"))
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        warnings = [line.strip() for line in result.stdout.splitlines()
                    if line.strip().startswith("warning:")]
        self.assertEqual(len(warnings), 1, result.stdout)
        self.assertIn("look like degrees", warnings[0])
        self.assertIn("--srs EPSG:4326", warnings[0])
        self.assertIn("Grid: 121 x 121 samples of 0.0008333 m", result.stdout)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertFalse(os.path.exists(self.path("plain")))

        said = [("EPSG code", "EPSG:4326"), ("WKT", wgs84_wkt()),
                ("PROJ string", "+proj=longlat +datum=WGS84 +no_defs")]
        results = []
        for index, (name, definition) in enumerate(said):
            with self.subTest(srs=name):
                out = self.path("out%d" % index)
                report, _ = self.import_ok(source, out, "--srs", definition)
                self.assertEqual(report["source"]["srs"]["from"], "--srs")
                self.assertIn("geographic coordinates: converted to metres at latitude 36.000",
                              report["notes"])
                self.assertFalse(any(note.startswith("warning:") for note in report["notes"]))
                width, depth, cell = self.grid(report)
                self.assertEqual(depth, n)
                self.assertLessEqual(width, n * math.cos(math.radians(36.0)))
                self.assertAlmostEqual(cell / 92.7, 1.0, delta=0.01)
                results.append((report["grid"], read_heightmap(out).tobytes()))
        # Three spellings of one coordinate system: one scene.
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
                self.assertEqual(depth, size or rows)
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
        signalled = time.monotonic()
        process.send_signal(signal.SIGINT)
        _, stderr = process.communicate(timeout=60)
        # A second at most on a quiet machine; the step itself takes far longer.
        self.assertLess(time.monotonic() - signalled, 3.0)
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
            self.assertEqual({p for p in tree(out) if not p.endswith("/")}, SCENE_FILES)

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
        self.assertEqual({p for p in tree(out) if not p.endswith("/")}, SCENE_FILES)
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
                                              "nodata": [255, 0, 255]})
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
        # The block's middle has no height: the file's no-data colour, unlit.
        self.assertEqual(tuple(pixels[th // 2, tw // 2]), (255, 0, 255))

        # Without the file: our colours, as the report says.
        report, _ = self.import_ok(source, self.path("ours"))
        self.assertEqual(report["texture"]["colours"], {"from": "built_in", "file": None,
                                                        "nodata": list(GREY)})
        _, pixels = read_tga(self.path("ours", "texture.tga"))
        self.assertEqual(tuple(pixels[th // 2, tw // 2]), GREY)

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
        ]
        # What the source is said to be, each fault named in the line.
        said = [
            # 10^6 x 636 samples at 16 bytes each: 10 GB; the message says how far it goes.
            ("size beyond the machine's memory", ["--size", "1000000", ramp, out],
             "--size 1000000 gives 1000000 x 636363 samples, whose import needs about"),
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
