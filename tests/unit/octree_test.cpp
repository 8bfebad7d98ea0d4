// octree_test.cpp - the sort of patches into nested cubes, the culled walk and patch drawing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "app/application.h"
#include "terrain/octree.h"
#include "terrain/terrain.h"
#include "test_support.h"
#include "tga_fixtures.h"
#include "visibility/frustum.h"
#include "patch_counting.h"

namespace {

using Height = std::function<float(int x, int z)>;

// The vertex list of an nx x nz patch grid, numbered as the heightmap loader numbers it.
std::vector<float> patchGrid(int nx, int nz, int s, const Height& height) {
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

void setGrid(Terrain& t, int nx, int nz, int s, const Height& height) {
    const std::vector<float> list = patchGrid(nx, nz, s, height);
    ASSERT_TRUE(t.setVertices(static_cast<int32_t>(list.size() / 3), list.data()));
}

// Patches whose nine vertices all stand on one point: `count` of them at each point.
struct Cluster {
    Vector3 at;
    int count;
};
std::vector<float> clusters(const std::vector<Cluster>& list) {
    std::vector<float> out;
    for (const Cluster& c : list) {
        for (int i = 0; i < 9 * c.count; ++i) out.insert(out.end(), {c.at.x, c.at.y, c.at.z});
    }
    return out;
}

void setClusters(Terrain& t, const std::vector<Cluster>& list) {
    const std::vector<float> vertices = clusters(list);
    ASSERT_TRUE(t.setVertices(static_cast<int32_t>(vertices.size() / 3), vertices.data()));
}

void forEachNode(const OctreeNode& node, const std::function<void(const OctreeNode&)>& visit) {
    visit(node);
    if (!node.subdivided) return;
    for (const auto& child : node.children) forEachNode(*child, visit);
}

bool listed(const OctreeNode& leaf, int patch) {
    return std::binary_search(leaf.patchList.begin(), leaf.patchList.end(), 9 * patch);
}

const int octantSigns[8][3] = {{-1, 1, 1},  {-1, 1, -1},  {1, 1, -1},  {1, 1, 1},
                               {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}};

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

// Which of the terrain's n patches belong to a node, read from the tree: a leaf lists its
// members, and every member of an inner node goes to at least one of its children, so an
// inner node's members are those its leaves list.
std::vector<uint8_t> membersOf(const OctreeNode& node, int n) {
    std::vector<uint8_t> flags(static_cast<size_t>(n), 0);
    forEachNode(node, [&](const OctreeNode& below) {
        if (below.subdivided) return;
        for (const int32_t first : below.patchList) {
            if (first >= 0 && first / 9 < n) flags[static_cast<size_t>(first / 9)] = 1;
        }
    });
    return flags;
}

// Whether one of patch p's vertices lies on octant k's side of centre, both sides inclusive.
bool patchReaches(const Terrain& t, int p, const Vector3& centre, int k) {
    const float c[3] = {centre.x, centre.y, centre.z};
    for (int i = 9 * p; i < 9 * p + 9; ++i) {
        const float* v = &t.vertices[3 * static_cast<size_t>(i)];
        bool inside = true;
        for (int axis = 0; axis < 3; ++axis) {
            inside = inside && (octantSigns[k][axis] > 0 ? v[axis] >= c[axis] : v[axis] <= c[axis]);
        }
        if (inside) return true;
    }
    return false;
}

// What every tree must keep true, checked node by node.
void checkTree(const Terrain& t) {
    const int n = t.vertexCount / 9;
    const OctreeNode& root = *t.root;
    ASSERT_EQ(root.patchCount, n);
    const std::vector<uint8_t> rootFlags = membersOf(root, n);
    ASSERT_EQ(rootFlags.size(), static_cast<size_t>(n));
    for (int p = 0; p < n; ++p) ASSERT_NE(rootFlags[p], 0) << p;
    // The root's cube holds every vertex.
    for (int i = 0; i < 9 * n; ++i) {
        const float* v = &t.vertices[3 * static_cast<size_t>(i)];
        ASSERT_LE(std::fabs(v[0] - root.center.x), root.size / 2) << i;
        ASSERT_LE(std::fabs(v[1] - root.center.y), root.size / 2) << i;
        ASSERT_LE(std::fabs(v[2] - root.center.z), root.size / 2) << i;
    }
    std::vector<int> leavesOf(static_cast<size_t>(n), 0);
    forEachNode(root, [&](const OctreeNode& node) {
        ASSERT_LE(node.depth, 10);
        const std::vector<uint8_t> flags = membersOf(node, n);
        ASSERT_EQ(flags.size(), static_cast<size_t>(n));
        const int set = static_cast<int>(std::count_if(flags.begin(), flags.end(),
                                                       [](uint8_t f) { return f != 0; }));
        ASSERT_EQ(node.patchCount, set);
        if (node.subdivided) {
            ASSERT_TRUE(node.patchList.empty());
            // Nothing of the split outlives it: an inner node keeps no list at all.
            ASSERT_EQ(node.patchList.capacity(), 0u);
            ASSERT_GT(node.patchCount, 100);
            for (int k = 0; k < 8; ++k) {
                const OctreeNode& child = *node.children[k];
                ASSERT_EQ(child.depth, node.depth + 1);
                ASSERT_EQ(child.size, node.size / 2);
                const float q = node.size / 4;
                ASSERT_EQ(child.center.x, node.center.x + octantSigns[k][0] * q);
                ASSERT_EQ(child.center.y, node.center.y + octantSigns[k][1] * q);
                ASSERT_EQ(child.center.z, node.center.z + octantSigns[k][2] * q);
                const std::vector<uint8_t> childFlags = membersOf(child, n);
                for (int p = 0; p < n; ++p) {
                    ASSERT_TRUE(childFlags[p] == 0 || flags[p] != 0) << p;
                    // A member goes to exactly the octants that hold one of its vertices.
                    if (flags[p] != 0) {
                        ASSERT_EQ(childFlags[p] != 0, patchReaches(t, p, node.center, k))
                            << p << " in child " << k;
                    }
                }
            }
            return;
        }
        ASSERT_TRUE(node.patchCount <= 100 || node.depth == 10);
        ASSERT_EQ(node.patchList.size(), static_cast<size_t>(node.patchCount));
        ASSERT_EQ(node.patchList.capacity(), node.patchList.size());
        ASSERT_TRUE(std::is_sorted(node.patchList.begin(), node.patchList.end()));
        for (const int32_t first : node.patchList) {
            ASSERT_EQ(first % 9, 0);
            ASSERT_NE(flags[first / 9], 0);
            ++leavesOf[first / 9];
        }
    });
    // Every patch reaches at least one leaf.
    for (int p = 0; p < n; ++p) ASSERT_GT(leavesOf[p], 0) << p;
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
        checkTree(t);
        if (HasFatalFailure()) return;
    }
}

// --- drawing -----------------------------------------------------------------------------

class OctreeDrawTest : public ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        ASSERT_TRUE(testplatform::makeOffscreenContext(64, 64));
        application.texturing = true;
        // Window x = x + 16, window y = y + 16, window depth = (20 - z) / 40.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-16, 48, -16, 48, -20, 20);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        frustum.extract();
    }
};

struct FeedbackVertex {
    float x, y, z;
    float s, t;
};

// The triangles of a GL_3D_COLOR_TEXTURE feedback stream, back in world coordinates.
std::vector<FeedbackVertex> triangleVertices(const std::vector<float>& feedback) {
    std::vector<FeedbackVertex> out;
    size_t i = 0;
    while (i < feedback.size()) {
        EXPECT_EQ(feedback[i], static_cast<float>(GL_POLYGON_TOKEN));
        EXPECT_EQ(feedback[i + 1], 3.0f);
        i += 2;
        for (int v = 0; v < 3; ++v, i += 11) {
            const float* f = &feedback[i];
            out.push_back({f[0] - 16, f[1] - 16, 20 - 40 * f[2], f[7], f[8]});
        }
    }
    return out;
}

const int fan[24] = {0, 3, 4, 0, 4, 1, 1, 4, 2, 2, 4, 5, 3, 6, 4, 4, 6, 7, 4, 7, 8, 4, 8, 5};

TEST_F(OctreeDrawTest, SinglePatchLeafSendsEightTrianglesOfTheFan) {
    Terrain t;
    setGrid(t, 1, 1, 8, [](int, int) { return 0.0f; });
    ASSERT_FALSE(t.root->subdivided);
    const std::vector<FeedbackVertex> vertices =
        triangleVertices(feedbackOf(GL_3D_COLOR_TEXTURE, [&] { t.draw(); }));
    ASSERT_EQ(vertices.size(), 24u);
    const float first[3][3] = {{0, 0, 0}, {0, 0, 4}, {4, 0, 4}};
    for (int v = 0; v < 3; ++v) {
        EXPECT_NEAR(vertices[v].x, first[v][0], 1e-4f);
        EXPECT_NEAR(vertices[v].y, first[v][1], 1e-4f);
        EXPECT_NEAR(vertices[v].z, first[v][2], 1e-4f);
    }
    for (int v = 0; v < 24; ++v) {
        EXPECT_NEAR(vertices[v].x, t.vertices[3 * fan[v]], 1e-4f) << v;
        EXPECT_NEAR(vertices[v].z, t.vertices[3 * fan[v] + 2], 1e-4f) << v;
    }
    // Seen from above (+y), with x to the right and z down the page, counter-clockwise is a
    // negative signed area in x-z.
    for (int tri = 0; tri < 8; ++tri) {
        const FeedbackVertex* v = &vertices[3 * tri];
        const float area = (v[1].x - v[0].x) * (v[2].z - v[0].z) -
                           (v[2].x - v[0].x) * (v[1].z - v[0].z);
        EXPECT_LT(area, 0.0f) << tri;
    }
}

TEST_F(OctreeDrawTest, TexturedVertexCarriesItsOwnTableEntry) {
    writeFile("quad.tga", tgafixtures::header(2, 2, 2, 24) + tgafixtures::bgrQuad());
    Terrain t;
    setGrid(t, 2, 2, 8, [](int x, int z) { return static_cast<float>(x + z) / 4; });
    ASSERT_TRUE(t.setUpTexture("quad.tga", 2, 2, 8, true));
    const std::vector<FeedbackVertex> vertices =
        triangleVertices(feedbackOf(GL_3D_COLOR_TEXTURE, [&] { t.draw(); }));
    ASSERT_EQ(vertices.size(), 4u * 24);
    for (size_t v = 0; v < vertices.size(); ++v) {
        const int index = 9 * static_cast<int>(v / 24) + fan[v % 24];
        ASSERT_EQ(vertices[v].s, t.texCoords[2 * index]) << v;
        ASSERT_EQ(vertices[v].t, t.texCoords[2 * index + 1]) << v;
        ASSERT_NEAR(vertices[v].x, t.vertices[3 * index], 1e-4f) << v;
    }
}

using patchcounting::countInstead;
using patchcounting::patchesSent;

TEST_F(OctreeDrawTest, WalkSendsEachVisibleLeafAndNothingOfAHiddenTree) {
    Terrain t;
    setGrid(t, 15, 15, 8, [](int, int) { return 0.0f; });
    ASSERT_TRUE(t.root->subdivided);

    // The whole grid in view: a patch listed by two leaves is sent by both.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-200, 200, -200, 200, -200, 200);
    glMatrixMode(GL_MODELVIEW);
    frustum.extract();
    int listedTotal = 0;
    forEachNode(*t.root, [&](const OctreeNode& node) {
        if (!node.subdivided) listedTotal += node.patchCount;
    });
    EXPECT_EQ(listedTotal, 8 * 64);
    const std::vector<float> everything = feedbackOf(GL_3D, [&] { t.draw(); });
    EXPECT_EQ(everything.size(), static_cast<size_t>(listedTotal) * 8 * (2 + 3 * 3));

    // A view of x from 200 on sees nothing of the root's cube.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(200, 300, -200, 200, -200, 200);
    glMatrixMode(GL_MODELVIEW);
    frustum.extract();
    countInstead(*t.root);
    patchesSent = 0;
    t.root->drawVisible();
    EXPECT_EQ(patchesSent, 0);
    EXPECT_TRUE(feedbackOf(GL_3D, [&] { t.draw(); }).empty());

    // Only the - x half in view (the line x = 60 included): the four - x leaves draw.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-200, 59, -200, 200, -200, 200);
    glMatrixMode(GL_MODELVIEW);
    frustum.extract();
    patchesSent = 0;
    t.root->drawVisible();
    EXPECT_EQ(patchesSent, 4 * 64);
}

TEST_F(OctreeDrawTest, VisibleEmptyLeafDrawsNothing) {
    Terrain t;
    setClusters(t, {{{-10, -10, -10}, 51}, {{10, 10, 10}, 50}});
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1000, 1000, -1000, 1000, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    frustum.extract();
    int emptyLeaves = 0;
    forEachNode(*t.root, [&](const OctreeNode& node) {
        if (!node.subdivided && node.patchCount == 0) {
            ++emptyLeaves;
            EXPECT_TRUE(feedbackOf(GL_3D, [&] {
                            glBegin(GL_TRIANGLES);
                            node.drawVisible();
                            glEnd();
                        }).empty());
        }
    });
    EXPECT_GT(emptyLeaves, 0);
}

}  // namespace
