"""test_tarball.py - the Linux .tar.gz as its users meet it: one folder with a README that
names the runtime packages, whose bin/tarvok-demo shows the demo landscape from anywhere, and
which names the package of a library that is missing instead of starting a viewer that
cannot draw.

The package comes from scripts/package.sh; without it the tests skip.
"""

import os
import re
import subprocess
import tarfile
import tempfile

from harness import require_program
from package_support import InstalledLandscape, broken_links, find_package, make_read_only

RUNTIME_PACKAGES = "libsdl2-2.0-0 libgl1 libglu1-mesa libopengl0"


class TarballPackage(InstalledLandscape):

    @classmethod
    def setUpClass(cls):
        require_program("sdl", "the .tar.gz holds the SDL program")
        cls.package = find_package("tarvok-*-linux-*.tar.gz")
        super().setUpClass()
        with tarfile.open(cls.package) as archive:
            cls.top = {name.split("/")[0] for name in archive.getnames()}
            archive.extractall(os.path.join(cls.scratch, "unpacked"))
        cls.unpacked = os.path.join(cls.scratch, "unpacked", *sorted(cls.top)[:1])
        cls.demo = os.path.join(cls.unpacked, "share", "tarvok", "demo")
        make_read_only(cls.demo)

    def test_readme_names_the_runtime_packages_and_the_launcher_shows_the_landscape(self):
        self.assertEqual(len(self.top), 1, self.top)
        with open(os.path.join(self.unpacked, "README.txt")) as f:
            readme = f.read()
        self.assertIn("apt-get install " + RUNTIME_PACKAGES + "\n", readme)
        self.assertIn("apt-get install libgdal32\n", readme)
        # The tree's README, installed with the pages its links lead to.
        self.assertEqual(broken_links(os.path.join(self.unpacked, "share", "doc", "tarvok",
                                                   "README.md")), [])
        self.launch([os.path.join(self.unpacked, "bin", "tarvok-demo")])
        self.assert_landscape("package-tarball")
        self.close()
        self.assertEqual(self.exit_code(), 0)

    def test_launcher_names_the_package_of_a_missing_library(self):
        # The loader's cache as this machine has it, less libGL.so.1 and libOpenGL.so.0: what
        # a system without libgl1 and libopengl0 shows. The launcher asks ldconfig on PATH.
        cache = subprocess.run(["/sbin/ldconfig", "-p"], capture_output=True, text=True,
                               check=True).stdout
        kept = "".join(line + "\n" for line in cache.splitlines()
                       if not line.lstrip().startswith(("libGL.so.1 ", "libOpenGL.so.0 ")))
        fake = os.path.join(self.workdir, "fakebin")
        os.makedirs(fake)
        with open(os.path.join(fake, "ldconfig"), "w") as f:
            f.write("#!/bin/sh\ncat <<'EOF'\n%sEOF\n" % kept)
        os.chmod(os.path.join(fake, "ldconfig"), 0o755)
        env = dict(self.env, PATH=fake + os.pathsep + self.env.get("PATH", ""))
        env.pop("LD_LIBRARY_PATH", None)
        result = subprocess.run([os.path.join(self.unpacked, "bin", "tarvok-demo")], env=env,
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stdout, "")
        self.assertEqual(result.stderr.splitlines(), [
            "tarvok-demo: libGL.so.1 is missing; it comes with the package libgl1"
            " (sudo apt-get install libgl1)",
            "tarvok-demo: libOpenGL.so.0 is missing; it comes with the package libopengl0"
            " (sudo apt-get install libopengl0)",
        ])

    def test_importers_last_line_run_as_printed_shows_the_scene_in_this_viewer(self):
        # As the README gives it, from the unpacked folder, whose bin/ is on no PATH.
        with open(os.path.join(self.unpacked, "README.txt")) as f:
            line = [l.strip() for l in f if l.strip().startswith("bin/tarvok-import ")][0]
        command = line.split()
        here = tempfile.mkdtemp(prefix="user-", dir=self.scratch)
        for name in os.listdir(self.unpacked):
            os.symlink(os.path.join(self.unpacked, name), os.path.join(here, name))
        path = os.pathsep.join(p for p in self.env.get("PATH", "").split(os.pathsep)
                               if not os.path.exists(os.path.join(p or ".", "tarvok")))
        self.env["PATH"] = path
        result = subprocess.run(command[:1] + ["-q"] + command[1:], cwd=here, env=self.env,
                                capture_output=True, text=True, timeout=180)
        self.assertEqual(result.returncode, 0, result.stderr)
        last = result.stdout.splitlines()[-1]
        viewer = os.path.join(self.unpacked, "bin", "tarvok")
        self.assertRegex(last, r"^View it: .*" + re.escape(viewer) + " ")
        self.launch(["sh", "-c", last[len("View it: "):]], cwd=here)
        # The model covers the grid but for a corner at its far edge.
        self.assert_landscape("tarball-import", os.path.join(here, "my-scene", "texture.tga"),
                              100)
        self.close()
        self.assertEqual(self.exit_code(), 0)
