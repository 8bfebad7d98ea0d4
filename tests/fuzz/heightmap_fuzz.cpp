// heightmap_fuzz.cpp - libFuzzer target: any bytes as a heightmap, loaded with sizes the input
// chooses, and the patches and octree that come of it checked.
//
// The first three bytes pick width, depth and patch size (zero and sizes past the map
// included); the rest is the file, written to the target's temporary file (fuzz_file.h).
// Sizes stay small so that each run is quick; the checks are what any load must keep true, the
// octree's those of tests/unit/octree_check.h.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_file.h"
#include "octree_check.h"
#include "terrain/terrain.h"

namespace {

void require(bool condition) {
    if (!condition) abort();
}

void check(bool loaded, const Terrain& t, int32_t width, int32_t depth, int32_t s,
           const uint8_t* bytes, size_t size) {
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
        require(v[1] == (offset < size ? bytes[offset] : 0));
    }
    if (n == 0) return;
    // The unit tests' octree check, so that a rule added there holds here too.
    const std::string broken = octreecheck::brokenRule(t);
    if (!broken.empty()) {
        std::fprintf(stderr, "octree rule broken: %s\n", broken.c_str());
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // 0 to 127 each; the top bit makes the value negative.
    const auto sizeOf = [](uint8_t b) { return (b & 0x80) != 0 ? -(b & 0x7F) : (b & 0x7F); };
    const int32_t width = sizeOf(data[0]);
    const int32_t depth = sizeOf(data[1]);
    const int32_t s = sizeOf(data[2]);
    const uint8_t* bytes = data + 3;
    const size_t length = size - 3;
    const std::string& path = fuzzfile::path("heightmap-fuzz");
    if (path.empty() || !fuzzfile::writeAll(bytes, length)) abort();
    const int freeBefore = fuzzfile::lowestFreeDescriptor();
    Terrain t;
    const bool loaded = t.loadHeightmap(path.c_str(), width, depth, s);
    require(fuzzfile::lowestFreeDescriptor() == freeBefore);
    check(loaded, t, width, depth, s, bytes, length);
    return 0;
}
