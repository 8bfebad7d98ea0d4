// pyramid_writer_test.cpp - the tile pyramid as the writer leaves it, read back as the viewer
// reads it: its records against the in-memory quadtree's for the same map, its tiles decoded
// with stb against the map's clamped samples and averaged colours, its index, its memory, and
// what it refuses.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "height_grids.h"
#include "pyramid_writer.h"
#include "seeded_random.h"
#include "stb_decode.h"
#include "terrain/chunk_quadtree.h"
#include "terrain/tile_layout.h"

// Every allocation through new is counted, so that the memory test sees what the writer
// really holds, not only what it says it holds (glibc tells each block's size).
namespace {
std::atomic<int64_t> liveBytes(0);
std::atomic<int64_t> peakLiveBytes(0);
}  // namespace

void* operator new(size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    const int64_t held = static_cast<int64_t>(malloc_usable_size(block));
    const int64_t now = liveBytes.fetch_add(held) + held;
    int64_t peak = peakLiveBytes.load();
    while (now > peak && !peakLiveBytes.compare_exchange_weak(peak, now)) {
    }
    return block;
}
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
    std::free(p);
}
void* operator new[](size_t size) {
    return operator new(size);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, size_t) noexcept {
    operator delete(p);
}

namespace {

namespace fs = std::filesystem;

// Rough ground at every scale: value noise over several octaves, hashed from the place, and a
// little of each sample's own.
uint16_t roughHeight(int64_t x, int64_t z, uint64_t seed) {
    const auto hash = [seed](int64_t i, int64_t j, int octave) {
        SeededRandom r(seed ^ (static_cast<uint64_t>(i) * 0x9E3779B1ull) ^
                       (static_cast<uint64_t>(j) << 32) ^ (static_cast<uint64_t>(octave) << 58));
        return r.uniform(0.0, 1.0);
    };
    double h = 0.0;
    double amplitude = 20000.0;
    for (int octave = 0; octave < 9; ++octave) {
        const int64_t cell = int64_t{2048} >> octave;
        const int64_t i = x / cell;
        const int64_t j = z / cell;
        const double u = static_cast<double>(x % cell) / cell;
        const double v = static_cast<double>(z % cell) / cell;
        const double top = hash(i, j, octave) * (1 - u) + hash(i + 1, j, octave) * u;
        const double bottom = hash(i, j + 1, octave) * (1 - u) + hash(i + 1, j + 1, octave) * u;
        h += amplitude * (top * (1 - v) + bottom * v);
        amplitude *= 0.55;
    }
    h += 40.0 * hash(x, z, 63);
    return static_cast<uint16_t>(std::lround(h));
}

// A colour that changes quickly, so that a texel put half a sample off shows: a grey that
// JPEG keeps at full resolution, tinted by a constant that shows the channels' order.
void colourAt(int64_t x, int64_t z, uint8_t* out) {
    const double grey = 128 + 50 * std::sin(x / 6.0) + 30 * std::sin(z / 5.0);
    out[0] = static_cast<uint8_t>(std::lround(grey + 30));
    out[1] = static_cast<uint8_t>(std::lround(grey));
    out[2] = static_cast<uint8_t>(std::lround(grey - 30));
}

// A folder of this process's own: two runs of the tests at once (two build trees on one
// machine) must not write into each other's pyramids.
class Folder {
public:
    explicit Folder(const std::string& name) {
        std::string pattern =
            (fs::temp_directory_path() / ("tarvok_pyramid_" + name + "_XXXXXX")).string();
        if (mkdtemp(&pattern[0]) != nullptr) path = pattern;
        EXPECT_FALSE(path.empty()) << "no scratch folder " << pattern;
    }
    ~Folder() {
        if (!path.empty()) fs::remove_all(path);
    }
    std::string path;
};

// Writes the grid's pyramid, its colours colourAt's.
bool writePyramid(const HeightGrid& grid, const std::string& folder, PyramidOptions options,
                  PyramidWriter& writer, std::string& error) {
    if (!writer.open(folder, grid.width, grid.depth, options, error)) return false;
    std::vector<uint16_t> heights(static_cast<size_t>(grid.width));
    std::vector<uint8_t> rgb(static_cast<size_t>(grid.width) * 3);
    for (int32_t z = 0; z < grid.depth; ++z) {
        for (int32_t x = 0; x < grid.width; ++x) {
            heights[static_cast<size_t>(x)] = static_cast<uint16_t>(grid.at(x, z));
            colourAt(x, z, &rgb[static_cast<size_t>(x) * 3]);
        }
        if (!writer.addRow(heights.data(), options.texture ? rgb.data() : nullptr, error)) {
            return false;
        }
    }
    return writer.finish(error);
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

float floatAt(const std::string& bytes, size_t at) {
    uint32_t bits = 0;
    for (int b = 0; b < 4; ++b) bits |= uint32_t{static_cast<uint8_t>(bytes[at + b])} << (8 * b);
    float v = 0.0f;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

uint16_t wordAt(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                 static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// How many of level L's records in the pyramid differ from the quadtree's (the records of
// chunks past the map from zero); -1 when the file is not the level's size.
int64_t recordMismatches(const ChunkQuadtree& tree, const std::string& folder, int32_t l) {
    const ChunkLevel& cl = tree.levels[static_cast<size_t>(l)];
    const int64_t tilesX = tilesAlong(tree.width, l);
    const int64_t tilesZ = tilesAlong(tree.depth, l);
    const std::string records = fileText(folder + "/" + chunkRecordsPath(l));
    if (records.size() != static_cast<size_t>(tilesX * tilesZ * tileRecordBytes)) return -1;
    int64_t mismatches = 0;
    for (int64_t tz = 0; tz < tilesZ; ++tz) {
        for (int64_t tx = 0; tx < tilesX; ++tx) {
            for (int32_t k = 0; k < tileChunkCount; ++k) {
                const int32_t cx = static_cast<int32_t>(tx * tileChunks + k % tileChunks);
                const int32_t cz = static_cast<int32_t>(tz * tileChunks + k / tileChunks);
                const size_t at = static_cast<size_t>((tz * tilesX + tx) * tileRecordBytes +
                                                      k * chunkRecordBytes);
                Chunk want;
                if (cx < cl.countX && cz < cl.countZ) want = tree.chunk({l, cx, cz});
                const float error = floatAt(records, at);
                if (std::memcmp(&error, &want.error, sizeof error) != 0 ||
                    wordAt(records, at + 4) != want.low || wordAt(records, at + 6) != want.high) {
                    ++mismatches;
                }
            }
        }
    }
    return mismatches;
}

// Level L's colours as the whole map gives them: each the rounded average of a 2 x 2 block of
// the level below's, the block clamped at the map's edge.
struct ColourLevel {
    int64_t columns;
    int64_t rows;
    std::vector<int> rgb;
    const int* at(int64_t x, int64_t z) const {
        x = std::min(std::max<int64_t>(x, 0), columns - 1);
        z = std::min(std::max<int64_t>(z, 0), rows - 1);
        return &rgb[static_cast<size_t>((z * columns + x) * 3)];
    }
};

std::vector<ColourLevel> colourLevels(int64_t width, int64_t depth, int32_t levels) {
    std::vector<ColourLevel> out(1, ColourLevel{width, depth, {}});
    out[0].rgb.resize(static_cast<size_t>(width * depth * 3));
    for (int64_t z = 0; z < depth; ++z) {
        for (int64_t x = 0; x < width; ++x) {
            uint8_t c[3];
            colourAt(x, z, c);
            for (int k = 0; k < 3; ++k)
                out[0].rgb[static_cast<size_t>((z * width + x) * 3 + k)] = c[k];
        }
    }
    for (int32_t l = 1; l < levels; ++l) {
        const ColourLevel& below = out.back();
        ColourLevel next{(below.columns + 1) / 2, (below.rows + 1) / 2, {}};
        next.rgb.resize(static_cast<size_t>(next.columns * next.rows * 3));
        for (int64_t z = 0; z < next.rows; ++z) {
            for (int64_t x = 0; x < next.columns; ++x) {
                for (int k = 0; k < 3; ++k) {
                    const int sum = below.at(2 * x, 2 * z)[k] + below.at(2 * x + 1, 2 * z)[k] +
                                    below.at(2 * x, 2 * z + 1)[k] +
                                    below.at(2 * x + 1, 2 * z + 1)[k];
                    next.rgb[static_cast<size_t>((z * next.columns + x) * 3 + k)] = (sum + 2) / 4;
                }
            }
        }
        out.push_back(std::move(next));
    }
    return out;
}

// The colour at map position (x, z) of level L: colour i stands at the middle of the 2^L
// samples it averages.
double colourAtPlace(const ColourLevel& c, int32_t level, double x, double z, int k) {
    const double offset = (std::ldexp(1.0, level) - 1.0) / 2.0;
    const double px = (x - offset) / std::ldexp(1.0, level);
    const double pz = (z - offset) / std::ldexp(1.0, level);
    const double fx0 = std::floor(px);
    const double fz0 = std::floor(pz);
    const double fx = px - fx0;
    const double fz = pz - fz0;
    const int64_t i = static_cast<int64_t>(fx0);
    const int64_t j = static_cast<int64_t>(fz0);
    const double top = c.at(i, j)[k] * (1 - fx) + c.at(i + 1, j)[k] * fx;
    const double bottom = c.at(i, j + 1)[k] * (1 - fx) + c.at(i + 1, j + 1)[k] * fx;
    return top * (1 - fz) + bottom * fz;
}

struct MapCase {
    int32_t width;
    int32_t depth;
    bool texture;
    int32_t overviewSide;
};

// Records, height tiles, texture tiles, index and overview of maps of every kind of shape:
// square, odd sides, smaller than a tile, and long enough on either side for the levels above
// the exact ones.
TEST(PyramidWriterTest, RecordsTilesIndexAndOverviewAgreeWithTheMap) {
    // The last overview stands above the pyramid's top level.
    const MapCase cases[] = {{1025, 1025, true, 1025}, {700, 1300, true, 300},
                             {200, 150, true, 1025},   {2, 2, true, 1025},
                             {16400, 40, false, 1025}, {40, 16400, false, 1025},
                             {200, 150, true, 5}};
    for (const MapCase& m : cases) {
        SCOPED_TRACE(std::to_string(m.width) + " x " + std::to_string(m.depth));
        const HeightGrid grid = heightgrids::makeGrid(
            m.width, m.depth, 16, [](int32_t x, int32_t z) { return roughHeight(x, z, 7); });
        ChunkQuadtree tree;
        tree.build(grid, 4);
        const Folder folder("records");
        PyramidOptions options;
        options.texture = m.texture;
        options.overviewSide = m.overviewSide;
        options.jpegQuality = 95;
        options.threads = 3;
        PyramidWriter writer;
        std::string error;
        ASSERT_TRUE(writePyramid(grid, folder.path, options, writer, error)) << error;

        const int32_t levels = tree.levelCount();
        uint32_t low = 0xFFFF;
        uint32_t high = 0;
        for (int32_t z = 0; z < m.depth; ++z) {
            for (int32_t x = 0; x < m.width; ++x) {
                low = std::min(low, grid.at(x, z));
                high = std::max(high, grid.at(x, z));
            }
        }
        const std::string index = fileText(folder.path + "/" + tileIndexName);
        std::ostringstream expected;
        expected << tileIndexFirstLine << "\nwidth=" << m.width << "\ndepth=" << m.depth
                 << "\nlevels=" << levels
                 << "\ntile=256\nheights=png16\ntexture=" << (m.texture ? "jpg" : "none")
                 << "\ntexels=0.99609375\nlow=" << low << "\nhigh=" << high << "\n";
        EXPECT_EQ(index, expected.str());
        EXPECT_EQ(levels, quadtreeLevelsFor(m.width, m.depth));

        const std::vector<ColourLevel> colours =
            m.texture
                ? colourLevels(m.width, m.depth, std::max(levels, writer.overview().level + 1))
                : std::vector<ColourLevel>();
        for (int32_t l = 0; l < levels; ++l) {
            SCOPED_TRACE("level " + std::to_string(l));
            const int64_t tilesX = tilesAlong(m.width, l);
            const int64_t tilesZ = tilesAlong(m.depth, l);
            EXPECT_EQ(recordMismatches(tree, folder.path, l), 0);

            // Every height tile, every sample: the level's clamped samples.
            const int64_t step = int64_t{1} << l;
            for (int64_t tz = 0; tz < tilesZ; ++tz) {
                for (int64_t tx = 0; tx < tilesX; ++tx) {
                    int w = 0;
                    int h = 0;
                    std::vector<uint16_t> samples;
                    ASSERT_TRUE(
                        decode16(folder.path + "/" + tileHeightsPath(l, tx, tz), 1, w, h, samples));
                    ASSERT_EQ(w, tileSide);
                    ASSERT_EQ(h, tileSide);
                    int64_t wrong = 0;
                    for (int32_t j = 0; j < tileSide; ++j) {
                        const int64_t z =
                            std::min((tz * tileQuads + j) * step, int64_t{m.depth} - 1);
                        for (int32_t i = 0; i < tileSide; ++i) {
                            const int64_t x =
                                std::min((tx * tileQuads + i) * step, int64_t{m.width} - 1);
                            wrong += samples[static_cast<size_t>(j * tileSide + i)] !=
                                     grid.at(static_cast<int32_t>(x), static_cast<int32_t>(z));
                        }
                    }
                    EXPECT_EQ(wrong, 0) << "tile " << tx << ", " << tz;
                    if (!m.texture) {
                        EXPECT_FALSE(fs::exists(folder.path + "/" + tileTexturePath(l, tx, tz)));
                        continue;
                    }
                    // Texel (u, v) at x0 + u * 256 / 255 * 2^L: JPEG's loss is a few steps, a
                    // texel half a sample off many more.
                    std::vector<uint8_t> texels;
                    ASSERT_TRUE(
                        decode8(folder.path + "/" + tileTexturePath(l, tx, tz), 3, w, h, texels));
                    ASSERT_EQ(w, tileTexels);
                    ASSERT_EQ(h, tileTexels);
                    double off = 0.0;
                    for (int32_t v = 0; v < tileTexels; ++v) {
                        const double z = (tz * tileQuads + v * 256.0 / 255.0) * step;
                        for (int32_t u = 0; u < tileTexels; ++u) {
                            const double x = (tx * tileQuads + u * 256.0 / 255.0) * step;
                            for (int k = 0; k < 3; ++k) {
                                off += std::fabs(
                                    texels[static_cast<size_t>((v * tileTexels + u) * 3 + k)] -
                                    colourAtPlace(colours[static_cast<size_t>(l)], l, x, z, k));
                            }
                        }
                    }
                    EXPECT_LT(off / (tileTexels * tileTexels * 3), 2.5)
                        << "tile " << tx << ", " << tz;
                }
            }
        }

        // The overview: the finest level within its side, sampled as its tiles.
        const PyramidOverview& o = writer.overview();
        const int64_t step = int64_t{1} << o.level;
        EXPECT_LE(std::max(o.width, o.depth), m.overviewSide);
        const auto samplesAt = [](int64_t n, int64_t s) { return (n - 1 + s - 1) / s + 1; };
        if (o.level > 0) {
            EXPECT_GT(std::max(samplesAt(m.width, step / 2), samplesAt(m.depth, step / 2)),
                      m.overviewSide);
        }
        ASSERT_EQ(o.width, samplesAt(m.width, step));
        ASSERT_EQ(o.depth, samplesAt(m.depth, step));
        ASSERT_EQ(o.heights.size(), static_cast<size_t>(o.width) * o.depth);
        ASSERT_EQ(o.rgb.size(), m.texture ? o.heights.size() * 3 : 0);
        int64_t wrong = 0;
        double off = 0.0;
        for (int64_t z = 0; z < o.depth; ++z) {
            for (int64_t x = 0; x < o.width; ++x) {
                const int64_t mx = std::min(x * step, int64_t{m.width} - 1);
                const int64_t mz = std::min(z * step, int64_t{m.depth} - 1);
                const size_t i = static_cast<size_t>(z * o.width + x);
                wrong +=
                    o.heights[i] != grid.at(static_cast<int32_t>(mx), static_cast<int32_t>(mz));
                for (int k = 0; m.texture && k < 3; ++k) {
                    off += std::fabs(o.rgb[i * 3 + k] -
                                     colourAtPlace(colours[static_cast<size_t>(o.level)], o.level,
                                                   static_cast<double>(mx), static_cast<double>(mz),
                                                   k));
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_LE(off, 0.5 * static_cast<double>(o.rgb.size()));
    }
}

// A map long enough for several rows of tiles at the levels whose errors come from the level
// below's band (above level 9), so that those bands move on while the records are made.
TEST(PyramidWriterTest, RecordsOfATallMapAboveTheExactLevels) {
    const HeightGrid grid = heightgrids::makeGrid(
        3, 270000, 16, [](int32_t x, int32_t z) { return roughHeight(x * 40, z, 11); });
    ChunkQuadtree tree;
    tree.build(grid, 4);
    const Folder folder("tall");
    PyramidOptions options;
    options.texture = false;
    PyramidWriter writer;
    std::string error;
    ASSERT_TRUE(writePyramid(grid, folder.path, options, writer, error)) << error;
    ASSERT_GT(tilesAlong(grid.depth, 9), 2);
    for (int32_t l = 0; l < tree.levelCount(); ++l) {
        EXPECT_EQ(recordMismatches(tree, folder.path, l), 0) << "level " << l;
    }
}

// A wide map holds a band of rows, not the map: what the writer says it held, and what it
// really took from the heap, stay within its stated bound, which the depth does not change.
TEST(PyramidWriterTest, MemoryIsABandOfRowsWhateverTheDepth) {
    const int32_t width = 20001;
    const int32_t depth = 1100;
    PyramidOptions options;
    options.threads = 4;
    options.jpegQuality = 80;
    const Folder folder("memory");
    PyramidWriter writer;
    std::string error;
    const int64_t before = liveBytes.load();
    peakLiveBytes.store(before);
    ASSERT_TRUE(writer.open(folder.path, width, depth, options, error)) << error;
    std::vector<uint16_t> heights(static_cast<size_t>(width));
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3);
    for (int32_t z = 0; z < depth; ++z) {
        for (int32_t x = 0; x < width; ++x) {
            heights[static_cast<size_t>(x)] = static_cast<uint16_t>((x * 7 + z * 13) & 0xFFFF);
            colourAt(x, z, &rgb[static_cast<size_t>(x) * 3]);
        }
        ASSERT_TRUE(writer.addRow(heights.data(), rgb.data(), error)) << error;
    }
    ASSERT_TRUE(writer.finish(error)) << error;
    const int64_t heap = peakLiveBytes.load() - before;
    const int64_t bound = PyramidWriter::memoryBound(width, depth, options);
    EXPECT_LE(writer.peakBytes(), bound);
    EXPECT_LE(heap, bound);
    EXPECT_GT(heap, PyramidWriter::bandBytes(width, true) / 2);
    EXPECT_EQ(PyramidWriter::memoryBound(width, width, options), bound);
    // What the header states: about 3,090 bytes a sample of the width, and a megabyte or so a
    // thread.
    EXPECT_LE(bound,
              int64_t{3200} * width + options.threads * (int64_t{1} << 20) + (int64_t{8} << 20));
    options.texture = false;
    EXPECT_LE(PyramidWriter::memoryBound(width, depth, options),
              int64_t{1600} * width + options.threads * (int64_t{1} << 20) + (int64_t{8} << 20));
}

// What the writer refuses: one line each, and nothing after a failure succeeds.
TEST(PyramidWriterTest, RefusesWhatItCannotWrite) {
    const Folder folder("refusals");
    PyramidOptions options;
    std::string error;
    {
        PyramidWriter writer;
        EXPECT_FALSE(writer.open(folder.path, 1, 100, options, error));
        EXPECT_NE(error.find("sides"), std::string::npos) << error;
    }
    {
        PyramidWriter writer;
        EXPECT_FALSE(writer.open(folder.path, int64_t{3} << 30, 100, options, error));
    }
    {
        PyramidWriter writer;
        EXPECT_FALSE(writer.open(folder.path, 2000000, 100, options, error));
        EXPECT_NE(error.find("MiB"), std::string::npos) << error;
    }
    {
        PyramidWriter writer;
        EXPECT_FALSE(writer.open(folder.path + "/none", 100, 100, options, error));
        EXPECT_NE(error.find("no such folder"), std::string::npos) << error;
    }
    {
        std::ofstream(folder.path + "/stray") << "x";
        PyramidWriter writer;
        EXPECT_FALSE(writer.open(folder.path, 100, 100, options, error));
        EXPECT_NE(error.find("not empty"), std::string::npos) << error;
        fs::remove(folder.path + "/stray");
    }
    {
        PyramidWriter writer;
        ASSERT_TRUE(writer.open(folder.path, 100, 100, options, error)) << error;
        std::vector<uint16_t> heights(100, 5);
        std::vector<uint8_t> rgb(300, 9);
        ASSERT_TRUE(writer.addRow(heights.data(), rgb.data(), error)) << error;
        EXPECT_FALSE(writer.addRow(heights.data(), nullptr, error));
        EXPECT_FALSE(writer.finish(error));
    }
    fs::remove_all(folder.path);
    fs::create_directories(folder.path);
    {
        PyramidWriter writer;
        ASSERT_TRUE(writer.open(folder.path, 100, 100, options, error)) << error;
        std::vector<uint16_t> heights(100, 5);
        std::vector<uint8_t> rgb(300, 9);
        for (int z = 0; z < 10; ++z) ASSERT_TRUE(writer.addRow(heights.data(), rgb.data(), error));
        EXPECT_FALSE(writer.finish(error));
        EXPECT_NE(error.find("only 10 of the map's 100 rows"), std::string::npos) << error;
    }
    fs::remove_all(folder.path);
    fs::create_directories(folder.path);
    {
        options.progress = [](double done) { return done < 0.2; };
        PyramidWriter writer;
        ASSERT_TRUE(writer.open(folder.path, 1000, 1000, options, error)) << error;
        std::vector<uint16_t> heights(1000, 5);
        std::vector<uint8_t> rgb(3000, 9);
        bool stopped = false;
        for (int z = 0; z < 1000 && !stopped; ++z) {
            stopped = !writer.addRow(heights.data(), rgb.data(), error);
        }
        EXPECT_TRUE(stopped);
        EXPECT_EQ(error, "interrupted");
    }
}

}  // namespace
