// octree_test.cpp - the sort of patches into nested cubes, the culled walk and patch drawing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "app/application.h"
#include "octree_check.h"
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
