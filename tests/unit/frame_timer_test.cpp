// frame_timer_test.cpp - the frame counter and the tick clock on a scripted millisecond count.
#include <gtest/gtest.h>

#include <cstdint>

#include "app/frame_timer.h"
#include "platform_test.h"

namespace {

class FrameTimerTest : public ::testing::Test {
protected:
    void SetUp() override { testplatform::reset(); }
    void TearDown() override { testplatform::reset(); }

    void startAt(uint32_t milliseconds) {
        testplatform::setMilliseconds(milliseconds);
        startClocks();
        timer = FrameTimer();
    }
    void updateAt(uint32_t milliseconds) {
        testplatform::setMilliseconds(milliseconds);
        timer.update();
    }

    FrameTimer timer;
};

// Uptimes at which the clocks start: fresh, an hour, 49 days (where seconds as a float
// since boot have a step of 0.5 s), and just before the counter wraps.
const uint32_t uptimes[] = {0, 3600000, 4233600000u, 4294966000u};

TEST_F(FrameTimerTest, ClockCountsFromItsStartAcrossTheWrap) {
    for (const uint32_t start : uptimes) {
        SCOPED_TRACE(start);
        startAt(start);
        EXPECT_EQ(clockMilliseconds(), 0u);
        for (const uint32_t after : {1u, 999u, 1001u, 5000u, 86400000u}) {
            testplatform::setMilliseconds(start + after);  // wraps where it must
            EXPECT_EQ(clockMilliseconds(), after);
        }
    }
}

TEST_F(FrameTimerTest, FirstPeriodEndsOnlyASecondAfterTheStart) {
    for (const uint32_t start : uptimes) {
        SCOPED_TRACE(start);
        startAt(start);
        updateAt(start + 16);  // an hour of uptime is no period of frames
        EXPECT_EQ(timer.framesPerSecond, 0.0f);
        for (uint32_t ms = 32; ms <= 1000; ms += 16) {
            updateAt(start + ms);
        }
        EXPECT_EQ(timer.framesPerSecond, 0.0f);
        EXPECT_EQ(timer.frameCount, 62.0f);
        updateAt(start + 1001);
        EXPECT_EQ(timer.framesPerSecond, 63.0f);
        EXPECT_EQ(timer.frameCount, 0.0f);
        EXPECT_EQ(timer.lastSecond, 1001u);
    }
}

TEST_F(FrameTimerTest, PeriodEndsOnlyPastOneSecondAndCountsItsLastFrame) {
    startAt(0);
    updateAt(0);     // no time has passed since the period began
    updateAt(1000);  // exactly one second is not more than one
    EXPECT_EQ(timer.framesPerSecond, 0.0f);
    EXPECT_EQ(timer.frameCount, 2.0f);
    updateAt(1001);
    EXPECT_EQ(timer.framesPerSecond, 3.0f);
    EXPECT_EQ(timer.frameCount, 0.0f);
    EXPECT_EQ(timer.lastSecond, 1001u);
}

TEST_F(FrameTimerTest, SteadyRateShowsItsCountOrOneMoreAtAnyUptime) {
    for (const uint32_t start : uptimes) {
        for (const int rate : {1, 7, 30, 60, 144, 1000}) {
            SCOPED_TRACE(testing::Message() << "up " << start << " ms, " << rate << " a second");
            startAt(start);
            int periods = 0;
            for (int64_t frame = 0; frame <= 10 * rate; ++frame) {
                updateAt(static_cast<uint32_t>(start + frame * 1000 / rate));
                // The first period also holds the frame drawn as the clocks started.
                if (frame > 0 && timer.frameCount == 0.0f && ++periods > 1) {
                    EXPECT_TRUE(timer.framesPerSecond == rate ||
                                timer.framesPerSecond == rate + 1)
                        << "shown " << timer.framesPerSecond;
                }
            }
            EXPECT_GE(periods, 5);
        }
    }
}

TEST_F(FrameTimerTest, TickIntervalIsExactCappedAndWrapSafe) {
    struct Case {
        const char* name;
        uint32_t start, first, second;
        float interval;  // of the second call
    };
    const Case cases[] = {
        {"20 ms", 5000, 5000, 5020, 0.02f},
        {"no time", 5000, 5020, 5020, 0.0f},
        {"the first call measures from the start", 5000, 5000, 5050, 0.05f},
        {"a day up, 5 ms", 86400000, 86400000, 86400005, 0.005f},
        {"49 days up, 5 ms", 4233600000u, 4233600000u, 4233600005u, 0.005f},
        {"across the wrap", 4294967000u, 4294967290u, 10, 0.016f},
        {"a stall is capped", 5000, 5000, 65000, 0.1f},
        {"100 ms is not capped", 5000, 5000, 5100, 0.1f},
        {"99 ms", 5000, 5000, 5099, 0.099f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testplatform::setMilliseconds(c.start);
        startClocks();
        EXPECT_EQ(tickInterval, 0.0f);
        testplatform::setMilliseconds(c.first);
        updateTickClock();
        testplatform::setMilliseconds(c.second);
        updateTickClock();
        EXPECT_EQ(tickInterval, c.interval);
        EXPECT_EQ(lastTick, static_cast<uint32_t>(c.second - c.start));
    }
}

TEST_F(FrameTimerTest, FourKeptTicksBoundTheNextByTheLowerOfTheirTwoMiddleOnes) {
    // An even count of kept ticks has two middle ones: the lower sets the bound (three times
    // it, never below 100 ms), so that a rate that just fell is not yet taken for the usual one.
    struct Case {
        const char* name;
        uint32_t kept[4];  // milliseconds of the four ticks since the clocks started
        uint32_t next;
        float interval;    // of the next tick
    };
    const Case cases[] = {
        {"two fast, two slow: the fast bound", {10, 10, 200, 200}, 300, 0.1f},
        {"middles 40 and 60: 120 ms", {40, 60, 40, 60}, 150, 0.12f},
        {"kept out of order: middles 50 and 70", {70, 30, 90, 50}, 200, 0.15f},
        {"within the bound: as measured", {70, 30, 90, 50}, 140, 0.14f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testplatform::setMilliseconds(1000);
        startClocks();
        uint32_t now = 1000;
        for (const uint32_t tick : c.kept) {
            now += tick;
            testplatform::setMilliseconds(now);
            updateTickClock();
        }
        testplatform::setMilliseconds(now + c.next);
        updateTickClock();
        EXPECT_EQ(tickInterval, c.interval);
    }
}

TEST_F(FrameTimerTest, FortyNineDaysUpTicksKeepTheirLength) {
    // 199 ticks of 5 ms each: as float seconds since boot, 192 of them measured 0 and the
    // rest 0.5 s.
    testplatform::setMilliseconds(4233600000u);
    startClocks();
    updateTickClock();
    for (uint32_t i = 1; i < 200; ++i) {
        testplatform::setMilliseconds(4233600000u + 5 * i);
        updateTickClock();
        ASSERT_EQ(tickInterval, 0.005f) << "tick " << i;
    }
}

}  // namespace
