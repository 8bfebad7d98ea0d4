// grid_plan_test.cpp - the scene's grid planned from a source's samples and extent, and the
// largest sizes the viewer's counts allow.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "grid_plan.h"
#include "relief_plan.h"
#include "import_error.h"

namespace {

// A source of width x height samples of `cell` metres, its north-west corner at (x0, y0).
SourceExtent source(int32_t width, int32_t height, double cell = 30.0, double x0 = 500000.0,
                    double y0 = 5200000.0) {
    return SourceExtent{"dem.tif", width, height, x0, y0 - height * cell, x0 + width * cell, y0};
}

// A source of cells cellX wide and cellY tall, as a geographic one's are on the metric grid;
// or, not rowsAlongX, the outline of a rotated one.
SourceExtent oblong(int32_t width, int32_t height, double cellX, double cellY,
                    bool rowsAlongX = true) {
    return SourceExtent{"dem.tif", width, height, 0.0, 0.0, width * cellX, height * cellY,
                        rowsAlongX};
}

TEST(GridPlanTest, LargestSquarePatchesIsWhereTheVertexListOutgrowsItsCount) {
    // Nine vertices of three 4-byte floats a patch: 108 bytes, counted in a signed 32-bit int.
    EXPECT_EQ(largestSquarePatches, 4459);
    EXPECT_LE(108LL * 4459 * 4459, 2147483647LL);
    EXPECT_GT(108LL * 4460 * 4460, 2147483647LL);
}

TEST(GridPlanTest, LargestSizeKeepsTheMapAndItsVertexListWithinTheCounts) {
    const struct {
        int32_t s;
        int32_t largest;
    } cases[] = {
        // The vertex list binds: 4459 patches a side.
        {2, 8919},
        {4, 17837},
        // The map's bytes bind: a side of 6 (2p + 1) samples at most 46340 (46340² < 2³¹).
        {6, 3861 * 6 + 1},
        // One patch, 3s samples a side: 46338² fits, 46344² does not.
        {15446, 15447},
        {15448, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(largestSize(c.s), c.largest) << "s " << c.s;
        if (c.largest == 0) continue;
        const int32_t patches = (c.largest - 1) / c.s;
        const int32_t side = c.s * (2 * patches + 1);
        EXPECT_TRUE(withinLoaderCounts(side, side, c.s)) << "s " << c.s;
    }
}

TEST(GridPlanTest, PlansWholePatchesOfSquareCellsCentredOnTheSource) {
    const struct {
        const char* what;
        SourceExtent from;
        int32_t size, s;
        int32_t width, depth;
        double cell;
        int32_t mapWidth, mapDepth;
        std::vector<std::string> notes;
    } cases[] = {
        {"the source's own samples", source(33, 21), 0, 2, 33, 21, 30.0, 66, 42, {}},
        {"taller than wide", source(21, 33), 0, 2, 21, 33, 30.0, 42, 66, {}},
        {"an even side loses a sample", source(34, 22), 0, 2, 33, 21, 1020.0 / 33, 66, 42, {}},
        {"patches of 4", source(33, 21), 0, 4, 33, 21, 30.0, 68, 44, {}},
        {"patches of 4 round both sides down", source(35, 23), 0, 4, 33, 21, 1050.0 / 33, 68, 44,
         {}},
        // 990 m over 19 samples: 52.1 m cells, 12 across 630 m, 11 in whole patches.
        {"--size rounded down", source(33, 21), 20, 2, 19, 11, 990.0 / 19, 38, 22,
         {"--size 20 rounded down to 19 samples, a whole number of patches"}},
        {"--size larger than the source", source(33, 21), 65, 2, 65, 41, 990.0 / 65, 130, 82,
         {"--size 65 is 1.97 times the source's resolution (33 samples along the longer "
          "side): upsampled, with no detail the source does not hold"}},
        // 30 arc-seconds at 49.8 degrees north: 597 m wide, 926 m tall. Square cells as
        // narrow as the source's take 140 samples down, 139 in whole patches, and the 95
        // samples across come to 93 in whole patches of those cells (63 before).
        {"cells narrower than tall", oblong(95, 90, 597.0, 926.0), 0, 2, 93, 139,
         90 * 926.0 / 139, 186, 278, {}},
        {"capped", source(2000, 1000, 1.0), 0, 2, 1025, 511, 2000.0 / 1025, 2050, 1022,
         {"longer side capped at 1025 samples, to stay interactive (--size to change)"}},
        {"at the cap", source(1025, 1025, 1.0), 0, 2, 1025, 1025, 1025.0 / 1025, 2050, 2050,
         {}},
        {"capped with patches of 4", source(4000, 100, 1.0), 0, 4, 2049, 49, 4000.0 / 2049,
         4100, 100,
         {"longer side capped at 2049 samples, to stay interactive (--size to change)"}},
        {"fewer samples than a patch", source(2, 2), 0, 2, 3, 3, 60.0 / 3, 6, 6, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> notes = {"from the source"};
        const GridPlan plan = planGrid(c.from, c.size, c.s, notes);
        EXPECT_EQ(plan.patchSize, c.s);
        EXPECT_EQ(plan.width, c.width);
        EXPECT_EQ(plan.depth, c.depth);
        EXPECT_DOUBLE_EQ(plan.cell, c.cell);
        EXPECT_EQ(plan.heightmapWidth, c.mapWidth);
        EXPECT_EQ(plan.heightmapDepth, c.mapDepth);
        // The viewer's own count of patches reaches the model's last sample.
        EXPECT_EQ(patchesAlong(plan.heightmapWidth, c.s) * c.s, plan.width - 1);
        EXPECT_EQ(patchesAlong(plan.heightmapDepth, c.s) * c.s, plan.depth - 1);
        EXPECT_EQ(plan.patchesX(), (plan.width - 1) / c.s);
        // Centred: the same margin on either side of the grid, within the source.
        const double left = plan.minX - c.from.minX;
        const double right = c.from.maxX - (plan.minX + plan.width * plan.cell);
        const double top = c.from.maxY - plan.maxY;
        const double bottom = (plan.maxY - plan.depth * plan.cell) - c.from.minY;
        EXPECT_NEAR(left, right, 1e-6);
        EXPECT_NEAR(top, bottom, 1e-6);
        std::vector<std::string> expected = {"from the source"};
        expected.insert(expected.end(), c.notes.begin(), c.notes.end());
        EXPECT_EQ(notes, expected);
    }
}

TEST(GridPlanTest, SizesOutOfRangeAndNarrowSourcesAreRefused) {
    const struct {
        SourceExtent from;
        int32_t size, s;
        const char* error;
    } cases[] = {
        {source(33, 21), 2, 2, "--size 2 is too small: a patch of 2 needs 3 samples"},
        {source(33, 21), 4, 4, "--size 4 is too small: a patch of 4 needs 5 samples"},
        {source(33, 21), 8920, 2,
         "--size 8920 is too large for the viewer's 32-bit counts: at most 8919 with --patch 2"},
        {source(33, 21), 0, 15448, "--patch 15448 is too large for the viewer's 32-bit counts"},
        // 33 samples over 990 m and 2 over 60 m: two samples across at 30 m cells.
        {source(33, 2), 0, 2,
         "dem.tif: too narrow: its shorter side gives 2 samples of the 3 a patch needs (a "
         "larger --size gives more)"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> notes;
        try {
            planGrid(c.from, c.size, c.s, notes);
            ADD_FAILURE() << "no error: " << c.error;
        } catch (const ImportError& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
    }
}

TEST(GridPlanTest, TheLevelOfDetailMapIsTheModelAtTheSourcesResolutionWithinMemory) {
    const int64_t plenty = int64_t(64) << 30;
    const struct {
        const char* what;
        SourceExtent from;
        int32_t size;
        int32_t width, depth;
        double cell;
        std::vector<std::string> notes;
    } cases[] = {
        {"the source's own samples", source(33, 21), 0, 33, 21, 30.0, {}},
        {"even sides kept", source(34, 22), 0, 34, 22, 30.0, {}},
        {"--size not rounded", source(33, 21), 20, 20, 12, 990.0 / 20, {}},
        {"past the patches' cap", source(2049, 100, 1.0), 0, 2049, 100, 1.0, {}},
        {"capped", source(20000, 100, 1.0), 0, 16385, 81, 20000.0 / 16385,
         {"longer side capped at 16385 samples (--size to change)"}},
        {"--size past the default cap", source(20000, 100, 1.0), 20000, 20000, 100, 1.0, {}},
        {"two samples", source(2, 2), 0, 2, 2, 30.0, {}},
        // Cells narrower than tall keep the samples across, the side longer in samples, and
        // take as many more down as the cells' shape asks; the other way round likewise.
        {"narrow cells, longer across in samples", oblong(95, 90, 597.0, 926.0), 0, 95, 140,
         90 * 926.0 / 140, {}},
        {"narrow cells, longer down in samples", oblong(90, 95, 597.0, 926.0), 0, 90, 148,
         95 * 926.0 / 148, {}},
        {"tall cells, longer across in metres", oblong(100, 30, 10.0, 20.0), 0, 100, 60, 10.0,
         {}},
        // A rotated source's outline says nothing of its cells: its larger count is kept.
        {"rotated", oblong(95, 90, 597.0, 926.0, false), 0, 64, 95, 90 * 926.0 / 95, {}},
        {"upsampled within the minute", source(500, 500), 11000, 11000, 11000, 15000.0 / 11000,
         {"--size 11000 is 22 times the source's resolution (500 samples along the "
          "longer side): upsampled, with no detail the source does not hold"}},
        // Its own resolution is never refused for the time it takes (3 minutes reckoned).
        {"a large source at its own resolution", source(30000, 30000, 1.0), 30000, 30000,
         30000, 1.0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> notes;
        const GridPlan plan = planLodGrid(c.from, c.size, 2, plenty, notes);
        EXPECT_TRUE(plan.lod);
        EXPECT_EQ(plan.width, c.width);
        EXPECT_EQ(plan.depth, c.depth);
        EXPECT_DOUBLE_EQ(plan.cell, c.cell);
        EXPECT_EQ(plan.heightmapWidth, c.width);
        EXPECT_EQ(plan.heightmapDepth, c.depth);
        EXPECT_EQ(plan.extentX(), c.width - 1);
        EXPECT_EQ(plan.extentZ(), c.depth - 1);
        EXPECT_EQ(notes, c.notes);
    }
    // The patches' plan spans the same cells to its last patch.
    std::vector<std::string> notes;
    const GridPlan patches = planGrid(source(33, 21), 0, 2, notes);
    EXPECT_FALSE(patches.lod);
    EXPECT_EQ(patches.extentX(), 32);
    EXPECT_EQ(patches.extentZ(), 20);
}

TEST(GridPlanTest, APyramidIsCappedAndRefusedByItsSideNotByMemory) {
    std::vector<std::string> notes;
    // Neither the machine's memory nor the in-memory level of detail's 2^32 samples bound it.
    const GridPlan big = planLodGrid(source(100000, 100000, 1.0), 0, 2, 1, notes, true);
    EXPECT_EQ(big.width, 100000);
    EXPECT_EQ(big.depth, 100000);
    EXPECT_TRUE(notes.empty());
    const GridPlan capped = planLodGrid(source(300000, 1000, 1.0), 0, 2, 1, notes, true);
    EXPECT_EQ(capped.width, largestPyramidSide);
    EXPECT_EQ(notes, std::vector<std::string>{"longer side capped at 131073 samples (--size to "
                                              "change)"});
    EXPECT_THROW(planLodGrid(source(300000, 1000, 1.0), largestPyramidSide + 1, 2, 1, notes,
                             true),
                 ImportError);
    // One texture of 4096 texels holds 4097 samples at a texel a sample; one more is a pyramid.
    EXPECT_FALSE(pyramidByDefault(4097));
    EXPECT_TRUE(pyramidByDefault(4098));
}

TEST(GridPlanTest, TheLevelOfDetailSizeStopsAtMemoryAndAtTheViewersLargestMap) {
    // 16 bytes a sample and 1 GiB besides.
    EXPECT_EQ(importPeakBytes(16385), 16385LL * 16385 * 16 + (1LL << 30));
    const int64_t memory = int64_t(4) << 30;
    const int32_t side = largestLodSize(memory);
    EXPECT_LE(importPeakBytes(side), memory);
    EXPECT_GT(importPeakBytes(side + 1), memory);
    EXPECT_EQ(largestLodSize(int64_t(1) << 50), 65536);
    EXPECT_EQ(largestLodSize(1000), 0);
    // The default cap comes down to what the memory holds, and says why.
    std::vector<std::string> notes;
    const GridPlan small = planLodGrid(source(20000, 20000, 1.0), 0, 2, memory, notes);
    EXPECT_EQ(small.width, side);
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "longer side capped at " + std::to_string(side) +
                         " samples, as much as this machine's memory holds to import (--size "
                         "to change)"}));
    const struct {
        SourceExtent from;
        int32_t size;
        int64_t memory;
        const char* error;
    } cases[] = {
        {source(33, 21), 1, memory,
         "--size 1 is too small: the level of detail needs 2 samples a side"},
        {source(30000, 30000, 1.0), 30000, memory,
         "--size 30000 gives 30000 x 30000 samples, whose import needs about 14.4 GiB of memory, "
         "more than this machine's 4.0 GiB: at most about --size 14188 here"},
        // Beyond the source's resolution: a minute at most, and the memory's limit says so.
        {source(500, 500), 40000, int64_t(64) << 30,
         "--size 40000 gives 40000 x 40000 samples, 80 times the source's resolution (500 "
         "along the longer side), whose import would take about 643 s, more than the 60 s an "
         "upsampled model may: at most about --size 11937 here"},
        {source(500, 500), 40000, int64_t(16) << 30,
         "--size 40000 gives 40000 x 40000 samples, whose import needs about 24.8 GiB of "
         "memory, more than this machine's 16.0 GiB: at most about --size 11937 here"},
        {source(1000, 1000, 1.0), 65537, int64_t(1) << 50,
         "--size 65537 gives 65537 x 65537 samples, more than the 4294967296 the viewer's level "
         "of detail holds"},
        {source(33, 1), 0, memory,
         "dem.tif: too narrow: its shorter side gives 1 samples of the 2 the level of detail "
         "needs (a larger --size gives more)"},
    };
    for (const auto& c : cases) {
        try {
            planLodGrid(c.from, c.size, 2, c.memory, notes);
            ADD_FAILURE() << "no error: " << c.error;
        } catch (const ImportError& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
    }
}

TEST(GridPlanTest, TheHeightsGridsLieOnThePlanInGridUnitsAndInMetres) {
    std::vector<std::string> notes;
    const GridPlan plan = planGrid(source(33, 21), 0, 2, notes);
    double extent[4];
    const RasterGrid grid = heightsGrid(plan);
    EXPECT_EQ(grid.width, 33);
    EXPECT_EQ(grid.height, 21);
    grid.extent(extent);
    EXPECT_EQ(std::vector<double>(extent, extent + 4),
              (std::vector<double>{500000.0, 5199370.0, 500990.0, 5200000.0}));
    // A grid in feet: the same samples, each 0.3048 m.
    const RasterGrid metres = metricHeightsGrid(plan, 0.3048);
    metres.extent(extent);
    EXPECT_DOUBLE_EQ(extent[0], 500000.0 * 0.3048);
    EXPECT_NEAR(extent[2] - extent[0], 990.0 * 0.3048, 1e-6);
    EXPECT_NEAR(extent[3] - extent[1], 630.0 * 0.3048, 1e-6);
}

}  // namespace
