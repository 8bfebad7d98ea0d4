// camera_tick_test.cpp - how far a held key flies through the real tick at steady frame rates,
// after stalls and across a change of rate, on a scripted millisecond clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "app/application.h"
#include "app/frame_timer.h"
#include "app/main_loop.h"
#include "camera/camera.h"
#include "platform_test.h"

namespace {

const int vkW = 0x57;
const uint32_t anHourUp = 3600000;

// The camera level at y = 10, looking along -z, W held, the pointer at home (no window: the
// middle of the configured 800 x 600), the clocks started an hour after boot.
class CameraTickTest : public ::testing::Test {
protected:
    void SetUp() override {
        testplatform::reset();
        application.hwnd = nullptr;
        application.width = 800;
        application.height = 600;
        testplatform::setCursor(400, 300);
        testplatform::setKeyHeld(vkW, true);
        testplatform::setMilliseconds(anHourUp);
        startClocks();
        now = 0;
        camera.place(0, 10, 0, 0, 10, -1, 0, 1, 0);
    }
    void TearDown() override { testplatform::reset(); }

    // One tick `milliseconds` after the previous one; returns how far it flew.
    double tickAfter(uint32_t milliseconds) {
        now += milliseconds;
        testplatform::setMilliseconds(anHourUp + now);
        const float before = camera.position.z;
        tickCamera(camera);
        return double(before) - camera.position.z;
    }

    Camera camera;
    uint32_t now;  // milliseconds since the clocks started
};

// The tick at frame k of a steady rate comes at k * 1000 / rate ms, on a clock of whole ms.
uint32_t frameTime(int64_t k, int rate) { return static_cast<uint32_t>(k * 1000 / rate); }

TEST_F(CameraTickTest, SteadyFramesFlyAtFiftyUnitsASecondFromTwoToAThousandASecond) {
    for (const int rate : {2, 3, 5, 8, 10, 15, 24, 30, 60, 144, 240, 1000}) {
        SCOPED_TRACE(testing::Message() << rate << " frames a second");
        SetUp();
        std::vector<double> moved;  // by each tick
        for (int64_t k = 1; k <= 5 * rate; ++k) {
            moved.push_back(tickAfter(frameTime(k, rate) - frameTime(k - 1, rate)));
        }
        // Each tick's keys fly by the interval measured at the end of the tick before: from the
        // third tick on, all of it (the first has no interval yet, and the second flies by the
        // time from the start of the clocks, which counts a tenth of a second at most).
        EXPECT_EQ(moved[0], 0.0);
        for (int64_t k = 3; k <= 5 * rate; ++k) {
            const double interval = (frameTime(k - 1, rate) - frameTime(k - 2, rate)) / 1000.0;
            EXPECT_NEAR(moved[k - 1], 50.0 * interval, 1e-4) << "tick " << k;
            if (std::abs(moved[k - 1] - 50.0 * interval) > 1e-4) {
                break;  // one line for the rate, not one a tick
            }
        }
        // Seconds 1 to 5: 200 units, up to the rounding of the millisecond clock.
        double flown = 0.0;
        for (int64_t k = rate + 1; k <= 5 * rate; ++k) {
            flown += moved[k - 1];
        }
        EXPECT_NEAR(flown, 50.0 * (frameTime(5 * rate - 1, rate) - frameTime(rate - 1, rate)) /
                               1000.0,
                    0.05);
        EXPECT_NEAR(flown, 200.0, 50.0 * 2 / rate + 0.05);
    }
}

TEST_F(CameraTickTest, AStallCountsAsThreeUsualFramesOrATenthOfASecondWhicheverIsLonger) {
    struct Case {
        const char* name;
        int rate;
        uint32_t stall;      // milliseconds of the tick that stalls
        uint32_t countedAs;  // what its keys fly by, at 50 units a second
    };
    const Case cases[] = {
        {"a 5 s window drag at 60 a second", 60, 5000, 100},
        {"a 5 s window drag at 1000 a second", 1000, 5000, 100},
        {"a 300 ms hitch at 30 a second (33 ms frames)", 30, 300, 100},
        {"an hour minimised at 60 a second", 60, 3600000, 100},
        {"a 5 s drag at 10 a second", 10, 5000, 300},
        {"a 5 s drag at 2 a second", 2, 5000, 1500},
        {"a frame three times the usual counts in full", 10, 300, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (int64_t k = 1; k <= 2 * c.rate; ++k) {
            tickAfter(frameTime(k, c.rate) - frameTime(k - 1, c.rate));
        }
        const uint32_t usual = 1000 / c.rate;
        tickAfter(c.stall);
        EXPECT_EQ(tickInterval, static_cast<float>(c.countedAs / 1000.0));
        // Its keys fly in the next tick; a second stall right after is bounded the same way,
        // and the frames after it count in full again.
        EXPECT_NEAR(tickAfter(c.stall), 50.0 * c.countedAs / 1000.0, 1e-4);
        EXPECT_NEAR(tickAfter(usual), 50.0 * c.countedAs / 1000.0, 1e-4);
        EXPECT_NEAR(tickAfter(usual), 50.0 * usual / 1000.0, 1e-4);
        EXPECT_NEAR(tickAfter(usual), 50.0 * usual / 1000.0, 1e-4);
    }
}

TEST_F(CameraTickTest, FramesThatTurnSlowCountInFullFromTheFifthOn) {
    // 60 a second, then 4: the seven-tick median follows once four slow ticks are in it.
    for (int64_t k = 1; k <= 120; ++k) {
        tickAfter(frameTime(k, 60) - frameTime(k - 1, 60));
    }
    std::vector<float> counted;
    for (int slow = 1; slow <= 8; ++slow) {
        tickAfter(250);
        counted.push_back(tickInterval);
    }
    EXPECT_EQ(counted, (std::vector<float>{0.1f, 0.1f, 0.1f, 0.1f, 0.25f, 0.25f, 0.25f, 0.25f}));
}

}  // namespace
