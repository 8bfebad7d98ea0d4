// exaggeration_test.cpp - Page Up and Page Down: the steps and their bounds, each terrain path
// at a new step the very terrain a load at that step makes (the patches' heights and octree,
// the level-of-detail choice), and the keys through the real loop: a tap acts once, a held
// key steps on with its repeats, nothing acts without the focus, the notice says the factor
// and Home frames the exaggerated model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/exaggeration.h"
#include "app/overlay.h"
#include "app/start_up.h"
#include "height_grids.h"
#include "octree_check.h"
#include "platform_test.h"
#include "terrain/lod_terrain.h"
#include "terrain/octree.h"
#include "terrain/terrain.h"
#include "test_support.h"
#include "tga_fixtures.h"
#include "visibility/frustum.h"

namespace {

// The Win32 codes, spelled out so that a wrong value in the product's enum shows.
const int vkPageUp = 0x21, vkPageDown = 0x22, vkHome = 0x24;

TEST(ExaggerationStepsTest, PressesKeepWithinTheBoundsAndAsManyDownAsUpComeBackToOne) {
    struct Case {
        int steps, up, down, after;
    };
    const Case cases[] = {
        {0, 1, 0, 1},     {0, 3, 0, 3},   {0, 0, 2, -2},   {5, 2, 7, 0},
        {11, 5, 0, 12},   {12, 1, 0, 12}, {-12, 0, 1, -12},
        // Presses beyond a bound are lost: up to the top, then down from it.
        {10, 6, 2, 10},   {0, 40, 24, -12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.steps << " +" << c.up << " -" << c.down);
        EXPECT_EQ(exaggerationStepsAfter(c.steps, c.up, c.down), c.after);
    }
    EXPECT_EQ(exaggerationOf(0), 1.0);
    EXPECT_EQ(exaggerationOf(1), 1.25);
    EXPECT_EQ(exaggerationOf(3), 1.953125);
    // Within 1/16 ... 16, and a further step would not be.
    EXPECT_LE(exaggerationOf(mostExaggerationSteps), 16.0);
    EXPECT_GT(exaggerationOf(mostExaggerationSteps) * exaggerationRatio, 16.0);
    EXPECT_GE(exaggerationOf(-mostExaggerationSteps), 1.0 / 16.0);
    EXPECT_EQ(exaggerationOf(40), exaggerationOf(mostExaggerationSteps));
    EXPECT_EQ(exaggerationOf(-40), exaggerationOf(-mostExaggerationSteps));
}

class ExaggerationTest : public StartUpTest {};

void expectSameOctree(const OctreeNode& a, const OctreeNode& b) {
    std::vector<const OctreeNode*> left;
    std::vector<const OctreeNode*> right;
    octreecheck::forEachNode(a, [&](const OctreeNode& n) { left.push_back(&n); });
    octreecheck::forEachNode(b, [&](const OctreeNode& n) { right.push_back(&n); });
    ASSERT_EQ(left.size(), right.size());
    for (size_t i = 0; i < left.size(); ++i) {
        const OctreeNode& x = *left[i];
        const OctreeNode& y = *right[i];
        ASSERT_TRUE(x.subdivided == y.subdivided && x.size == y.size &&
                    x.center.x == y.center.x && x.center.y == y.center.y &&
                    x.center.z == y.center.z && x.patchList == y.patchList)
            << "node " << i;
    }
}

TEST_F(ExaggerationTest, PatchesAtANewStepAreThoseALoadAtItMakesOctreeAndAll) {
    const HeightGrid grid = heightgrids::fractalGrid(129, 97, 16, 3, 60000);
    writeFile("map.raw", heightgrids::fileBytes(grid));
    const float vertical = 0.01f;
    Terrain stepped;
    ASSERT_TRUE(stepped.loadHeightmap("map.raw", 129, 97, 4, HeightFormat{16, vertical}));
    const FloatList first = stepped.vertices;
    for (const int steps : {3, -7, 12, -12, 0}) {
        SCOPED_TRACE(steps);
        const float v = static_cast<float>(double(vertical) * exaggerationOf(steps));
        ASSERT_TRUE(stepped.setVertical(v));
        EXPECT_EQ(stepped.vertical, v);
        Terrain loaded;
        ASSERT_TRUE(loaded.loadHeightmap("map.raw", 129, 97, 4, HeightFormat{16, v}));
        ASSERT_EQ(stepped.vertices.size(), loaded.vertices.size());
        EXPECT_EQ(std::memcmp(stepped.vertices.data(), loaded.vertices.data(),
                              loaded.vertices.size() * sizeof(float)),
                  0);
        expectSameOctree(*stepped.root, *loaded.root);
        EXPECT_EQ(octreecheck::brokenRule(stepped), "");
    }
    // Back at the first step, from wherever it went: the very first heights.
    EXPECT_EQ(std::memcmp(stepped.vertices.data(), first.data(), first.size() * sizeof(float)), 0);

    // No step to take: not a positive finite number, or heights that are no samples.
    for (const float bad : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
        EXPECT_FALSE(stepped.setVertical(bad));
    }
    EXPECT_EQ(stepped.vertical, vertical);
    Terrain direct;
    ASSERT_TRUE(direct.setVertices(9, first.data()));
    EXPECT_FALSE(direct.setVertical(2.0f));
    EXPECT_EQ(std::memcmp(direct.vertices.data(), first.data(), 27 * sizeof(float)), 0);
}

TEST_F(ExaggerationTest, LevelOfDetailAtANewStepChoosesAndDrawsAsAMapLoadedAtIt) {
    ASSERT_TRUE(testplatform::makeOffscreenContext(320, 240));
    glViewport(0, 0, 320, 240);
    glEnable(GL_DEPTH_TEST);
    const HeightGrid grid = heightgrids::fractalGrid(513, 385, 16, 9, 50000);
    writeFile("map.raw", heightgrids::fileBytes(grid));
    const float vertical = 0.004f;
    const float v = static_cast<float>(double(vertical) * exaggerationOf(6));
    LodTerrain stepped;
    ASSERT_TRUE(stepped.load("map.raw", 513, 385, HeightFormat{16, vertical}, 1.5f, 2));
    LodTerrain loaded;
    ASSERT_TRUE(loaded.load("map.raw", 513, 385, HeightFormat{16, v}, 1.5f, 2));
    const double views[][6] = {{256, 300, -300, 256, 0, 192},
                               {50, 40, 50, 300, 0, 250},
                               {400, 30, 350, 150, 20, 50}};
    bool choiceChanged = false;
    const auto frame = [](LodTerrain& t, const double* e, std::vector<float>& depth) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, 320.0 / 240.0, 1.0, 5000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(e[0], e[1], e[2], e[3], e[4], e[5], 0, 1, 0);
        frustum.extract();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        t.draw(false);
        depth.resize(320 * 240);
        glReadPixels(0, 0, 320, 240, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        return std::vector<ChunkRef>(t.selection.begin(), t.selection.begin() + t.counts.chunks);
    };
    const auto same = [](const std::vector<ChunkRef>& a, const std::vector<ChunkRef>& b) {
        if (a.size() != b.size()) return false;
        for (size_t k = 0; k < a.size(); ++k) {
            if (a[k].level != b[k].level || a[k].cx != b[k].cx || a[k].cz != b[k].cz) return false;
        }
        return true;
    };
    for (const auto& e : views) {
        SCOPED_TRACE(testing::Message() << e[0] << "," << e[1] << "," << e[2]);
        std::vector<float> before;
        const std::vector<ChunkRef> old = frame(stepped, e, before);
        ASSERT_TRUE(stepped.setVertical(v));
        std::vector<float> after;
        std::vector<float> reference;
        const std::vector<ChunkRef> chosen = frame(stepped, e, after);
        EXPECT_TRUE(same(chosen, frame(loaded, e, reference)));
        EXPECT_TRUE(after == reference);
        choiceChanged = choiceChanged || !same(old, chosen);
        ASSERT_TRUE(stepped.setVertical(vertical));
    }
    // Taller heights need finer chunks: a rule that kept to the old step would not have moved.
    EXPECT_TRUE(choiceChanged);
    EXPECT_FALSE(stepped.setVertical(0.0f));
    EXPECT_EQ(stepped.format.vertical, vertical);
}

// The keys through the real loop, on a patch scene: each entry acts on one look at the queue
// (queues key messages), the tick after it runs, and the next entry first checks what it did.
TEST_F(ExaggerationTest, KeysStepTheTerrainTheNoticeAndTheStartViewOncePerPress) {
    writeFile("options.txt", "640 480 500 24 0");
    writeFile("quad.tga", tgafixtures::header(2, 2, 2, 24) + tgafixtures::bgrQuad());
    const HeightGrid grid = heightgrids::fractalGrid(65, 65, 8, 4, 200);
    writeFile("map.raw", heightgrids::fileBytes(grid));
    writeFile("scene.txt", "map.raw 65 65 2 quad.tga vertical=0.5 start=32,80,100,32,10,32");
    struct Step {
        std::function<void()> input;
        int steps;           // the exaggeration's steps after the tick
        const char* notice;  // the notice then
    };
    uint32_t now = 5000;
    const std::vector<Step> script = {
        {[] { testplatform::queueTap(vkPageUp); }, 1, "Vertical 1.25 x"},
        // A press and two repeats of the held key, then its release: three steps.
        {[] {
             testplatform::queueKeyPress(vkPageUp);
             testplatform::queueKeyPress(vkPageUp, true);
             testplatform::queueKeyPress(vkPageUp, true);
             testplatform::queueKeyRelease(vkPageUp);
         },
         4, "Vertical 2.44 x"},
        {[] { for (int i = 0; i < 6; ++i) testplatform::queueTap(vkPageDown); }, -2,
         "Vertical 0.64 x"},
        // Without the focus nothing acts, nor later.
        {[] {
             testplatform::setFocus(false);
             testplatform::queueTap(vkPageUp);
         },
         -2, "Vertical 0.64 x"},
        {[] { testplatform::setFocus(true); }, -2, "Vertical 0.64 x"},
        // Past the top: the factor stays at its bound, and the notice says so.
        {[] { for (int i = 0; i < 20; ++i) testplatform::queueTap(vkPageUp); }, 12,
         "Vertical 14.55 x"},
        {[] { testplatform::queueTap(vkHome); }, 12, "Vertical 14.55 x"},
    };
    size_t next = 0;
    bool checkedHome = false;
    testplatform::setOnEmptyLook([&](int look) {
        now += 20;
        testplatform::setMilliseconds(now);
        if (look % 2 == 0) return;  // the tick after the input
        if (next > 0) {
            const Step& done = script[next - 1];
            SCOPED_TRACE(testing::Message() << "step " << next);
            EXPECT_EQ(application.exaggerationSteps, done.steps);
            const double factor = exaggerationOf(done.steps);
            EXPECT_EQ(application.exaggeration, static_cast<float>(factor));
            EXPECT_EQ(terrain.vertical, static_cast<float>(0.5 * exaggerationOf(done.steps)));
            EXPECT_STREQ(overlay.notice, done.notice);
            EXPECT_EQ(application.camera.startPosition.y, static_cast<float>(80.0 * factor));
            EXPECT_EQ(application.camera.startView.y, static_cast<float>(10.0 * factor));
            EXPECT_EQ(application.camera.startPosition.x, 32.0f);
        }
        if (next == script.size()) {
            // Home went to the start view at the heights of the factor.
            EXPECT_EQ(application.camera.position.y, static_cast<float>(80.0 * exaggerationOf(12)));
            checkedHome = true;
            testplatform::queueClose();
            return;
        }
        script[next++].input();
    });
    EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
    EXPECT_TRUE(checkedHome);
    // The vertices stand at the last step.
    float y = 0.0f;
    ASSERT_TRUE(terrain.heightAt(10.0f, 20.0f, y));
    EXPECT_EQ(y, static_cast<float>(grid.at(10, 20)) * terrain.vertical);
}

}  // namespace
