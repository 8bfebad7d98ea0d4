// relief_plan_test.cpp - the texture's grid over the patches, its colours and its light.
#include <cmath>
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

TEST(ReliefPlanTest, TheReliefTakesTwoToFourTexelsACellUpTo4096) {
    const struct {
        int32_t cells, side;
    } cases[] = {{1, 4},       {2, 8},       {3, 8},       {20, 64},     {31, 64},
                 {32, 128},    {33, 128},    {1024, 4096}, {1025, 4096}, {2048, 4096},
                 {4096, 4096}, {8918, 4096}, {0, 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(reliefTextureSide(c.cells), c.side) << c.cells;
        // Never fewer texels than the smallest power of two over the cells gives.
        EXPECT_GE(reliefTextureSide(c.cells), textureSide(c.cells)) << c.cells;
    }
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
        // 32 x 20 cells: 128 x 64 texels, 4 and 3.2 a cell.
        EXPECT_EQ(grid.width, 128);
        EXPECT_EQ(grid.height, 64);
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
    // Spanning 0 m: the sea's blues, darker with depth, to a hair below 0, the land's ramp
    // from 0 to the highest. Not spanning it, below or above: the land's ramp alone.
    EXPECT_EQ(colourTableText(-1000.0f, 200.0f),
              "-1000 16 40 104\n-300 70 132 196\n-0.001 134 190 222\n"
              "0 58 104 58\n30 98 142 72\n70 160 168 98\n110 180 146 98\n"
              "150 146 118 96\n180 196 190 184\n200 252 252 252\nnv 128 128 128\n");
    for (const float lowest : {0.0f, 10.0f}) {
        const float highest = lowest + 284.0f;
        const std::string text = colourTableText(lowest, highest);
        EXPECT_EQ(text.substr(0, text.find('\n')), std::to_string(int(lowest)) + " 58 104 58")
            << lowest;
    }
    EXPECT_EQ(colourTableText(-300.0f, -16.0f).substr(0, 14), "-300 58 104 58");
    for (size_t i = 1; i < seaStops.size(); ++i) {
        const ColourStop &shallow = seaStops[i - 1], &deep = seaStops[i];
        EXPECT_LT(shallow.share, deep.share) << i;
        EXPECT_GT(shallow.red + shallow.green + shallow.blue, deep.red + deep.green + deep.blue)
            << i;
    }
    ASSERT_FALSE(colourStops.empty());
    EXPECT_EQ(colourStops.front().share, 0.0);
    EXPECT_EQ(colourStops.back().share, 1.0);
    for (size_t i = 1; i < colourStops.size(); ++i) {
        EXPECT_LT(colourStops[i - 1].share, colourStops[i].share) << i;
    }
}

TEST(ReliefPlanTest, TheSlopesQuantileIsTakenWhereASampleAndItsNeighboursHaveHeights) {
    // 40 x 30 samples of 10 m by 20 m, rising 3 m a sample east and 4 m a sample south: a
    // slope of sqrt(0.3^2 + 0.2^2) everywhere.
    const int32_t width = 40, height = 30;
    std::vector<float> plane(width * height);
    for (int32_t z = 0; z < height; ++z) {
        for (int32_t x = 0; x < width; ++x) plane[z * width + x] = 100.0f + 3.0f * x + 4.0f * z;
    }
    EXPECT_NEAR(slopeQuantile(plane.data(), width, height, 10.0, 20.0, 0.9), std::sqrt(0.13),
                1e-6);
    // A cliff along one column: under a tenth of the samples are that steep.
    std::vector<float> cliff = plane;
    for (int32_t z = 0; z < height; ++z) {
        for (int32_t x = 20; x < width; ++x) cliff[z * width + x] += 1000.0f;
    }
    EXPECT_NEAR(slopeQuantile(cliff.data(), width, height, 10.0, 20.0, 0.9), std::sqrt(0.13),
                1e-6);
    EXPECT_GT(slopeQuantile(cliff.data(), width, height, 10.0, 20.0, 1.0), 40.0);
    // A steep sample beside no height is not taken; all without heights, or too few, give 0.
    std::vector<float> holed = cliff;
    for (int32_t z = 0; z < height; ++z) holed[z * width + 20] = std::nanf("");
    EXPECT_LT(slopeQuantile(holed.data(), width, height, 10.0, 20.0, 1.0), 1.0);
    const std::vector<float> none(width * height, std::nanf(""));
    EXPECT_EQ(slopeQuantile(none.data(), width, height, 10.0, 20.0, 0.9), 0.0);
    EXPECT_EQ(slopeQuantile(plane.data(), 2, 2, 10.0, 20.0, 0.9), 0.0);
}

TEST(ReliefPlanTest, TheHillshadeSeesTheScenesExaggerationAndRaisesOnlyGentleModels) {
    const struct {
        const char* what;
        double exaggeration, steepSlope, factor;
    } cases[] = {
        {"mountains at true scale", 1.0, 0.35, 1.0},
        {"hills raised", 3.0, 0.1, 3.0},
        {"steep enough at last", 2.0, 0.135, 2.0},
        {"a gentle model: its steep slopes shaded at 15 degrees", 10.0, 0.0021,
         10.0 * 0.27 / 0.021},
        {"nearly flat: at most a hundred times", 10.0, 1e-6, 1000.0},
        {"flat: nothing to show", 10.0, 0.0, 10.0},
        {"asked far more", 40.0, 0.3, 40.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(shadingFactor(c.exaggeration, c.steepSlope), c.factor) << c.what;
    }
    EXPECT_EQ(hillshadeArguments(4.0),
              (std::vector<std::string>{"-compute_edges", "-multidirectional", "-z", "4"}));
    EXPECT_EQ(hillshadeArguments(10.0 * 0.27 / 0.021).back(), "128.571429");
    // One sun: its two angles, in place of the several directions.
    HillshadeLight east;
    east.multidirectional = false;
    east.azimuth = 90.0;
    east.altitude = 22.5;
    EXPECT_EQ(hillshadeArguments(4.0, east),
              (std::vector<std::string>{"-compute_edges", "-az", "90", "-alt", "22.5", "-z",
                                        "4"}));
}

TEST(ReliefPlanTest, FlatGroundIsLitAsTheSunsHeightLightsIt) {
    HillshadeLight light;
    EXPECT_EQ(flatLight(light), flatGroundLight);  // several directions: as at 45 degrees
    light.multidirectional = false;
    const struct {
        double altitude;
        int light;
    } cases[] = {{45.0, 181}, {90.0, 255}, {0.0, 1}, {30.0, 128}, {10.0, 45}};  // as GDAL's
    for (const auto& c : cases) {
        light.altitude = c.altitude;
        EXPECT_EQ(flatLight(light), c.light) << c.altitude;
    }
    EXPECT_EQ(litChannel(200, 0, 255), 200);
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
