"""harness.py - the real viewer in a real X server, driven and watched from outside.

One Xvfb per test class; each test runs the viewer (tarvok natively, or tarvok.exe under
Wine) in a fresh working directory laid out like demo/, finds its windows by name, takes
screenshots of the root window, sends real input with xdotool and closes the viewer with a
real WM_DELETE_WINDOW request.
"""

import collections
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import tarvok_files

# The version CMake's project() gives, which CTest passes on (TARVOK_VERSION): the window's
# title and every program's --version answer carry it.
VERSION = os.environ.get("TARVOK_VERSION", "")
TITLE = "Tarvok v" + VERSION
SCREEN = (1024, 768)
# Set by run_e2e.py from its command line.
CONFIG = {
    "program": None,     # "sdl" or "wine"
    "binary": None,      # path of tarvok or tarvok.exe
    "xwin": None,        # path of the xwin helper
    "demo": None,        # the demo/ folder to copy into each working directory
    "screenshots": None, # where to keep screenshots, or None
    "wineprefix": None,  # a prepared Wine prefix to copy for each test class, or None
    "packages": None,    # the folder scripts/package.sh put the packages in, or None
    "importer": None,    # path of tarvok-import, or None where it was not built
    "make_terrain": None,  # path of make_terrain, or None
}


def wait_until(predicate, timeout, step=0.1):
    """predicate()'s first true value, asked every `step` seconds; its last value once
    `timeout` seconds have gone by without one."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return value
        time.sleep(step)


def hold_for(seconds):
    """Lets `seconds` go by on purpose with the input as it stands (a key held down, the
    pointer left where it is, nothing pressed), for checks of what the viewer did in that
    time. Waiting for something to happen is wait_until's."""
    time.sleep(seconds)


def differing(before, after, rect):
    """How many pixels inside rect = (x, y, w, h) differ between two screenshots."""
    x0, y0, w, h = rect
    n = 0
    for y in range(y0, y0 + h):
        start = 3 * (y * before.width + x0)
        end = start + 3 * w
        a, b = before.rgb[start:end], after.rgb[start:end]
        if a != b:
            n += sum(1 for i in range(0, 3 * w, 3) if a[i:i + 3] != b[i:i + 3])
    return n


class XServer:
    """An Xvfb of its own, on the first free display number. -noreset: by default the server
    resets whenever its last client leaves (each xwin and xdotool call is a client), and a
    viewer that connects during the reset is refused; SDL then has no display at all."""

    def __init__(self, arguments=()):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             "%dx%dx24" % SCREEN, "-nolisten", "tcp", "-noreset", "+extension", "GLX",
             *arguments],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if self.process.stdout:
            self.process.stdout.close()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()


class Screenshot:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def sample(self, rect, stride=4):
        """The pixels inside rect = (x, y, w, h), every `stride`th one both ways."""
        x0, y0, w, h = rect
        for y in range(y0, y0 + h, stride):
            for x in range(x0, x0 + w, stride):
                yield self.pixel(x, y)

    def count(self, rect, predicate):
        """How many pixels inside rect = (x, y, w, h) satisfy predicate(r, g, b)."""
        x0, y0, w, h = rect
        n = 0
        for y in range(y0, y0 + h):
            row = 3 * (y * self.width)
            for x in range(x0, x0 + w):
                i = row + 3 * x
                if predicate(self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]):
                    n += 1
        return n


# Where the pointer waits before a viewer starts: the middle of the configured 800 x 600. The
# viewer holds it at the middle of its client area (pointer_home), which a window frame moves.
PARKED = (400, 300)


def pointer_home(client):
    """Where the viewer holds the pointer: the middle of the part of its client area
    client = (x, y, w, h) that is on the screen."""
    x, y, w, h = client
    left, top = max(x, 0), max(y, 0)
    right, bottom = min(x + w, SCREEN[0]), min(y + h, SCREEN[1])
    return left + (right - left) // 2, top + (bottom - top) // 2


def is_grid_green(r, g, b):
    return r == 0 and g == 255 and b == 0


# A pixel is in a texture's colours when some texel of the image has nearly its colour: linear
# filtering blends neighbouring texels, so the match is by coarse colour cells of this edge
# (per channel) and their neighbours.
COLOUR_CELL = 16


def colour_cell(r, g, b):
    return (r // COLOUR_CELL, g // COLOUR_CELL, b // COLOUR_CELL)


def texture_colours(path):
    """The colour cells of a TGA's texels, each grown by one cell every way."""
    _, pixels = tarvok_files.read_tga(path)
    cells = {colour_cell(*pixels[i:i + 3]) for i in range(0, len(pixels), 3)}
    return {(r + dr, g + dg, b + db) for r, g, b in cells
            for dr in (-1, 0, 1) for dg in (-1, 0, 1) for db in (-1, 0, 1)}


Census = collections.namedtuple("Census", "textured green black")


def census(shot, rect, colours):
    """Shares of rect's sampled pixels: in the texture's colours (texture_colours) and not
    grid green, grid green, black."""
    pixels = list(shot.sample(rect))
    n = float(len(pixels))
    return Census(
        sum(1 for p in pixels if not is_grid_green(*p) and colour_cell(*p) in colours) / n,
        sum(1 for p in pixels if is_grid_green(*p)) / n,
        sum(1 for p in pixels if p == (0, 0, 0)) / n)


def require_program(program, reason):
    """Skips the calling test class unless the program under test is this one."""
    if CONFIG["program"] != program:
        raise unittest.SkipTest(reason)


def make_wine_prefix(path, env):
    """Makes the Wine prefix that every test of a run starts from (the first start of a new
    prefix takes ten seconds or more), and waits until Wine has written it out."""
    env = dict(env, WINEDEBUG="-all", WINEPREFIX=path)
    subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300, check=True)
    # wineboot returns with the prefix made; the services it started would idle on for
    # seconds more. Ending them now still has the server write the registry out.
    subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env, timeout=300, check=True)


def copy_wine_prefix(template, path):
    """A prefix of the test's own from the run's template: its own wineserver, cursor and
    registry, so that tests running side by side cannot meet. The files Wine only reads are
    hard links; the registry, which it rewrites, is copied."""
    subprocess.run(["cp", "-al", template, path], check=True)
    for name in os.listdir(template):
        if name.endswith(".reg"):
            os.remove(os.path.join(path, name))
            shutil.copy2(os.path.join(template, name), os.path.join(path, name))


class ViewerTestCase(unittest.TestCase):
    """Base for the end-to-end tests: an X server for the class, a Wine prefix when needed."""

    # Extra arguments for the class's Xvfb.
    xserver_arguments = ()

    @classmethod
    def setUpClass(cls):
        cls.xserver = XServer(cls.xserver_arguments)
        # Beside the run's Wine prefix when there is one, so that its copy can be hard links.
        scratch_root = os.path.dirname(CONFIG["wineprefix"]) if CONFIG["wineprefix"] else None
        cls.scratch = tempfile.mkdtemp(prefix="tarvok-e2e-", dir=scratch_root)
        cls.env = dict(os.environ, DISPLAY=cls.xserver.display)
        if CONFIG["program"] == "wine":
            cls.env["WINEDEBUG"] = "-all"
            cls.env["WINEPREFIX"] = os.path.join(cls.scratch, "wineprefix")
            if CONFIG["wineprefix"]:
                copy_wine_prefix(CONFIG["wineprefix"], cls.env["WINEPREFIX"])
            else:
                make_wine_prefix(cls.env["WINEPREFIX"], cls.env)

    @classmethod
    def stop_wineserver(cls):
        """Ends the class's wineserver and every Wine process of its prefix, and waits for
        them, so that the next start meets a server of its own."""
        subprocess.run(["wineserver", "-k"], env=cls.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=cls.env, timeout=60)

    @classmethod
    def tearDownClass(cls):
        if CONFIG["program"] == "wine":
            cls.stop_wineserver()
        cls.xserver.stop()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="run-", dir=self.scratch)
        shutil.copytree(CONFIG["demo"], self.workdir, dirs_exist_ok=True)
        self.viewer = None
        self.log = None

    def tearDown(self):
        if self.viewer is not None and self.viewer.poll() is None:
            self.viewer.kill()
            self.viewer.wait(10)
        if self.log is not None:
            self.log.close()
            # What the viewer printed, for the report of a test that failed.
            with open(self.log.name, "rb") as f:
                printed = f.read().decode("utf-8", "replace")
            if printed:
                print("--- the viewer printed:\n" + printed)
        if CONFIG["program"] == "wine":
            self.stop_wineserver()

    # --- the working directory ---

    def write(self, name, contents):
        path = os.path.join(self.workdir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(contents.encode() if isinstance(contents, str) else contents)

    def remove(self, name):
        path = os.path.join(self.workdir, name)
        if os.path.exists(path):
            os.remove(path)

    # --- the viewer ---

    def start(self, *arguments, cwd=None, binary=None, env=None):
        """Starts the viewer with these arguments, in the working directory unless `cwd` says
        another folder, from CONFIG's binary unless `binary` names a copy, with `env`'s
        variables added to the class's."""
        binary = os.path.abspath(binary or CONFIG["binary"])
        command = [binary, *arguments]
        if CONFIG["program"] == "wine":
            command = ["wine", binary, *arguments]
        self.log = open(os.path.join(self.workdir, "viewer.log"), "wb")
        self.viewer = subprocess.Popen(command, cwd=cwd or self.workdir,
                                       env=dict(self.env, **(env or {})),
                                       stdout=self.log, stderr=subprocess.STDOUT)
        return self.viewer

    def printed(self):
        """The lines the viewer has written to standard output and standard error so far."""
        with open(self.log.name, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()

    def exit_code(self, timeout=30):
        try:
            code = self.viewer.wait(timeout)
        except subprocess.TimeoutExpired:
            self.fail("the viewer did not exit within %d s" % timeout)
        return code

    def xwin(self, command, name):
        result = subprocess.run([CONFIG["xwin"], command, name], env=self.env,
                                capture_output=True, text=True)
        return result.stdout.split() if result.returncode == 0 else None

    def wait_window(self, name=TITLE, timeout=60):
        found = wait_until(lambda: self.xwin("find", name), timeout)
        self.assertTrue(found, "no window named %r appeared (the viewer: %s)" % (name, self.state()))
        return found

    def geometry(self, name=TITLE):
        # A window just made may be unmapped and mapped again while its owner sets it up.
        values = wait_until(lambda: self.xwin("geometry", name), 10)
        self.assertIsNotNone(values, "no window named %r (the viewer: %s)" % (name, self.state()))
        return tuple(int(v) for v in values)

    def state(self):
        """The viewer process's state, for failure messages."""
        if self.viewer is None:
            return "not started"
        code = self.viewer.poll()
        return "running" if code is None else "exited with %d" % code

    def children(self):
        """Process ids whose parent is the viewer (SDL shows each box from a child of its own)."""
        found = set()
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open("/proc/%s/stat" % entry) as f:
                        fields = f.read().rsplit(")", 1)[1].split()
                except OSError:
                    continue
                if int(fields[1]) == self.viewer.pid:
                    found.add(int(entry))
        return found

    @staticmethod
    def alive(pids):
        return any(os.path.exists("/proc/%d" % pid) for pid in pids)

    def dismiss_box(self, caption="Error", timeout=60):
        """Waits for a message box with this caption and presses Return in that window alone
        (input sent to the whole server could land in the next box), again while that box
        stays: a box may drop keys that come before it is ready.

        "That box" is its window id while its maker lives. Wine makes its boxes in the viewer
        over the viewer's one connection, where an id is not given out twice. SDL makes each
        box in a child process over a new connection, which may get the last box's id: there
        the box is gone when its child is, whatever window holds the id by then (and a box
        made with no child of its own is one of the viewer's connection, like Wine's)."""
        window = self.wait_window(caption, timeout)[0]
        makers = self.children() if CONFIG["program"] == "sdl" else set()

        def press():
            subprocess.run(["xdotool", "key", "--window", window, "Return"], env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def gone():
            if window not in (self.xwin("find", caption) or []):
                return True
            if makers and not self.alive(makers):
                return True
            press()
            return False

        press()
        self.assertTrue(wait_until(gone, 20, step=0.5), "the %r box did not go away" % caption)

    # --- input ---

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def hold(self, key, seconds):
        """Holds key down for `seconds`, press and release from one xdotool: the release then
        waits on no process start, which under load can take longer than the hold itself and
        so lengthen one key's motion against another's."""
        self.xdotool("keydown", key, "sleep", "%g" % seconds, "keyup", key)

    def pointer(self):
        result = subprocess.run(["xdotool", "getmouselocation", "--shell"], env=self.env,
                                capture_output=True, text=True, check=True)
        values = dict(line.split("=", 1) for line in result.stdout.split())
        return int(values["X"]), int(values["Y"])

    def wait_first_frame(self, timeout=60):
        """Waits until the main loop runs, pressing Return in any box that the set-up shows on
        the way (a demo whose scene files are not all there yet). The sign of the loop is the
        cursor pulled back home from one pixel beside it; sets self.home."""
        self.home = pointer_home(self.geometry())
        self.xdotool("mousemove", str(self.home[0] + 1), str(self.home[1]))

        def looping():
            boxes = [c for c in ("Error", "ERROR") if self.xwin("find", c)]
            for caption in boxes:
                self.dismiss_box(caption)
            return not boxes and self.pointer() == self.home

        if not wait_until(looping, timeout, step=0.2):
            self.fail("the viewer did not start its loop within %d s" % timeout)

    def steady_picture(self, timeout=30):
        """A screenshot once two taken a moment apart agree over self.view, the region the
        test compares (x, y, w, h), which it sets."""
        previous = []

        def settled():
            shot = self.screenshot()
            same = bool(previous) and differing(previous[0], shot, self.view) == 0
            previous[:] = [shot]
            return shot if same else None

        shot = wait_until(settled, timeout, step=0.5)
        if shot is None:
            self.fail("the picture did not settle within %d s" % timeout)
        return shot

    def close(self):
        self.assertIsNotNone(self.xwin("close", TITLE), "no viewer window to close")

    def screenshot(self, keep_as=None):
        result = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                                env=self.env, capture_output=True, check=True)
        shot = Screenshot(SCREEN[0], SCREEN[1], result.stdout)
        self.assertEqual(len(shot.rgb), SCREEN[0] * SCREEN[1] * 3)
        if keep_as and CONFIG["screenshots"]:
            os.makedirs(CONFIG["screenshots"], exist_ok=True)
            target = os.path.join(CONFIG["screenshots"], "%s-%s.png" % (keep_as, CONFIG["program"]))
            subprocess.run(["import", "-window", "root", target], env=self.env, check=True)
        return shot

    def settled_screenshot(self, predicate, timeout=30, keep_as=None):
        """Screenshots until predicate(shot) holds, for pictures that take frames to appear."""
        shot = wait_until(lambda: (lambda s: s if predicate(s) else None)(self.screenshot()),
                          timeout, step=0.5)
        if shot is None:
            shot = self.screenshot()
        if keep_as:
            self.screenshot(keep_as)
        return shot

    # --- flying ---

    def start_flying(self):
        """Starts the viewer with the cursor at home and returns its steady picture, taken
        before any test input; sets self.view, the region of the pictures to compare."""
        self.write("options.txt", "800 600 500 24 0\n")
        self.xdotool("mousemove", str(PARKED[0]), str(PARKED[1]))
        self.start("scene.txt")
        self.wait_window()
        x, y, w, h = self.geometry()
        self.home = pointer_home((x, y, w, h))
        # The upper two thirds of the client: the frame-rate text in the bottom-left corner
        # changes on its own.
        self.view = (x, y, w, 2 * h // 3)
        self.wait_first_frame()
        # Keys go to the window that has the input focus, and the pointer is over it.
        self.xdotool("search", "--name", "^%s$" % TITLE, "windowfocus", "--sync")
        return self.steady_picture()


def run(argv):
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", choices=["sdl", "wine"], required=True)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--xwin", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--screenshots")
    parser.add_argument("--wineprefix")
    parser.add_argument("--packages")
    parser.add_argument("--importer")
    parser.add_argument("--make-terrain", dest="make_terrain")
    options, rest = parser.parse_known_args(argv)
    if not VERSION:
        parser.error("TARVOK_VERSION is not set: CTest sets it to the project's version")
    CONFIG.update(vars(options))
    return rest
