// heightmap_fuzz.cpp - libFuzzer target: any bytes as a heightmap, loaded with sizes the input
// chooses by the patch loader or by the level-of-detail loader, and what comes of it checked.
//
// The first three bytes pick width, depth and patch size (zero and sizes past the map
// included); the fourth picks the loader (bit 0: level of detail) and the sample width (bit 1:
// 16 bits); the rest is the file, written to the target's temporary file (fuzz_file.h). Sizes
// stay small so that each run is quick; the checks are what any load must keep true: the
// octree's those of tests/unit/octree_check.h, the chunk quadtree's those of
// tests/unit/chunk_quadtree_check.h.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chunk_quadtree_check.h"
#include "fuzz_file.h"
#include "octree_check.h"
#include "terrain/lod_terrain.h"
#include "terrain/terrain.h"
#include "visibility/frustum.h"

namespace {

void require(bool condition) {
    if (!condition) abort();
}

// Sample i of the file as the format reads it, 0 past its end.
uint32_t sampleOf(const uint8_t* bytes, size_t size, size_t i, int32_t bits) {
    const auto byte = [&](size_t k) -> uint32_t { return k < size ? bytes[k] : 0u; };
    return bits == 16 ? byte(2 * i) | byte(2 * i + 1) << 8 : byte(i);
}

void check(bool loaded, const Terrain& t, int32_t width, int32_t depth, int32_t s,
           int32_t bits, const uint8_t* bytes, size_t size) {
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
    if (n == 0) return;
    // The unit tests' octree check, so that a rule added there holds here too.
    const std::string broken = octreecheck::brokenRule(t);
    if (!broken.empty()) {
        std::fprintf(stderr, "octree rule broken: %s\n", broken.c_str());
        abort();
    }
}

void checkLod(bool loaded, const LodTerrain& t, int32_t width, int32_t depth, int32_t bits,
              const uint8_t* bytes, size_t size) {
    require(loaded == (width >= 2 && depth >= 2));
    require(loaded == t.loaded());
    if (!loaded) {
        require(t.tree.chunks.empty() && t.selection.empty());
        return;
    }
    require(t.grid.width == width && t.grid.depth == depth && t.grid.bits == bits);
    for (int32_t z = 0; z < depth; ++z) {
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(z) * width + x;
            require(t.grid.at(x, z) == sampleOf(bytes, size, i, bits));
        }
    }
    // The unit tests' quadtree check, so that a rule added there holds here too.
    const std::string broken = chunkcheck::brokenRule(t.tree, t.grid);
    if (!broken.empty()) {
        std::fprintf(stderr, "chunk quadtree rule broken: %s\n", broken.c_str());
        abort();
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
    std::vector<ChunkRef> out(t.selection.size());
    const int64_t room = static_cast<int64_t>(out.size());
    require(t.tree.select(everything, view, 1.0f, -1.0f, out.data(), room) ==
            static_cast<int64_t>(t.selection.size()));
    require(t.tree.select(everything, view, 1.0f, 1e30f, out.data(), room) == 1);
    require(out[0].level == t.tree.levelCount() - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // 0 to 127 each; the top bit makes the value negative.
    const auto sizeOf = [](uint8_t b) { return (b & 0x80) != 0 ? -(b & 0x7F) : (b & 0x7F); };
    const int32_t width = sizeOf(data[0]);
    const int32_t depth = sizeOf(data[1]);
    const int32_t s = sizeOf(data[2]);
    const bool lod = (data[3] & 1) != 0;
    const int32_t bits = (data[3] & 2) != 0 ? 16 : 8;
    const uint8_t* bytes = data + 4;
    const size_t length = size - 4;
    const std::string& path = fuzzfile::path("heightmap-fuzz");
    if (path.empty() || !fuzzfile::writeAll(bytes, length)) abort();
    const int freeBefore = fuzzfile::lowestFreeDescriptor();
    const HeightFormat format{bits, 1.0f};
    if (lod) {
        LodTerrain t;
        // Two threads: the parallel build, without starting one a core for every input.
        const bool loaded = t.load(path.c_str(), width, depth, format, 1.0f, 2);
        require(fuzzfile::lowestFreeDescriptor() == freeBefore);
        checkLod(loaded, t, width, depth, bits, bytes, length);
        return 0;
    }
    Terrain t;
    const bool loaded = t.loadHeightmap(path.c_str(), width, depth, s, format);
    require(fuzzfile::lowestFreeDescriptor() == freeBefore);
    check(loaded, t, width, depth, s, bits, bytes, length);
    return 0;
}
