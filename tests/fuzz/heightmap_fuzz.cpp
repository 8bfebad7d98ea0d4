// heightmap_fuzz.cpp - libFuzzer target: any bytes as a heightmap, loaded with sizes the input
// chooses, and the patches and octree that come of it checked.
//
// The first three bytes pick width, depth and patch size (zero and sizes past the map
// included); the rest is the file, written to the target's temporary file (fuzz_file.h).
// Sizes stay small so that each run is quick; the checks are what any load must keep true.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "terrain/octree.h"
#include "terrain/terrain.h"
#include "fuzz_file.h"

namespace {

void require(bool condition) {
    if (!condition) abort();
}

// Checks the octree in one walk. Every inner node's count must equal the number of distinct
// patches its subtree's leaves list: the leaves are gathered in walk order, so a subtree's
// leaves are one run of that list, and each count marks patches with a stamp of its own in
// one array of n kept for the whole input. That costs the leaf entries once per level, where
// clearing and merging an n-entry flag array per node cost n per node.
class TreeCheck {
public:
    explicit TreeCheck(int n) : n_(n), stamps_(static_cast<size_t>(n), 0) {}

    // Checks the node and its subtree. Returns the number of leaf entries below node.
    int node(const OctreeNode& node) {
        require(node.depth <= 10);
        if (node.subdivided) {
            require(node.patchCount > 100 && node.patchList.empty());
            const size_t firstLeaf = leaves_.size();
            int entries = 0;
            for (const auto& child : node.children) {
                require(child != nullptr && child->depth == node.depth + 1);
                entries += this->node(*child);
            }
            // An inner node keeps no list of its own: its members are what its leaves hold
            // between them, since each member goes to at least one child.
            require(node.patchCount == distinctPatches(firstLeaf, leaves_.size()));
            return entries;
        }
        require(node.patchList.size() == static_cast<size_t>(node.patchCount));
        int32_t previous = -1;
        for (const int32_t first : node.patchList) {
            require(first > previous && first % 9 == 0 && first / 9 < n_);
            previous = first;
        }
        leaves_.push_back(&node);
        return node.patchCount;
    }

    // Every patch is in some leaf.
    bool coversAll() { return distinctPatches(0, leaves_.size()) == n_; }

private:
    // The number of distinct patches the leaves [begin, end) list between them.
    int distinctPatches(size_t begin, size_t end) {
        ++stamp_;
        int count = 0;
        for (size_t i = begin; i < end; ++i) {
            for (const int32_t first : leaves_[i]->patchList) {
                uint32_t& mark = stamps_[static_cast<size_t>(first / 9)];
                if (mark != stamp_) {
                    mark = stamp_;
                    ++count;
                }
            }
        }
        return count;
    }

    int n_;
    // Per patch, the last count that saw it; counts are numbered from 1, so 0 is none.
    std::vector<uint32_t> stamps_;
    uint32_t stamp_ = 0;
    std::vector<const OctreeNode*> leaves_;
};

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
    const OctreeNode& root = *t.root;
    require(root.patchCount == n);
    for (int i = 0; i < t.vertexCount; ++i) {
        const float* v = &t.vertices[3 * static_cast<size_t>(i)];
        require(std::fabs(v[0] - root.center.x) <= root.size / 2);
        require(std::fabs(v[1] - root.center.y) <= root.size / 2);
        require(std::fabs(v[2] - root.center.z) <= root.size / 2);
    }
    TreeCheck tree(n);
    require(tree.node(root) >= n);
    require(tree.coversAll());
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
