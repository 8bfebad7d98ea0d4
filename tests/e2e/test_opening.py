"""test_opening.py - a scene opened as a new user opens it: by its folder or by an absolute path
from another working directory (options.txt then beside the scene), in the window the command
line asks for, with the title telling how far a long load has come; and on the SDL program,
every box told on standard error too, and a box that the window manager closes or a SIGTERM
interrupts ending the viewer.
"""

import os
import signal
import subprocess

from harness import (CONFIG, TITLE, ViewerTestCase, census, is_grid_green, require_program,
                     texture_colours, wait_until)


def native_path(path):
    """An absolute path as the program under test takes it: Wine's Z: drive is the root."""
    if CONFIG["program"] == "wine":
        return "Z:" + path.replace("/", "\\")
    return path


class SceneFromAnywhere(ViewerTestCase):
    """The scene folder (the demo's copy) holds options.txt; the working directory does not."""

    def setUp(self):
        super().setUp()
        self.write("options.txt", "800 600 500 24 0\n")
        self.elsewhere = os.path.join(self.workdir, "elsewhere")
        os.makedirs(self.elsewhere)
        self.colours = texture_colours(os.path.join(self.workdir, "terrain.tga"))

    def assert_scene_shown(self, *arguments, cwd, size=(800, 600)):
        if self.log is not None:
            self.log.close()
        self.start(*arguments, cwd=cwd)
        self.wait_window()
        client = self.geometry()
        self.assertEqual(client[2:], size)
        shot = self.settled_screenshot(
            lambda s: s.count(client, is_grid_green) > 5000
            and census(s, client, self.colours).textured > 0.2, timeout=60)
        self.assertGreater(census(shot, client, self.colours).textured, 0.2)
        # No box on the way: not for options.txt, not for the scene.
        self.assertIsNone(self.xwin("find", "Error"))
        self.close()
        self.assertEqual(self.exit_code(), 0)

    def test_a_folder_opens_its_scene_and_options_beside_it(self):
        self.assert_scene_shown("..", cwd=self.elsewhere)

    def test_an_absolute_scene_path_from_the_root_reads_the_options_beside_it(self):
        self.assert_scene_shown(native_path(os.path.join(self.workdir, "scene.txt")), cwd="/")

    def test_window_size_on_the_command_line_wins_over_options_txt_for_one_run(self):
        self.assert_scene_shown("--window", "640x360", "scene.txt", cwd=self.workdir,
                                size=(640, 360))
        # The next run without it is as options.txt says.
        self.assert_scene_shown("scene.txt", cwd=self.workdir)

    def test_a_window_size_refused_opens_nothing_and_exits_two(self):
        self.start("--window", "0x600", "scene.txt")
        if CONFIG["program"] == "wine":
            # No console: the refusal is a box.
            self.dismiss_box("Error")
        self.assertEqual(self.exit_code(), 2)
        self.assertIsNone(self.xwin("find", TITLE))
        if CONFIG["program"] == "sdl":
            self.assertEqual(self.printed(), [
                "tarvok: --window 0x600: --window takes WIDTHxHEIGHT, each from 1 to 32767, "
                "e.g. --window 800x600 (tarvok --help tells the usage)"])

    def test_fullscreen_on_the_command_line_takes_the_display_at_options_size(self):
        # The X server's own mode: the one full screen it can switch to.
        self.write("options.txt", "1024 768 500 24 0\n")
        self.start("--fullscreen", "scene.txt")
        self.wait_window()
        self.assertEqual(self.geometry(), (0, 0, 1024, 768))
        self.close()
        self.assertEqual(self.exit_code(), 0)


class LoadingTitle(ViewerTestCase):
    """A map that takes seconds to load: 8193 x 4097 samples cut into patches of 2, 8 million
    patches sorted into the octree (450 MB)."""

    def test_the_title_counts_up_while_the_map_loads_then_comes_back(self):
        self.write("options.txt", "800 600 500 24 0\n")
        row = bytes((x * 5) & 0xFF for x in range(8193))
        with open(os.path.join(self.workdir, "big.raw"), "wb") as f:
            for _ in range(4097):
                f.write(row)
        self.write("big.txt", "big.raw 8193 4097 2 terrain.tga\n")
        # Every name the window is given, as the X server reports them, however short-lived.
        watcher = subprocess.Popen([CONFIG["xwin"], "watch", "Tarvok v"], env=self.env,
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        names = []
        try:
            self.start("big.txt")
            loading = TITLE + " - loading "
            while True:
                line = watcher.stdout.readline()
                self.assertTrue(line, "the watcher ended; names so far: %r" % names)
                names.append(line.rstrip("\n"))
                if names[-1] == TITLE and any(n.startswith(loading) for n in names):
                    break
        finally:
            watcher.stdin.close()
            watcher.wait(30)
        self.assertEqual(names[0], TITLE)
        percents = [int(n[len(loading):-2]) for n in names[1:-1]]
        self.assertEqual([n for n in names[1:-1]], [loading + "%d %%" % p for p in percents])
        self.assertGreaterEqual(len(percents), 5, names)
        self.assertEqual(percents, sorted(set(percents)), "the percents go back or repeat")
        self.wait_first_frame()
        self.close()
        self.assertEqual(self.exit_code(), 0)
        # The terminal hears nothing of it.
        self.assertEqual([line for line in self.printed() if "loading" in line], [])


class BoxesOnTheTerminal(ViewerTestCase):

    @classmethod
    def setUpClass(cls):
        require_program("sdl", "the Windows program has no console; its boxes are as they were")
        super().setUpClass()

    def box_lines(self):
        return [line for line in self.printed() if line.startswith("Tarvok: Error: ")]

    def test_each_box_is_one_line_on_standard_error_while_it_is_open(self):
        self.remove("options.txt")
        self.start("nonexistent.txt")
        self.wait_window("Error")
        self.assertEqual(self.box_lines(),
                         ["Tarvok: Error: Can't Open Options file, reverting to defaults."])
        self.dismiss_box("Error")
        # The viewer carries on as after OK: the scene's box, with the window behind it.
        self.wait_window(TITLE)
        self.wait_window("Error")
        self.dismiss_box("Error")
        self.wait_first_frame()
        self.close()
        self.assertEqual(self.exit_code(), 0)
        self.assertEqual(self.box_lines(), [
            "Tarvok: Error: Can't Open Options file, reverting to defaults.",
            "Tarvok: Error: Can't read scene file nonexistent.txt",
        ])

    def test_a_box_closed_by_the_window_manager_or_sigterm_ends_the_viewer(self):
        self.write("options.txt", "800 600 500 24 0\n")
        for name, end in (("window manager", lambda: self.xwin("close", "Error")),
                          ("SIGTERM", lambda: self.viewer.send_signal(signal.SIGTERM)),
                          ("SIGINT", lambda: self.viewer.send_signal(signal.SIGINT))):
            with self.subTest(name):
                # The scene's box: the window is open behind it, and start-up is half done.
                if self.log is not None:
                    self.log.close()
                self.start("nonexistent.txt")
                self.wait_window("Error")
                boxes = self.children()
                end()
                self.assertEqual(self.exit_code(), 0)
                self.assertFalse(self.alive(boxes), "the box's process outlived the viewer")
                self.assertTrue(wait_until(lambda: self.xwin("find", "Error") is None, 10),
                                "the box stayed")
                self.assertIsNone(self.xwin("find", TITLE))
                self.assertEqual(self.box_lines(),
                                 ["Tarvok: Error: Can't read scene file nonexistent.txt"])

    def test_sigterm_before_the_window_exists_ends_the_viewer_too(self):
        # options.txt's box comes before the window and before SDL's own signal handling.
        self.remove("options.txt")
        self.start("scene.txt")
        self.wait_window("Error")
        boxes = self.children()
        self.viewer.send_signal(signal.SIGTERM)
        self.assertEqual(self.exit_code(), 0)
        self.assertFalse(self.alive(boxes), "the box's process outlived the viewer")
        self.assertIsNone(self.xwin("find", TITLE))
