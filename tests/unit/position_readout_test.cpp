// position_readout_test.cpp - the map read-out: its figures from a table, the heading, the ray
// to the ground on a surface whose answer is known, the patches' and the map's height queries
// against each other, and the line through the real loop with H and the exaggeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/application.h"
#include "app/overlay.h"
#include "app/position_readout.h"
#include "app/start_up.h"
#include "height_grids.h"
#include "platform_test.h"
#include "terrain/lod_terrain.h"
#include "terrain/terrain.h"
#include "test_support.h"
#include "tga_fixtures.h"

namespace {

const int vkH = 0x48, vkPageUp = 0x21;

TEST(PositionLineTest, TheLineSaysTheMapsFiguresToTheWholeUnit) {
    struct Case {
        double map[5];
        double x, z;
        bool ground;
        double y, heading;
        const char* line;
    };
    const Case cases[] = {
        {{500000, 4100000, 30, 200, 4}, 412.15, 1000, true, 153, 35.2,
         "E 512365 N 4070000 | 812 m | 035 deg"},
        // Below sea level, rounding half away from zero, and never "-0".
        {{-10, 20, 0.5, -100, 0.25}, 19.4, 40.6, true, 201.9, 0.4, "E 0 N 0 | -50 m | 000 deg"},
        {{0, 0, 1, -0.4, 1}, 2.5, -3.5, true, 0, 359.6, "E 3 N 4 | 0 m | 000 deg"},
        {{1000, 1000, 2, 0, 1}, 10, 10, true, 0, 270, "E 1020 N 980 | 0 m | 270 deg"},
        // Off the terrain: the point under the camera, and no height.
        {{1000, 1000, 2, 0, 1}, -50, 10, false, 0, 90.4, "E 900 N 980 | 090 deg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        char out[128];
        formatPositionLine(c.map, c.x, c.z, c.ground, c.y, c.heading, out, sizeof out);
        EXPECT_STREQ(out, c.line);
    }
}

TEST(PositionLineTest, HeadingIsClockwiseFromNorthAlongMinusZ) {
    struct Case {
        double dx, dz, degrees;
    };
    const Case cases[] = {{0, -1, 0}, {1, 0, 90}, {0, 1, 180}, {-1, 0, 270},
                          {1, -1, 45}, {-1, -1, 315}, {0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(headingOf(c.dx, c.dz), c.degrees, 1e-9) << c.dx << "," << c.dz;
    }
}

// A slope y = 10 + x / 10 over 0 <= x, z <= 1000.
bool slope(float x, float z, float& y) {
    if (x < 0.0f || z < 0.0f || x > 1000.0f || z > 1000.0f) return false;
    y = 10.0f + x / 10.0f;
    return true;
}

TEST(PositionLineTest, TheRayMeetsTheGroundWhereTheGeometrySaysOrFallsBackUnderTheEye) {
    Vector3 point;
    // Down at 45 degrees along +x from (100, 110, 500): meets y = 10 + x / 10 at x = 200 / 1.1.
    ASSERT_TRUE(groundUnderView(Vector3(100, 110, 500), Vector3(101, 109, 500), 2000.0f, 0.5f,
                                slope, point));
    EXPECT_NEAR(point.x, 200.0 / 1.1, 0.01);
    EXPECT_NEAR(point.y, 10.0 + point.x / 10.0, 1e-4);
    EXPECT_EQ(point.z, 500.0f);
    // Looking up, or beyond the reach: the ground under the eye.
    ASSERT_TRUE(groundUnderView(Vector3(100, 110, 500), Vector3(100, 120, 400), 2000.0f, 0.5f,
                                slope, point));
    EXPECT_EQ(point.x, 100.0f);
    EXPECT_EQ(point.y, 20.0f);
    ASSERT_TRUE(groundUnderView(Vector3(100, 110, 500), Vector3(101, 109, 500), 50.0f, 0.5f,
                                slope, point));
    EXPECT_EQ(point.x, 100.0f);
    // An eye under the ground stands on it; one off the terrain looking away has none.
    ASSERT_TRUE(groundUnderView(Vector3(500, 0, 500), Vector3(501, -1, 500), 2000.0f, 0.5f,
                                slope, point));
    EXPECT_EQ(point.y, 60.0f);
    EXPECT_FALSE(groundUnderView(Vector3(-10, 50, 500), Vector3(-11, 40, 500), 2000.0f, 0.5f,
                                 slope, point));
    // From far away, the step along the ray grows with the distance, and the crossing is
    // still found: 20000 units out, looking back down at the slope.
    ASSERT_TRUE(groundUnderView(Vector3(21000, 2010, 500), Vector3(20999, 2009.9f, 500),
                                30000.0f, 0.5f, slope, point));
    EXPECT_NEAR(point.y, 10.0 + point.x / 10.0, 1e-3);
    EXPECT_LT(point.x, 1000.0f);
}

class PositionReadoutTest : public StartUpTest {};

TEST_F(PositionReadoutTest, PatchesAndTheMapAnswerTheSameSurface) {
    const HeightGrid grid = heightgrids::fractalGrid(97, 81, 16, 5, 60000);
    writeFile("map.raw", heightgrids::fileBytes(grid));
    Terrain patches;
    ASSERT_TRUE(patches.loadHeightmap("map.raw", 97, 81, 2, HeightFormat{16, 0.01f}));
    LodTerrain lod;
    ASSERT_TRUE(lod.load("map.raw", 97, 81, HeightFormat{16, 0.01f}, 2.0f, 1));
    // The patch grid of size 2 covers 0 to 46 along x and 0 to 38 along z (patch_layout.h).
    int compared = 0;
    for (float x = 0.0f; x <= 46.0f; x += 0.37f) {
        for (float z = 0.0f; z <= 38.0f; z += 0.41f) {
            float a = 0.0f;
            float b = 0.0f;
            ASSERT_TRUE(patches.heightAt(x, z, a)) << x << "," << z;
            ASSERT_TRUE(lod.heightAt(x, z, b)) << x << "," << z;
            ASSERT_NEAR(a, b, 1e-3f) << x << "," << z;
            ++compared;
        }
    }
    EXPECT_GT(compared, 10000);
    // At a vertex, the sample itself.
    float y = 0.0f;
    ASSERT_TRUE(patches.heightAt(37.0f, 12.0f, y));
    EXPECT_EQ(y, static_cast<float>(grid.at(37, 12)) * 0.01f);
    for (const float outside : {-0.01f, 46.5f}) {
        EXPECT_FALSE(patches.heightAt(outside, 10.0f, y));
    }
    EXPECT_FALSE(lod.heightAt(96.5f, 10.0f, y));
    EXPECT_FALSE(lod.heightAt(10.0f, std::nanf(""), y));
    // An odd patch size leaves a gap between two patches: there the ground is the higher of
    // the two edges facing it.
    Terrain odd;
    ASSERT_TRUE(odd.loadHeightmap("map.raw", 97, 81, 3, HeightFormat{16, 0.01f}));
    float left = 0.0f;
    float right = 0.0f;
    ASSERT_TRUE(odd.heightAt(2.0f, 1.0f, left));
    ASSERT_TRUE(odd.heightAt(3.0f, 1.0f, right));
    ASSERT_TRUE(odd.heightAt(2.5f, 1.0f, y));
    EXPECT_EQ(y, std::max(left, right));
}

// The line through the real loop on a flat level-of-detail map 100 steps high: shown at once, H
// hides it and shows it again, and its height stays the map's metres whatever the exaggeration.
TEST_F(PositionReadoutTest, TheLoopShowsTheLineHTogglesItAndTheMetresStayTrue) {
    writeFile("options.txt", "640 480 500 24 0");
    writeFile("quad.tga", tgafixtures::header(2, 2, 2, 24) + tgafixtures::bgrQuad());
    const HeightGrid grid = heightgrids::makeGrid(65, 65, 8, [](int32_t, int32_t) { return 100; });
    writeFile("map.raw", heightgrids::fileBytes(grid));
    // Looking north-east and down from (10, 80, 50) at (20, 20, 40): the ray meets y = 50 at
    // (15, 50, 45). East 1000 + 15 * 10, north 5000 - 45 * 10, 100 + 50 * 2 metres.
    writeFile("scene.txt", "map.raw 65 65 1 quad.tga vertical=0.5 start=10,80,50,20,20,40 "
                           "lod=1 map=1000,5000,10,100,2");
    const std::string atStart = "E 1150 N 4550 | 200 m | 045 deg";
    std::string lines[5];
    uint32_t now = 1000;
    testplatform::setOnEmptyLook([&](int look) {
        now += 20;
        testplatform::setMilliseconds(now);
        if (look % 2 == 0) return;
        const int step = look / 2;
        if (step > 0 && step <= 5) lines[step - 1] = overlay.position;
        switch (step) {
        case 0: return;
        case 1: testplatform::queueTap(vkH); return;
        case 2: testplatform::queueTap(vkH); return;
        case 3:
            for (int i = 0; i < 4; ++i) testplatform::queueTap(vkPageUp);
            return;
        case 4: testplatform::queueTap(vkH); testplatform::queueTap(vkH); return;
        default: testplatform::queueClose(); return;
        }
    });
    EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
    EXPECT_EQ(lines[0], atStart);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], atStart);
    // Taller, the ground meets the ray nearer the eye; its metres are still 200.
    EXPECT_NE(lines[3], atStart);
    EXPECT_NE(lines[3].find("| 200 m | 045 deg"), std::string::npos) << lines[3];
    // Two presses in one tick: hidden and shown again.
    EXPECT_EQ(lines[4], lines[3]);

    // Without map= there is no line, and H does nothing.
    writeFile("scene.txt", "map.raw 65 65 2 quad.tga vertical=0.5 start=10,80,50,20,20,40");
    testplatform::reset();
    bool shown = true;
    testplatform::setOnEmptyLook([&](int look) {
        if (look == 1) testplatform::queueTap(vkH);
        if (look == 3) {
            shown = overlay.position[0] != '\0' || application.showPosition;
            testplatform::queueClose();
        }
    });
    EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
    EXPECT_FALSE(shown);
}

}  // namespace
