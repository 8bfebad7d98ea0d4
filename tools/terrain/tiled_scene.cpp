// tiled_scene.cpp - the tiled landscape: rows of heights made a band at a time on every core,
// coloured as the fractal's texture is (ground_colour.h), lit by the same sun, and handed to
// the pyramid writer while the next band is made.
#include "tiled_scene.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/options.h"
#include "app/projection.h"
#include "app/scene_file.h"
#include "base/parallel_work.h"
#include "ground_colour.h"
#include "pyramid_writer.h"
#include "seeded_random.h"
#include "terrain/tile_layout.h"
#include "tga_writer.h"

namespace {

// 16-bit samples: 256 steps a world unit.
const double stepsAUnit = 256.0;
const double persistence = 0.5;
// Rows made at once: the writer takes one band while the next is made.
const int64_t bandRows = 64;
// The overview's longest side, and so the world's extent in units.
const int32_t overviewSide = 1025;
const double startPitchDegrees = 35.0;
const double crossingSeconds = 20.0;

// A lattice point's value, 0 to 1, from its place, its octave and the seed.
double latticeValue(uint64_t seed, int64_t i, int64_t j, int32_t octave) {
    SeededRandom r(seed * 0x2545F4914F6CDD1Dull ^ static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull ^
                   static_cast<uint64_t>(j) * 0xC2B2AE3D27D4EB4Full ^
                   static_cast<uint64_t>(octave) << 56);
    r.next();
    return static_cast<double>(r.next() >> 11) * 0x1p-53;
}

// Smooth from 0 to 1 with no kink at either end, so that the lattice's cells do not show.
double fade(double t) {
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

}  // namespace

StreamedHeights::StreamedHeights(int64_t size, uint64_t seed) : size(size), seed(seed) {
    largestCell = 2;
    while (largestCell * 4 <= size - 1) largestCell *= 2;
    octaves = 0;
    amplitudeSum = 0.0;
    double amplitude = 1.0;
    for (int64_t cell = largestCell; cell >= 2; cell /= 2) {
        ++octaves;
        amplitudeSum += amplitude;
        amplitude *= persistence;
    }
}

void StreamedHeights::row(int64_t z, uint16_t* out) const {
    std::vector<double> sum(static_cast<size_t>(size), 0.0);
    std::vector<double> column;
    double amplitude = 1.0;
    int64_t cell = largestCell;
    for (int32_t octave = 0; octave < octaves; ++octave, cell /= 2, amplitude *= persistence) {
        // Each lattice column's value at this row, then each sample between two of them.
        const int64_t j = z / cell;
        const double v = fade(static_cast<double>(z % cell) / static_cast<double>(cell));
        const int64_t columns = (size - 1) / cell + 2;
        column.resize(static_cast<size_t>(columns));
        for (int64_t i = 0; i < columns; ++i) {
            const double a = latticeValue(seed, i, j, octave);
            const double b = latticeValue(seed, i, j + 1, octave);
            column[static_cast<size_t>(i)] = amplitude * (a + (b - a) * v - 0.5);
        }
        for (int64_t x = 0; x < size; ++x) {
            const int64_t i = x / cell;
            const double u = fade(static_cast<double>(x % cell) / static_cast<double>(cell));
            const double a = column[static_cast<size_t>(i)];
            sum[static_cast<size_t>(x)] += a + (column[static_cast<size_t>(i + 1)] - a) * u;
        }
    }
    for (int64_t x = 0; x < size; ++x) {
        // Broad valleys and sharper tops, as the fractal's; the extremes eased in rather than
        // cut off, which would leave flat plateaus.
        const double unit =
            std::pow(0.5 + 0.5 * std::tanh(4.0 * sum[static_cast<size_t>(x)] / amplitudeSum), 1.4);
        const double height = lowestHeight + (highestHeight - lowestHeight) * unit;
        out[x] = static_cast<uint16_t>(std::lround(height * stepsAUnit));
    }
}

namespace {

// The colours of rows [first, first + count) from their heights and their neighbours' (rows
// first - 1 to first + count, clamped at the map's edges, in `heights` from row first - 1):
// the ground's colour by height and slope, lit by the fractal texture's sun, with a grain
// hashed from the place.
void colourRows(const std::vector<uint16_t>& heights, int64_t size, int64_t first, int64_t count,
                double spacing, std::vector<uint8_t>& rgb, int threads) {
    const double sunLength = std::sqrt(0.45 * 0.45 + 0.8 * 0.8 + 0.4 * 0.4);
    const double sun[3] = {-0.45 / sunLength, 0.8 / sunLength, -0.4 / sunLength};
    runInParallel(count, threads, [&](int64_t k) {
        const int64_t z = first + k;
        const auto at = [&](int64_t x, int64_t row) {
            row = std::min(std::max(row, int64_t{0}), size - 1);
            x = std::min(std::max(x, int64_t{0}), size - 1);
            return heights[static_cast<size_t>((row - (first - 1)) * size + x)] / stepsAUnit;
        };
        uint8_t* out = rgb.data() + static_cast<size_t>(k * size * 3);
        for (int64_t x = 0; x < size; ++x) {
            const double dx = (at(x + 1, z) - at(x - 1, z)) / (2.0 * spacing);
            const double dz = (at(x, z + 1) - at(x, z - 1)) / (2.0 * spacing);
            const double length = std::sqrt(dx * dx + 1.0 + dz * dz);
            const double normal[3] = {-dx / length, 1.0 / length, -dz / length};
            double light = normal[0] * sun[0] + normal[1] * sun[1] + normal[2] * sun[2];
            light = 0.55 + 0.5 * (light > 0 ? light : 0);
            SeededRandom grain(static_cast<uint64_t>(z) * 0x9E3779B97F4A7C15ull ^
                               static_cast<uint64_t>(x));
            const double noise = 1.0 + 0.06 * grain.symmetric();
            const Colour c = groundColour(at(x, z), std::sqrt(dx * dx + dz * dz));
            out[x * 3] = toByte(c.r * light * noise);
            out[x * 3 + 1] = toByte(c.g * light * noise);
            out[x * 3 + 2] = toByte(c.b * light * noise);
        }
    });
}

// A band of rows and their colours, made on `threads` threads.
struct Band {
    int64_t first = 0;
    int64_t count = 0;
    std::vector<uint16_t> heights;  // rows first - 1 to first + count
    std::vector<uint8_t> rgb;       // rows first to first + count - 1
};

void makeBand(const StreamedHeights& terrain, int64_t size, int64_t first, double spacing,
              int threads, Band& band) {
    band.first = first;
    band.count = std::min(bandRows, size - first);
    band.heights.resize(static_cast<size_t>((band.count + 2) * size));
    runInParallel(band.count + 2, threads, [&](int64_t k) {
        const int64_t z = std::min(std::max(first - 1 + k, int64_t{0}), size - 1);
        terrain.row(z, band.heights.data() + k * size);
    });
    band.rgb.resize(static_cast<size_t>(band.count * size * 3));
    colourRows(band.heights, size, first, band.count, spacing, band.rgb, threads);
}

std::string joined(const std::string& folder, const char* name) {
    return (std::filesystem::path(folder) / name).string();
}

}  // namespace

int writeTiledScene(const std::string& tool, const std::string& folder, int64_t size, uint64_t seed,
                    int threads) {
    const std::string tiles = joined(folder, "tiles");
    std::error_code ec;
    std::filesystem::create_directories(tiles, ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s: %s\n", tool.c_str(), tiles.c_str(), ec.message().c_str());
        return 1;
    }
    PyramidOptions options;
    options.threads = threads;
    options.overviewSide = overviewSide;
    const auto began = std::chrono::steady_clock::now();
    int lastShown = -1;
    options.progress = [&](double done) {
        const int percent = static_cast<int>(done * 100.0);
        if (percent / 5 != lastShown / 5) {
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            std::fprintf(stderr, "%s: %3d%% of the tiles after %.0f s\n", tool.c_str(), percent,
                         seconds);
            lastShown = percent;
        }
        return true;
    };
    PyramidWriter writer;
    std::string error;
    if (!writer.open(tiles, size, size, options, error)) {
        std::fprintf(stderr, "%s: %s\n", tool.c_str(), error.c_str());
        return 1;
    }
    // The overview spans the map in as many world units as it has samples less one; one map
    // sample is then this much of a world unit, which the colours' slopes are measured in.
    const PyramidOverview shape = PyramidWriter::overviewShape(size, size, overviewSide);
    const double spacing = static_cast<double>(shape.width - 1) / static_cast<double>(size - 1);
    const StreamedHeights terrain(size, seed);
    const int makers = std::max(1, threads > 0 ? threads : coreCount());
    Band bands[2];
    makeBand(terrain, size, 0, spacing, makers, bands[0]);
    bool failed = false;
    for (int64_t first = 0, k = 0; first < size && !failed; first += bandRows, k ^= 1) {
        const Band& band = bands[k];
        Band& next = bands[k ^ 1];
        const int64_t nextFirst = first + bandRows;
        runBeside(
            [&] {
                for (int64_t r = 0; r < band.count && !failed; ++r) {
                    failed = !writer.addRow(band.heights.data() + (r + 1) * size,
                                            band.rgb.data() + r * size * 3, error);
                }
            },
            [&] {
                if (nextFirst < size) makeBand(terrain, size, nextFirst, spacing, makers, next);
            });
    }
    if (failed || !writer.finish(error)) {
        std::fprintf(stderr, "%s: %s\n", tool.c_str(), error.c_str());
        return 1;
    }

    // The overview: its heights as the scene's 16-bit heightmap, its colours as the texture,
    // stretched over the whole map with t = 1 on its first row.
    const PyramidOverview& o = writer.overview();
    std::vector<uint8_t> raw;
    raw.reserve(o.heights.size() * 2);
    for (const uint16_t v : o.heights) {
        raw.push_back(static_cast<uint8_t>(v & 0xFF));
        raw.push_back(static_cast<uint8_t>(v >> 8));
    }
    std::vector<uint8_t> pixels;
    pixels.reserve(o.rgb.size());
    for (int32_t row = o.depth - 1; row >= 0; --row) {
        for (int32_t x = 0; x < o.width; ++x) {
            const uint8_t* c = o.rgb.data() + (static_cast<size_t>(row) * o.width + x) * 3;
            pixels.push_back(c[2]);
            pixels.push_back(c[1]);
            pixels.push_back(c[0]);
        }
    }
    if (!writeWholeFile(tool.c_str(), joined(folder, "heights.raw").c_str(), raw) ||
        !writeWholeFile(tool.c_str(), joined(folder, "texture.tga").c_str(),
                        tgaFile(o.width, o.depth, pixels, TgaStorage::uncompressed))) {
        return 1;
    }

    // The start: the model from the south, 35 degrees down, far enough back for its box to
    // fill the frame's height; the far plane reaches its farthest corner.
    SceneFile scene{};
    assignSceneDefaults(scene);
    std::snprintf(scene.heightmapPath, sizeof scene.heightmapPath, "%s", "heights.raw");
    std::snprintf(scene.texturePath, sizeof scene.texturePath, "%s", "texture.tga");
    scene.w = o.width;
    scene.h = o.depth;
    scene.s = 2;
    scene.heightBits = 16;
    scene.vertical = static_cast<float>(1.0 / stepsAUnit);
    scene.lodPixels = 2.0f;
    std::snprintf(scene.tilesPath, sizeof scene.tilesPath, "%s", "tiles");
    const double extentX = o.width - 1;
    const double extentZ = o.depth - 1;
    const double top = highestHeight;
    const double radius = 0.5 * std::sqrt(extentX * extentX + extentZ * extentZ + top * top);
    const double pi = 3.14159265358979323846;
    const double distance = radius / std::sin(0.5 * fieldOfViewDegrees * pi / 180.0);
    const double pitch = startPitchDegrees * pi / 180.0;
    const double target[3] = {0.5 * extentX, 0.5 * top, 0.5 * extentZ};
    const double eye[3] = {target[0], target[1] + distance * std::sin(pitch),
                           target[2] + distance * std::cos(pitch)};
    for (int k = 0; k < 3; ++k) {
        scene.start[k] = static_cast<float>(eye[k]);
        scene.start[3 + k] = static_cast<float>(target[k]);
    }
    scene.speed = static_cast<float>(std::max(extentX, extentZ) / crossingSeconds);
    double farthest = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
        const double p[3] = {(corner & 1) ? extentX : 0.0, (corner & 2) ? top : 0.0,
                             (corner & 4) ? extentZ : 0.0};
        farthest = std::max(farthest, std::sqrt((p[0] - eye[0]) * (p[0] - eye[0]) +
                                                (p[1] - eye[1]) * (p[1] - eye[1]) +
                                                (p[2] - eye[2]) * (p[2] - eye[2])));
    }
    const std::string text = sceneFileText(scene);
    const Options view{800, 600, static_cast<int32_t>(std::ceil(farthest * 1.05 / 10.0) * 10.0), 24,
                       false};
    const std::string optionsText = optionsFileText(view);
    if (!writeWholeFile(tool.c_str(), joined(folder, "scene.txt").c_str(),
                        std::vector<uint8_t>(text.begin(), text.end())) ||
        !writeWholeFile(tool.c_str(), joined(folder, "options.txt").c_str(),
                        std::vector<uint8_t>(optionsText.begin(), optionsText.end()))) {
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("%s: %lld x %lld samples in %d levels of tiles, overview %d x %d (level %d), "
                "%.1f s, at most %.0f MiB held\n",
                folder.c_str(), static_cast<long long>(size), static_cast<long long>(size),
                quadtreeLevelsFor(size, size), o.width, o.depth, o.level, seconds,
                static_cast<double>(writer.peakBytes()) / (1 << 20));
    return 0;
}
