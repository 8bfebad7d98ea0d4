// octree_test.cpp - the sort of patches into nested cubes: the root cube, the octant each
// patch goes to, the leaf size and the depth limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "math/vector3.h"
#include "octree_check.h"
#include "patch_grids.h"
#include "terrain/octree.h"
#include "terrain/terrain.h"

namespace {

using patchgrids::Cluster;
using patchgrids::setClusters;
using patchgrids::setGrid;

bool listed(const OctreeNode& leaf, int patch) {
    return std::binary_search(leaf.patchList.begin(), leaf.patchList.end(), 9 * patch);
}

using octreecheck::forEachNode;
using octreecheck::octantSigns;

TEST(OctreeTest, FlatGridSplitsOnceAndTheCentrePatchStandsInEveryChild) {
    Terrain t;
    setGrid(t, 15, 15, 8, [](int, int) { return 0.0f; });
    const OctreeNode& root = *t.root;
    EXPECT_EQ(root.patchCount, 225);
    EXPECT_EQ(root.center.x, 60.0f);
    EXPECT_EQ(root.center.y, 0.0f);
    EXPECT_EQ(root.center.z, 60.0f);
    EXPECT_EQ(root.size, 120.0f);
    ASSERT_TRUE(root.subdivided);
    EXPECT_TRUE(root.patchList.empty());

    // Columns and rows 0 to 7 lie on the - side of 60, 7 to 14 on the + side: the patch of
    // column 7 has its middle vertices on x = 60. Every height equals the centre's, so every
    // patch is in both the upper and the lower half.
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const OctreeNode& child = *root.children[k];
        EXPECT_EQ(child.depth, 1);
        EXPECT_FALSE(child.subdivided);
        EXPECT_EQ(child.patchCount, 64);
        EXPECT_EQ(child.size, 60.0f);
        EXPECT_EQ(child.center.x, 60.0f + 30.0f * octantSigns[k][0]);
        EXPECT_EQ(child.center.y, 30.0f * octantSigns[k][1]);
        EXPECT_EQ(child.center.z, 60.0f + 30.0f * octantSigns[k][2]);
        EXPECT_TRUE(listed(child, 7 * 15 + 7));
        const int px = octantSigns[k][0] < 0 ? 0 : 14;
        const int pz = octantSigns[k][2] < 0 ? 0 : 14;
        EXPECT_TRUE(listed(child, pz * 15 + px));
        EXPECT_FALSE(listed(child, (14 - pz) * 15 + px));
    }
}

TEST(OctreeTest, RampSortsByTheOctantTableAndStraddlersGoToBothSides) {
    // y = 2x: the mean vertex is (60, 120, 60) and y >= 120 exactly where x >= 60, so the
    // upper - x children get only the patches of column 7, whose middle vertices sit on x = 60.
    Terrain t;
    setGrid(t, 15, 15, 8, [](int x, int) { return 2.0f * x; });
    const OctreeNode& root = *t.root;
    EXPECT_EQ(root.center.y, 120.0f);
    EXPECT_EQ(root.size, 240.0f);
    ASSERT_TRUE(root.subdivided);
    const int counts[8] = {8, 8, 64, 64, 64, 64, 8, 8};
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(root.children[k]->patchCount, counts[k]);
        EXPECT_EQ(root.children[k]->patchList.size(), static_cast<size_t>(counts[k]));
    }
    std::vector<int32_t> column7Far;
    for (int pz = 7; pz < 15; ++pz) column7Far.push_back(9 * (pz * 15 + 7));
    EXPECT_EQ(root.children[0]->patchList, column7Far);
    EXPECT_TRUE(listed(*root.children[7], 14 * 15 + 7));
    EXPECT_TRUE(listed(*root.children[3], 14 * 15 + 7));
}

TEST(OctreeTest, RootCubeFromTheMeanAndTheFarthestVertex) {
    struct Case {
        const char* name;
        std::vector<Cluster> patches;
        Vector3 center;
        float size;
    };
    const Case cases[] = {
        {"doubled extents 240, 240, 120", {{{-120, -120, -60}, 1}, {{120, 120, 60}, 1}},
         {0, 0, 0}, 240},
        {"doubled extents 120, 254, 120", {{{-60, -127, -60}, 1}, {{60, 127, 60}, 1}},
         {0, 0, 0}, 254},
        {"doubled extents 120, 100, 120", {{{-60, -50, -60}, 1}, {{60, 50, 60}, 1}},
         {0, 0, 0}, 120},
        {"fractions round up", {{{-60.1f, 0, 0}, 1}, {{60.1f, 0, 0}, 1}}, {0, 0, 0}, 122},
        {"the mean, not the box's middle", {{{0, 0, 0}, 2}, {{90, 0, 0}, 1}}, {30, 0, 0}, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Terrain t;
        setClusters(t, c.patches);
        EXPECT_NEAR(t.root->center.x, c.center.x, 1e-5f);
        EXPECT_NEAR(t.root->center.y, c.center.y, 1e-5f);
        EXPECT_NEAR(t.root->center.z, c.center.z, 1e-5f);
        EXPECT_EQ(t.root->size, c.size);
        EXPECT_FALSE(t.root->subdivided);
    }
}

TEST(OctreeTest, HundredPatchesMakeALeafAndOneMoreASplit) {
    Terrain hundred;
    setGrid(hundred, 10, 10, 8, [](int x, int z) { return static_cast<float>((x * z) % 97); });
    EXPECT_FALSE(hundred.root->subdivided);
    ASSERT_EQ(hundred.root->patchList.size(), 100u);
    for (int p = 0; p < 100; ++p) EXPECT_EQ(hundred.root->patchList[p], 9 * p);
    for (const auto& child : hundred.root->children) EXPECT_EQ(child, nullptr);

    // 51 patches below the mean in every axis, 50 above: children 5 and 3 get them, and the
    // other six exist too, empty.
    Terrain hundredAndOne;
    setClusters(hundredAndOne, {{{-10, -10, -10}, 51}, {{10, 10, 10}, 50}});
    ASSERT_TRUE(hundredAndOne.root->subdivided);
    EXPECT_TRUE(hundredAndOne.root->patchList.empty());
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const auto& child = hundredAndOne.root->children[k];
        ASSERT_NE(child, nullptr);
        EXPECT_FALSE(child->subdivided);
        EXPECT_EQ(child->patchCount, k == 5 ? 51 : (k == 3 ? 50 : 0));
        EXPECT_EQ(child->patchList.size(), static_cast<size_t>(child->patchCount));
    }
    EXPECT_EQ(hundredAndOne.root->children[3]->patchList.front(), 9 * 51);
}

TEST(OctreeTest, NoNodeIsDeeperThanTen) {
    // 101 patches on one point and one far away: every split hands the crowd to one child,
    // down to the depth limit, where it stays a leaf of more than 100.
    Terrain t;
    setClusters(t, {{{100.3f, 50.7f, 77.1f}, 101}, {{0, 0, 0}, 1}});
    int deepest = 0;
    int crowdedLeaves = 0;
    forEachNode(*t.root, [&](const OctreeNode& node) {
        deepest = std::max(deepest, node.depth);
        if (node.depth == 10) {
            EXPECT_FALSE(node.subdivided);
        }
        if (!node.subdivided && node.patchCount > 100) {
            ++crowdedLeaves;
            EXPECT_EQ(node.depth, 10);
        }
    });
    EXPECT_EQ(deepest, 10);
    EXPECT_EQ(crowdedLeaves, 1);
}

TEST(OctreeTest, InvariantsHoldOverSeededRandomTerrains) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 12; ++round) {
        const int nx = 1 + static_cast<int>(random() % 40);
        const int nz = 1 + static_cast<int>(random() % 40);
        const int s = 2 + static_cast<int>(random() % 8);
        const bool rough = round % 2 == 0;
        const uint32_t seed = random();
        SCOPED_TRACE(testing::Message() << nx << " x " << nz << " s " << s
                                        << (rough ? " rough" : " smooth"));
        Terrain t;
        setGrid(t, nx, nz, s, [&](int x, int z) {
            if (rough) return static_cast<float>((x * 7919u + z * 104729u + seed) % 256u);
            return std::floor(127.5f + 127.5f * std::sin(x * 0.05f + seed % 7) *
                                           std::cos(z * 0.07f));
        });
        ASSERT_EQ(octreecheck::brokenRule(t), "");
    }
}

}  // namespace
