// make_terrain.cpp - writes the demo landscape: a fractal raw heightmap and a matching
// true-colour TGA texture shaded by height and slope; or, in its tiled form, a landscape of
// any size as a tile pyramid and its scene (tiled_scene.h).
//
//   make_terrain HEIGHTMAP.raw TEXTURE.tga [SIZE [PATCH_SIZE [SEED [BITS]]]]
//   make_terrain --tiles DIR SIZE [SEED]
//
// TEXTURE.tga "-" writes no texture. SIZE x SIZE samples (default 512, at most 16385; the
// fractal takes 8 bytes of memory a sample of the next 2^k + 1 square), patches of
// PATCH_SIZE samples (default 8, only used to find the part of the map the viewer covers,
// over which the texture is stretched; 0: the whole map, as a scene with lod= draws it), SEED
// for the fractal (default 1), BITS a sample (default 8; 16: little-endian pairs, 256 steps a
// unit, for a scene with heights=16 vertical=0.00390625). The same arguments always give the
// same bytes: the only source of randomness is our own integer generator.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "diamond_square.h"
#include "ground_colour.h"
#include "seeded_random.h"
#include "tga_writer.h"
#include "tool_command_line.h"
#if defined(TARVOK_TILED_TERRAIN)
#include "tiled_scene.h"
#endif

namespace {

const int textureSize = 512;
// 2^14 + 1, a map of 268 MB: the largest the benchmark asks for.
const long largestSize = 16385;

// A square grid of samples.
template <typename T>
class Grid {
public:
    explicit Grid(int size) : size(size), values(static_cast<size_t>(size) * size, T()) {}

    T& at(int x, int z) { return values[static_cast<size_t>(z) * size + x]; }
    T at(int x, int z) const { return values[static_cast<size_t>(z) * size + x]; }

    // Clamped at the edges.
    double clampedAt(int x, int z) const {
        x = x < 0 ? 0 : (x >= size ? size - 1 : x);
        z = z < 0 ? 0 : (z >= size ? size - 1 : z);
        return static_cast<double>(at(x, z));
    }

    // Bilinear, in sample units.
    double sample(double x, double z) const {
        const int x0 = static_cast<int>(std::floor(x));
        const int z0 = static_cast<int>(std::floor(z));
        const double fx = x - x0;
        const double fz = z - z0;
        const double top = clampedAt(x0, z0) * (1 - fx) + clampedAt(x0 + 1, z0) * fx;
        const double bottom = clampedAt(x0, z0 + 1) * (1 - fx) + clampedAt(x0 + 1, z0 + 1) * fx;
        return top * (1 - fz) + bottom * fz;
    }

    int size;
    std::vector<T> values;
};
using Field = Grid<double>;
// The stored samples, in steps of 1 / unit of a world unit.
using Heightmap = Grid<uint16_t>;

// The fractal as a grid, the smallest 2^n + 1 square of at least minimumSize a side.
Field diamondSquare(int minimumSize, uint64_t seed, double persistence) {
    int size = 0;
    std::vector<double> values = diamondsquare::field(minimumSize, seed, persistence, size);
    Field field(0);
    field.size = size;
    field.values = std::move(values);
    return field;
}

// The fractal, softened once, with broad valleys and sharper tops, over lowest..highest, in
// the size x size corner of the returned grid (which may be larger). The softening works in
// place, row by row, keeping the unsoftened values of the row it writes and of the row above,
// so that a large map needs one grid of doubles rather than two.
Field makeHeights(int size, uint64_t seed) {
    Field field = diamondSquare(size, seed, 0.55);
    const int full = field.size;
    std::vector<double> above(static_cast<size_t>(full));
    std::vector<double> current(static_cast<size_t>(full));
    for (int z = 0; z < size; ++z) {
        current.assign(&field.at(0, z), &field.at(0, z) + full);
        if (z == 0) above = current;
        const double* rows[3] = {above.data(), current.data(),
                                 z + 1 < full ? &field.at(0, z + 1) : current.data()};
        for (int x = 0; x < size; ++x) {
            double sum = 0.0;
            for (const double* row : rows) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int cx = x + dx < 0 ? 0 : (x + dx >= full ? full - 1 : x + dx);
                    sum += row[cx];
                }
            }
            field.at(x, z) = sum / 9.0;
        }
        above.swap(current);
    }
    double low = field.at(0, 0);
    double high = low;
    for (int z = 0; z < size; ++z) {
        for (int x = 0; x < size; ++x) {
            const double v = field.at(x, z);
            low = v < low ? v : low;
            high = v > high ? v : high;
        }
    }
    for (int z = 0; z < size; ++z) {
        for (int x = 0; x < size; ++x) {
            double& v = field.at(x, z);
            const double unit = high > low ? (v - low) / (high - low) : 0.0;
            v = lowestHeight + (highestHeight - lowestHeight) * std::pow(unit, 1.4);
        }
    }
    return field;
}

// The size x size corner of the heights in steps of 1 / unit; its values, row after row, are
// the file.
Heightmap storedHeights(const Field& heights, int size, double unit) {
    Heightmap stored(size);
    for (int z = 0; z < size; ++z) {
        for (int x = 0; x < size; ++x) {
            const long rounded = std::lround(heights.at(x, z) * unit);
            stored.at(x, z) =
                static_cast<uint16_t>(rounded < 0 ? 0 : (rounded > 65535 ? 65535 : rounded));
        }
    }
    return stored;
}

// The file's bytes: a byte a sample, or a little-endian pair.
std::vector<unsigned char> fileBytes(const Heightmap& stored, int bits) {
    std::vector<unsigned char> bytes;
    bytes.reserve(stored.values.size() * static_cast<size_t>(bits / 8));
    for (const uint16_t v : stored.values) {
        bytes.push_back(static_cast<unsigned char>(v & 0xFF));
        if (bits == 16) bytes.push_back(static_cast<unsigned char>(v >> 8));
    }
    return bytes;
}

// The viewer stretches the texture once over the patch grid, from x = z = 0 to `extent`,
// with t = 1 at z = 0. The TGA stores its bottom row (t = 0) first, blue before green before
// red.
std::vector<unsigned char> textureBytes(const Heightmap& stored, double unit, double extent) {
    std::vector<unsigned char> bytes;
    bytes.reserve(3 * static_cast<size_t>(textureSize) * textureSize);
    // The sun stands high in the north-west; light falls on slopes facing it.
    const double sunLength = std::sqrt(0.45 * 0.45 + 0.8 * 0.8 + 0.4 * 0.4);
    const double sun[3] = {-0.45 / sunLength, 0.8 / sunLength, -0.4 / sunLength};
    SeededRandom grain(0x5eed);
    for (int row = 0; row < textureSize; ++row) {
        const double t = (row + 0.5) / textureSize;
        const double z = (1.0 - t) * extent;
        for (int col = 0; col < textureSize; ++col) {
            const double x = (col + 0.5) / textureSize * extent;
            const double height = stored.sample(x, z) / unit;
            const double dx = (stored.sample(x + 1, z) - stored.sample(x - 1, z)) / (2.0 * unit);
            const double dz = (stored.sample(x, z + 1) - stored.sample(x, z - 1)) / (2.0 * unit);
            const double length = std::sqrt(dx * dx + 1.0 + dz * dz);
            const double normal[3] = {-dx / length, 1.0 / length, -dz / length};
            const double steepness = std::sqrt(dx * dx + dz * dz);
            double light = normal[0] * sun[0] + normal[1] * sun[1] + normal[2] * sun[2];
            light = 0.55 + 0.5 * (light > 0 ? light : 0);
            const double noise = 1.0 + 0.06 * grain.symmetric();
            const Colour c = groundColour(height, steepness);
            bytes.push_back(toByte(c.b * light * noise));
            bytes.push_back(toByte(c.g * light * noise));
            bytes.push_back(toByte(c.r * light * noise));
        }
    }
    return tgaFile(textureSize, textureSize, bytes, TgaStorage::uncompressed);
}

bool parse(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

const char* const synopsis = "HEIGHTMAP.raw TEXTURE.tga [SIZE [PATCH_SIZE [SEED [BITS]]]]";
const char* const tiledSynopsis = "--tiles DIR SIZE [SEED]";
// The tiled form's sides: at least a tile's; at most one that a 64-bit count of its samples
// and the pyramid writer's bands of rows take.
const long smallestTiledSize = 257;
const long largestTiledSize = 262145;
const char* const description =
    "Writes a fractal landscape for the Tarvok viewer: an 8- or 16-bit raw heightmap of SIZE x SIZE\n"
    "samples and a 512 x 512 true-colour TGA texture coloured by height and slope, laid\n"
    "over the patches of PATCH_SIZE samples the viewer makes of it. The same arguments\n"
    "always give the same bytes. The scene file for them is\n"
    "HEIGHTMAP.raw SIZE SIZE PATCH_SIZE TEXTURE.tga\n"
    "\n"
    "  SIZE          16 to 16385 (default 512)\n"
    "  PATCH_SIZE    2 to SIZE/3 (default 8), or 0: the texture over the whole map, for lod=\n"
    "  SEED          0 to 2147483647 (default 1)\n"
    "  BITS          8 or 16 bits a sample (default 8; 16: heights=16 in the scene file)\n"
    "  TEXTURE.tga   - writes no texture\n"
    "\n"
    "With --tiles, writes into DIR a scene of SIZE x SIZE samples (257 to 262145) of\n"
    "value noise over many octaves, made and written row by row in memory bounded by\n"
    "SIZE (about 4 KB a sample of a side: 0.5 GB at 131073), whatever the area:\n"
    "DIR/tiles/, the tile pyramid (heights and texture at every level); DIR/heights.raw\n"
    "and DIR/texture.tga, the whole model at most 1025 samples a side; DIR/scene.txt\n"
    "(heights=16, lod=2, tiles=tiles, a start that frames the model) and DIR/options.txt.\n"
    "DIR/tiles must be empty or absent.\n"
    "\n"
    "  -h, --help    this text\n"
    "  --version     the version\n";

// make_terrain --tiles DIR SIZE [SEED]: the arguments after --tiles.
int tiledForm(const std::string& name, int argc, char** argv) {
    long size = 0;
    long seed = 1;
    if (argc < 2 || argc > 3 || !parse(argv[1], smallestTiledSize, largestTiledSize, size) ||
        (argc == 3 && !parse(argv[2], 0, 0x7FFFFFFF, seed))) {
        std::fprintf(stderr,
                     "usage: %s %s\n"
                     "  SIZE %ld..%ld, SEED (1); %s --help tells more\n",
                     name.c_str(), tiledSynopsis, smallestTiledSize, largestTiledSize,
                     name.c_str());
        return 2;
    }
#if defined(TARVOK_TILED_TERRAIN)
    return writeTiledScene(name, argv[0], size, static_cast<uint64_t>(seed), 0);
#else
    std::fprintf(stderr,
                 "%s: this build writes no tile pyramids (it was built without libpng "
                 "and libjpeg)\n",
                 name.c_str());
    return 1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const std::string name = toolName(argv[0]);
    const std::string bothSynopses =
        std::string(synopsis) + "\n   or: " + name + " " + tiledSynopsis;
    if (argc >= 2 && std::strcmp(argv[1], "--tiles") == 0) {
        // The options are answered as for the other form, the tool's name kept first.
        std::vector<char*> rest(argv + 1, argv + argc);
        rest[0] = argv[0];
        const int answered = answerToolOptions(static_cast<int>(rest.size()), rest.data(),
                                               bothSynopses.c_str(), description);
        if (answered >= 0) return answered;
        return tiledForm(name, argc - 2, argv + 2);
    }
    const int answered = answerToolOptions(argc, argv, bothSynopses.c_str(), description);
    if (answered >= 0) return answered;
    long size = 512;
    long patchSize = 8;
    long seed = 1;
    long bits = 8;
    const bool argumentsRead =
        argc >= 3 && argc <= 7 && (argc < 4 || parse(argv[3], 16, largestSize, size)) &&
        (argc < 5 || (parse(argv[4], 0, size / 3, patchSize) && patchSize != 1)) &&
        (argc < 6 || parse(argv[5], 0, 0x7FFFFFFF, seed)) &&
        (argc < 7 || (parse(argv[6], 8, 16, bits) && (bits == 8 || bits == 16)));
    if (!argumentsRead) {
        std::fprintf(stderr,
                     "usage: %s %s\n"
                     "  TEXTURE.tga - for none; SIZE 16..16385 (512), PATCH_SIZE 2..SIZE/3 or 0 for"
                     " the whole map (8), SEED (1), BITS 8 or 16 (8); %s --help tells more\n",
                     name.c_str(), synopsis, name.c_str());
        return 2;
    }
    const int n = static_cast<int>(size);
    const double unit = bits == 16 ? 256.0 : 1.0;
    // The doubles are let go as soon as the samples exist: at the largest size they alone take
    // over 2 GB.
    const Heightmap raw = storedHeights(makeHeights(n, static_cast<uint64_t>(seed)), n, unit);
    if (!writeWholeFile(name.c_str(), argv[1], fileBytes(raw, static_cast<int>(bits)))) {
        return 1;
    }
    std::printf("%s: %dx%d heights %d..%d, %ld bits a sample\n", argv[1], n, n,
                static_cast<int>(lowestHeight), static_cast<int>(highestHeight), bits);
    if (std::strcmp(argv[2], "-") == 0) return 0;

    // What the viewer covers: (SIZE / s - 1) / 2 patches of s samples along each axis, or with
    // lod= the whole map. The texture follows the stored samples, so that its shading matches
    // what is drawn.
    if (patchSize == 0) {
        if (!writeWholeFile(name.c_str(), argv[2], textureBytes(raw, unit, size - 1.0))) return 1;
        std::printf("%s: %dx%d over the whole map\n", argv[2], textureSize, textureSize);
        return 0;
    }
    const long patches = (size / patchSize - 1) / 2;
    const double extent = static_cast<double>(patches * patchSize);
    if (!writeWholeFile(name.c_str(), argv[2], textureBytes(raw, unit, extent))) return 1;
    std::printf("%s: %dx%d over %ld x %ld patches\n", argv[2], textureSize, textureSize, patches,
                patches);
    return 0;
}
