// terrain_holes_test.cpp - holes=1 on the patch and lod= paths, through the real start-up: a
// 32-bit texture whose alpha is 0 over a no-data rectangle, whose heights there are the
// lowest, seen straight down in a real frame: the clear colour through the hole and nowhere
// else in the map's footprint, no grey of the hole's texels at its edge, and without the word
// the alpha ignored as before.
#include <cstdint>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "height_grids.h"
#include "terrain/lod_terrain.h"
#include "terrain/terrain.h"
#include "test_support.h"
#include "top_down.h"

namespace {

const int side = 256;   // the frame's pixels a side
const int texels = 64;  // the texture's a side
// The no-data texels: columns 16 to 39, rows 24 to 39 (about the middle row, so that the
// rectangle is the same whichever way the rows run).
const int holeColumns[2] = {16, 40};
const int holeRows[2] = {24, 40};

// The texture: a colour of each texel's place, alpha 255; the hole grey with alpha 0, as the
// importer fills it.
std::string holedTexture() {
    std::string file = tgafixtures::header(2, texels, texels, 32);
    for (int row = 0; row < texels; ++row) {
        for (int column = 0; column < texels; ++column) {
            const bool hole = column >= holeColumns[0] && column < holeColumns[1] &&
                              row >= holeRows[0] && row < holeRows[1];
            const int b = hole ? 128 : 60 + column;
            const int g = hole ? 128 : 90 + row;
            const int r = hole ? 128 : 200;
            file += tgafixtures::bytes({b, g, r, hole ? 0 : 255});
        }
    }
    return file;
}

class TerrainHolesTest : public StartUpTest {
protected:
    void TearDown() override {
        glClearColor(0, 0, 0, 0);
        StartUpTest::TearDown();
    }
};

TEST_F(TerrainHolesTest, TheHoleShowsTheClearColourAndTheDataNone) {
    writeFile("options.txt", "640 480 500 24 0");
    writeFile("holed.tga", holedTexture());
    struct Case {
        const char* name;
        bool lod;
        bool holes;
        bool lighting;
    };
    const Case cases[] = {
        {"patches, holes", false, true, false},    {"patches, holes, lit", false, true, true},
        {"patches, no word", false, false, false}, {"lod, holes", true, true, false},
        {"lod, holes, lit", true, true, true},     {"lod, no word", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The texture stretches over the patches (15 of 4 samples: 60 units) or the whole map.
        const double extent = c.lod ? 128.0 : 60.0;
        const double hole[4] = {holeColumns[0] * extent / texels, holeColumns[1] * extent / texels,
                                holeRows[0] * extent / texels, holeRows[1] * extent / texels};
        // A sample is no-data where every cell it touches lies in the hole, so that no
        // triangle slopes from the data down to the fill outside it.
        const double cell = c.lod ? 1.0 : 2.0;
        const HeightGrid grid = heightgrids::makeGrid(129, 129, 8, [&](int32_t x, int32_t z) {
            const bool noData = x - cell >= hole[0] && x + cell <= hole[1] && z - cell >= hole[2] &&
                                z + cell <= hole[3];
            return noData ? 0u : static_cast<uint32_t>(100 + (x + z) % 40);
        });
        writeFile("map.raw", heightgrids::fileBytes(grid));
        writeFile("scene.txt", std::string("map.raw 129 129 4 holed.tga clearance=2.5") +
                                   (c.lod ? " lod=1" : "") + (c.holes ? " holes=1" : ""));
        std::vector<unsigned char> rgb;
        bool alphaTestAfter = true;
        testplatform::reset();
        resetCoreGlobals();
        testplatform::setOnEmptyLook([&](int) {
            application.lighting = c.lighting;
            glEnable(GL_LIGHT0);
            glViewport(0, 0, side, side);
            const double span = extent + 8.0;
            rgb = topdown::colours(side, side, span, span, [&] {
                applyDisplayFlags();
                if (c.lod) {
                    lodTerrain.draw(true);
                } else {
                    terrain.draw(true);
                }
            });
            alphaTestAfter = glIsEnabled(GL_ALPHA_TEST) == GL_TRUE;
            testplatform::queueClose();
        });
        EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
        EXPECT_FALSE(alphaTestAfter);
        EXPECT_EQ(application.camera.clearance, 2.5f);
        EXPECT_EQ(application.camera.ground, &groundUnder);
        ASSERT_EQ(rgb.size(), 3u * side * side);
        // Three quarters of a pixel from every edge: filtered linearly, alpha is one half on
        // the edge between a texel of data and one of none, and the cut falls there.
        const double span = extent + 8.0;
        const double margin = 0.75 * span / side;
        int inData = 0;
        int inHole = 0;
        int clearInData = 0;
        int drawnInHole = 0;
        int greyed = 0;  // drawn pixels whose red the hole's grey has lowered
        for (int py = 0; py < side; ++py) {
            for (int px = 0; px < side; ++px) {
                const double x = topdown::worldX(px, side, span);
                const double z = topdown::worldZ(py, side, span);
                const unsigned char* p = &rgb[3 * (static_cast<size_t>(py) * side + px)];
                const bool clear = p[0] == 0 && p[1] == 0 && p[2] == 0;
                // Unlit, every texel of data is 200 red: at the cut, filtered with the hole's
                // texels, the edge keeps it when they were given the data's colour.
                greyed += c.holes && !c.lighting && !clear && p[0] < 196;
                const bool inMap =
                    x > margin && z > margin && x < extent - margin && z < extent - margin;
                const bool holeInside = x > hole[0] + margin && x < hole[1] - margin &&
                                        z > hole[2] + margin && z < hole[3] - margin;
                const bool holeNear = x > hole[0] - margin && x < hole[1] + margin &&
                                      z > hole[2] - margin && z < hole[3] + margin;
                if (inMap && (!holeNear || !c.holes)) {
                    ++inData;
                    clearInData += clear;
                } else if (holeInside && c.holes) {
                    ++inHole;
                    drawnInHole += !clear;
                }
            }
        }
        EXPECT_GT(inData, side * side / 3);
        EXPECT_EQ(clearInData, 0);
        EXPECT_EQ(inHole > 0, c.holes);
        EXPECT_EQ(drawnInHole, 0);
        EXPECT_EQ(greyed, 0);
    }
}

}  // namespace
