#!/usr/bin/python3
"""import_bench.py - tarvok-import on an 8193² GeoTIFF beside gdalwarp and gdaldem doing the
same resample and shading, and the importer's peak memory beside the size of what it writes.

  /usr/bin/python3 bench/import_bench.py [--importer PATH] [--runs N] [--size N]
                                         [--geographic] [--int16] [--tmp DIR]

The fixture is a fractal terrain made here with numpy (no downloaded data), on a UTM grid of
30 m cells, or with --geographic on one of 1 arc-second cells, so that the importer reprojects.
It and every output live in a temporary directory under --tmp (default /var/tmp), removed at the
end. The command-line steps are built from the report the importer writes (--report): its
warps' grids and options, its hillshade's options and its colour table, so that both sides do
the same work. Each step runs in a fresh process; one warm-up round, not counted, reads the
fixture into the page cache, takes the report and checks that both sides give the same heights
and texture; then --runs
rounds (default 5), the importer and the command-line steps taking turns to go first. The
medians are printed as Markdown tables on standard output, progress on standard error, with the
bars: the import's median at most 2 x the median of the rounds' command-line totals, and its
peak resident memory at most 3 x the bytes it writes (terrain.raw, partly a hole, and
texture.tga). Each peak is that process's own, from wait4; the floor of the method, /bin/true
measured alike, is shown beside them.

Debian's python3 is the one with osgeo.gdal and numpy (python3-gdal, python3-numpy).
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile

import numpy as np
from osgeo import gdal, osr

gdal.UseExceptions()

TIME_BAR = 2.0  # the import against the command-line steps
MEMORY_BAR = 3.0  # the importer's peak against its output: "a small multiple"

MIB = 1024.0 * 1024.0


def say(text):
    print(text, file=sys.stderr, flush=True)


# --- the fixture -----------------------------------------------------------------------------

def fractal_heights(side, seed=8193):
    """side x side float32 metres: a power-law fractal made in the frequency domain on a
    periodic square of side - 1 (a power of two for the FFT), its first row and column repeated
    as the last so that it closes seamlessly; raised to a power so valleys are broad and peaks
    sharp, as eroded ground is."""
    m = side - 1
    rng = np.random.default_rng(seed)
    fy = np.fft.fftfreq(m).astype(np.float32)[:, None]
    fx = np.fft.rfftfreq(m).astype(np.float32)[None, :]
    radius = np.sqrt(fy * fy + fx * fx)
    radius[0, 0] = 1.0
    # Amplitude ~ f^-1.9: a Hurst exponent of 0.9, mountains rather than hills.
    amplitude = radius ** np.float32(-1.9)
    del radius
    amplitude[0, 0] = 0.0
    waves = rng.standard_normal(amplitude.shape, dtype=np.float32) * amplitude
    waves = waves + 1j * (rng.standard_normal(amplitude.shape, dtype=np.float32) * amplitude)
    del amplitude
    surface = np.fft.irfft2(waves, s=(m, m)).astype(np.float32)
    del waves
    surface -= surface.min()
    surface /= surface.max()
    np.power(surface, np.float32(1.7), out=surface)
    heights = np.empty((side, side), dtype=np.float32)
    heights[:m, :m] = surface
    heights[m, :m] = surface[0]
    heights[:, m] = heights[:, 0]
    del surface
    heights *= np.float32(2650.0)
    heights += np.float32(180.0)
    return heights


def write_fixture(path, side, geographic, int16):
    heights = fractal_heights(side)
    kind = gdal.GDT_Int16 if int16 else gdal.GDT_Float32
    dataset = gdal.GetDriverByName("GTiff").Create(
        path, side, side, 1, kind, ["TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256"])
    srs = osr.SpatialReference()
    if geographic:
        srs.ImportFromEPSG(4326)
        srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        arc_second = 1.0 / 3600.0
        dataset.SetGeoTransform([9.5, arc_second, 0.0, 47.0, 0.0, -arc_second])
    else:
        srs.ImportFromEPSG(32632)
        dataset.SetGeoTransform([400000.0, 30.0, 0.0, 5200000.0, 0.0, -30.0])
    dataset.SetProjection(srs.ExportToWkt())
    band = dataset.GetRasterBand(1)
    band.WriteArray(np.rint(heights).astype(np.int16) if int16 else heights)
    band.SetUnitType("m")
    dataset = None


# --- child processes ---------------------------------------------------------------------------

# Runs argv[2:] with its output in the file argv[1] and prints its wall and CPU seconds, peak
# resident KiB and exit code. The step is forked from this small process, not from the
# benchmark: Linux keeps the largest resident size a process has had across exec, and a fork of
# the benchmark, numpy, GDAL and the fixture loaded, would start with the benchmark's.
LAUNCHER = r"""
import os, signal, sys, time
start = time.perf_counter()
pid = os.fork()
if pid == 0:
    try:
        log = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.dup2(log, 1)
        os.dup2(log, 2)
        os.execvp(sys.argv[2], sys.argv[2:])
    finally:
        os._exit(127)
for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
    signal.signal(number, lambda n, _: os.kill(pid, n))
_, status, usage = os.wait4(pid, 0)
seconds = time.perf_counter() - start
print(seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss,
      os.waitstatus_to_exitcode(status))
"""

running = None


def measure(command, log_path):
    """Runs command in a fresh process: (wall seconds, CPU seconds, peak resident MiB)."""
    global running
    running = subprocess.Popen([sys.executable, "-S", "-c", LAUNCHER, log_path, *command],
                               stdout=subprocess.PIPE, text=True)
    output = running.communicate()[0].split()
    running = None
    if len(output) != 4 or output[3] != "0":
        with open(log_path, errors="replace") as log:
            sys.exit("failed: " + " ".join(command) + "\n" + log.read()[-2000:])
    return float(output[0]), float(output[1]), int(output[2]) / 1024.0


def stop_on_signal(number, _frame):
    if running is not None:
        running.send_signal(number)
    raise SystemExit(128 + number)


class Bench:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.fixture = os.path.join(work, "fixture.tif")
        self.scene = os.path.join(work, "scene")
        self.report_path = os.path.join(work, "report.json")
        self.heights = os.path.join(work, "heights.tif")
        self.texels = os.path.join(work, "texels.tif")
        self.shade = os.path.join(work, "shade.tif")
        self.colour = os.path.join(work, "colour.tif")
        self.colours = os.path.join(work, "colours.txt")
        self.log = os.path.join(work, "log.txt")
        self.report = None  # the importer's, from the warm-up round

    def import_command(self):
        return [self.args.importer, "-q", "--size", str(self.args.size), "--report",
                self.report_path, self.fixture, self.scene]

    def run_import(self):
        shutil.rmtree(self.scene, ignore_errors=True)
        return measure(self.import_command(), self.log)

    def read_report(self):
        """What the importer did, which the command-line steps are made to do alike: its
        grids, its options, its colours."""
        with open(self.report_path) as f:
            self.report = json.load(f)
        grid, texture = self.report["grid"], self.report["texture"]
        self.texture = (texture["width"], texture["height"])
        with open(self.colours, "w") as colours:
            colours.write(texture["colour_table"])
        say("importer: grid %d x %d of %.6g m from (%.3f, %.3f); texture %d x %d; heights %.1f "
            "to %.1f m, %.4g m a step"
            % (grid["width"], grid["depth"], grid["cell_metres"], grid["min_x"], grid["max_y"],
               *self.texture, self.report["heights"]["lowest"],
               self.report["heights"]["highest"], self.report["heights"]["metres_a_step"]))

    def baseline_commands(self):
        def warp(step, source, output):
            target = ["-t_srs", step["srs_wkt"]] if step["srs_wkt"] else []
            return ["gdalwarp", *target, "-te", *map(repr, step["extent"]),
                    "-ts", str(step["width"]), str(step["height"]), "-ot", step["data_type"],
                    *step["arguments"], source, output]
        texture = self.report["texture"]
        return [
            ("gdalwarp bilinear", warp(self.report["heights_warp"], self.fixture, self.heights)),
            # From the heights in metres, as the importer's texture is: the fixtures' grids
            # are in metres, so the first warp's output is that.
            ("gdalwarp cubic", warp(texture["warp"], self.heights, self.texels)),
            ("gdaldem hillshade", ["gdaldem", "hillshade", "-q", *texture["hillshade"],
                                   self.texels, self.shade]),
            ("gdaldem color-relief", ["gdaldem", "color-relief", "-q",
                                      *texture["colour_relief"], self.texels, self.colours,
                                      self.colour]),
        ]

    def run_baseline(self):
        for path in (self.heights, self.texels, self.shade, self.colour):
            if os.path.exists(path):
                os.remove(path)
        return [measure(command, self.log) for _, command in self.baseline_commands()]

    def check_same_work(self):
        """Both sides give the same heights and texture: the same warps and shading, not only
        the same sizes."""
        grid, texture = self.report["grid"], self.report["texture"]
        width, depth = grid["width"], grid["depth"]
        scale = self.report["heights"]
        lowest, step = scale["lowest"], scale["metres_a_step"]
        heights = gdal.Open(self.heights).ReadAsArray()
        # As the importer rounds: the height less the lowest in float, divided in double,
        # halves away from zero (std::round; rint would take them to even), from the lowest
        # step (the fixture has no gaps).
        above = (heights - np.float32(lowest)).astype(np.float64)
        steps = scale["lowest_step"] + np.where(np.isfinite(above), np.floor(above / step + 0.5),
                                                0)
        sixteen = scale["bits"] == 16
        expected = np.clip(steps, 0, 65535 if sixteen else 255)
        raw = np.memmap(os.path.join(self.scene, "terrain.raw"),
                        dtype=np.dtype("<u2") if sixteen else np.uint8, mode="r",
                        shape=(grid["heightmap_depth"], grid["heightmap_width"]))
        got = np.asarray(raw[:depth, :width])
        height_diff = np.abs(got.astype(np.int32) - expected.astype(np.int32))
        del raw, heights, above, steps
        texels = gdal.Open(self.texels).ReadAsArray()
        light = gdal.Open(self.shade).ReadAsArray().astype(np.uint32)
        rgb = gdal.Open(self.colour).ReadAsArray().astype(np.uint32)
        lit = np.where(light == 0, texture["flat_ground_light"], light)
        product = ((rgb * lit + 127) // 255).astype(np.uint8)
        product[:, ~np.isfinite(texels)] = texture["no_height_grey"]
        bgr_bottom_up = product.transpose(1, 2, 0)[::-1, :, ::-1]
        tw, th = self.texture
        tga = np.fromfile(os.path.join(self.scene, "texture.tga"), dtype=np.uint8)
        pixels = tga[18:18 + 3 * tw * th].reshape(th, tw, 3)
        texel_diff = np.abs(pixels.astype(np.int16) - bgr_bottom_up.astype(np.int16))
        self.same = (int(height_diff.max()), float(np.mean(height_diff > 0)),
                     int(texel_diff.max()), float(np.mean(texel_diff > 0)))
        say("same work: heights differ by at most %d step (%.4f%% of samples), texture by at "
            "most %d (%.4f%% of bytes)" % (self.same[0], 100 * self.same[1], self.same[2],
                                           100 * self.same[3]))

    def output_sizes(self):
        sizes = {}
        for name in ("terrain.raw", "texture.tga"):
            status = os.stat(os.path.join(self.scene, name))
            sizes[name] = (status.st_size, status.st_blocks * 512)
        return sizes


def row(cells):
    return "| " + " | ".join(cells) + " |"


def report(bench, imports, baselines, sizes, floor, load_before, load_after):
    names = [name for name, _ in bench.baseline_commands()]
    g = bench.report["grid"]
    print("## tarvok-import beside gdalwarp + gdaldem\n")
    print("Fixture: %d x %d %s GeoTIFF (%s, tiled 256², uncompressed), %.1f MiB; grid %d x %d "
          "of %.4g m; texture %d x %d. %d round(s) after a warm-up round (page cache warm), each "
          "step a fresh process, median shown; %d CPUs, load average %.2f before, %.2f after."
          % (bench.args.size, bench.args.size, "Int16" if bench.args.int16 else "Float32",
             "geographic, 1 arc-second" if bench.args.geographic else "UTM 32N, 30 m",
             os.path.getsize(bench.fixture) / MIB, g["width"], g["depth"], g["cell_metres"],
             *bench.texture, len(imports), os.cpu_count(), load_before, load_after))
    print()
    print(row(["run"] + ["import s"] + [n + " s" for n in names] + ["command-line total s"]))
    print(row(["---"] * (len(names) + 3)))
    for index, (single, steps) in enumerate(zip(imports, baselines)):
        print(row([str(index + 1), "%.2f" % single[0]] + ["%.2f" % s[0] for s in steps]
                  + ["%.2f" % sum(s[0] for s in steps)]))
    print()
    print(row(["step", "median s", "min s", "max s", "CPU s (median)", "peak MiB (max)"]))
    print(row(["---"] * 6))

    def line(name, runs):
        seconds = [r[0] for r in runs]
        print(row([name, "%.2f" % statistics.median(seconds), "%.2f" % min(seconds),
                   "%.2f" % max(seconds), "%.1f" % statistics.median(r[1] for r in runs),
                   "%.0f" % max(r[2] for r in runs)]))

    line("tarvok-import", imports)
    for index, name in enumerate(names):
        line(name, [steps[index] for steps in baselines])
    totals = [(sum(s[0] for s in steps), sum(s[1] for s in steps), max(s[2] for s in steps))
              for steps in baselines]
    line("command-line total", totals)
    ratio = statistics.median(r[0] for r in imports) / statistics.median(t[0] for t in totals)
    print()
    print("Import / command-line: **%.2f x** (bar %.1f x: %s)"
          % (ratio, TIME_BAR, "met" if ratio <= TIME_BAR else "NOT met"))
    print()
    apparent = sum(size[0] for size in sizes.values())
    on_disk = sum(size[1] for size in sizes.values())
    for name, (size, blocks) in sizes.items():
        print("- %s: %.1f MiB (%.1f MiB on disk)" % (name, size / MIB, blocks / MIB))
    peak = max(r[2] for r in imports) * MIB
    print("- importer peak %.0f MiB: **%.2f x** the output's %.0f MiB (bar %.1f x: %s), "
          "%.2f x its %.0f MiB on disk"
          % (peak / MIB, peak / apparent, apparent / MIB, MEMORY_BAR,
             "met" if peak / apparent <= MEMORY_BAR else "NOT met", peak / on_disk,
             on_disk / MIB))
    print("- the peaks' floor, /bin/true measured alike: %.1f MiB" % floor)
    print("- same work: terrain.raw differs from the command-line heights by at most %d step "
          "(%.4f%% of samples), texture.tga from their hillshade times colour relief by at "
          "most %d (%.4f%% of bytes)" % (bench.same[0], 100 * bench.same[1], bench.same[2],
                                          100 * bench.same[3]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--importer", default=os.environ.get(
        "TARVOK_IMPORT", os.path.join(here, "..", "build", "bench", "tools", "import",
                                      "tarvok-import")))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--size", type=int, default=8193, help="the fixture's side")
    parser.add_argument("--geographic", action="store_true",
                        help="a latitude/longitude fixture, which the importer reprojects")
    parser.add_argument("--int16", action="store_true", help="whole metres, as SRTM's")
    parser.add_argument("--tmp", default="/var/tmp")
    args = parser.parse_args()
    args.importer = os.path.abspath(args.importer)
    if not os.access(args.importer, os.X_OK):
        sys.exit("no importer at %s (--importer PATH)" % args.importer)
    if args.size < 3 or args.size % 2 == 0:
        sys.exit("--size: an odd number of at least 3, so the fractal's FFT square is even")
    # The fixture, the scene (its heightmap four times the samples, half of it a hole) and
    # the command-line files: about 4.5 bytes a sample, asked for twice over.
    needed = 2 * 16 * args.size * args.size
    free = shutil.disk_usage(args.tmp).free
    if free < needed:
        sys.exit("%s has %.1f GiB free, %.1f GiB wanted" % (args.tmp, free / 2**30,
                                                             needed / 2**30))
    for tool in ("gdalwarp", "gdaldem"):
        if shutil.which(tool) is None:
            sys.exit(tool + " not found (Debian: gdal-bin)")

    signal.signal(signal.SIGTERM, stop_on_signal)
    signal.signal(signal.SIGHUP, stop_on_signal)
    work = tempfile.mkdtemp(prefix="tarvok-import-bench-", dir=args.tmp)
    try:
        bench = Bench(args, work)
        load_before = os.getloadavg()[0]
        say("making the %d² fixture in %s" % (args.size, work))
        write_fixture(bench.fixture, args.size, args.geographic, args.int16)
        say("warm-up round")
        bench.run_import()
        bench.read_report()
        bench.run_baseline()
        bench.check_same_work()
        sizes = bench.output_sizes()
        imports, baselines = [], []
        for index in range(args.runs):
            say("round %d of %d" % (index + 1, args.runs))
            if index % 2 == 0:
                imports.append(bench.run_import())
                baselines.append(bench.run_baseline())
            else:
                baselines.append(bench.run_baseline())
                imports.append(bench.run_import())
        floor = measure(["true"], bench.log)[2]
        report(bench, imports, baselines, sizes, floor, load_before, os.getloadavg()[0])
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
