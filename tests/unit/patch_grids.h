// patch_grids.h - vertex lists made by hand for the octree and patch-drawing tests: a grid of
// patches numbered as the heightmap loader numbers them, and crowds of patches on one point.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "math/vector3.h"
#include "terrain/terrain.h"

namespace patchgrids {

using Height = std::function<float(int x, int z)>;

// The vertex list of an nx x nz patch grid, numbered as the heightmap loader numbers it.
inline std::vector<float> patchGrid(int nx, int nz, int s, const Height& height) {
    std::vector<float> list;
    for (int pz = 0; pz < nz; ++pz) {
        for (int px = 0; px < nx; ++px) {
            for (int k = 0; k < 9; ++k) {
                const int x = px * s + (k % 3) * (s / 2);
                const int z = pz * s + (k / 3) * (s / 2);
                list.insert(list.end(),
                            {static_cast<float>(x), height(x, z), static_cast<float>(z)});
            }
        }
    }
    return list;
}

inline void setGrid(Terrain& t, int nx, int nz, int s, const Height& height) {
    const std::vector<float> list = patchGrid(nx, nz, s, height);
    ASSERT_TRUE(t.setVertices(static_cast<int32_t>(list.size() / 3), list.data()));
}

// Patches whose nine vertices all stand on one point: `count` of them at each point.
struct Cluster {
    Vector3 at;
    int count;
};

inline std::vector<float> clusters(const std::vector<Cluster>& list) {
    std::vector<float> out;
    for (const Cluster& c : list) {
        for (int i = 0; i < 9 * c.count; ++i) out.insert(out.end(), {c.at.x, c.at.y, c.at.z});
    }
    return out;
}

inline void setClusters(Terrain& t, const std::vector<Cluster>& list) {
    const std::vector<float> vertices = clusters(list);
    ASSERT_TRUE(t.setVertices(static_cast<int32_t>(vertices.size() / 3), vertices.data()));
}

}  // namespace patchgrids
