// height_scale_test.cpp - the metres a height step, and each height's byte.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "height_scale.h"
#include "import_error.h"

namespace {

TEST(HeightScaleTest, FillsTheByteRangeOrDrawsTheAskedExaggeration) {
    const struct {
        const char* what;
        float lowest, highest;
        double cellMetres, asked;
        double metresPerStep, exaggeration;
        int32_t topStep;
    } cases[] = {
        {"filled", 500.0f, 784.0f, 30.0, 0.0, 284.0 / 255, 30.0 / (284.0 / 255), 255},
        {"flat: a step a cell", 100.0f, 100.0f, 30.0, 0.0, 30.0, 1.0, 0},
        {"true scale", 500.0f, 784.0f, 30.0, 1.0, 30.0, 1.0, 9},
        {"ten times", 500.0f, 784.0f, 30.0, 10.0, 3.0, 10.0, 95},
        // 255 * 30 / 284 = 26.94: 254.7 steps, the top rounded to 255.
        {"just fits", 500.0f, 784.0f, 30.0, 26.9, 30.0 / 26.9, 26.9, 255},
        {"below sea level", -420.0f, -10.0f, 1.0, 0.5, 2.0, 0.5, 205},
    };
    for (const auto& c : cases) {
        const HeightScale scale = chooseHeightScale(c.lowest, c.highest, c.cellMetres, c.asked);
        EXPECT_DOUBLE_EQ(scale.metresPerStep, c.metresPerStep) << c.what;
        EXPECT_DOUBLE_EQ(scale.exaggeration, c.exaggeration) << c.what;
        EXPECT_EQ(scale.topStep, c.topStep) << c.what;
    }
}

TEST(HeightScaleTest, AnExaggerationBeyondTheByteIsRefusedWithTheLargestThatFits) {
    try {
        chooseHeightScale(500.0f, 784.0f, 30.0, 27.0);
        ADD_FAILURE() << "no error";
    } catch (const ImportError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "at 27 times true scale the heights span 256 steps, more than the 255 a byte "
                  "holds: at most --exaggeration 26.94 here (or a smaller --size)");
    }
    EXPECT_THROW(chooseHeightScale(0.0f, 1000.0f, 1.0, 1.0), ImportError);
}

TEST(HeightScaleTest, EachHeightIsItsRoundedStepAboveTheLowest) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float height, lowest;
        double metresPerStep;
        int expected;
    } cases[] = {
        {500.0f, 500.0f, 1.0, 0},
        {500.49f, 500.0f, 1.0, 0},
        {500.5f, 500.0f, 1.0, 1},  // halves away from zero, not to even
        {502.5f, 500.0f, 1.0, 3},
        {784.0f, 500.0f, 284.0 / 255, 255},
        {3000.0f, 500.0f, 1.0, 255},  // above the byte: its top
        {499.0f, 500.0f, 1.0, 0},     // below the lowest: 0
        {nan, 500.0f, 1.0, 0},        // no height
        {inf, 500.0f, 1.0, 0},
        {-inf, 500.0f, 1.0, 0},
        {12.0f, -20.0f, 4.0, 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(heightStep(c.height, c.lowest, c.metresPerStep), c.expected)
            << c.height << " over " << c.lowest << " at " << c.metresPerStep;
    }
}

}  // namespace
