// patch_drawing_test.cpp - what the frame sends of the terrain: each patch's eight triangles,
// its texture-table entries, and the culled octree walk that picks the leaves to draw.
#include <cstddef>
#include <vector>

#include "app/application.h"
#include "octree_check.h"
#include "patch_counting.h"
#include "patch_grids.h"
#include "terrain/octree.h"
#include "terrain/terrain.h"
#include "test_support.h"
#include "tga_fixtures.h"
#include "visibility/frustum.h"

namespace {

using octreecheck::forEachNode;
using patchgrids::setClusters;
using patchgrids::setGrid;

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
        triangleVertices(feedbackOf(GL_3D_COLOR_TEXTURE, [&] { t.draw(application.texturing); }));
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
        triangleVertices(feedbackOf(GL_3D_COLOR_TEXTURE, [&] { t.draw(application.texturing); }));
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
    const std::vector<float> everything = feedbackOf(GL_3D, [&] { t.draw(application.texturing); });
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
    EXPECT_TRUE(feedbackOf(GL_3D, [&] { t.draw(application.texturing); }).empty());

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
