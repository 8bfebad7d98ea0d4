"""test_view_keys.py - the keys that act on the view, on the real program: a 20-ms tap of Page
Up on a viewer drawing about three frames a second exaggerates the heights once (its picture is
the picture of the scene with vertical= 1.25 times as tall) and one of Page Down brings the
start picture back; F12 writes the frame as a PNG that matches the window, and where no file
can be written the Windows program says so in a box and goes on; H hides and shows the map
read-out.

The slow viewer is an honest one: the patch path drawing a 1025 x 1025 heightmap cut at patch
size 2 (520,000 triangles in immediate mode a frame) on Mesa's software renderer, which on the
test machine under its usual load draws 2 to 4 frames a second (never more than about ten when
idle). At any rate of that order a 20-ms tap begins and ends between two frames.
"""

import glob
import math
import os
import shutil
import subprocess

from harness import (CONFIG, PARKED, TITLE, ViewerTestCase, differing, hold_for, is_grid_green,
                     pointer_home, require_program, wait_until)
from tarvok_files import read_scene, write_scene, write_tga

SLOW_SIDE = 1025
SLOW_SCENE = "big.raw %d %d 2 terrain.tga start=256,300,800,256,0,256%s\n"


def slow_heightmap():
    """Ridges along x, shifted a little from row to row: hills that an exaggeration changes
    everywhere in the picture."""
    row = bytes(int(120 + 60 * math.sin(x / 40.0)) for x in range(SLOW_SIDE))
    return b"".join(row[z % 7:] + row[:z % 7] for z in range(SLOW_SIDE))


def is_drawn(r, g, b):
    return (r or g or b) and (r, g, b) != (255, 255, 255)


def is_light(r, g, b):
    return min(r, g, b) >= 96


def png_rgb(path):
    """The PNG's width, height and RGB bytes, rows from the top, decoded by ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True,
                          text=True, check=True).stdout.split()
    rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                         check=True).stdout
    return int(size[0]), int(size[1]), rgb


class ViewKeys(ViewerTestCase):

    def focus(self):
        self.xdotool("search", "--name", "^%s$" % TITLE, "windowfocus", "--sync")

    def start_viewer(self, scene_file, options="800 600 3000 24 0\n", drawn=None):
        """Starts the viewer and returns its client once it draws, has the focus and holds the
        pointer at its home; sets self.view, the upper two thirds of the client (the text lines
        are at the bottom). The pointer is parked before the start and then left alone: the
        viewer only sends it home, so that no motion of it turns one run's view and not
        another's. `drawn(shot)` says when the picture is drawn in; by default a twentieth of
        the client is drawn (a window not yet drawn in may be all black, or all white)."""
        self.write("options.txt", options)
        self.xdotool("mousemove", str(PARKED[0]), str(PARKED[1]))
        self.start(scene_file)
        self.wait_window()
        self.client = x, y, w, h = self.geometry()
        self.view = (x, y, w, 2 * h // 3)
        if drawn is None:
            drawn = lambda shot: shot.count(self.view, is_drawn) > w * h // 20
        lit = wait_until(lambda: drawn(self.screenshot()), 60, step=0.5)
        self.assertTrue(lit, "nothing was drawn (the viewer: %s)" % self.state())
        self.focus()
        home = pointer_home(self.client)
        self.assertTrue(wait_until(lambda: self.pointer() == home, 30))
        return self.client

    def stop_viewer(self):
        self.close()
        self.assertEqual(self.exit_code(), 0)
        if CONFIG["program"] == "wine":
            self.stop_wineserver()

    def slow_picture(self, words=""):
        """The steady start picture of the slow scene with these words added."""
        self.write("slow.txt", SLOW_SCENE % (SLOW_SIDE, SLOW_SIDE, words))
        self.start_viewer("slow.txt")
        return self.steady_picture(timeout=60)

    def tap(self, key):
        self.xdotool("keydown", key, "sleep", "0.02", "keyup", key)

    def changed_from(self, before):
        """The steady picture once it differs from `before` over self.view."""
        moved = wait_until(lambda: differing(before, self.screenshot(), self.view) > 0, 30,
                           step=0.3)
        self.assertTrue(moved, "the picture did not change")
        return self.steady_picture(timeout=60)

    def test_a_short_tap_at_three_frames_a_second_exaggerates_once(self):
        self.write("big.raw", slow_heightmap())
        # The picture of the scene drawn 1.25 times as tall, from the same start view.
        taller = self.slow_picture(" vertical=1.25")
        self.stop_viewer()

        start = self.slow_picture()
        self.assertGreater(differing(start, taller, self.view), 5000)
        self.tap("Prior")
        once = self.changed_from(start)
        self.screenshot(keep_as="page-up-notice")
        # Once: the taller scene's picture, not that of two steps (1.56) nor of none.
        self.assertEqual(differing(once, taller, self.view), 0)
        self.tap("Next")
        back = self.changed_from(once)
        self.assertEqual(differing(back, start, self.view), 0)
        self.stop_viewer()

    def test_f12_writes_the_frame_as_a_png_that_matches_the_window(self):
        self.write("scene.txt", "terrain.raw 512 512 8 terrain.tga\n")
        x, y, w, h = self.start_viewer("scene.txt", "800 600 500 24 0\n")
        window = self.steady_picture()
        self.assertEqual(glob.glob(os.path.join(self.workdir, "tarvok-*.png")), [])
        self.tap("F12")
        found = wait_until(lambda: glob.glob(os.path.join(self.workdir, "tarvok-*.png")), 30)
        self.assertEqual(len(found), 1, found)
        name = os.path.basename(found[0])
        self.assertRegex(name, r"^tarvok-\d{8}-\d{6}\.png$")
        # Written whole before it is named in the notice; ask until it decodes.
        decoded = wait_until(lambda: self.decodes(found[0]), 10)
        self.assertTrue(decoded, "the PNG does not decode")
        width, height, rgb = decoded
        self.assertEqual((width, height), (w, h))
        # The file's pixels are the window's: every one over the view, and all but the text
        # lines (the frame rate, the notice) over the whole client.
        mismatched = 0
        for row in range(h):
            start = 3 * ((y + row) * window.width + x)
            theirs = window.rgb[start:start + 3 * w]
            ours = rgb[3 * w * row:3 * w * (row + 1)]
            if theirs != ours:
                bad = sum(1 for i in range(0, 3 * w, 3) if theirs[i:i + 3] != ours[i:i + 3])
                self.assertGreaterEqual(row, 2 * h // 3, "row %d differs in %d pixels" % (row, bad))
                mismatched += bad
        self.assertLess(mismatched, w * h // 50)
        self.screenshot(keep_as="screenshot-notice")
        if CONFIG["program"] == "sdl":
            self.assertIn("Tarvok: screenshot written to %s" % name, self.printed())
        self.stop_viewer()

    def test_f12_where_no_file_can_be_written_is_a_box_and_the_viewer_goes_on(self):
        # The Windows program's way; the Linux program's line is the unit tests'.
        require_program("wine", "the Linux program says it on standard error")
        self.write("scene.txt", "terrain.raw 512 512 8 terrain.tga\n")
        self.start_viewer("scene.txt", "800 600 500 24 0\n")
        # A working directory that is gone takes no file, whoever runs the test; the scene
        # file was in it, so there is nowhere else.
        shutil.rmtree(self.workdir)
        try:
            self.tap("F12")
            self.wait_window("Error")
            self.screenshot(keep_as="screenshot-failure-box")
            self.dismiss_box("Error")
            self.assertIsNone(self.viewer.poll(), "the viewer did not go on")
            self.assertIsNotNone(self.xwin("find", TITLE))
            self.focus()
            self.stop_viewer()
        finally:
            # The log the harness reads back was in the folder.
            os.makedirs(self.workdir, exist_ok=True)
            with open(self.log.name, "wb"):
                pass

    @staticmethod
    def decodes(path):
        try:
            return png_rgb(path)
        except subprocess.CalledProcessError:
            return None

    def test_h_hides_and_shows_the_map_read_out(self):
        # Black land: the only light pixels are the text's.
        write_tga(os.path.join(self.workdir, "black.tga"), 2, 2, bytes(2 * 2 * 3))
        write_scene(self.workdir, read_scene(self.workdir)._replace(
            texture="black.tga", words={"map": "512000,4070000,30,200,4"}))
        x, y, w, h = self.start_viewer(
            "scene.txt", "800 600 500 24 0\n",
            drawn=lambda shot: shot.count(self.view, is_grid_green) > 1000)
        # The read-out is the line above the frame rate's: 30 to 46 units up an 800 x 600
        # screen, from 10 units in; the frame rate's own line is below 30.
        line = (x + 8, y + h - 48, w * 3 // 4, 20)

        def lit():
            return self.screenshot().count(line, is_light)

        self.assertTrue(wait_until(lambda: lit() > 100, 30), "no read-out line")
        self.screenshot(keep_as="map-read-out")
        self.tap("h")
        self.assertTrue(wait_until(lambda: lit() == 0, 30), "H did not hide the line")
        hold_for(0.5)
        self.assertEqual(lit(), 0)
        self.tap("h")
        self.assertTrue(wait_until(lambda: lit() > 100, 30), "H did not show the line again")
        self.stop_viewer()
