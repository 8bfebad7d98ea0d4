// heightmap_fuzz.cpp - libFuzzer target: any bytes as a heightmap, loaded with sizes the input
// chooses by the patch loader or by the level-of-detail loader, and what comes of it checked.
//
// The first three bytes pick width, depth and patch size (zero and sizes past the map
// included); the fourth picks the loader (bit 0: level of detail) and the sample width (bit 1:
// 16 bits); the rest is the file, written to the target's temporary file (fuzz_file.h). Sizes
// stay small so that each run is quick. Every input is checked for what any load must keep
// true and is cheap to see: the refusals, the samples, the octree's and quadtree's shape and
// the quadtree's choice. The costly parts run for one input in thoroughShare, picked by the
// input's hash so that a run repeats: the level-of-detail load itself, whose reading and
// building threads cost more to start than the rest of a run (the others read and build the
// same way on this thread), and the brute-force checks the unit tests run, those of
// tests/unit/octree_check.h and tests/unit/chunk_quadtree_check.h.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chunk_quadtree_check.h"
#include "fuzz_args.h"
#include "fuzz_file.h"
#include "octree_check.h"
#include "terrain/chunk_quadtree.h"
#include "terrain/height_grid.h"
#include "terrain/lod_terrain.h"
#include "terrain/terrain.h"
#include "visibility/frustum.h"

namespace {

// The most samples a map takes, by loader: a depth that would take it past them is cut to
// fit, since the load's work grows with them. Within them are, for the patches, octrees that
// split (more than 100 patches: 64 x 32 samples at s = 2); for the level of detail, 2 x 2
// chunks at level 0 (a side of chunkQuads + 2 samples is the first to take two) and every
// level of the quadtree a side of 127 has.
constexpr int32_t largestPatchMap = 2048;
constexpr int32_t largestLodMap = (chunkQuads + 2) * (chunkQuads + 2);

// The header and the largest map at 16 bits a sample: the file's bytes past it are never read.
constexpr size_t longestInput =
    4 + 2 * static_cast<size_t>(std::max(largestPatchMap, largestLodMap));

constexpr uint32_t thoroughShare = 1024;

void require(bool condition) {
    if (!condition) abort();
}

// FNV-1a: any change to the input moves it in or out of the thorough share.
uint32_t hashOf(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

// Sample i of the file as the format reads it, 0 past its end.
uint32_t sampleOf(const uint8_t* bytes, size_t size, size_t i, int32_t bits) {
    const auto byte = [&](size_t k) -> uint32_t { return k < size ? bytes[k] : 0u; };
    return bits == 16 ? byte(2 * i) | byte(2 * i + 1) << 8 : byte(i);
}

bool hostIsLittleEndian() {
    const uint16_t probe = 1;
    uint8_t first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// The grid holds the file's samples and zeros past its end. On a little-endian host its
// storage is the file's bytes themselves, compared whole rather than sample by sample.
bool holdsTheFile(const HeightGrid& g, const uint8_t* bytes, size_t size) {
    const size_t length = static_cast<size_t>(g.sampleCount()) * static_cast<size_t>(g.bits / 8);
    const uint8_t* held = g.storage.get();
    if (hostIsLittleEndian()) {
        const size_t read = size < length ? size : length;
        if (std::memcmp(held, bytes, read) != 0) return false;
        for (size_t k = read; k < length; ++k) {
            if (held[k] != 0) return false;
        }
        return true;
    }
    for (int32_t z = 0; z < g.depth; ++z) {
        for (int32_t x = 0; x < g.width; ++x) {
            const size_t i = static_cast<size_t>(z) * g.width + x;
            if (g.at(x, z) != sampleOf(bytes, size, i, g.bits)) return false;
        }
    }
    return true;
}

void check(bool loaded, const Terrain& t, int32_t width, int32_t depth, int32_t s, int32_t bits,
           const uint8_t* bytes, size_t size, bool thorough) {
    const bool valid = width > 0 && depth > 0 && s > 1 && s <= width && s <= depth;
    require(loaded == valid);
    if (!loaded) {
        require(t.vertexCount == 0 && t.vertices.empty() && !t.root);
        return;
    }
    require(t.patchesX == (width / s - 1) / 2 && t.patchesZ == (depth / s - 1) / 2);
    const int n = t.patchesX * t.patchesZ;
    require(t.vertexCount == 9 * n);
    require(t.vertices.size() == 27u * static_cast<size_t>(n));
    require((n == 0) == !t.root);
    for (int i = 0; i < t.vertexCount; ++i) {
        const float* v = &t.vertices[3 * static_cast<size_t>(i)];
        const int x = static_cast<int>(v[0]);
        const int z = static_cast<int>(v[2]);
        require(x >= 0 && x < width && z >= 0 && z < depth);
        const size_t offset = static_cast<size_t>(z) * width + x;
        require(v[1] == static_cast<float>(sampleOf(bytes, size, offset, bits)));
    }
    if (n == 0 || !thorough) return;
    // The unit tests' octree check, so that a rule added there holds here too.
    const std::string broken = octreecheck::brokenRule(t);
    if (!broken.empty()) {
        std::fprintf(stderr, "octree rule broken: %s\n", broken.c_str());
        abort();
    }
}

// The quadtree's shape as a chunk's parent and children see it: every error finite, 0 at
// level 0 and never below a child's, every box holding its children's; the one chunk of the
// top level covers the map. The errors themselves are chunkcheck's to measure.
bool shapeHolds(const ChunkQuadtree& tree) {
    const ChunkLevel& top = tree.levels.back();
    if (top.countX != 1 || top.countZ != 1) return false;
    for (int32_t level = 0; level < tree.levelCount(); ++level) {
        const ChunkLevel& l = tree.levels[static_cast<size_t>(level)];
        for (int32_t cz = 0; cz < l.countZ; ++cz) {
            for (int32_t cx = 0; cx < l.countX; ++cx) {
                const Chunk& k = tree.chunk(ChunkRef{level, cx, cz});
                if (!std::isfinite(k.error) || k.error < 0.0f || k.low > k.high) return false;
                if (level == 0) {
                    if (k.error != 0.0f) return false;
                    continue;
                }
                const ChunkLevel& below = tree.levels[static_cast<size_t>(level - 1)];
                for (int32_t z = 2 * cz; z < std::min(2 * cz + 2, below.countZ); ++z) {
                    for (int32_t x = 2 * cx; x < std::min(2 * cx + 2, below.countX); ++x) {
                        const Chunk& child = tree.chunk(ChunkRef{level - 1, x, z});
                        if (child.error > k.error || child.low < k.low || child.high > k.high) {
                            return false;
                        }
                    }
                }
            }
        }
    }
    return true;
}

void checkLod(bool loaded, const HeightGrid& grid, const ChunkQuadtree& tree, int32_t width,
              int32_t depth, int32_t bits, const uint8_t* bytes, size_t size, bool thorough) {
    require(loaded == (width >= 2 && depth >= 2));
    if (!loaded) {
        require(grid.empty() && tree.chunks.empty());
        return;
    }
    require(grid.width == width && grid.depth == depth && grid.bits == bits);
    require(holdsTheFile(grid, bytes, size));
    require(tree.width == width && tree.depth == depth && tree.levelCount() >= 1);
    require(shapeHolds(tree));
    if (thorough) {
        // The unit tests' quadtree check, so that a rule added there holds here too.
        const std::string broken = chunkcheck::brokenRule(tree, grid);
        if (!broken.empty()) {
            std::fprintf(stderr, "chunk quadtree rule broken: %s\n", broken.c_str());
            abort();
        }
    }
    // With nothing culled, an error no level keeps to takes every level-0 chunk, and one no
    // level can exceed the top chunk alone.
    Frustum everything;
    for (float(&plane)[4] : everything.planes) {
        plane[0] = plane[1] = plane[2] = 0.0f;
        plane[3] = 1.0f;
    }
    LodView view;
    view.depthRow[3] = 10.0f;
    view.scale = 500.0f;
    view.pixelsPerUnit = 500.0f;
    const ChunkLevel& finest = tree.levels.front();
    const int64_t finestCount = int64_t{finest.countX} * finest.countZ;
    std::vector<ChunkRef> out(static_cast<size_t>(finestCount));
    require(tree.select(everything, view, 1.0f, -1.0f, out.data(), finestCount) == finestCount);
    require(tree.select(everything, view, 1.0f, 1e30f, out.data(), finestCount) == 1);
    require(out[0].level == tree.levelCount() - 1);
}

}  // namespace

// Inputs past longestInput reach nothing new: libFuzzer makes none unless told otherwise.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzargs::addUnlessGiven(argc, argv, "-max_len=", std::to_string(longestInput));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // Nothing for the corpus; a run told a larger -max_len makes such inputs anyway.
    if (size > longestInput) return -1;
    // 0 to 127 each; the top bit makes the value negative.
    const auto sizeOf = [](uint8_t b) { return (b & 0x80) != 0 ? -(b & 0x7F) : (b & 0x7F); };
    const int32_t width = sizeOf(data[0]);
    int32_t depth = sizeOf(data[1]);
    const int32_t s = sizeOf(data[2]);
    const bool lod = (data[3] & 1) != 0;
    const int32_t largest = lod ? largestLodMap : largestPatchMap;
    if (width > 0 && depth > largest / width) depth = largest / width;
    const int32_t bits = (data[3] & 2) != 0 ? 16 : 8;
    const bool thorough = hashOf(data, size) % thoroughShare == 0;
    const uint8_t* bytes = data + 4;
    const size_t length = size - 4;
    const std::string& path = fuzzfile::path("heightmap-fuzz");
    if (path.empty() || !fuzzfile::writeAll(bytes, length)) abort();
    const int freeBefore = fuzzfile::lowestFreeDescriptor();
    const HeightFormat format{bits, 1.0f};
    if (lod && thorough) {
        LodTerrain t;
        // Two threads: the parallel build, without starting one a core for every input.
        const bool loaded = t.load(path.c_str(), width, depth, format, 1.0f, 2);
        require(fuzzfile::lowestFreeDescriptor() == freeBefore);
        require(loaded == t.loaded());
        if (loaded) {
            const ChunkLevel& finest = t.tree.levels.front();
            require(t.selection.size() == static_cast<size_t>(finest.countX) * finest.countZ);
        }
        checkLod(loaded, t.grid, t.tree, width, depth, bits, bytes, length, true);
        return 0;
    }
    if (lod) {
        HeightGrid grid;
        ChunkQuadtree tree;
        const bool loaded = readHeightGrid(path.c_str(), width, depth, format, grid);
        require(fuzzfile::lowestFreeDescriptor() == freeBefore);
        if (loaded) tree.build(grid, 1);
        checkLod(loaded, grid, tree, width, depth, bits, bytes, length, false);
        return 0;
    }
    Terrain t;
    const bool loaded = t.loadHeightmap(path.c_str(), width, depth, s, format);
    require(fuzzfile::lowestFreeDescriptor() == freeBefore);
    check(loaded, t, width, depth, s, bits, bytes, length, thorough);
    return 0;
}
