// chunk_choice.h - the walk that chooses a frame's chunks, shared by the terrain held in
// memory (ChunkQuadtree::select) and the one paged from a tile pyramid (TiledTerrain).
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "terrain/chunk_quadtree.h"
#include "visibility/frustum.h"

// From chunk c down: a chunk whose box lies wholly outside the frustum is left out with
// everything below it; one that tree.refines(c) is replaced by its children, nearer ones
// first (by the depth of their boxes' centres), so that the frame is drawn roughly front to
// back; any other is handed to tree.choose(c). The tree gives, besides those two:
//   void boxOf(const ChunkRef&, float low[3], float high[3]) const: the box in world units;
//   int64_t chunksX(int32_t level) const, chunksZ(level): the chunks of a level.
template <typename Tree>
void chooseChunks(Tree& tree, const Frustum& frustum, const LodView& view, const ChunkRef& c) {
    float low[3];
    float high[3];
    tree.boxOf(c, low, high);
    if (!frustum.touchesBox(low, high)) return;
    if (!tree.refines(c)) {
        tree.choose(c);
        return;
    }
    const int32_t below = c.level - 1;
    const int64_t lastX = std::min<int64_t>(2 * int64_t{c.cx} + 2, tree.chunksX(below));
    const int64_t lastZ = std::min<int64_t>(2 * int64_t{c.cz} + 2, tree.chunksZ(below));
    ChunkRef children[4];
    float depths[4];
    int n = 0;
    for (int64_t z = 2 * int64_t{c.cz}; z < lastZ; ++z) {
        for (int64_t x = 2 * int64_t{c.cx}; x < lastX; ++x) {
            children[n] = ChunkRef{below, static_cast<int32_t>(x), static_cast<int32_t>(z)};
            float childLow[3];
            float childHigh[3];
            tree.boxOf(children[n], childLow, childHigh);
            float d = view.depthRow[3];
            for (int a = 0; a < 3; ++a) d += view.depthRow[a] * (childLow[a] + childHigh[a]) / 2;
            depths[n++] = d;
        }
    }
    // Nearest first: at most four, sorted in place.
    for (int i = 1; i < n; ++i) {
        for (int k = i; k > 0 && depths[k] < depths[k - 1]; --k) {
            std::swap(depths[k], depths[k - 1]);
            std::swap(children[k], children[k - 1]);
        }
    }
    for (int i = 0; i < n; ++i) chooseChunks(tree, frustum, view, children[i]);
}
