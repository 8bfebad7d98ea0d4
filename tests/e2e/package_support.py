"""package_support.py - what the tests of the packages share: the package that
scripts/package.sh made, a read-only installed demo, and the landscape a launcher must show."""

import glob
import gzip
import os
import re
import stat
import subprocess
import tempfile
import unittest

from harness import CONFIG, ViewerTestCase, census, is_grid_green, texture_colours


def find_package(pattern):
    """The one package of this kind in the packages folder; skips the class without it."""
    folder = CONFIG["packages"]
    found = sorted(glob.glob(os.path.join(folder, pattern))) if folder else []
    if len(found) != 1:
        raise unittest.SkipTest("no single %s in %s (scripts/package.sh makes it)"
                                % (pattern, folder))
    return found[0]


def make_read_only(path):
    for folder, _, files in os.walk(path):
        for name in [""] + files:
            full = os.path.join(folder, name)
            os.chmod(full, os.stat(full).st_mode & ~(stat.S_IWUSR | stat.S_IWGRP | stat.S_IWOTH))


class InstalledLandscape(ViewerTestCase):
    """What both package tests check once their launcher has been started."""

    demo = None  # the installed demo folder, set by each class

    @classmethod
    def tearDownClass(cls):
        # Writable again, or the scratch folder cannot be removed.
        if cls.demo:
            for folder, _, _ in os.walk(cls.demo):
                os.chmod(folder, 0o755)
        super().tearDownClass()

    def launch(self, command, cwd=None):
        """Starts a launcher from an empty directory (or cwd), so that only the demo it finds
        itself can give the viewer a scene."""
        elsewhere = cwd or tempfile.mkdtemp(prefix="elsewhere-", dir=self.scratch)
        self.log = open(os.path.join(self.workdir, "viewer.log"), "wb")
        self.viewer = subprocess.Popen(command, cwd=elsewhere, env=self.env,
                                       stdout=self.log, stderr=subprocess.STDOUT)
        return self.viewer

    def assert_landscape(self, keep_as, texture=None, least_grid=5000):
        self.wait_window()
        x, y, w, h = self.geometry()
        self.assertEqual((w, h), (800, 600))
        client = (x, y, w, h)
        colours = texture_colours(texture or os.path.join(self.demo, "terrain.tga"))

        def textured_share(shot):
            return census(shot, client, colours).textured

        shot = self.settled_screenshot(
            lambda s: s.count(client, is_grid_green) > least_grid and textured_share(s) > 0.2,
            keep_as=keep_as)
        self.assertGreater(textured_share(shot), 0.2, "no landscape in the window")
        self.assertGreater(shot.count(client, is_grid_green), least_grid, "no grid in the window")


def extract_deb(package, root):
    """The package's files under root, as dpkg would lay them out under /."""
    subprocess.run(["dpkg-deb", "-x", package, root], check=True)


def heading_anchors(text):
    """The anchors a Markdown page's headings give, as the README's host makes them: lower
    case, the marks dropped but for - and _, each blank a -."""
    anchors = set()
    fenced = False
    for line in text.splitlines():
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced and re.match(r"#+ ", line):
            title = line.lstrip("#").strip().replace("`", "").lower()
            anchors.add(re.sub(r"[^\w\- ]", "", title).replace(" ", "-"))
    return anchors


def broken_links(page):
    """Each link of a Markdown page, and of every page it leads to on this disk, that leads to
    no file or to no heading of its page: (page, link) pairs. Links to the web are left be."""
    seen, broken, waiting = set(), [], [os.path.realpath(page)]
    while waiting:
        current = waiting.pop()
        if current in seen:
            continue
        seen.add(current)
        with open(current, encoding="utf-8") as f:
            text = f.read()
        # Links outside the code: a fenced block or a code span holds none.
        prose = re.sub(r"```.*?```", "", text, flags=re.S)
        prose = re.sub(r"`[^`]*`", "", prose)
        for target in re.findall(r"\]\(([^)\s]+)\)", prose):
            if re.match(r"[a-z]+:", target):
                continue
            path, _, anchor = target.partition("#")
            full = os.path.realpath(os.path.join(os.path.dirname(current), path)) if path \
                else current
            if not os.path.isfile(full):
                broken.append((current, target))
            elif full.endswith(".md"):
                waiting.append(full)
                if anchor:
                    with open(full, encoding="utf-8") as f:
                        if anchor not in heading_anchors(f.read()):
                            broken.append((current, target))
    return broken


def fenced_commands(text):
    """The command lines of a Markdown page's fenced blocks, their comments dropped."""
    commands, fenced = [], False
    for line in text.splitlines():
        if line.strip().startswith("```"):
            fenced = not fenced
        elif fenced and line.strip():
            commands.append(re.sub(r"\s+#.*$", "", line.strip()))
    return commands


def help_options(help_text):
    """The options a --help text names: -x and --word, never a number's sign or a dash
    inside a word."""
    return set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", help_text))


def formatted_manual_page(path):
    """A gzipped manual page as man shows it: formatted by groff, without hyphenation, every
    dash the plain one."""
    with gzip.open(path, "rb") as f:
        source = f.read()
    result = subprocess.run(["groff", "-man", "-Tutf8", "-rHY=0", "-P-cbou"], input=source,
                            capture_output=True, check=True)
    text = result.stdout.decode("utf-8")
    return text.replace("\u2010", "-").replace("\u2212", "-")
