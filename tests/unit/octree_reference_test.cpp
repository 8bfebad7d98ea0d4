// octree_reference_test.cpp - the octree build gives, node for node, the tree of the plain
// algorithm: every node a flag byte for each patch of the terrain, every split a scan of all
// the terrain's vertices.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "diamond_square.h"
#include "octree_check.h"
#include "terrain/octree.h"
#include "terrain/terrain.h"
#include "test_support.h"

namespace {

// --- the plain build ---------------------------------------------------------------------

using octreecheck::octantSigns;

struct ReferenceNode {
    int32_t depth = 0;
    bool subdivided = false;
    float size = 0.0f;
    float center[3] = {0.0f, 0.0f, 0.0f};
    std::vector<uint8_t> flags;  // one per patch of the whole terrain
    int32_t patchCount = 0;
    std::vector<int32_t> patchList;
    std::unique_ptr<ReferenceNode> children[8];
};

class ReferenceBuild {
public:
    explicit ReferenceBuild(const Terrain& t)
        : v(t.vertices.data()), n(t.vertexCount / 9), root(new ReferenceNode) {
        root->flags.assign(static_cast<size_t>(n), 1);
        bounds(*root);
        subdivide(*root, n);
    }

    const ReferenceNode& tree() const { return *root; }

private:
    // The mean vertex, and the farthest reach from it along the farthest axis, in whole
    // units rounded up.
    void bounds(ReferenceNode& node) const {
        const size_t count = static_cast<size_t>(n) * 9;
        float sum[3] = {0.0f, 0.0f, 0.0f};
        for (size_t i = 0; i < count; ++i) {
            for (int axis = 0; axis < 3; ++axis) sum[axis] += v[3 * i + axis];
        }
        for (int axis = 0; axis < 3; ++axis) {
            node.center[axis] = static_cast<float>(sum[axis] / static_cast<double>(count));
        }
        float extent[3] = {0.0f, 0.0f, 0.0f};
        for (size_t i = 0; i < count; ++i) {
            for (int axis = 0; axis < 3; ++axis) {
                const float reach = std::ceil(std::fabs(v[3 * i + axis] - node.center[axis]));
                if (reach > extent[axis]) extent[axis] = reach;
            }
        }
        node.size = 2.0f * std::max(extent[0], std::max(extent[1], extent[2]));
    }

    void subdivide(ReferenceNode& node, int32_t count) {
        node.patchCount = count;
        if (count <= 100 || node.depth >= 10) {
            for (int32_t p = 0; p < n; ++p) {
                if (node.flags[static_cast<size_t>(p)] != 0) node.patchList.push_back(9 * p);
            }
            return;
        }
        node.subdivided = true;
        std::vector<uint8_t> flags[8];
        for (std::vector<uint8_t>& f : flags) f.assign(static_cast<size_t>(n), 0);
        for (int32_t i = 0; i < 9 * n; ++i) {
            if (node.flags[static_cast<size_t>(i / 9)] == 0) continue;
            const float* point = v + 3 * static_cast<size_t>(i);
            for (int k = 0; k < 8; ++k) {
                bool inside = true;
                for (int axis = 0; axis < 3; ++axis) {
                    const float c = node.center[axis];
                    inside = inside && (octantSigns[k][axis] > 0 ? point[axis] >= c
                                                                 : point[axis] <= c);
                }
                if (inside) flags[k][static_cast<size_t>(i / 9)] = 1;
            }
        }
        for (int k = 0; k < 8; ++k) {
            int32_t set = 0;
            for (int32_t p = 0; p < n; ++p) set += flags[k][static_cast<size_t>(p)] != 0;
            ReferenceNode* child = new ReferenceNode;
            node.children[k].reset(child);
            child->depth = node.depth + 1;
            child->flags = std::move(flags[k]);
            child->size = node.size / 2.0f;
            const float q = node.size / 4.0f;
            for (int axis = 0; axis < 3; ++axis) {
                const float sign = static_cast<float>(octantSigns[k][axis]);
                child->center[axis] = node.center[axis] + sign * q;
            }
            subdivide(*child, set);
        }
    }

    const float* v;
    int32_t n;
    std::unique_ptr<ReferenceNode> root;
};

// Equal, or both NaN.
bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Compares node by node, in octant order; returns the number of nodes compared.
int expectSameTree(const OctreeNode& node, const ReferenceNode& expected, const Terrain& t,
                   const std::string& path) {
    SCOPED_TRACE("node " + path);
    EXPECT_EQ(node.terrain, &t);
    EXPECT_EQ(node.maxDepth, 10);
    EXPECT_EQ(node.maxPatches, 100);
    EXPECT_EQ(node.depth, expected.depth);
    EXPECT_TRUE(same(node.size, expected.size)) << node.size << " " << expected.size;
    EXPECT_TRUE(same(node.center.x, expected.center[0]));
    EXPECT_TRUE(same(node.center.y, expected.center[1]));
    EXPECT_TRUE(same(node.center.z, expected.center[2]));
    EXPECT_EQ(node.patchCount, expected.patchCount);
    EXPECT_EQ(node.patchList, expected.patchList);
    EXPECT_EQ(node.drawCallback, t.textured ? &drawPatchesTextured : &drawPatchesPlain);
    EXPECT_EQ(node.subdivided, expected.subdivided);
    if (node.subdivided != expected.subdivided || testing::Test::HasFailure()) return 1;
    int compared = 1;
    for (int k = 0; k < 8; ++k) {
        if (!node.subdivided) {
            EXPECT_EQ(node.children[k], nullptr);
            continue;
        }
        if (node.children[k] == nullptr) {
            ADD_FAILURE() << "child " << k << " missing";
            return compared;
        }
        compared += expectSameTree(*node.children[k], *expected.children[k], t,
                                   path + std::to_string(k));
        if (testing::Test::HasFailure()) return compared;
    }
    return compared;
}

// --- terrains ----------------------------------------------------------------------------

using HeightAt = std::function<int(int x, int z)>;

// Diamond-square over the smallest 2^k + 1 square that covers width x depth, as bytes.
HeightAt fractal(int width, int depth, uint64_t seed, double roughness) {
    int size = 0;
    auto field = std::make_shared<std::vector<double>>(
        diamondsquare::field(width > depth ? width : depth, seed, roughness, size));
    auto at = [field, size](int x, int z) -> double& {
        return (*field)[static_cast<size_t>(z) * size + x];
    };
    return [at](int x, int z) {
        const double h = 128.0 + 70.0 * at(x, z);
        return h < 0 ? 0 : (h > 255 ? 255 : static_cast<int>(h));
    };
}

struct Case {
    std::string name;
    int width;
    int depth;
    int s;
    HeightAt height;
};

class OctreeReferenceTest : public ScratchDirTest {
protected:
    void loadAndCompare(const Case& c) {
        SCOPED_TRACE(testing::Message() << c.name << ": " << c.width << " x " << c.depth
                                        << ", s " << c.s);
        std::string bytes(static_cast<size_t>(c.width) * c.depth, '\0');
        for (int z = 0; z < c.depth; ++z) {
            for (int x = 0; x < c.width; ++x) {
                bytes[static_cast<size_t>(z) * c.width + x] = static_cast<char>(c.height(x, z));
            }
        }
        writeFile("map.raw", bytes);
        Terrain t;
        ASSERT_TRUE(t.loadHeightmap("map.raw", c.width, c.depth, c.s));
        ASSERT_NE(t.root, nullptr);
        const ReferenceBuild reference(t);
        const int nodes = expectSameTree(*t.root, reference.tree(), t, "root/");
        // Every case splits somewhere: a tree of one leaf would prove little.
        EXPECT_GT(nodes, 1);
        EXPECT_EQ(octreecheck::brokenRule(t), "");
    }
};

TEST_F(OctreeReferenceTest, SameTreeOverSeededHeightmaps) {
    const Case cases[] = {
        {"flat", 1025, 1025, 8, [](int, int) { return 0; }},
        {"flat at the top", 517, 517, 4, [](int, int) { return 255; }},
        {"ramp along x", 1025, 1025, 8, [](int x, int) { return x / 4; }},
        {"ramp along both", 777, 600, 6, [](int x, int z) { return (x + 2 * z) % 256; }},
        {"fractal", 1025, 1025, 8, fractal(1025, 1025, 1, 0.55)},
        {"rough fractal", 1025, 1025, 8, fractal(1025, 1025, 77, 0.8)},
        {"fractal, odd s", 1025, 1025, 5, fractal(1025, 1025, 2, 0.55)},
        {"fractal, s 3", 513, 513, 3, fractal(513, 513, 3, 0.6)},
        {"fractal, s 2", 257, 257, 2, fractal(257, 257, 4, 0.6)},
        {"fractal, narrow", 1025, 200, 7, fractal(1025, 200, 5, 0.55)},
        // 63 x 63 patches of 8: the mean x is 252, the middle column of patch 31, so the cliff
        // stands on the root's dividing plane x = 252 and its top edge on it.
        {"cliff on the x plane", 1025, 1025, 8, [](int x, int) { return x >= 252 ? 200 : 40; }},
        // A quarter raised: the steps sit on both the x and the z plane.
        {"cliffs on the x and z planes", 1025, 1025, 8,
         [](int x, int z) { return x >= 252 && z >= 252 ? 255 : 0; }},
        // Terraces of 16: many vertices share the dividing heights of the deeper levels.
        {"terraces", 1025, 1025, 8, [](int x, int z) { return ((x * 3 + z) / 64 * 16) % 256; }},
    };
    for (const Case& c : cases) {
        loadAndCompare(c);
        if (HasFailure()) return;
    }
}

TEST_F(OctreeReferenceTest, SameTreeOverVertexListsOfAnyShape) {
    // Patches of nine vertices anywhere, including crowds on one point that reach the depth
    // limit, vertices past the last whole patch, which neither build sorts, a NaN and an
    // infinity.
    diamondsquare::Random random(20240611);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const int patches = 90 + static_cast<int>((random.symmetric() + 1) * 1500);
        const int crowd = round % 2 == 0 ? 0 : 150;
        std::vector<float> list;
        for (int p = 0; p < patches + crowd; ++p) {
            const bool crowded = p >= patches;
            const float base[3] = {static_cast<float>(random.symmetric() * 300),
                                   static_cast<float>(random.symmetric() * 60),
                                   static_cast<float>(random.symmetric() * 300)};
            for (int k = 0; k < 9; ++k) {
                for (int axis = 0; axis < 3; ++axis) {
                    const float spread = static_cast<float>(random.symmetric() * 5);
                    list.push_back(crowded ? 17.25f : std::round(base[axis] + spread));
                }
            }
        }
        for (int extra = 0; extra < round % 9; ++extra) list.insert(list.end(), {1e6f, 0, 0});
        // A value no terrain file gives: both builds must still agree, on every node.
        if (round == 6) list[3 * 40 + 1] = std::numeric_limits<float>::quiet_NaN();
        if (round == 7) list[3 * 40] = std::numeric_limits<float>::infinity();
        Terrain t;
        ASSERT_TRUE(t.setVertices(static_cast<int32_t>(list.size() / 3), list.data()));
        const ReferenceBuild reference(t);
        EXPECT_GT(expectSameTree(*t.root, reference.tree(), t, "root/"), 1);
        if (HasFailure()) return;
    }
}

}  // namespace
