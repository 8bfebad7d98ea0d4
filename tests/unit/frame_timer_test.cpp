// frame_timer_test.cpp - the frame counter and the tick clock on a scripted millisecond count.
#include <gtest/gtest.h>

#include <cstdint>

#include "app/frame_timer.h"
#include "platform_test.h"

namespace {

class FrameTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        testplatform::reset();
        tickInterval = 0.0f;
        lastTick = 0.0f;
    }
    void TearDown() override { testplatform::reset(); }

    void updateAt(uint32_t milliseconds) {
        testplatform::setMilliseconds(milliseconds);
        timer.update();
    }

    FrameTimer timer;
};

TEST_F(FrameTimerTest, SecondsAreTheCountTimesTheFloatThousandthRoundedOnce) {
    struct Case {
        uint32_t milliseconds;
        float seconds;
    };
    const Case cases[] = {
        {0, 0.0f},
        {1, 0.001f},
        {1000, 1.0f},
        {1500, 0x1.800002p+0f},
        {86400000, 0x1.518002p+16f},  // one day up: steps of 1/128 s
        // Rounding the product to double first, then to float, would give 0x1.55d0b4p+20.
        {1400075121, 0x1.55d0b2p+20f},
        {4294967295u, 0x1.0624dep+22f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.milliseconds);
        testplatform::setMilliseconds(c.milliseconds);
        EXPECT_EQ(secondsNow(), c.seconds);
    }
}

TEST_F(FrameTimerTest, FirstUpdateEndsAPeriodOfOne) {
    EXPECT_EQ(timer.framesPerSecond, 0.0f);
    updateAt(3600000);
    EXPECT_EQ(timer.framesPerSecond, 1.0f);
    EXPECT_EQ(timer.frameCount, 0.0f);
    EXPECT_EQ(timer.lastSecond, secondsNow());
    // It stays 1 until a further period of more than a second has passed.
    for (uint32_t ms = 3600010; ms <= 3601000; ms += 10) {
        updateAt(ms);
    }
    EXPECT_EQ(timer.framesPerSecond, 1.0f);
    EXPECT_EQ(timer.frameCount, 100.0f);
}

TEST_F(FrameTimerTest, PeriodEndsOnlyPastOneSecondAndCountsItsLastFrame) {
    updateAt(0);     // now 0: no time has passed since the period began
    updateAt(1000);  // exactly one second is not more than one
    EXPECT_EQ(timer.framesPerSecond, 0.0f);
    EXPECT_EQ(timer.frameCount, 2.0f);
    updateAt(1001);
    EXPECT_EQ(timer.framesPerSecond, 3.0f);
    EXPECT_EQ(timer.frameCount, 0.0f);
    EXPECT_EQ(timer.lastSecond, secondsNow());
}

TEST_F(FrameTimerTest, SteadyRateShowsItsCountOrOneMore) {
    for (const int rate : {1, 7, 30, 60, 144, 1000}) {
        SCOPED_TRACE(rate);
        timer = FrameTimer();
        const int64_t start = 7200000;  // two hours up
        int periods = 0;
        for (int64_t frame = 0; frame <= 10 * rate; ++frame) {
            updateAt(static_cast<uint32_t>(start + frame * 1000 / rate));
            if (frame > 0 && timer.frameCount == 0.0f) {
                ++periods;
                EXPECT_TRUE(timer.framesPerSecond == rate || timer.framesPerSecond == rate + 1)
                    << "shown " << timer.framesPerSecond;
            }
        }
        EXPECT_GE(periods, 4);
    }
}

TEST_F(FrameTimerTest, WrapKeepsTheLastCountUntilAPeriodEnds) {
    updateAt(4294966000u);
    updateAt(4294966500u);
    updateAt(4294967295u);
    EXPECT_EQ(timer.framesPerSecond, 2.0f);
    for (uint32_t ms = 0; ms < 3000; ms += 100) {
        updateAt(ms);  // now lies before lastSecond: no period ends
    }
    EXPECT_EQ(timer.framesPerSecond, 2.0f);
    EXPECT_EQ(timer.frameCount, 30.0f);
}

TEST_F(FrameTimerTest, TickClockMeasuresBetweenCalls) {
    const auto secondsAt = [](uint32_t milliseconds) {
        testplatform::setMilliseconds(milliseconds);
        return secondsNow();
    };
    const auto tickAt = [](uint32_t milliseconds) {
        testplatform::setMilliseconds(milliseconds);
        updateTickClock();
    };
    tickAt(5000);  // the first call measures from 0
    EXPECT_EQ(tickInterval, 5.0f);
    EXPECT_EQ(lastTick, 5.0f);

    tickAt(5020);
    EXPECT_EQ(tickInterval, static_cast<float>(double(secondsAt(5020)) - 5.0));
    EXPECT_NEAR(tickInterval, 0.02f, 1e-6f);
    tickAt(5020);
    EXPECT_EQ(tickInterval, 0.0f);

    // One day up, a 5 ms tick is shorter than the float step of the seconds.
    tickAt(86400000);
    tickAt(86400005);
    EXPECT_EQ(tickInterval, 0.0f);

    // The count wraps: one interval is negative.
    tickAt(4294967295u);
    tickAt(16);
    EXPECT_EQ(tickInterval,
              static_cast<float>(double(secondsAt(16)) - double(secondsAt(4294967295u))));
    EXPECT_LT(tickInterval, -4294000.0f);
    EXPECT_EQ(lastTick, secondsAt(16));
}

}  // namespace
