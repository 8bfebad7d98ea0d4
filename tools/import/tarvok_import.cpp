// tarvok_import.cpp - tarvok-import: an elevation model (any raster GDAL reads) to a scene
// folder the viewer runs as it is.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <cpl_conv.h>
#include <gdal.h>

#include "camera/start_view.h"
#include "elevation.h"
#include "embedded_files.h"
#include "relief.h"
#include "scene_folder.h"
#include "tga_writer.h"

namespace {

const char* const usage =
    "Usage: tarvok-import [options] ELEVATION_FILE OUT_DIR\n"
    "\n"
    "Makes a scene folder for the Tarvok viewer from an elevation model: any raster GDAL\n"
    "reads (GeoTIFF, SRTM .hgt, ESRI ASCII grid, 16-bit PNG, ENVI/BIL, ...), band 1 the\n"
    "heights. Then: cd OUT_DIR && tarvok scene.txt\n"
    "\n"
    "  --size N          samples along the longer side (default: the source's, at most\n"
    "                    512 patches, 1025 samples with --patch 2)\n"
    "  --patch S         patch size, even (default 2: a vertex on every sample)\n"
    "  --exaggeration X  heights drawn X times true scale (default: they fill 0 to 255)\n"
    "  --true-scale      the same as --exaggeration 1\n"
    "  --cell-size M     metres a sample, for a file without georeferencing (default 1)\n"
    "  --force           write into an OUT_DIR that is not empty (its other files are kept)\n"
    "  -q, --quiet       no progress bars\n"
    "  -h, --help        this text\n";

struct Arguments {
    std::string input;
    std::string outDir;
    int32_t size = 0;
    int32_t patch = 2;
    double exaggeration = 0.0;  // 0: fill the byte range
    double cellMetres = 1.0;
    bool force = false;
    bool quiet = false;
};

[[noreturn]] void usageError(const std::string& text) {
    throw ImportError(text + " (tarvok-import --help tells the options)");
}

int32_t wholeNumber(const char* option, const char* text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < 1 || value > 1000000) {
        usageError(std::string(option) + " " + text + ": not a whole number from 1 to 1000000");
    }
    return static_cast<int32_t>(value);
}

double positiveNumber(const char* option, const char* text) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !std::isfinite(value) || !(value > 0.0) ||
        value > 1e9) {
        usageError(std::string(option) + " " + text + ": not a number above 0");
    }
    return value;
}

// false: --help was asked for and printed.
bool parse(int argc, char** argv, Arguments& arguments) {
    std::vector<std::string> positional;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (optionsEnd || word.empty() || word[0] != '-' || word == "-") {
            positional.push_back(word);
            continue;
        }
        auto value = [&](const char* option) -> const char* {
            if (i + 1 >= argc) usageError(std::string(option) + " needs a value");
            return argv[++i];
        };
        if (word == "--") {
            optionsEnd = true;
        } else if (word == "-h" || word == "--help") {
            std::fputs(usage, stdout);
            return false;
        } else if (word == "-q" || word == "--quiet") {
            arguments.quiet = true;
        } else if (word == "--force") {
            arguments.force = true;
        } else if (word == "--true-scale") {
            if (arguments.exaggeration != 0.0 && arguments.exaggeration != 1.0) {
                usageError("--true-scale and --exaggeration are one choice");
            }
            arguments.exaggeration = 1.0;
        } else if (word == "--exaggeration") {
            const double x = positiveNumber("--exaggeration", value("--exaggeration"));
            if (arguments.exaggeration != 0.0 && arguments.exaggeration != x) {
                usageError("--true-scale and --exaggeration are one choice");
            }
            arguments.exaggeration = x;
        } else if (word == "--size") {
            arguments.size = wholeNumber("--size", value("--size"));
        } else if (word == "--patch") {
            const char* text = value("--patch");
            arguments.patch = wholeNumber("--patch", text);
            if (arguments.patch < 2 || arguments.patch % 2 != 0) {
                usageError(std::string("--patch ") + text +
                           ": must be even and at least 2 (an odd one leaves a strip without "
                           "triangles between patches)");
            }
        } else if (word == "--cell-size") {
            arguments.cellMetres = positiveNumber("--cell-size", value("--cell-size"));
        } else {
            usageError("unknown option " + word);
        }
    }
    if (positional.size() != 2) usageError("give an elevation file and an output folder");
    arguments.input = positional[0];
    arguments.outDir = positional[1];
    return true;
}

// A path as a shell takes it back as one word, for the line the user may copy.
std::string shellWord(const std::string& path) {
    const bool plain = !path.empty() && path.find_first_not_of(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./-+,:@%") ==
        std::string::npos;
    if (plain) return path;
    std::string quoted = "'";
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The far plane from which the whole model can be seen from the start view and from any
// point over it: the farthest corner of its box from the start camera, or its diagonal, with
// room to spare, and never nearer than the reference grid asks.
int32_t farPlane(int32_t extentX, int32_t extentZ) {
    const double camera[3] = {startEye[0], startEye[1], startEye[2]};
    double farthest = std::sqrt(double(extentX) * extentX + double(extentZ) * extentZ + 255.0 * 255.0);
    for (int corner = 0; corner < 8; ++corner) {
        const double point[3] = {(corner & 1) ? double(extentX) : 0.0, (corner & 2) ? 255.0 : 0.0,
                                 (corner & 4) ? double(extentZ) : 0.0};
        double squared = 0.0;
        for (int k = 0; k < 3; ++k) squared += (point[k] - camera[k]) * (point[k] - camera[k]);
        farthest = std::max(farthest, std::sqrt(squared));
    }
    const double withRoom = std::ceil(farthest * 1.05 / 10.0) * 10.0;
    return static_cast<int32_t>(std::max(500.0, withRoom));
}

// The heightmap: the model's rows, each padded with zeros to the map's width, then the
// rows the patches never reach, left as a hole in the file (they read as zero).
void writeHeightmap(SceneFolder& folder, const GridPlan& plan, const Heights& heights,
                    double metresPerStep, const Progress& progress) {
    const std::string path = folder.stagedPath("terrain.raw");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throwWriteError(path);
    std::vector<uint8_t> row(static_cast<size_t>(plan.heightmapWidth), 0);
    bool written = true;
    progress.begin("Heightmap");
    for (int32_t z = 0; z < plan.depth && written; ++z) {
        const float* samples = &heights.samples[static_cast<size_t>(z) * plan.width];
        for (int32_t x = 0; x < plan.width; ++x) {
            const float h = samples[x];
            const double step = std::isfinite(h) ? std::round((h - heights.lowest) / metresPerStep) : 0.0;
            row[x] = static_cast<uint8_t>(std::clamp(step, 0.0, 255.0));
        }
        written = std::fwrite(row.data(), 1, row.size(), file) == row.size();
        if (z % 256 == 0) progress.report(static_cast<double>(z) / plan.depth);
    }
    const int64_t bytes = static_cast<int64_t>(plan.heightmapWidth) * plan.heightmapDepth;
    written = written && std::fflush(file) == 0 && ftruncate(fileno(file), bytes) == 0;
    const int reason = errno;
    if (std::fclose(file) != 0 || !written) {
        errno = reason;
        throwWriteError(path);
    }
    progress.report(1.0);
}

int run(const Arguments& arguments) {
    Progress progress;
    progress.quiet = arguments.quiet;
    SceneFolder folder(arguments.outDir, arguments.force);
    SourceModel source = openSource(arguments.input, arguments.cellMetres);
    std::printf("%s: %d x %d samples\n", arguments.input.c_str(), source.width, source.height);
    std::vector<std::string> notes = source.notes;
    const GridPlan plan = planGrid(source, arguments.size, arguments.patch, notes);
    for (const std::string& note : notes) std::printf("  %s\n", note.c_str());
    const double cellMetres = plan.cell * source.unitMetres;
    std::printf("Grid: %d x %d samples of %.4g m (one world unit), north up\n", plan.width,
                plan.depth, cellMetres);

    Heights heights = resample(source, plan, progress);
    if (heights.holesFilled > 0 || heights.samplesMissing > 0) {
        std::printf("No data: %lld samples filled by interpolation, %lld left at the lowest "
                    "height (grey in the texture)\n",
                    static_cast<long long>(heights.holesFilled),
                    static_cast<long long>(heights.samplesMissing));
    }
    const double range = static_cast<double>(heights.highest) - heights.lowest;
    double exaggeration = arguments.exaggeration;
    double metresPerStep = 0.0;
    if (exaggeration == 0.0) {
        metresPerStep = range > 0.0 ? range / 255.0 : cellMetres;
        exaggeration = cellMetres / metresPerStep;
    } else {
        metresPerStep = cellMetres / exaggeration;
        const double steps = range / metresPerStep;
        if (steps > 255.0 + 1e-9) {
            char text[256];
            std::snprintf(text, sizeof text,
                          "at %g times true scale the heights span %.0f steps, more than the 255 "
                          "a byte holds: at most --exaggeration %.4g here (or a smaller --size)",
                          exaggeration, steps, std::floor(255.0 * cellMetres / range * 1e4) / 1e4);
            throw ImportError(text);
        }
    }
    const int32_t topStep =
        static_cast<int32_t>(std::clamp(std::round(range / metresPerStep), 0.0, 255.0));
    std::printf("Heights: %.1f m to %.1f m as 0 to %d: %.4g m a height step, vertical "
                "exaggeration %.3g x\n",
                heights.lowest, heights.highest, topStep, metresPerStep, exaggeration);

    writeHeightmap(folder, plan, heights, metresPerStep, progress);
    const ReliefImage image = shadeRelief(source, plan, heights, exaggeration, progress);
    const std::vector<uint8_t> texture =
        tgaFile(image.width, image.height, image.pixels, TgaStorage::uncompressed);
    folder.write("texture.tga", texture.data(), texture.size());

    char scene[128];
    std::snprintf(scene, sizeof scene, "terrain.raw %d %d %d texture.tga\n", plan.heightmapWidth,
                  plan.heightmapDepth, plan.patchSize);
    folder.write("scene.txt", scene);
    const int32_t far = farPlane(plan.patchesX() * plan.patchSize, plan.patchesZ() * plan.patchSize);
    char options[64];
    std::snprintf(options, sizeof options, "800 600 %d 24 0\n", far);
    folder.write("options.txt", options);
    for (const EmbeddedFile& file : fontFiles) folder.write(file.path, file.bytes, file.size);
    folder.commit();

    std::printf("Wrote %s: terrain.raw (%d x %d, %d x %d patches of %d), texture.tga (%d x %d), "
                "scene.txt, options.txt (far plane %d), Data/Font/\n",
                folder.outDir().c_str(), plan.heightmapWidth, plan.heightmapDepth, plan.patchesX(),
                plan.patchesZ(), plan.patchSize, image.width, image.height, far);
    std::printf("View it: cd %s && tarvok scene.txt\n", shellWord(arguments.outDir).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    collectGdalMessages();
    stopOnSignals();
    try {
        Arguments arguments;
        if (!parse(argc, argv, arguments)) return 0;
        GDALAllRegister();
        // The source is read once, front to back, so a large block cache only holds what is
        // done with; a GDAL_CACHEMAX of the user's own still counts.
        if (CPLGetConfigOption("GDAL_CACHEMAX", nullptr) == nullptr) GDALSetCacheMax64(64 << 20);
        const int status = run(arguments);
        GDALDestroyDriverManager();
        return status;
    } catch (const ImportError& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "tarvok-import: %s\n", error.what());
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "tarvok-import: %s\n", error.what());
    }
    return 1;
}
