// pyramid_import_test.cpp - the rows a pyramid's import takes at once.
#include <gtest/gtest.h>

#include "pyramid_import.h"

namespace {

TEST(PyramidImportTest, AStripHoldsAboutSixteenMillionSamplesAndAtLeast64Rows) {
    EXPECT_EQ(pyramidStripRows(4096), 4096);
    EXPECT_EQ(pyramidStripRows(65537), 255);
    EXPECT_EQ(pyramidStripRows(262145), 64);
}

}  // namespace
