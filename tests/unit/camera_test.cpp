// camera_test.cpp - mouse look, key movement and the tick, on scripted cursor, keys and clock;
// and the look-at matrix the camera gives the GL.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "app/application.h"
#include "app/frame_timer.h"
#include "app/main_loop.h"
#include "camera/camera.h"
#include "platform_test.h"
#include "test_support.h"

namespace {

// The Win32 codes, spelled out here so that a wrong value in the product's table shows.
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
    return isFinite(camera.position) && isFinite(camera.view) && isFinite(camera.right);
}

// Radians above the horizon (negative below), and the heading about +y.
double elevationOf(const Dir& d) { return std::atan2(d.y, std::hypot(d.x, d.z)); }
double headingOf(const Dir& d) { return std::atan2(d.x, d.z); }

const Dir startDirection = {0, -255, -120};
const Dir xAxis = {1, 0, 0};
const Dir yAxis = {0, 1, 0};

// 1.13 rad below the horizon.
const double startElevation = std::atan2(-255.0, 120.0);

// An 800 x 600 configuration (cursor home at (400, 300): no window to place it by, so the
// middle of the configured size), the camera as the scene set-up places it, the cursor already
// sent home once, the window focused, fresh clocks.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        testplatform::reset();
        application.hwnd = nullptr;
        application.width = 800;
        application.height = 600;
        startClocks();
        camera.place(0, 255, 120, 0, 0, 0, 0, 1, 0);
        camera.cursorHomed = true;
        camera.homeX = 400;
        camera.homeY = 300;
        testplatform::setCursor(400, 300);
    }
    void TearDown() override { testplatform::reset(); }

    // A tick whose keys move by 0.02 s at 50 units a second: one unit.
    void tickWithOneUnitSteps() {
        tickInterval = 0.02f;
        tickCamera(camera);
    }

    Camera camera;
};

TEST_F(CameraTest, FirstTickShowsTheStartViewWhereverTheCursorWas) {
    // The pointer where the user left it on a 1920 x 1080 desktop, W held, an hour up.
    testplatform::setMilliseconds(3600000);
    startClocks();
    camera = Camera();
    camera.place(0, 255, 120, 0, 0, 0, 0, 1, 0);
    testplatform::setCursor(960, 540);
    testplatform::setKeyHeld(vkW, true);
    testplatform::setMilliseconds(3600030);
    tickCamera(camera);
    expectEqual(camera.position, Vector3(0, 255, 120));
    expectEqual(camera.view, Vector3(0, 0, 0));
    expectEqual(camera.right, Vector3(1, 0, 0));
    // Only sent home: the offset it had was not the user's motion.
    ASSERT_EQ(testplatform::cursorWarps().size(), 1u);
    EXPECT_EQ(testplatform::cursorWarps()[0].x, 400);
    EXPECT_EQ(testplatform::cursorWarps()[0].y, 300);
    // Measured from the start of the clocks, not from the system's.
    EXPECT_EQ(tickInterval, 0.03f);

    // The next tick counts motion from home, and the keys move by the first interval.
    testplatform::setCursor(410, 300);
    testplatform::setMilliseconds(3600050);
    tickCamera(camera);
    expectNear(directionOf(camera), rotated(startDirection, yAxis, -0.02), 1e-3);
    EXPECT_NEAR(lengthOf({camera.position.x, camera.position.y - 255.0,
                          camera.position.z - 120.0}),
                1.5, 1e-4);
}

TEST_F(CameraTest, HeldKeyAfterAStallMovesAtMostATenthOfASecondsWorth) {
    struct Case {
        const char* name;
        uint32_t clockStart;  // system milliseconds when the clocks start
        uint32_t firstTick, secondTick;
        float secondInterval;
    };
    const Case cases[] = {
        {"slow start-up, an hour up", 3600000, 3601500, 3601520, 0.02f},
        {"a 5 s drag of the window", 1000, 1020, 6020, 0.1f},
        {"exactly the cap", 1000, 1020, 1120, 0.1f},
        {"49.7 days up, across the counter's wrap", 4294967000u, 4294967290u, 10, 0.016f},
        {"49 days up, 5 ms ticks stay 5 ms", 4233600000u, 4233600005u, 4233600010u, 0.005f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testplatform::reset();
        testplatform::setMilliseconds(c.clockStart);
        startClocks();
        camera.place(0, 255, 120, 0, 0, 0, 0, 1, 0);
        testplatform::setKeyHeld(vkW, true);
        testplatform::setMilliseconds(c.firstTick);
        tickCamera(camera);
        EXPECT_LE(tickInterval, 0.1f);
        testplatform::setMilliseconds(c.secondTick);
        tickCamera(camera);
        EXPECT_EQ(tickInterval, c.secondInterval);
        // The third tick's step is the second interval at 50 units a second.
        const Vector3 before = camera.position;
        tickCamera(camera);
        const double moved = lengthOf({double(camera.position.x) - before.x,
                                       double(camera.position.y) - before.y,
                                       double(camera.position.z) - before.z});
        EXPECT_NEAR(moved, 50.0 * c.secondInterval, 1e-3);
        EXPECT_LE(moved, 5.0 + 1e-3);
    }
}

TEST_F(CameraTest, WithoutTheFocusNothingTurnsMovesOrWarps) {
    testplatform::setFocus(false);
    testplatform::setKeyHeld(vkW, true);
    testplatform::setCursor(700, 100);
    for (int i = 0; i < 3; ++i) {
        tickWithOneUnitSteps();
    }
    expectEqual(camera.position, Vector3(0, 255, 120));
    expectEqual(camera.view, Vector3(0, 0, 0));
    EXPECT_TRUE(testplatform::cursorWarps().empty());

    // The focus back: the pointer is sent home before it counts, so the view does not jump
    // by where it was left; a key still held acts again at once (the system's next repeat
    // of it is the window's).
    testplatform::setFocus(true);
    testplatform::setKeyHeld(vkW, true);
    tickWithOneUnitSteps();
    ASSERT_EQ(testplatform::cursorWarps().size(), 1u);
    EXPECT_EQ(testplatform::cursorWarps()[0].x, 400);
    expectNear(directionOf(camera), startDirection, 1e-4);
    EXPECT_NEAR(camera.position.y, 255.0 - 255.0 / lengthOf(startDirection), 1e-4);

    testplatform::setCursor(400, 290);
    tickWithOneUnitSteps();
    EXPECT_NEAR(elevationOf(directionOf(camera)), startElevation + 0.02, 1e-4);

    // A minimised window has no focus either.
    testplatform::setMinimized(true);
    testplatform::setCursor(400, 250);
    tickWithOneUnitSteps();
    EXPECT_EQ(testplatform::cursorWarps().size(), 2u);
    EXPECT_NEAR(elevationOf(directionOf(camera)), startElevation + 0.02, 1e-4);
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
        camera.homeX = c.hx;
        camera.homeY = c.hy;
        testplatform::setCursor(c.hx, c.hy);
        camera.applyMouseLook(cameraInput());
        EXPECT_TRUE(testplatform::cursorWarps().empty());
        expectEqual(camera.view, Vector3(0, 0, 0));

        testplatform::setCursor(c.hx + 1, c.hy);
        camera.applyMouseLook(cameraInput());
        ASSERT_EQ(testplatform::cursorWarps().size(), 1u);
        EXPECT_EQ(testplatform::cursorWarps()[0].x, c.hx);
        EXPECT_EQ(testplatform::cursorWarps()[0].y, c.hy);
        camera.place(0, 255, 120, 0, 0, 0, 0, 1, 0);
    }
}

TEST_F(CameraTest, TenPixelsRightAndFiveUpTurnsRightAndUp) {
    testplatform::setCursor(410, 295);
    camera.applyMouseLook(cameraInput());
    // yaw -0.02 about +y, pitch 0.01 about the side axis (+x here), pitch first.
    const Dir expected = rotated(rotated(startDirection, xAxis, 0.01), yAxis, -0.02);
    expectNear(directionOf(camera), expected, 1e-3);
    EXPECT_NEAR(lengthOf(directionOf(camera)), lengthOf(startDirection), 1e-3);
    expectEqual(camera.position, Vector3(0, 255, 120));
    ASSERT_EQ(testplatform::cursorWarps().size(), 1u);
    EXPECT_EQ(testplatform::cursorWarps()[0].x, 400);
    EXPECT_EQ(testplatform::cursorWarps()[0].y, 300);
}

TEST_F(CameraTest, ElevationStaysWithinOneRadianOfTheHorizon) {
    struct Case {
        const char* name;
        double elevationBefore;  // radians; the view 100 units long, heading -z
        int dx, dy;              // cursor offset from home in pixels, +y down
        double elevationAfter;
    };
    const Case cases[] = {
        {"start view, 10 px down: already past the limit", startElevation, 0, 10, startElevation},
        {"start view, 10 px up: back towards it", startElevation, 0, -10, startElevation + 0.02},
        {"start view, 10 px right and down still yaws", startElevation, 10, 10, startElevation},
        {"start view, 1500 px up stops at the upper limit", startElevation, 0, -1500, 1.0},
        {"horizon, 500 px up reaches the limit exactly", 0.0, 0, -500, 1.0},
        {"0.99, 10 px up stops at 1", 0.99, 0, -10, 1.0},
        {"-0.99, 10 px down stops at -1", -0.99, 0, 10, -1.0},
        {"at the limit, 10 px down turns", 1.0, 0, 10, 0.98},
        {"0.3, 10 px up is free", 0.3, 0, -10, 0.32},
        {"nearly straight down, down does nothing", -1.55, 0, 9, -1.55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testplatform::reset();
        const float y = static_cast<float>(100 * std::sin(c.elevationBefore));
        const float z = static_cast<float>(-100 * std::cos(c.elevationBefore));
        camera.place(0, 255, 120, 0, 255 + y, 120 + z, 0, 1, 0);
        testplatform::setCursor(400 + c.dx, 300 + c.dy);
        camera.applyMouseLook(cameraInput());
        const Dir d = directionOf(camera);
        EXPECT_NEAR(elevationOf(d), c.elevationAfter, 1e-4);
        EXPECT_NEAR(headingOf(d), headingOf(rotated({0, 0, -1}, yAxis, -c.dx / 500.0)), 1e-4);
        EXPECT_NEAR(lengthOf(d), 100.0, 1e-3);
        EXPECT_EQ(testplatform::cursorWarps().size(), 1u);
    }
}

TEST_F(CameraTest, SweepsUpAndDownNeverPassTheVerticalNorFlipTheHeading) {
    const double startLength = lengthOf(startDirection);
    testplatform::setKeyHeld(vkW, true);
    testplatform::setKeyHeld(vkD, true);
    double lowest = 0.0;
    double highest = -2.0;
    for (const int dy : {10, -10, 7, 10}) {
        for (int i = 0; i < 150; ++i) {
            testplatform::setCursor(400, 300 + dy);
            tickWithOneUnitSteps();
            ASSERT_TRUE(isFinite(camera)) << "tick " << i;
            const Dir d = directionOf(camera);
            EXPECT_NEAR(lengthOf(d), startLength, 1e-2) << "tick " << i;
            // Still facing -z: the heading never flips.
            ASSERT_LT(d.z, 0.0) << "dy " << dy << " tick " << i;
            lowest = std::min(lowest, elevationOf(d));
            highest = std::max(highest, elevationOf(d));
        }
    }
    EXPECT_NEAR(highest, 1.0, 1e-5);
    EXPECT_NEAR(lowest, startElevation, 1e-5);
    // The last sweep down ends at the lower limit, not at the start view's elevation.
    EXPECT_NEAR(elevationOf(directionOf(camera)), -1.0, 1e-5);
}

TEST_F(CameraTest, UnreadableCursorSkipsTheMouseLookForThatTick) {
    testplatform::setCursor(500, 100);
    testplatform::setCursorReadFails(true);
    camera.applyMouseLook(cameraInput());
    EXPECT_TRUE(testplatform::cursorWarps().empty());
    expectEqual(camera.view, Vector3(0, 0, 0));

    testplatform::setCursorReadFails(false);
    camera.applyMouseLook(cameraInput());
    EXPECT_EQ(testplatform::cursorWarps().size(), 1u);
    EXPECT_NE(camera.view.x, 0.0f);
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

TEST_F(CameraTest, KeysMoveOneUnitForTwentyMillisecondsAndEachPairOnce) {
    const double len = lengthOf(startDirection);
    const Dir forwards = {0, -255 / len, -120 / len};
    struct Case {
        const char* name;
        std::vector<int> held;
        Dir offset;
    };
    const Case cases[] = {
        {"nothing", {}, {0, 0, 0}},
        {"W", {vkW}, forwards},
        {"up arrow", {vkUp}, forwards},
        {"up arrow and W move once", {vkUp, vkW}, forwards},
        {"S", {vkS}, {-forwards.x, -forwards.y, -forwards.z}},
        {"down arrow", {vkDown}, {-forwards.x, -forwards.y, -forwards.z}},
        {"A", {vkA}, {-1, 0, 0}},
        {"left arrow", {vkLeft}, {-1, 0, 0}},
        {"D", {vkD}, {1, 0, 0}},
        {"right arrow", {vkRight}, {1, 0, 0}},
        {"W and S cancel", {vkW, vkS}, {0, 0, 0}},
        {"A and D cancel", {vkA, vkD}, {0, 0, 0}},
        {"W and D", {vkW, vkD}, {1, forwards.y, forwards.z}},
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
        camera.applyKeys(tickInterval);
        expectNear({camera.position.x, camera.position.y - 255.0, camera.position.z - 120.0},
                   c.offset, 1e-4);
        expectNear(directionOf(camera), startDirection, 1e-4);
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
    lastTick = 9975;
    tickInterval = 0.02f;
    testplatform::setCursor(500, 300);  // 100 px right: yaw -0.2
    testplatform::setKeyHeld(vkD, true);
    tickCamera(camera);
    EXPECT_NEAR(camera.position.x, 1.0, 1e-5);
    EXPECT_EQ(camera.position.z, 120.0f);
    expectNear(directionOf(camera), rotated(startDirection, yAxis, -0.2), 1e-3);
    // The clock runs last: this tick's keys used the interval from before it.
    EXPECT_EQ(tickInterval, 0.025f);
    expectEqual(camera.right, Vector3(1, 0, 0));

    testplatform::setKeyHeld(vkD, false);
    tickCamera(camera);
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

// --- the look-at matrix, on a real Mesa context ---------------------------------------------

class CameraGlTest : public GlTest {};

TEST_F(CameraGlTest, LookAtAfterPlacementMatchesGluLookAt) {
    Camera camera;
    camera.place(0, 255, 120, 0, 0, 0, 0, 1, 0);
    glLoadIdentity();
    camera.applyLookAt();
    const GlMatrix actual = readMatrix(GL_MODELVIEW_MATRIX);
    glLoadIdentity();
    gluLookAt(0, 255, 120, 0, 0, 0, 0, 1, 0);
    expectMatricesNear(actual, readMatrix(GL_MODELVIEW_MATRIX));
}

}  // namespace
