// height_scale_test.cpp - the exaggeration a scene draws its heights at, the steps, and each
// height's sample.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "height_scale.h"
#include "import_error.h"

namespace {

TEST(HeightScaleTest, TheDefaultRaisesTheReliefToFivePercentOfTheShorterSideWithinOneToTen) {
    const struct {
        const char* what;
        double shorterSide, relief;  // metres
        double exaggeration;
        ExaggerationRule rule;
    } cases[] = {
        {"mountains: 2500 m over 30 km", 30000.0, 2500.0, 1.0, ExaggerationRule::trueScale},
        {"exactly 5 %", 20000.0, 1000.0, 1.0, ExaggerationRule::trueScale},
        {"a small steep model", 5400.0, 1800.0, 1.0, ExaggerationRule::trueScale},
        {"hills: 500 m over 30 km", 30000.0, 500.0, 3.0, ExaggerationRule::raised},
        {"just over true scale", 20000.0, 999.0, 20000.0 * 0.05 / 999.0,
         ExaggerationRule::raised},
        {"just under the cap", 20000.0, 100.5, 1000.0 / 100.5, ExaggerationRule::raised},
        {"exactly the cap", 20000.0, 100.0, 10.0, ExaggerationRule::capped},
        {"lowland: 18 m over 24 km", 24000.0, 18.0, 10.0, ExaggerationRule::capped},
        {"a millimetre of relief", 1000.0, 0.001, 10.0, ExaggerationRule::capped},
        {"flat", 30000.0, 0.0, 10.0, ExaggerationRule::flat},
        {"flat and tiny", 1.0, 0.0, 10.0, ExaggerationRule::flat},
    };
    for (const auto& c : cases) {
        ExaggerationRule rule = ExaggerationRule::asked;
        EXPECT_DOUBLE_EQ(defaultExaggeration(c.shorterSide, c.relief, rule), c.exaggeration)
            << c.what;
        EXPECT_EQ(rule, c.rule) << c.what;
        // The scale takes it as its default with 16 bits, and an asked one as it stands.
        const HeightScale scale = chooseHeightScale(100.0f, 100.0f + float(c.relief), 30.0,
                                                    c.shorterSide, 0.0, 16);
        EXPECT_NEAR(scale.exaggeration, c.exaggeration, 1e-4 * c.exaggeration) << c.what;
    }
    const HeightScale asked = chooseHeightScale(500.0f, 784.0f, 30.0, 600.0, 2.5, 16);
    EXPECT_EQ(asked.exaggeration, 2.5);
    EXPECT_EQ(asked.rule, ExaggerationRule::asked);
}

TEST(HeightScaleTest, EightBitsDrawTheDefaultOrTheAskedExaggerationAStepACellOverIt) {
    const struct {
        const char* what;
        float lowest, highest;
        double cellMetres, shorterSide, asked;
        double metresPerStep, exaggeration;
        int32_t topStep;
        ExaggerationRule rule;
    } cases[] = {
        // The default's rule, as with 16 bits, and its steps from it: the cell's metres over
        // the exaggeration, as much of the byte as that leaves.
        {"the default at true scale", 500.0f, 784.0f, 30.0, 600.0, 0.0, 30.0, 1.0, 9,
         ExaggerationRule::trueScale},
        {"mountains at true scale", 350.0f, 2650.0f, 30.0, 30720.0, 0.0, 30.0, 1.0, 77,
         ExaggerationRule::trueScale},
        // 5 % of 6 km is 300 m: 284 m raised 1.06 times.
        {"the default raised", 500.0f, 784.0f, 30.0, 6000.0, 0.0, 30.0 * 284.0 / 300.0,
         300.0 / 284.0, 10, ExaggerationRule::raised},
        {"lowland at the cap", 10.7f, 28.7f, 30.0, 24000.0, 0.0, 3.0, 10.0, 6,
         ExaggerationRule::capped},
        {"flat", 100.0f, 100.0f, 30.0, 600.0, 0.0, 3.0, 10.0, 0, ExaggerationRule::flat},
        {"true scale", 500.0f, 784.0f, 30.0, 600.0, 1.0, 30.0, 1.0, 9, ExaggerationRule::asked},
        {"ten times", 500.0f, 784.0f, 30.0, 600.0, 10.0, 3.0, 10.0, 95,
         ExaggerationRule::asked},
        // 255 * 30 / 284 = 26.94: 254.7 steps, the top rounded to 255.
        {"just fits", 500.0f, 784.0f, 30.0, 600.0, 26.9, 30.0 / 26.9, 26.9, 255,
         ExaggerationRule::asked},
        {"below sea level", -420.0f, -10.0f, 1.0, 600.0, 0.5, 2.0, 0.5, 205,
         ExaggerationRule::asked},
    };
    for (const auto& c : cases) {
        const HeightScale scale =
            chooseHeightScale(c.lowest, c.highest, c.cellMetres, c.shorterSide, c.asked, 8);
        EXPECT_EQ(scale.bits, 8) << c.what;
        EXPECT_DOUBLE_EQ(scale.metresPerStep, c.metresPerStep) << c.what;
        EXPECT_DOUBLE_EQ(scale.exaggeration, c.exaggeration) << c.what;
        EXPECT_EQ(scale.topStep, c.topStep) << c.what;
        EXPECT_EQ(scale.rule, c.rule) << c.what;
        // A byte is a world unit, from the grid's plane up.
        EXPECT_EQ(scale.vertical, 1.0f) << c.what;
        EXPECT_EQ(scale.lowestStep, 0) << c.what;
    }
}

TEST(HeightScaleTest, AnExaggerationBeyondTheByteIsRefusedWithTheLargestThatFits) {
    try {
        chooseHeightScale(500.0f, 784.0f, 30.0, 600.0, 27.0, 8);
        ADD_FAILURE() << "no error";
    } catch (const ImportError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "at 27 times true scale the heights span 256 steps, more than the 255 a byte "
                  "holds: at most --exaggeration 26.94 here (or a smaller --size)");
    }
    EXPECT_THROW(chooseHeightScale(0.0f, 1000.0f, 1.0, 600.0, 1.0, 8), ImportError);
    // The default too: 1000 m on 1 m cells at its true scale are 1000 steps.
    try {
        chooseHeightScale(0.0f, 1000.0f, 1.0, 600.0, 0.0, 8);
        ADD_FAILURE() << "no error";
    } catch (const ImportError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "at 1 times true scale the heights span 1000 steps, more than the 255 a byte "
                  "holds: at most --exaggeration 0.255 here (or a smaller --size)");
    }
    // Sixteen bits hold any exaggeration: their step follows it.
    EXPECT_NO_THROW(chooseHeightScale(0.0f, 1000.0f, 1.0, 600.0, 1.0, 16));
}

TEST(HeightScaleTest, SixteenBitsSpanTheRangeFromTheRaisedGroundAndShowTheExaggerationExactly) {
    const struct {
        const char* what;
        float lowest, highest;
        double cellMetres, exaggeration, ground;
    } cases[] = {
        {"the ramp at true scale", 500.0f, 784.0f, 30.0, 1.0, 0.25},
        {"the ramp raised", 500.0f, 784.0f, 30.0, 6.3, 2.2},
        {"mountains", 350.0f, 2650.0f, 30.0, 1.0, 2.4},
        {"lowland at the cap", 10.7f, 28.7f, 30.0, 10.0, 1.46},
        {"below sea level", -420.0f, -10.0f, 1.0, 0.5, 0.25},
        {"a ground far above the relief", 0.0f, 0.001f, 90.0, 10.0, 5.0},
        {"flat", 100.0f, 100.0f, 30.0, 10.0, 0.25},
        {"huge exaggeration", 0.0f, 9000.0f, 1.0, 1e6, 3000.0},
    };
    for (const auto& c : cases) {
        HeightScale scale = chooseHeightScale(c.lowest, c.highest, c.cellMetres, 1e4,
                                              c.exaggeration, 16);
        raiseGround(scale, c.lowest, c.highest, c.cellMetres, c.ground);
        const double range = double(c.highest) - c.lowest;
        EXPECT_EQ(scale.bits, 16) << c.what;
        // The scene shows the heights at the exaggeration: a world unit of height is a cell's
        // metres over the exaggeration, and a step is vertical world units.
        EXPECT_NEAR(scale.metresPerStep * c.exaggeration / c.cellMetres, double(scale.vertical),
                    1e-15 * scale.vertical)
            << c.what;
        // The ground at least as high as asked, and at most a step higher.
        EXPECT_GE(scale.groundUnits(), c.ground) << c.what;
        EXPECT_LE(scale.groundUnits(), c.ground + 1.0001 * scale.vertical) << c.what;
        // The relief up to the top of the range, or a step short of it.
        EXPECT_GE(scale.topStep, 65534) << c.what;
        EXPECT_LE(scale.topStep, 65535) << c.what;
        EXPECT_EQ(scale.topStep - scale.lowestStep, std::lround(range / scale.metresPerStep))
            << c.what;
        EXPECT_NEAR(scale.topUnits() - scale.groundUnits(),
                    range * c.exaggeration / c.cellMetres, 0.5 * scale.vertical)
            << c.what;
    }
}

TEST(HeightScaleTest, EachHeightIsItsRoundedStepAboveTheLowestStep) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    HeightScale byte;
    byte.bits = 8;
    HeightScale word;
    word.bits = 16;
    word.lowestStep = 1000;
    const struct {
        const HeightScale& scale;
        float height, lowest;
        double metresPerStep;
        int32_t expected;
    } cases[] = {
        {byte, 500.0f, 500.0f, 1.0, 0},
        {byte, 500.49f, 500.0f, 1.0, 0},
        {byte, 500.5f, 500.0f, 1.0, 1},  // halves away from zero, not to even
        {byte, 502.5f, 500.0f, 1.0, 3},
        {byte, 784.0f, 500.0f, 284.0 / 255, 255},
        {byte, 3000.0f, 500.0f, 1.0, 255},  // above the byte: its top
        {byte, 499.0f, 500.0f, 1.0, 0},     // below the lowest: 0
        {byte, nan, 500.0f, 1.0, 0},        // no height
        {byte, inf, 500.0f, 1.0, 0},
        {byte, -inf, 500.0f, 1.0, 0},
        {byte, 12.0f, -20.0f, 4.0, 8},
        {word, 500.0f, 500.0f, 0.01, 1000},
        {word, 500.005f, 500.0f, 0.01, 1001},
        {word, 784.0f, 500.0f, 284.0 / 64535, 65535},
        {word, 1e6f, 500.0f, 0.01, 65535},  // above the range: its top
        {word, 400.0f, 500.0f, 0.01, 0},    // far below the lowest: 0
        {word, nan, 500.0f, 0.01, 1000},    // no height: the lowest step
    };
    for (const auto& c : cases) {
        HeightScale scale = c.scale;
        scale.metresPerStep = c.metresPerStep;
        EXPECT_EQ(heightSample(c.height, c.lowest, scale), c.expected)
            << c.height << " over " << c.lowest << " at " << c.metresPerStep << ", "
            << scale.bits << " bits";
    }
}

TEST(HeightScaleTest, LevelsCountTheWrittenSamplesWithHeightsAndWarnFlatOrSpikyModels) {
    HeightScale scale;
    scale.bits = 8;
    scale.metresPerStep = 2.0;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 0 and 0.9 share a step, 1.1 rounds to the next; the gap and NaN are no level.
    const float heights[] = {0.0f, 0.9f, 1.1f, 10.0f, 100.0f, nan};
    const uint8_t gap[] = {0, 0, 0, 0, 1, 0};
    EXPECT_EQ(heightLevels(heights, gap, 6, 0.0f, scale), 3);
    EXPECT_EQ(heightLevels(heights, nullptr, 6, 0.0f, scale), 4);

    const struct {
        const char* what;
        int32_t levels;
        double relief, exaggeration, side;
        bool flat, spiky;
    } cases[] = {
        {"a plane", 1, 0.0, 10.0, 1000.0, true, false},
        {"terraces", 31, 30.0, 1.0, 1000.0, true, false},
        {"enough levels", 32, 30.0, 1.0, 1000.0, false, false},
        {"a quarter exactly", 5000, 250.0, 1.0, 1000.0, false, false},
        {"needles", 5000, 300.0, 1.0, 1000.0, false, true},
        {"needles from the exaggeration", 5000, 30.0, 10.0, 1000.0, false, true},
        {"both", 2, 300.0, 1.0, 1000.0, true, true},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> warnings =
            shapeWarnings(c.levels, c.relief, c.exaggeration, c.side);
        ASSERT_EQ(warnings.size(), size_t(c.flat) + size_t(c.spiky)) << c.what;
        if (c.flat) {
            EXPECT_EQ(warnings.front().rfind("warning: flat: ", 0), 0u) << c.what;
        }
        if (c.spiky) {
            EXPECT_EQ(warnings.back().rfind("warning: spiky: ", 0), 0u) << c.what;
        }
    }
    EXPECT_EQ(shapeWarnings(5000, 300.0, 2.0, 1000.0).front(),
              "warning: spiky: the relief stands at 60 % of the shorter side, over 25 %: the "
              "model shows as needles (--exaggeration below 0.833)");
}

}  // namespace
