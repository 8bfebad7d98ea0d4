// patch_counting.h - swaps a tree's draw callbacks for one that counts the patches the culled
// walk would send, so that a test sees what is drawn without reading pixels.
#pragma once

#include "terrain/octree.h"

namespace patchcounting {

inline int patchesSent = 0;

inline void countPatches(const Terrain*, const OctreeNode* leaf) {
    patchesSent += static_cast<int>(leaf->patchList.size());
}

inline void countInstead(OctreeNode& node) {
    node.drawCallback = countPatches;
    if (!node.subdivided) return;
    for (auto& child : node.children) countInstead(*child);
}

}  // namespace patchcounting
