"""test_packages.py - the packages as their users meet them: the .deb's files, laid out by
dpkg, started through the installed `tarvok-demo` as the desktop entry does, and the Windows
zip unpacked into a folder whose name has a blank, started through its `Tarvok demo.bat`.
Each must show the demo landscape over the grid, started from a directory that holds no demo
of its own, and leave the installed demo folder (made read-only) as it found it.

The packages come from scripts/package.sh (--packages names its folder); without them the
tests skip, so that a plain ctest in a build without packages still passes.
"""

import gzip
import os
import subprocess
import tempfile
import zipfile

from harness import TITLE, VERSION, require_program, wait_until
from package_support import InstalledLandscape, find_package, make_read_only
from tarvok_files import write_ascii_grid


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
            self.assertIn("Exec=tarvok-demo\n", f.read())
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
        self.assertIn("Tarvok demo.bat", readme)
        self.assertNotIn("\n", readme.replace("\r\n", ""), "not CRLF throughout, as Notepad wants")
        before = tree(self.demo)
        # What a double-click does: cmd runs the batch file, named by its full path. Wine's
        # Z: drive is the Unix root.
        batch = "Z:" + os.path.join(self.unpacked, "Tarvok demo.bat").replace("/", "\\")
        launcher = self.launch(["wine", "cmd", "/c", batch])
        self.assert_landscape("package-zip")
        self.close()
        self.assertTrue(wait_until(lambda: not self.xwin("find", TITLE), 30),
                        "the viewer's window stayed after the close request")
        # The batch file starts the viewer and ends; it must have ended well.
        self.assertEqual(launcher.wait(30), 0)
        self.assertEqual(tree(self.demo), before, "the run changed the unpacked demo")
