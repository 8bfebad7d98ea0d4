// home_key_test.cpp - the Home key: back to the start view after a flight, exactly, with no turn
// from the pointer on the tick after; a tap between two ticks acts once, and only with the
// focus; the start view the scene's start= word gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/application.h"
#include "app/frame_timer.h"
#include "app/main_loop.h"
#include "app/start_up.h"
#include "camera/camera.h"
#include "platform_test.h"
#include "test_support.h"

namespace {

// The Win32 codes, spelled out here so that a wrong value in the product's enum shows.
const int vkHome = 0x24;
const int vkLeft = 0x25, vkUp = 0x26, vkRight = 0x27, vkDown = 0x28;
const int vkA = 0x41, vkD = 0x44, vkS = 0x53, vkW = 0x57;

// Bit for bit: the start picture comes back only from the very same floats.
void expectSameBits(const Vector3& actual, const Vector3& expected) {
    EXPECT_EQ(bitsOf(actual.x), bitsOf(expected.x));
    EXPECT_EQ(bitsOf(actual.y), bitsOf(expected.y));
    EXPECT_EQ(bitsOf(actual.z), bitsOf(expected.z));
}

bool sameView(const Camera& a, const Vector3& position, const Vector3& view) {
    return a.position.x == position.x && a.position.y == position.y &&
           a.position.z == position.z && a.view.x == view.x && a.view.y == view.y &&
           a.view.z == view.z;
}

// No window: the pointer's home is the middle of the configured 800 x 600, (400, 300). A scene's
// start view, kept as the start-up keeps it; the clocks run 20 ms a tick.
class HomeKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        testplatform::reset();
        application.hwnd = nullptr;
        application.width = 800;
        application.height = 600;
        testplatform::setMilliseconds(1000);
        startClocks();
        now = 1000;
        camera = Camera();
        camera.place(100, 40.5f, -30, 100, 0, 200, 0, 1, 0);
        camera.keepAsStart();
        start = camera.position;
        startView = camera.view;
    }
    void TearDown() override { testplatform::reset(); }

    // One tick 20 ms after the last, with the pointer `dx` pixels right and `dy` down of home.
    void tick(int dx = 0, int dy = 0) {
        now += 20;
        testplatform::setMilliseconds(now);
        testplatform::setCursor(400 + dx, 300 + dy);
        tickCamera(camera);
    }

    Camera camera;
    Vector3 start;
    Vector3 startView;
    uint32_t now;
};

TEST_F(HomeKeyTest, AFlightEndsAtTheStartViewAndTheNextTickTurnsNothing) {
    tick();  // the pointer is sent home
    testplatform::setKeyHeld(vkW, true);
    testplatform::setKeyHeld(vkD, true);
    for (int i = 0; i < 10; ++i) {
        tick(40, -15);
    }
    ASSERT_FALSE(sameView(camera, start, startView));
    // Up vector turned too, as nothing but Home puts it back.
    camera.upVector = Vector3(0.0f, 0.0f, 1.0f);

    // Home with the keys still held and the pointer moved on the same tick: neither stays.
    testplatform::setKeyHeld(vkHome, true);
    tick(30, 10);
    expectSameBits(camera.position, start);
    expectSameBits(camera.view, startView);
    expectSameBits(camera.upVector, Vector3(0.0f, 1.0f, 0.0f));

    // The pointer moved between that tick and the next: it is only sent home, no jump.
    testplatform::setKeyHeld(vkHome, false);
    testplatform::setKeyHeld(vkW, false);
    testplatform::setKeyHeld(vkD, false);
    const size_t warps = testplatform::cursorWarps().size();
    tick(25, 5);
    expectSameBits(camera.position, start);
    expectSameBits(camera.view, startView);
    ASSERT_EQ(testplatform::cursorWarps().size(), warps + 1);
    EXPECT_EQ(testplatform::cursorWarps().back().x, 400);
    EXPECT_EQ(testplatform::cursorWarps().back().y, 300);

    // From there on the mouse turns again.
    tick(50, 0);
    EXPECT_EQ(camera.position.x, start.x);
    EXPECT_NE(camera.view.x, startView.x);
}

TEST_F(HomeKeyTest, ATapBetweenTwoTicksActsOnceAndOnlyWithTheFocus) {
    tick();
    testplatform::setKeyHeld(vkW, true);
    tick();
    tick();
    testplatform::setKeyHeld(vkW, false);
    ASSERT_FALSE(sameView(camera, start, startView));

    // Down and up between two ticks, as a short tap at a few frames a second: never held when
    // a tick looks, still taken, once.
    testplatform::queueTap(vkHome);
    int quitCode = 0;
    while (platformTakeMessage(quitCode) == MessageLook::handled) {
    }
    tick();
    expectSameBits(camera.position, start);
    testplatform::setKeyHeld(vkW, true);
    tick();
    tick();
    testplatform::setKeyHeld(vkW, false);
    const Vector3 flown = camera.position;
    ASSERT_FALSE(sameView(camera, start, startView));

    // Without the focus no key is the viewer's: a tap then is dropped, and does not act once
    // the focus is back either.
    testplatform::setFocus(false);
    testplatform::setKeyHeld(vkHome, true);
    testplatform::setKeyHeld(vkHome, false);
    tick();
    testplatform::setFocus(true);
    tick();
    expectSameBits(camera.position, flown);
}

// Through the real start-up: the start view is the scene's start= word, or the default one,
// whatever the flight before Home.
class HomeKeyStartUpTest : public StartUpTest {};

TEST_F(HomeKeyStartUpTest, HomeGoesBackToTheScenesStartView) {
    struct Case {
        const char* scene;
        Vector3 eye;
        Vector3 target;
    };
    const Case cases[] = {
        {"h.raw 8 8 2 t.tga start=100,40.5,-30,100,0,200", {100, 40.5f, -30}, {100, 0, 200}},
        {"h.raw 8 8 2 t.tga", {0, 255, 120}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        testplatform::reset();
        writeFile("options.txt", "640 480 500 24 0");
        writeFile("h.raw", std::string(64, '\x10'));
        writeFile("scene.txt", c.scene);
        bool flew = false;
        bool checked = false;
        testplatform::setOnEmptyLook([&](int look) {
            testplatform::setMilliseconds(static_cast<uint32_t>(50 * look));
            testplatform::setCursor(320 + look, 240);  // a turn on every tick
            testplatform::setKeyHeld(vkW, look < 8);
            testplatform::setKeyHeld(vkHome, look == 8);
            if (look == 8) {
                flew = !sameView(application.camera, c.eye, c.target);
            } else if (look == 9) {
                checked = true;
                expectSameBits(application.camera.position, c.eye);
                expectSameBits(application.camera.view, c.target);
                expectSameBits(application.camera.upVector, Vector3(0, 1, 0));
                testplatform::queueClose();
            }
        });
        testing::internal::CaptureStderr();
        EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(flew);
        EXPECT_TRUE(checked);
    }
}

}  // namespace
