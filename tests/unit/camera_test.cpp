// camera_test.cpp - mouse look, key movement and the tick, on scripted cursor, keys and clock.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "app/application.h"
#include "app/frame_timer.h"
#include "camera/camera.h"
#include "platform_test.h"

namespace {

const int vkLeft = 0x25, vkUp = 0x26, vkRight = 0x27, vkDown = 0x28;
const int vkA = 0x41, vkD = 0x44, vkS = 0x53, vkW = 0x57;

struct Dir {
    double x, y, z;
};

Dir directionOf(const Camera& camera) {
    return {double(camera.view.x) - camera.position.x, double(camera.view.y) - camera.position.y,
            double(camera.view.z) - camera.position.z};
}

double lengthOf(const Dir& d) { return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z); }

// Right-handed rotation of d by angle about the unit axis a, in double.
Dir rotated(const Dir& d, const Dir& a, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double dot = a.x * d.x + a.y * d.y + a.z * d.z;
    const Dir cross = {a.y * d.z - a.z * d.y, a.z * d.x - a.x * d.z, a.x * d.y - a.y * d.x};
    const double k = dot * (1 - c);
    return {d.x * c + cross.x * s + a.x * k, d.y * c + cross.y * s + a.y * k,
            d.z * c + cross.z * s + a.z * k};
}

void expectNear(const Dir& actual, const Dir& expected, double tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void expectEqual(const Vector3& actual, const Vector3& expected) {
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
}

bool isFinite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool isFinite(const Camera& camera) {
    return isFinite(camera.position) && isFinite(camera.view) && isFinite(camera.right) &&
           std::isfinite(accumulatedPitch);
}

const Dir startDirection = {0, -255, -120};
const Dir xAxis = {1, 0, 0};
const Dir yAxis = {0, 1, 0};

// An 800 x 600 configuration (cursor home at (400, 300)), the camera as the scene set-up
// places it, the cursor at home, a fresh tick clock and pitch sum.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        testplatform::reset();
        application.width = 800;
        application.height = 600;
        accumulatedPitch = 0.0f;
        tickInterval = 0.0f;
        lastTick = 0.0f;
        camera.place(0, 255, 120, 0, 0, 0, 0, 1, 0);
        testplatform::setCursor(400, 300);
    }
    void TearDown() override { testplatform::reset(); }

    // A tick whose keys move by 0.02 s at 50 units a second: one unit.
    void tickWithOneUnitSteps() {
        tickInterval = 0.02f;
        camera.tick();
    }

    Camera camera;
};

TEST_F(CameraTest, FirstTickMovesNothingAndStartsTheClock) {
    testplatform::setKeyHeld(vkW, true);
    testplatform::setKeyHeld(vkD, true);
    testplatform::setMilliseconds(5000000);
    camera.tick();
    expectEqual(camera.position, Vector3(0, 255, 120));
    expectEqual(camera.view, Vector3(0, 0, 0));
    expectEqual(camera.right, Vector3(1, 0, 0));
    EXPECT_TRUE(testplatform::cursorWarps().empty());
    // Measured from 0: the next tick's keys are scaled by the whole time since system start.
    EXPECT_EQ(tickInterval, 5000.0f);
}

TEST_F(CameraTest, CursorAtHomeTurnsNothingAndElsewhereIsSentHome) {
    struct Case {
        int width, height, hx, hy;
    };
    const Case cases[] = {{800, 600, 400, 300}, {801, 601, 400, 300}, {640, 480, 320, 240}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        testplatform::reset();
        application.width = c.width;
        application.height = c.height;
        testplatform::setCursor(c.hx, c.hy);
        camera.applyMouseLook();
        EXPECT_TRUE(testplatform::cursorWarps().empty());
        expectEqual(camera.view, Vector3(0, 0, 0));
        EXPECT_EQ(accumulatedPitch, 0.0f);

        testplatform::setCursor(c.hx + 1, c.hy);
        camera.applyMouseLook();
        ASSERT_EQ(testplatform::cursorWarps().size(), 1u);
        EXPECT_EQ(testplatform::cursorWarps()[0].x, c.hx);
        EXPECT_EQ(testplatform::cursorWarps()[0].y, c.hy);
        camera.place(0, 255, 120, 0, 0, 0, 0, 1, 0);
    }
}

TEST_F(CameraTest, TenPixelsRightAndFiveUpTurnsRightAndUp) {
    testplatform::setCursor(410, 295);
    camera.applyMouseLook();
    // yaw -0.02 about +y, pitch 0.01 about the side axis (+x here), pitch first.
    EXPECT_EQ(accumulatedPitch, -0.01f);
    const Dir expected = rotated(rotated(startDirection, xAxis, 0.01), yAxis, -0.02);
    expectNear(directionOf(camera), expected, 1e-3);
    EXPECT_NEAR(lengthOf(directionOf(camera)), lengthOf(startDirection), 1e-3);
    expectEqual(camera.position, Vector3(0, 255, 120));
    ASSERT_EQ(testplatform::cursorWarps().size(), 1u);
    EXPECT_EQ(testplatform::cursorWarps()[0].x, 400);
    EXPECT_EQ(testplatform::cursorWarps()[0].y, 300);
}

TEST_F(CameraTest, PitchPastALimitIsDroppedWholeButTheYawStays) {
    struct Case {
        const char* name;
        float pitchBefore;
        int dx, dy;  // cursor offset from home in pixels, +y down
        float pitchAfter;
        bool pitchTurned;
    };
    const Case cases[] = {
        {"0.99 and 10 px down", 0.99f, 0, 10, 1.0f, false},
        {"-0.99 and 10 px up", -0.99f, 0, -10, -1.0f, false},
        {"clamped, 10 px right still yaws", 0.99f, 10, 10, 1.0f, false},
        {"reaching exactly 1 is not past it", 0.5f, 0, 250, 1.0f, true},
        {"reaching exactly -1 is not past it", -0.5f, 0, -250, -1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testplatform::reset();
        camera.place(0, 255, 120, 0, 0, 0, 0, 1, 0);
        accumulatedPitch = c.pitchBefore;
        testplatform::setCursor(400 + c.dx, 300 + c.dy);
        camera.applyMouseLook();
        EXPECT_EQ(accumulatedPitch, c.pitchAfter);
        Dir expected = startDirection;
        if (c.pitchTurned) {
            expected = rotated(expected, xAxis, -c.dy / 500.0);
        }
        expected = rotated(expected, yAxis, -c.dx / 500.0);
        expectNear(directionOf(camera), expected, 1e-3);
        if (!c.pitchTurned && c.dx == 0) {
            expectEqual(camera.view, Vector3(0, 0, 0));  // a turn by 0 is exact
        }
        EXPECT_EQ(testplatform::cursorWarps().size(), 1u);
    }
}

TEST_F(CameraTest, UnreadableCursorSkipsTheMouseLookForThatTick) {
    testplatform::setCursor(500, 100);
    testplatform::setCursorReadFails(true);
    camera.applyMouseLook();
    EXPECT_TRUE(testplatform::cursorWarps().empty());
    expectEqual(camera.view, Vector3(0, 0, 0));
    EXPECT_EQ(accumulatedPitch, 0.0f);

    testplatform::setCursorReadFails(false);
    camera.applyMouseLook();
    EXPECT_EQ(testplatform::cursorWarps().size(), 1u);
    EXPECT_NE(accumulatedPitch, 0.0f);
}

TEST_F(CameraTest, TurnViewAboutIsRightHandedAboutThePosition) {
    struct Case {
        const char* name;
        float angle, ax, ay, az;
        Dir expected;
    };
    const double halfPi = 1.5707963267948966;
    const Case cases[] = {
        {"quarter turn about +y", float(halfPi), 0, 1, 0, {-1, 0, 0}},
        {"quarter turn about +x looks up", float(halfPi), 1, 0, 0, {0, 1, 0}},
        {"back about -y", float(-halfPi), 0, 1, 0, {1, 0, 0}},
        {"half turn about +z keeps the axis part", float(2 * halfPi), 0, 0, 1, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera.place(10, 20, 30, 10, 20, 29, 0, 1, 0);
        camera.turnViewAbout(c.angle, c.ax, c.ay, c.az);
        expectNear(directionOf(camera), c.expected, 1e-6);
        expectEqual(camera.position, Vector3(10, 20, 30));
        expectEqual(camera.upVector, Vector3(0, 1, 0));
    }
}

TEST_F(CameraTest, KeysMoveOneUnitForTwentyMillisecondsAndAreQueriedInPairs) {
    const double len = lengthOf(startDirection);
    const Dir forwards = {0, -255 / len, -120 / len};
    struct Case {
        const char* name;
        std::vector<int> held;
        Dir offset;
        std::vector<int> queries;
    };
    const std::vector<int> allQueried = {vkUp, vkW, vkDown, vkS, vkLeft, vkA, vkRight, vkD};
    const Case cases[] = {
        {"nothing", {}, {0, 0, 0}, allQueried},
        {"W", {vkW}, forwards, allQueried},
        {"up arrow: W is not asked", {vkUp}, forwards,
         {vkUp, vkDown, vkS, vkLeft, vkA, vkRight, vkD}},
        {"up arrow and W move once", {vkUp, vkW}, forwards,
         {vkUp, vkDown, vkS, vkLeft, vkA, vkRight, vkD}},
        {"S", {vkS}, {-forwards.x, -forwards.y, -forwards.z}, allQueried},
        {"down arrow", {vkDown}, {-forwards.x, -forwards.y, -forwards.z},
         {vkUp, vkW, vkDown, vkLeft, vkA, vkRight, vkD}},
        {"A", {vkA}, {-1, 0, 0}, allQueried},
        {"left arrow", {vkLeft}, {-1, 0, 0}, {vkUp, vkW, vkDown, vkS, vkLeft, vkRight, vkD}},
        {"D", {vkD}, {1, 0, 0}, allQueried},
        {"right arrow", {vkRight}, {1, 0, 0}, {vkUp, vkW, vkDown, vkS, vkLeft, vkA, vkRight}},
        {"W and S cancel", {vkW, vkS}, {0, 0, 0}, allQueried},
        {"A and D cancel", {vkA, vkD}, {0, 0, 0}, allQueried},
        {"W and D", {vkW, vkD}, {1, forwards.y, forwards.z}, allQueried},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testplatform::reset();
        camera.place(0, 255, 120, 0, 0, 0, 0, 1, 0);
        camera.right = Vector3(1, 0, 0);  // as the first tick finds it
        for (const int key : c.held) {
            testplatform::setKeyHeld(key, true);
        }
        tickInterval = 0.02f;
        camera.applyKeys();
        expectNear({camera.position.x, camera.position.y - 255.0, camera.position.z - 120.0},
                   c.offset, 1e-4);
        expectNear(directionOf(camera), startDirection, 1e-4);
        EXPECT_EQ(testplatform::keyQueries(), c.queries);
    }
}

TEST_F(CameraTest, SidewaysMoveKeepsTheHeightWhateverTheSideVector) {
    camera.right = Vector3(0.6f, 0.8f, 0.0f);
    camera.moveSideways(5.0f);
    EXPECT_FLOAT_EQ(camera.position.x, 3.0f);
    EXPECT_EQ(camera.position.y, 255.0f);
    EXPECT_EQ(camera.view.y, 0.0f);
    EXPECT_FLOAT_EQ(camera.view.x, 3.0f);
}

TEST_F(CameraTest, TickMovesSidewaysByTheSideVectorFromBeforeItsTurn) {
    testplatform::setMilliseconds(10000);
    lastTick = 9.98f;
    tickInterval = 0.02f;
    testplatform::setCursor(500, 300);  // 100 px right: yaw -0.2
    testplatform::setKeyHeld(vkD, true);
    camera.tick();
    EXPECT_NEAR(camera.position.x, 1.0, 1e-5);
    EXPECT_EQ(camera.position.z, 120.0f);
    expectNear(directionOf(camera), rotated(startDirection, yAxis, -0.2), 1e-3);
    // The clock runs last: this tick's keys used the interval from before it.
    EXPECT_EQ(tickInterval, static_cast<float>(10.0 - double(9.98f)));
    expectEqual(camera.right, Vector3(1, 0, 0));

    testplatform::setKeyHeld(vkD, false);
    camera.tick();
    const Dir turnedRight = rotated(xAxis, yAxis, -0.2);
    expectNear({camera.right.x, camera.right.y, camera.right.z}, turnedRight, 1e-6);
}

// --- the camera never takes a NaN ------------------------------------------------------------

TEST_F(CameraTest, NoSideVectorKeepsThePreviousAndSkipsThePitch) {
    struct Case {
        const char* name;
        Vector3 position, view;
        int cursorX, cursorY;
        bool noSideAxis;
    };
    const Case cases[] = {
        {"straight down", {0, 100, 0}, {0, 0, 0}, 410, 320, true},
        {"straight up", {0, 0, 0}, {0, 50, 0}, 390, 280, true},
        {"view on the eye", {5, 5, 5}, {5, 5, 5}, 410, 320, true},
        {"cursor at the int limits", {0, 255, 120}, {0, 0, 0}, INT_MAX, INT_MIN, false},
        {"cursor at the other limits", {0, 255, 120}, {0, 0, 0}, INT_MIN, INT_MAX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testplatform::reset();
        accumulatedPitch = 0.0f;
        camera.place(c.position.x, c.position.y, c.position.z, c.view.x, c.view.y, c.view.z, 0,
                     1, 0);
        camera.right = Vector3(1, 0, 0);  // left by an earlier tick
        for (const int key : {vkW, vkA}) {
            testplatform::setKeyHeld(key, true);
        }
        for (int i = 0; i < 5; ++i) {
            testplatform::setCursor(c.cursorX, c.cursorY);
            tickWithOneUnitSteps();
            ASSERT_TRUE(isFinite(camera)) << "tick " << i;
        }
        const Dir d = directionOf(camera);
        if (c.noSideAxis) {
            // The pitch was skipped and the yaw about +y kept the view on the vertical.
            EXPECT_EQ(d.x, 0.0);
            EXPECT_EQ(d.z, 0.0);
            expectEqual(camera.right, Vector3(1, 0, 0));
            // Each tick stepped one unit left along the kept side vector.
            EXPECT_FLOAT_EQ(camera.position.x, c.position.x - 5.0f);
        }
        const Dir placed = {double(c.view.x) - c.position.x, double(c.view.y) - c.position.y,
                            double(c.view.z) - c.position.z};
        EXPECT_NEAR(lengthOf(d), lengthOf(placed), 1e-3);
    }
}

TEST_F(CameraTest, MouseDrivesTheViewStraightDownAndBeyondWithoutNaN) {
    // 2 units short of straight down at this height, so that 9 pixels down (pitch -0.018) turn
    // it exactly vertical.
    camera.place(0, 0, 0, 0, -0x1.bc657ep+6f, -2, 0, 1, 0);
    testplatform::setCursor(400, 309);
    camera.tick();
    ASSERT_EQ(camera.view.x, 0.0f);
    ASSERT_EQ(camera.view.z, 0.0f);
    ASSERT_LT(camera.view.y, 0.0f);
    expectEqual(camera.right, Vector3(1, 0, 0));

    // Pushing on down and sideways finds no side axis: the pitch is skipped, the yaw about +y
    // keeps the view vertical, and A steps along the side vector from before.
    testplatform::setKeyHeld(vkA, true);
    for (int i = 0; i < 10; ++i) {
        testplatform::setCursor(407, 309);
        tickWithOneUnitSteps();
        ASSERT_TRUE(isFinite(camera)) << "tick " << i;
    }
    expectEqual(camera.right, Vector3(1, 0, 0));
    EXPECT_EQ(camera.view.x - camera.position.x, 0.0f);
    EXPECT_EQ(camera.view.z - camera.position.z, 0.0f);
    EXPECT_FLOAT_EQ(camera.position.x, -10.0f);
}

TEST_F(CameraTest, SweepingDownThroughTheVerticalStaysFinite) {
    // From the start orientation, 1.13 rad below the horizon, 10 px down a tick reaches the
    // vertical after about 22 ticks and the pitch limit after 50.
    const double startLength = lengthOf(startDirection);
    bool beyond = false;
    testplatform::setKeyHeld(vkW, true);
    testplatform::setKeyHeld(vkD, true);
    for (int i = 0; i < 60; ++i) {
        testplatform::setCursor(400, 310);
        tickWithOneUnitSteps();
        ASSERT_TRUE(isFinite(camera)) << "tick " << i;
        EXPECT_NEAR(lengthOf(directionOf(camera)), startLength, 1e-2) << "tick " << i;
        beyond = beyond || directionOf(camera).z > 0;
    }
    EXPECT_TRUE(beyond);
    EXPECT_EQ(accumulatedPitch, 1.0f);
}

}  // namespace
