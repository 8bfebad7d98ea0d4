"""test_packages.py - the packages as their users meet them: the .deb's files, laid out by
dpkg, started through the installed `tarvok-demo` as the desktop entry does, and the Windows
zip unpacked into a folder whose name has a blank, started through its `1 Start Tarvok demo.bat`.
Each must show the demo landscape over the grid, started from a directory that holds no demo
of its own, and leave the installed demo folder (made read-only) as it found it. The installed
documentation is held to what is installed: the README's and its pages' links, its commands,
the manual pages against each program's --help, the README's importer lines run as written on
the example model; and the Windows README's way to a scene of one's own (the Debian package's
importer writing onto C:, the zip's tarvok.exe opening it) is followed step by step.

The packages come from scripts/package.sh (--packages names its folder); without them the
tests skip, so that a plain ctest in a build without packages still passes.
"""

import glob
import gzip
import os
import subprocess
import tempfile
import zipfile

from harness import TITLE, VERSION, require_program, wait_until
from package_support import (InstalledLandscape, broken_links, extract_deb, fenced_commands,
                             find_package, formatted_manual_page, help_options, make_read_only)
from tarvok_files import write_ascii_grid

# The Windows zip's way in, a batch file named to be listed first.
BATCH = "1 Start Tarvok demo.bat"


def tree(path):
    """Every entry under path with its size and modification time, to see that a run
    changed nothing (as root, read-only permissions alone would not stop a write)."""
    entries = {}
    for folder, _, files in os.walk(path):
        for name in [""] + files:
            full = os.path.join(folder, name)
            info = os.stat(full)
            entries[os.path.relpath(full, path)] = (info.st_size, info.st_mtime_ns)
    return entries


def assert_documented(test, usr, package, programs):
    """The package's copyright (machine-readable, with the font's licence), its changelog and
    a manual page for each program, gzipped as Debian has them."""
    doc = os.path.join(usr, "share", "doc", package)
    with open(os.path.join(doc, "copyright")) as f:
        copyright = f.read()
    test.assertTrue(copyright.startswith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
    for licence in ("License: Expat\n Permission is hereby granted",
                    "License: Bitstream-Vera\n Copyright (c) 2003 by Bitstream"):
        test.assertIn(licence, copyright)
    with gzip.open(os.path.join(doc, "changelog.gz"), "rt") as f:
        test.assertTrue(f.readline().startswith("tarvok (%s) " % VERSION))
    for program in programs:
        with gzip.open(os.path.join(usr, "share", "man", "man1", program + ".1.gz"), "rt") as f:
            test.assertIn(".SH NAME\n%s \\- " % program.replace("-", "\\-"), f.read())


class DebPackage(InstalledLandscape):

    @classmethod
    def setUpClass(cls):
        require_program("sdl", "the .deb holds the SDL program")
        cls.package = find_package("tarvok_*.deb")
        super().setUpClass()
        cls.root = os.path.join(cls.scratch, "root")
        subprocess.run(["dpkg-deb", "-x", cls.package, cls.root], check=True)
        cls.demo = os.path.join(cls.root, "usr", "share", "tarvok", "demo")
        make_read_only(cls.demo)

    def test_installed_demo_launcher_shows_the_landscape(self):
        bindir = os.path.join(self.root, "usr", "bin")
        with open(os.path.join(self.root, "usr", "share", "applications",
                               "tarvok.desktop")) as f:
            self.assertIn("Exec=tarvok-demo %f\n", f.read())
        before = tree(self.demo)
        # By name through PATH, as the desktop entry's Exec starts it.
        self.env["PATH"] = bindir + os.pathsep + self.env.get("PATH", "")
        self.launch(["tarvok-demo"])
        self.assert_landscape("package-deb")
        self.close()
        # The launcher gives its process over to the viewer, whose exit code is this one.
        self.assertEqual(self.exit_code(), 0)
        self.assertEqual(tree(self.demo), before, "the run changed the installed demo")

    def test_deb_holds_what_a_debian_user_expects(self):
        usr = os.path.join(self.root, "usr")
        bindir = os.path.join(usr, "bin")
        self.assertEqual(sorted(os.listdir(bindir)),
                         ["tarvok", "tarvok-demo", "tarvok-make-font", "tarvok-make-terrain"])
        for tool in ("tarvok-make-terrain", "tarvok-make-font"):
            result = subprocess.run([os.path.join(bindir, tool), "--version"],
                                    capture_output=True, text=True, timeout=30)
            self.assertEqual((result.returncode, result.stdout), (0, "%s %s\n" % (tool, VERSION)))
        assert_documented(self, usr, "tarvok",
                          ["tarvok", "tarvok-demo", "tarvok-make-terrain", "tarvok-make-font"])
        with open(os.path.join(usr, "share", "applications", "tarvok.desktop")) as f:
            self.assertIn("Icon=tarvok\n", f.read())
        self.assertTrue(os.path.isfile(os.path.join(
            usr, "share", "icons", "hicolor", "scalable", "apps", "tarvok.svg")))

    def test_import_package_writes_a_scene_the_installed_viewer_shows(self):
        package = find_package("tarvok-import_*.deb")

        def depends(deb):
            return subprocess.run(["dpkg-deb", "-f", deb, "Depends"], check=True,
                                  capture_output=True, text=True).stdout
        # GDAL comes with the importer's package only, and that one brings its viewer.
        self.assertNotIn("gdal", depends(self.package))
        # The viewer fetches pyramids served over HTTP with the system's libcurl.
        self.assertIn("libcurl4", depends(self.package))
        self.assertIn("libgdal", depends(package))
        self.assertIn("tarvok (= ", depends(package))
        subprocess.run(["dpkg-deb", "-x", package, self.root], check=True)
        assert_documented(self, os.path.join(self.root, "usr"), "tarvok-import", ["tarvok-import"])
        bindir = os.path.join(self.root, "usr", "bin")
        source = os.path.join(self.workdir, "model.asc")
        write_ascii_grid(source)
        scene = tempfile.mkdtemp(prefix="imported-", dir=self.scratch) + "/scene"
        result = subprocess.run([os.path.join(bindir, "tarvok-import"), "-q", source, scene],
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.launch([os.path.join(bindir, "tarvok"), "scene.txt"], cwd=scene)
        self.assert_landscape("package-import", os.path.join(scene, "texture.tga"), 2000)
        self.close()
        self.assertEqual(self.exit_code(), 0)
        # As a file manager opens the folder through the desktop entry: its Exec, %f the
        # folder, from the home folder (here the scratch one), which holds no options.txt.
        with open(os.path.join(self.root, "usr", "share", "applications",
                               "tarvok.desktop")) as f:
            exec_line = next(line for line in f if line.startswith("Exec="))
        self.env["PATH"] = bindir + os.pathsep + self.env.get("PATH", "")
        self.log.close()
        self.launch([scene if word == "%f" else word for word in exec_line[5:].split()],
                    cwd=self.scratch)
        self.assert_landscape("package-import-folder", os.path.join(scene, "texture.tga"), 2000)
        self.assertIsNone(self.xwin("find", "Error"), "a box came up: options.txt not found")
        self.close()
        self.assertEqual(self.exit_code(), 0)


    def test_installed_readme_and_its_pages_lead_only_to_installed_files(self):
        doc = os.path.join(self.root, "usr", "share", "doc", "tarvok")
        pages = [os.path.join(doc, "README.md")] + sorted(glob.glob(os.path.join(doc, "docs",
                                                                             "*.md")))
        self.assertGreater(len(pages), 5, "the pages the README links to are not installed")
        broken = [link for page in pages for link in broken_links(page)]
        self.assertEqual(broken, [], "links that lead nowhere in the installed docs")
        with open(pages[0], encoding="utf-8") as f:
            readme = f.read()
        commands = fenced_commands(readme)
        self.assertIn("tarvok-demo", commands)
        # A package's user has the programs, not the source tree and its scripts.
        self.assertEqual([c for c in commands if "scripts/" in c or "build/" in c], [])

    def test_manual_pages_tell_every_option_their_programs_help_tells(self):
        package = find_package("tarvok-import_*.deb")
        importer_root = os.path.join(self.scratch, "import-root")
        extract_deb(package, importer_root)
        pages = [(self.root, "tarvok"), (self.root, "tarvok-make-terrain"),
                 (self.root, "tarvok-make-font"), (importer_root, "tarvok-import")]
        for root, program in pages:
            usr = os.path.join(root, "usr")
            help_text = subprocess.run([os.path.join(usr, "bin", program), "--help"],
                                       capture_output=True, text=True, timeout=60,
                                       check=True).stdout
            options = help_options(help_text)
            self.assertIn("--help", options, program)
            page = formatted_manual_page(os.path.join(usr, "share", "man", "man1",
                                                      program + ".1.gz"))
            self.assertEqual(sorted(o for o in options if o not in help_options(page)), [],
                             "options %s --help tells and its manual page does not" % program)

    def test_readme_importer_lines_run_as_written_on_the_example_model(self):
        extract_deb(find_package("tarvok-import_*.deb"), self.root)
        with open(os.path.join(self.root, "usr", "share", "doc", "tarvok", "README.md"),
                  encoding="utf-8") as f:
            commands = fenced_commands(f.read())
        lines = [c for c in commands if "examples/dem.tif" in c or c.startswith("tarvok-import")]
        self.assertEqual(len(lines), 2, commands)
        # As written, but for the package's root, unpacked here rather than at /.
        script = "\n".join(lines).replace("/usr/", os.path.join(self.root, "usr") + "/")
        self.env["PATH"] = os.path.join(self.root, "usr", "bin") + os.pathsep + self.env["PATH"]
        here = tempfile.mkdtemp(prefix="user-", dir=self.scratch)
        self.launch(["sh", "-ec", script], cwd=here)
        # The model covers the grid but for a corner at its far edge.
        self.assert_landscape("package-example",
                              os.path.join(here, "my-scene", "texture.tga"), 100)
        self.close()
        self.assertEqual(self.exit_code(), 0)


class ZipPackage(InstalledLandscape):

    @classmethod
    def setUpClass(cls):
        require_program("wine", "the .zip holds the Windows program")
        cls.package = find_package("tarvok-*-windows-*.zip")
        super().setUpClass()
        # A blank in the folder's name, as in a Windows user's "Downloads\Tarvok 0.1".
        downloads = os.path.join(cls.scratch, "Tarvok unpacked")
        with zipfile.ZipFile(cls.package) as archive:
            # Everything in one folder, so that it stays together wherever it is unpacked.
            cls.top = {name.split("/")[0] for name in archive.namelist()}
            archive.extractall(downloads)
        cls.unpacked = os.path.join(downloads, *sorted(cls.top)[:1])
        cls.demo = os.path.join(cls.unpacked, "demo")
        make_read_only(cls.demo)

    def test_demo_batch_file_shows_the_landscape(self):
        self.assertEqual(len(self.top), 1, self.top)
        self.assertTrue(os.path.isfile(os.path.join(self.unpacked, "tarvok.exe")))
        # A short README of its own for Windows users, not the developers' one.
        self.assertFalse(os.path.exists(os.path.join(self.unpacked, "README.md")))
        with open(os.path.join(self.unpacked, "README.txt"), newline="") as f:
            readme = f.read()
        self.assertNotIn("\n", readme.replace("\r\n", ""), "not CRLF throughout, as Notepad wants")
        # The way in is the first file a user sees, however the folder is listed (Explorer
        # puts folders first and ignores case; dir and ls may not), and the first the README
        # names.
        files = [name for name in os.listdir(self.unpacked)
                 if os.path.isfile(os.path.join(self.unpacked, name))]
        self.assertEqual(sorted(files)[0], BATCH)
        self.assertEqual(sorted(files, key=str.lower)[0], BATCH)
        named = [name for name in files + ["tarvok.exe"] if name in readme]
        self.assertEqual(min(named, key=readme.index), BATCH)
        # The heightmaps it reads: 8-bit and 16-bit.
        self.assertIn("16-bit", readme)
        self.assertIn("heights=16", readme)
        before = tree(self.demo)
        # What a double-click does: cmd runs the batch file, named by its full path. Wine's
        # Z: drive is the Unix root.
        batch = "Z:" + os.path.join(self.unpacked, BATCH).replace("/", "\\")
        launcher = self.launch(["wine", "cmd", "/c", batch])
        self.assert_landscape("package-zip")
        self.close()
        self.assertTrue(wait_until(lambda: not self.xwin("find", TITLE), 30),
                        "the viewer's window stayed after the close request")
        # The batch file starts the viewer and ends; it must have ended well.
        self.assertEqual(launcher.wait(30), 0)
        self.assertEqual(tree(self.demo), before, "the run changed the unpacked demo")


class WindowsScene(InstalledLandscape):
    """The Windows README's way to a scene of one's own: the Debian package's importer (in WSL
    on Windows) writes the scene into the user's folder on C:, and the zip's tarvok.exe,
    unpacked in the user's Downloads, opens it from a Command Prompt, each step as the README
    writes it. Here the importer writes into a Wine prefix's C: drive and cmd runs the
    README's lines."""

    @classmethod
    def setUpClass(cls):
        require_program("wine", "the .zip holds the Windows program")
        cls.zip = find_package("tarvok-*-windows-*.zip")
        cls.deb = find_package("tarvok-import_*.deb")
        super().setUpClass()
        cls.root = os.path.join(cls.scratch, "root")
        extract_deb(cls.deb, cls.root)
        users = os.path.join(cls.env["WINEPREFIX"], "drive_c", "users")
        cls.user = [name for name in os.listdir(users) if name != "Public"][0]
        cls.home = os.path.join(users, cls.user)
        downloads = os.path.join(cls.home, "Downloads")
        # The prefix's Downloads may lead to the Unix home's; this one is the test's own.
        if os.path.islink(downloads):
            os.remove(downloads)
        os.makedirs(downloads, exist_ok=True)
        with zipfile.ZipFile(cls.zip) as archive:
            archive.extractall(downloads)

    def test_the_importers_scene_on_c_opens_in_the_windows_viewer_as_the_readme_says(self):
        folder = glob.glob(os.path.join(self.home, "Downloads", "tarvok-*-windows-*"))[0]
        with open(os.path.join(folder, "README.txt"), newline="") as f:
            readme = [line.strip() for line in f.read().split("\r\n")]
        importing = [line for line in readme if line.startswith("tarvok-import ")]
        self.assertEqual(len(importing), 1, "the README's import step")
        at = readme.index(importing[0])
        starting = [line for line in readme[at:] if line.startswith(("cd /d ", '"%'))][:2]
        self.assertEqual(len(starting), 2, "the README's Command Prompt lines")
        # WSL's /mnt/c is the prefix's C:, the package's /usr the unpacked one.
        command = (importing[0]
                   .replace("/usr/", os.path.join(self.root, "usr") + "/")
                   .replace("/mnt/c/Users/NAME/", self.home + "/")).split()
        result = subprocess.run([os.path.join(self.root, "usr", "bin", command[0]), "-q",
                                 *command[1:]], capture_output=True, text=True, timeout=180)
        self.assertEqual(result.returncode, 0, result.stderr)
        scene = os.path.join(self.home, "my-scene")
        self.assertTrue(os.path.isfile(os.path.join(scene, "options.txt")))
        # The Command Prompt's lines, typed as written: a batch file holds them.
        steps = os.path.join(self.workdir, "steps.bat")
        with open(steps, "w", newline="\r\n") as f:
            f.write("@echo off\n" + "\n".join(starting) + "\n")
        self.launch(["wine", "cmd", "/c", "Z:" + steps.replace("/", "\\")])
        # The scene's own options.txt gives the 800 x 600 window; the model covers the grid
        # but for a corner at its far edge.
        self.assert_landscape("windows-scene", os.path.join(scene, "texture.tga"), 100)
        self.close()
        self.assertEqual(self.exit_code(), 0)
