"""test_terminal.py - the Linux program and the tools as a terminal meets them: --help, -h and
--version answer on standard output and exit 0, opening no window and reading no file; an
unknown option is one line on standard error and exit 2, never a scene path; and "--" lets a
scene file whose name starts with "-" be opened all the same.

The answers are asked for with no display at all and from an empty folder: a program that
went on to start would say on standard error that options.txt is missing or that no display
can be reached, and exit 1.
"""

import os
import shutil
import subprocess
import tempfile

from harness import CONFIG, VERSION, ViewerTestCase, census, require_program, texture_colours



class TerminalAnswers(ViewerTestCase):

    @classmethod
    def setUpClass(cls):
        require_program("sdl", "the Windows program takes its whole command line as the scene")
        super().setUpClass()

    def answer(self, program, *arguments):
        """Runs program with no display, in an empty folder; returns (code, stdout, stderr)."""
        empty = tempfile.mkdtemp(prefix="empty-", dir=self.scratch)
        env = {k: v for k, v in self.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        result = subprocess.run([os.path.abspath(program), *arguments], cwd=empty, env=env,
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(os.listdir(empty), [], "it wrote into the working directory")
        return result.returncode, result.stdout, result.stderr

    def test_viewer_help_and_version(self):
        for option in ("--help", "-h"):
            code, out, err = self.answer(CONFIG["binary"], option)
            self.assertEqual((code, err), (0, ""), option)
            self.assertTrue(
                out.startswith("Usage: tarvok [--fullscreen | --window WxH] [--] SCENE_FILE\n"),
                out)
            for needed in ("options.txt", "Data/Font/baseFont.tga", "Escape", "Alt+F4",
                           "Home", "W, S, A, D"):
                self.assertIn(needed, out, option)
        self.assertEqual(self.answer(CONFIG["binary"], "--version"),
                         (0, "tarvok %s\n" % VERSION, ""))
        # An answer that cannot be written is a failure, said where it can be.
        with open("/dev/full", "w") as full:
            result = subprocess.run([os.path.abspath(CONFIG["binary"]), "--help"], stdout=full,
                                    stderr=subprocess.PIPE, text=True, timeout=30)
        self.assertEqual((result.returncode, result.stderr),
                         (1, "tarvok: standard output cannot be written\n"))

    def test_viewer_refuses_an_unknown_option_in_one_line(self):
        for arguments in (["-x"], ["--verbose", "scene.txt"], ["-"]):
            code, out, err = self.answer(CONFIG["binary"], *arguments)
            self.assertEqual((code, out), (2, ""), arguments)
            self.assertEqual(err.count("\n"), 1, err)
            self.assertTrue(err.startswith("tarvok: unknown option %s " % arguments[0]), err)

    def test_tools_help_version_and_unknown_options(self):
        # The build's own tools, in the build folder beside the viewer.
        tools = os.path.join(os.path.dirname(os.path.abspath(CONFIG["binary"])), "tools")
        found = [path for path in (os.path.join(tools, "terrain", "make_terrain"),
                                   os.path.join(tools, "font", "make_font_image"))
                 if os.path.isfile(path)]
        if not found:
            self.skipTest("no tools beside %s" % CONFIG["binary"])
        for tool in found:
            name = os.path.basename(tool)
            code, out, err = self.answer(tool, "--help")
            self.assertEqual((code, err), (0, ""), name)
            self.assertTrue(out.startswith("Usage: %s " % name), out)
            self.assertIn("--version", out)
            self.assertEqual(self.answer(tool, "--version"), (0, "%s %s\n" % (name, VERSION), ""))
            code, out, err = self.answer(tool, "--bogus", "a", "b")
            self.assertEqual((code, out), (2, ""), name)
            self.assertEqual(err, "%s: unknown option --bogus (%s --help tells the usage)\n"
                             % (name, name))

    def test_double_dash_opens_a_scene_whose_name_starts_with_a_dash(self):
        shutil.copy(os.path.join(self.workdir, "scene.txt"), os.path.join(self.workdir, "-s.txt"))
        self.start("--", "-s.txt")
        self.wait_window()
        client = self.geometry()
        colours = texture_colours(os.path.join(self.workdir, "terrain.tga"))

        def textured_share(shot):
            return census(shot, client, colours).textured

        shot = self.settled_screenshot(lambda s: textured_share(s) > 0.2)
        self.assertGreater(textured_share(shot), 0.2, "no landscape: the scene was not read")
        self.assertIsNone(self.xwin("find", "Error"), "a box came up")
        self.close()
        self.assertEqual(self.exit_code(), 0)
