// cursor_home_test.cpp - where the mouse look holds the pointer: the middle of the part of the
// window's client area that is on the screen, on a scripted window, screen and cursor.
#include <gtest/gtest.h>

#include <cmath>

#include "app/application.h"
#include "app/frame_timer.h"
#include "app/main_loop.h"
#include "camera/camera.h"
#include "platform_test.h"

namespace {

double headingOf(const Camera& camera) {
    return std::atan2(double(camera.view.x) - camera.position.x,
                      double(camera.view.z) - camera.position.z);
}

const double pi = std::acos(-1.0);

// The start camera, not yet homed, and a window made with the configured size, placed on the
// screen as each case has it.
class CursorHomeTest : public ::testing::Test {
protected:
    void SetUp() override { testplatform::reset(); }
    void TearDown() override {
        testplatform::reset();
        application.hwnd = nullptr;
    }

    void openWindowAt(int x, int y, int width, int height) {
        testplatform::reset();
        application.width = width;
        application.height = height;
        application.fullscreen = false;
        application.hwnd =
            platformCreateWindow("class", "title", width, height, 32, false, nullptr);
        ASSERT_NE(application.hwnd, nullptr);
        testplatform::setWindowPlace(x, y);
        startClocks();
        camera = Camera();
        camera.place(0, 255, 120, 0, 0, 0, 0, 1, 0);
    }

    Camera camera;
};

TEST_F(CursorHomeTest, HomeIsTheMiddleOfTheClientAreaOnTheScreen) {
    struct Case {
        const char* name;
        int x, y, width, height;           // the client area on the screen
        int left, top, right, bottom;      // the screen
        int hx, hy;
    };
    const Case cases[] = {
        {"at the corner of a larger screen: the middle of the size", 0, 0, 800, 600,
         0, 0, 1024, 768, 400, 300},
        {"odd sizes round down", 0, 0, 801, 601, 0, 0, 1024, 768, 400, 300},
        {"below a title bar, right of a frame", 4, 23, 800, 600, 0, 0, 1024, 768, 404, 323},
        {"wider and taller than twice the screen", 0, 0, 2400, 1600, 0, 0, 1024, 768, 512, 384},
        {"wider, under a frame", 4, 23, 2400, 600, 0, 0, 1024, 768, 514, 323},
        {"partly beyond the left and top edges", -300, -100, 800, 600, 0, 0, 1024, 768,
         250, 250},
        {"ending on the screen's right edge", 224, 0, 800, 600, 0, 0, 1024, 768, 624, 300},
        {"its one left column on the screen", 1023, 0, 800, 600, 0, 0, 1024, 768, 1023, 300},
        {"on a second screen to the right", 2000, 100, 800, 600, 1920, 0, 3840, 1080,
         2400, 400},
        {"on a screen left of the first, overhanging its right edge", -1000, 50, 2000, 600,
         -1280, 0, 0, 1024, -500, 350},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openWindowAt(c.x, c.y, c.width, c.height);
        testplatform::setScreen(c.left, c.top, c.right, c.bottom);
        // Parked anywhere on the screen: only sent home.
        testplatform::setCursor(c.left + 3, c.top + 7);
        camera.applyMouseLook(cameraInput());
        ASSERT_EQ(testplatform::cursorWarps().size(), 1u);
        EXPECT_EQ(testplatform::cursorWarps()[0].x, c.hx);
        EXPECT_EQ(testplatform::cursorWarps()[0].y, c.hy);
        EXPECT_EQ(camera.view.x, 0.0f);
        // Motion counts from that point, and the pointer stays where the warp put it: twenty
        // ticks turn the view once, 50 pixels right (0.1 rad), and never again.
        testplatform::setCursor(c.hx + 50, c.hy);
        for (int tick = 0; tick < 20; ++tick) {
            camera.applyMouseLook(cameraInput());
        }
        EXPECT_NEAR(headingOf(camera), pi - 0.1, 1e-4);
        EXPECT_EQ(testplatform::cursorWarps().size(), 2u);
    }
}

TEST_F(CursorHomeTest, AWindowOffTheScreenHoldsNothingAndTurnsNothing) {
    // A client area that only touches an edge of the screen has no pixel on it.
    struct Case {
        const char* name;
        int x, y;  // the client area's place; 800 x 600 on a screen of 1024 x 768
    };
    const Case cases[] = {
        {"right of the screen", 1100, 0},
        {"touching the right edge", 1024, 0},
        {"touching the bottom edge", 100, 768},
        {"touching the left edge", -800, 100},
        {"touching the top edge", 100, -600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openWindowAt(c.x, c.y, 800, 600);
        testplatform::setScreen(0, 0, 1024, 768);
        testplatform::setCursor(700, 300);
        for (int tick = 0; tick < 3; ++tick) {
            camera.applyMouseLook(cameraInput());
        }
        EXPECT_TRUE(testplatform::cursorWarps().empty());
        EXPECT_EQ(camera.view.x, 0.0f);
        EXPECT_EQ(camera.view.y, 0.0f);
    }
    // Back on the screen (its left 24 columns): the pointer is sent home before it counts.
    testplatform::setWindowPlace(1000, 0);
    camera.applyMouseLook(cameraInput());
    ASSERT_EQ(testplatform::cursorWarps().size(), 1u);
    EXPECT_EQ(testplatform::cursorWarps()[0].x, 1012);
    EXPECT_EQ(testplatform::cursorWarps()[0].y, 300);
    EXPECT_EQ(camera.view.x, 0.0f);
}

TEST_F(CursorHomeTest, AHomeThatMovesOnlySendsThePointerThere) {
    // Moved by a drag or a resize, the window's middle is elsewhere: the pointer, still at the
    // old home, is no motion of the user's.
    openWindowAt(0, 0, 800, 600);
    testplatform::setCursor(400, 300);
    camera.applyMouseLook(cameraInput());
    ASSERT_EQ(testplatform::cursorWarps().size(), 1u);
    testplatform::setWindowPlace(100, 50);
    camera.applyMouseLook(cameraInput());
    testplatform::queueResize(1000, 700);
    int quitCode = 0;
    platformTakeMessage(quitCode);
    camera.applyMouseLook(cameraInput());
    ASSERT_EQ(testplatform::cursorWarps().size(), 3u);
    EXPECT_EQ(testplatform::cursorWarps()[1].x, 500);
    EXPECT_EQ(testplatform::cursorWarps()[1].y, 350);
    EXPECT_EQ(testplatform::cursorWarps()[2].x, 600);
    EXPECT_EQ(testplatform::cursorWarps()[2].y, 400);
    EXPECT_EQ(camera.view.x, 0.0f);
    EXPECT_EQ(camera.view.y, 0.0f);
    EXPECT_EQ(camera.view.z, 0.0f);
}

TEST_F(CursorHomeTest, WhereTheSystemCannotSayTheMiddleOfTheConfiguredSize) {
    openWindowAt(300, 200, 640, 480);
    testplatform::setClientOnScreenFails(true);
    testplatform::setCursor(10, 10);
    camera.applyMouseLook(cameraInput());
    ASSERT_EQ(testplatform::cursorWarps().size(), 1u);
    EXPECT_EQ(testplatform::cursorWarps()[0].x, 320);
    EXPECT_EQ(testplatform::cursorWarps()[0].y, 240);
}

}  // namespace
