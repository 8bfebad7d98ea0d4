// relief_plan_test.cpp - the texture's grid over the patches, its colours and its light.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "relief_plan.h"

namespace {

TEST(ReliefPlanTest, TextureSidesAreThePowersOfTwoAtLeastTheCellsUpTo4096) {
    const struct {
        int32_t cells, side;
    } cases[] = {{1, 1}, {2, 2}, {3, 4}, {31, 32}, {32, 32}, {33, 64}, {1024, 1024},
                 {4095, 4096}, {4096, 4096}, {8918, 4096}};
    for (const auto& c : cases) EXPECT_EQ(textureSide(c.cells), c.side) << c.cells;
}

TEST(ReliefPlanTest, TheTextureSpansThePatchesFromFirstToLastSampleCentre) {
    GridPlan plan;
    plan.width = 33;
    plan.depth = 21;
    plan.cell = 30.0;
    plan.minX = 500000.0;
    plan.maxY = 5200000.0;
    for (double unitMetres : {1.0, 0.3048}) {
        const RasterGrid grid = textureGrid(plan, unitMetres);
        // 32 x 20 cells: 32 x 32 texels, not 64 (from the 33 samples) nor 16.
        EXPECT_EQ(grid.width, 32);
        EXPECT_EQ(grid.height, 32);
        double extent[4];
        grid.extent(extent);
        const double cell = 30.0 * unitMetres;
        EXPECT_DOUBLE_EQ(extent[0], 500000.0 * unitMetres + 0.5 * cell);
        EXPECT_DOUBLE_EQ(extent[2], extent[0] + 32 * cell);
        EXPECT_DOUBLE_EQ(extent[3], 5200000.0 * unitMetres - 0.5 * cell);
        EXPECT_DOUBLE_EQ(extent[1], extent[3] - 20 * cell);
        EXPECT_EQ(grid.geoTransform[2], 0.0);
        EXPECT_EQ(grid.geoTransform[4], 0.0);
    }
}

TEST(ReliefPlanTest, TheColourTableRunsFromLowestToHighestAndGreysNoData) {
    EXPECT_EQ(colourTableText(500.0f, 784.0f),
              "500 58 104 58\n542.6 98 142 72\n599.4 160 168 98\n656.2 180 146 98\n"
              "713 146 118 96\n755.6 196 190 184\n784 252 252 252\nnv 128 128 128\n");
    // A flat model: one colour, which GDAL takes for every height.
    EXPECT_EQ(colourTableText(-3.5f, -3.5f), "-3.5 58 104 58\nnv 128 128 128\n");
    ASSERT_FALSE(colourStops.empty());
    EXPECT_EQ(colourStops.front().share, 0.0);
    EXPECT_EQ(colourStops.back().share, 1.0);
    for (size_t i = 1; i < colourStops.size(); ++i) {
        EXPECT_LT(colourStops[i - 1].share, colourStops[i].share) << i;
    }
}

TEST(ReliefPlanTest, TheHillshadeSeesTheSquareRootOfTheExaggeration) {
    EXPECT_EQ(hillshadeArguments(4.0),
              (std::vector<std::string>{"-compute_edges", "-multidirectional", "-z", "2"}));
    EXPECT_EQ(hillshadeArguments(30.0 / (284.0 / 255)).back(), "5.19005007");
    EXPECT_EQ(hillshadeArguments(1.0).back(), "1");
}

TEST(ReliefPlanTest, ATexelIsItsColourTimesItsLightAndNoLightIsFlatGround) {
    const struct {
        int colour, light, expected;
    } cases[] = {
        {255, 255, 255}, {0, 255, 0}, {100, 128, 50}, {128, 255, 128}, {200, 1, 1},
        // (255 * 180 + 127) / 255: the flat ground's light where the hillshade has none.
        {255, 0, flatGroundLight}, {100, 0, 71},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(litChannel(c.colour, c.light), c.expected) << c.colour << " lit " << c.light;
    }
}

}  // namespace
