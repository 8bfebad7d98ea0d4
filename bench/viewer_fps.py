#!/usr/bin/env python3
"""viewer_fps.py - the frames a second of the two real programs on the same scenes, counted from
outside them: tarvok.exe by Wine's own fps debug channel (WINEDEBUG=+fps,+timestamp: a line
with the rate since the last line, every 1.5 s of Wine's clock), tarvok by the swap counter
(bench/swap_count.c, loaded with LD_PRELOAD: a line with the frames so far, every second).
Neither program is changed for it.

Both run one after the other in the same Xvfb (1024 x 768 x 24, GLX), in an 800 x 600 window,
on the same scene, with the window given the input focus and the pointer left at rest. Over
each run the frames of --seconds seconds are taken, after --warm-up seconds from the moment
the picture is steady (and the key that starts a flight goes down). On a machine whose load
changes from second to second, --together runs the two at once instead, each in an Xvfb of its
own made alike, over the same seconds: both then meet the same load, and their ratio holds
from run to run where one after the other it does not. Scenes:

  demo    the demo scene (demo/), as it starts
  whole   a 16385² map by make_terrain (8 bits, seed 1, its texture over the whole map) drawn
          whole at lod=1: from above and beyond the middle of its south edge looking down at
          its centre at 45 degrees, the far plane at 4 x its side (the benchmark's whole view)
  flight  the same map at lod=2 with the demo's far plane (500), looking north and 35 degrees
          down from 300 units up, flown sideways at 100 units a second: D held from the moment
          the measurement begins for warm-up + seconds (the camera moves by the clock in both
          programs, so both fly the same path whatever their rate)

Before each measurement, once two screenshots a moment apart agree, the window's inside is
kept (less the bottom strip with the frame-rate text), and the two programs' pictures of the
scene are compared pixel by pixel. Prints a Markdown table on standard output: each run's
rates and ratio with the machine's load average beside it, then the median ratio and whether
the pictures are identical. Progress goes to standard error.

  viewer_fps.py --sdl build/linux/tarvok --exe build/windows/tarvok.exe \\
      --shim build/linux/bench/libtarvok_swap_count.so --xwin build/linux/tests/e2e/xwin \\
      --make-terrain build/linux/tools/terrain/make_terrain [--scenes demo,whole,flight] \\
      [--runs 3] [--seconds 20] [--warm-up 3] [--together] [--maps DIR] [--pictures DIR]

--maps DIR keeps the 16385² map (0.27 GB) there and reuses it; --pictures DIR keeps the
screenshots as PNG (ImageMagick's import, which also takes them).
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SCREEN = (1024, 768)
TITLE_PREFIX = "Tarvok v"
MAP_SIZE = 16385
# The frame-rate text (and the notice and read-out lines above it) sit in the window's bottom
# strip; they differ from program to program and are left out of the comparison.
TEXT_STRIP = 48
FLIGHT_SPEED = 100

SCENES = {
    "demo": None,
    "whole": ("map.raw %d %d 8 map.tga lod=1 start=8192,20480,28672,8192,0,8192\n"
              % (MAP_SIZE, MAP_SIZE), "800 600 65536 24 0\n"),
    "flight": ("map.raw %d %d 8 map.tga lod=2 start=8000,300,2000,8000,230,2100 speed=%d\n"
               % (MAP_SIZE, MAP_SIZE, FLIGHT_SPEED), "800 600 500 24 0\n"),
}


def log(text):
    print(text, file=sys.stderr, flush=True)


def wait_until(predicate, timeout, step=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


class FrameLines:
    """The (program clock in seconds, frames so far, our monotonic clock) points read from a
    program's standard error as they come."""

    SWAP = re.compile(r"^swap_count: ([0-9.]+) ([0-9]+)$")
    WINE = re.compile(r"^([0-9.]+):[0-9a-f]+:trace:fps:\w+ @ approx ([0-9.]+)fps")

    def __init__(self, stream):
        self.points = []
        self.lock = threading.Lock()
        self.other = []
        self.thread = threading.Thread(target=self.read, args=(stream,), daemon=True)
        self.thread.start()

    def read(self, stream):
        frames = 0
        last = None
        for raw in stream:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            arrived = time.monotonic()
            swap = self.SWAP.match(line)
            wine = self.WINE.match(line)
            if swap:
                point = (float(swap.group(1)), int(swap.group(2)), arrived)
            elif wine:
                # Wine's line gives the rate over the stretch since its last line, both timed
                # by its tick clock in milliseconds, as the timestamp is: the stretch's frames
                # are the rate times the stretch. Its first line comes with the first frame.
                stamp = float(wine.group(1))
                frames += 1 if last is None else round(float(wine.group(2)) * (stamp - last))
                last = stamp
                point = (stamp, frames, arrived)
            else:
                with self.lock:
                    self.other.append(line)
                continue
            with self.lock:
                self.points.append(point)

    def snapshot(self):
        with self.lock:
            return list(self.points)

    def rate(self, begin, end):
        """Frames a second between the first point that arrived at or after `begin` and the
        last that arrived by `end` (our clock), timed by the program's own clock."""
        inside = [p for p in self.snapshot() if begin <= p[2] <= end]
        if len(inside) < 2 or inside[-1][0] <= inside[0][0]:
            return None
        return (inside[-1][1] - inside[0][1]) / (inside[-1][0] - inside[0][0])


def start_xvfb():
    """An Xvfb of its own on the first free display: (process, its environment)."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN,
         "-nolisten", "tcp", "-noreset", "+extension", "GLX"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        raise RuntimeError("Xvfb did not start")
    return process, dict(os.environ, DISPLAY=":" + number)


class Bench:
    def __init__(self, options):
        self.options = options
        self.scratch = tempfile.mkdtemp(prefix="tarvok-fps-")
        # With --together each program has an Xvfb of its own, alike in every setting.
        self.servers = [start_xvfb() for _ in range(2 if options.together else 1)]
        self.env = dict(self.servers[0][1])
        self.env["WINEPREFIX"] = os.path.join(self.scratch, "wineprefix")
        self.env["WINEDEBUG"] = "-all"
        log("making a Wine prefix ...")
        subprocess.run(["wineboot", "-i"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300, check=True)
        self.stop_wineserver()
        self.title = None

    def display_env(self, program):
        """The environment a program runs in: the Wine prefix's, on its X server."""
        server = self.servers[1 if program == "sdl" and len(self.servers) > 1 else 0]
        return dict(self.env, DISPLAY=server[1]["DISPLAY"])

    def stop_wineserver(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=120)

    def close(self):
        self.stop_wineserver()
        for process, _ in self.servers:
            process.terminate()
            process.wait(10)
        shutil.rmtree(self.scratch, ignore_errors=True)

    def xdotool(self, env, *arguments):
        subprocess.run(["xdotool", *arguments], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def xwin(self, env, command, name):
        result = subprocess.run([self.options.xwin, command, name], env=env,
                                capture_output=True, text=True)
        return result.stdout.split() if result.returncode == 0 else None

    def map_folder(self):
        folder = self.options.maps or os.path.join(self.scratch, "maps")
        os.makedirs(folder, exist_ok=True)
        raw = os.path.join(folder, "map.raw")
        if not os.path.exists(raw) or os.path.getsize(raw) != MAP_SIZE * MAP_SIZE:
            log("making the %d² map ..." % MAP_SIZE)
            subprocess.run([self.options.make_terrain, raw, os.path.join(folder, "map.tga"),
                            str(MAP_SIZE), "0", "1", "8"], check=True,
                           stdout=subprocess.DEVNULL)
        return folder

    def workdir(self, scene):
        folder = tempfile.mkdtemp(prefix=scene + "-", dir=self.scratch)
        shutil.copytree(self.options.demo, folder, dirs_exist_ok=True)
        if SCENES[scene] is not None:
            scene_text, options_text = SCENES[scene]
            maps = self.map_folder()
            for name in ("map.raw", "map.tga"):
                os.symlink(os.path.join(maps, name), os.path.join(folder, name))
            with open(os.path.join(folder, "scene.txt"), "w") as f:
                f.write(scene_text)
            with open(os.path.join(folder, "options.txt"), "w") as f:
                f.write(options_text)
        return folder

    def window_name(self):
        if self.title is None:
            version = subprocess.run([self.options.sdl, "--version"], capture_output=True,
                                     text=True).stdout.split()
            self.title = TITLE_PREFIX + version[-1] if version else TITLE_PREFIX
        return self.title

    def screenshot(self, env, rect):
        result = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                                env=env, capture_output=True, check=True)
        x0, y0, w, h = rect
        rows = []
        for y in range(y0, y0 + h):
            start = 3 * (y * SCREEN[0] + x0)
            rows.append(result.stdout[start:start + 3 * w])
        return b"".join(rows)

    def steady_picture(self, env, rect):
        previous = []

        def settled():
            shot = self.screenshot(env, rect)
            same = bool(previous) and previous[0] == shot
            previous[:] = [shot]
            return shot if same else None

        return wait_until(settled, 120, step=0.5)

    def run(self, program, scene, ready=None):
        """One run: (frames a second, the steady picture's bytes and size, load averages).
        ready(), where given, is called once the picture is steady and returns when the
        measurement is to begin (the other program's run waits there too)."""
        folder = self.workdir(scene)
        name = self.window_name()
        display = self.display_env(program)
        self.xdotool(display, "mousemove", "400", "300")
        env = dict(display)
        if program == "sdl":
            env["LD_PRELOAD"] = os.path.abspath(self.options.shim)
            command = [os.path.abspath(self.options.sdl), "scene.txt"]
        else:
            env["WINEDEBUG"] = "-all,+fps,+timestamp"
            command = ["wine", os.path.abspath(self.options.exe), "scene.txt"]
        viewer = subprocess.Popen(command, cwd=folder, env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE)
        lines = FrameLines(viewer.stderr)
        try:
            if not wait_until(lambda: lines.snapshot() and self.xwin(display, "geometry", name),
                              300):
                raise RuntimeError("%s: no frame within 300 s; it printed: %s"
                                   % (program, " | ".join(lines.other[-5:])))
            x, y, w, h = (int(v) for v in self.xwin(display, "geometry", name))
            rect = (max(x, 0), max(y, 0), min(w, SCREEN[0] - max(x, 0)),
                    min(h, SCREEN[1] - max(y, 0)) - TEXT_STRIP)
            self.xwin(display, "activate", name)
            self.xdotool(display, "search", "--name", "^%s$" % re.escape(name), "windowfocus",
                         "--sync")
            picture = self.steady_picture(display, rect)
            if ready is not None:
                ready()
            load_before = os.getloadavg()
            hold = None
            seconds = self.options.seconds
            warm = self.options.warm_up
            if scene == "flight":
                hold = subprocess.Popen(
                    ["xdotool", "keydown", "d", "sleep", "%g" % (warm + seconds + 2), "keyup",
                     "d"], env=display, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
            begin = time.monotonic() + warm
            time.sleep(warm + seconds)
            rate = lines.rate(begin, begin + seconds)
            load_after = os.getloadavg()
            if hold is not None:
                hold.wait(30)
        finally:
            self.xwin(display, "close", name)
            try:
                viewer.wait(60)
            except subprocess.TimeoutExpired:
                viewer.kill()
                viewer.wait(10)
            if program == "wine":
                self.stop_wineserver()
        shutil.rmtree(folder, ignore_errors=True)
        return rate, picture, (rect[2], rect[3]), (load_before[0], load_after[0])

    def run_together(self, scene):
        """Both programs at once, each in its own Xvfb, measured over the same seconds."""
        barrier = threading.Barrier(2)
        results = {}
        errors = []

        def one(program):
            try:
                results[program] = self.run(program, scene, ready=lambda: barrier.wait(600))
            except Exception as error:  # the other run must not wait for this one
                barrier.abort()
                errors.append(error)

        threads = [threading.Thread(target=one, args=(p,)) for p in ("sdl", "wine")]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        if errors:
            raise errors[0]
        return results

    def keep_picture(self, picture, size, path):
        subprocess.run(["convert", "-size", "%dx%d" % size, "-depth", "8", "rgb:-", path],
                       input=picture, check=True)


def differing(a, b):
    return sum(1 for i in range(0, min(len(a), len(b)), 3) if a[i:i + 3] != b[i:i + 3])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sdl", required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--shim", required=True)
    parser.add_argument("--xwin", required=True)
    parser.add_argument("--make-terrain", dest="make_terrain", required=True)
    parser.add_argument("--demo", default=os.path.join(os.path.dirname(__file__), "..", "demo"))
    parser.add_argument("--scenes", default="demo,whole,flight")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--warm-up", dest="warm_up", type=float, default=3.0)
    parser.add_argument("--maps")
    parser.add_argument("--pictures")
    parser.add_argument("--together", action="store_true")
    options = parser.parse_args()
    scenes = options.scenes.split(",")
    for scene in scenes:
        if scene not in SCENES:
            parser.error("no scene %r (demo, whole, flight)" % scene)

    bench = Bench(options)
    if any(SCENES[scene] is not None for scene in scenes):
        bench.map_folder()
    rows = []
    pictures = {}
    try:
        for scene in scenes:
            for k in range(options.runs):
                row = {"scene": scene, "run": k + 1}
                if options.together:
                    log("%s, run %d: both at once ..." % (scene, k + 1))
                    results = bench.run_together(scene)
                else:
                    results = {}
                    # Turn about, so that neither program always runs first.
                    for program in ("sdl", "wine") if k % 2 == 0 else ("wine", "sdl"):
                        log("%s, run %d: %s ..." % (scene, k + 1, program))
                        results[program] = bench.run(program, scene)
                for program, (rate, picture, size, load) in results.items():
                    row[program] = rate
                    row[program + " load"] = load
                    if k == 0:
                        pictures[(scene, program)] = (picture, size)
                rows.append(row)
                log("  sdl %s, wine %s" % (row["sdl"], row["wine"]))
        if options.pictures:
            os.makedirs(options.pictures, exist_ok=True)
            for (scene, program), (picture, size) in pictures.items():
                bench.keep_picture(picture, size, os.path.join(
                    options.pictures, "%s-%s.png" % (scene, program)))
    finally:
        bench.close()

    def fmt(rate):
        return "%.2f" % rate if rate is not None else "none"

    def load(pair):
        return "%.1f → %.1f" % pair

    print("| scene | run | tarvok (SDL), frames/s | load | tarvok.exe (Wine), frames/s | load "
          "| Wine / SDL |")
    print("|---|---:|---:|---|---:|---|---:|")
    ratios = {}
    for row in rows:
        ratio = (row["wine"] / row["sdl"]) if row["sdl"] and row["wine"] else None
        ratios.setdefault(row["scene"], []).append(ratio)
        print("| %s | %d | %s | %s | %s | %s | %s |" % (
            row["scene"], row["run"], fmt(row["sdl"]), load(row["sdl load"]), fmt(row["wine"]),
            load(row["wine load"]), "%.3f" % ratio if ratio else "none"))
    print()
    for scene in scenes:
        known = [r for r in ratios[scene] if r is not None]
        sdl, wine = pictures[(scene, "sdl")], pictures[(scene, "wine")]
        same = sdl[1] == wine[1] and sdl[0] == wine[0]
        detail = "identical" if same else "%d pixels differ" % differing(sdl[0], wine[0])
        print("- %s: Wine / SDL median %s (runs %s); the pictures (%d x %d): %s" % (
            scene, "%.3f" % statistics.median(known) if known else "none",
            ", ".join("%.3f" % r if r else "none" for r in ratios[scene]), sdl[1][0], sdl[1][1],
            detail))
    return 0


if __name__ == "__main__":
    sys.exit(main())
