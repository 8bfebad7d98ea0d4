// pyramid_import_test.cpp - the sizes a pyramid's import lays its scene and its strips out by.
#include <gtest/gtest.h>

#include "pyramid_import.h"

namespace {

TEST(PyramidImportTest, TheOverviewIsTheFinestLevelWithinItsSide) {
    const struct {
        int64_t width, depth;
        int32_t level, overviewWidth, overviewDepth;
    } cases[] = {
        {1025, 1025, 0, 1025, 1025},    // fits as it is
        {1026, 10, 1, 514, 6},          // one sample too many: every other, the last clamped
        {16385, 16385, 4, 1025, 1025},  // a power of two and one: exact
        {6000, 6000, 3, 751, 751},
        {4101, 9, 3, 514, 2},
        {131073, 65537, 7, 1025, 513},
        {2, 2, 0, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.depth));
        const OverviewSize size = overviewSize(c.width, c.depth, 1025);
        EXPECT_EQ(size.level, c.level);
        EXPECT_EQ(size.width, c.overviewWidth);
        EXPECT_EQ(size.depth, c.overviewDepth);
    }
}

TEST(PyramidImportTest, AStripHoldsAboutSixteenMillionSamplesAndAtLeast64Rows) {
    EXPECT_EQ(pyramidStripRows(4096), 4096);
    EXPECT_EQ(pyramidStripRows(65537), 255);
    EXPECT_EQ(pyramidStripRows(262145), 64);
}

}  // namespace
