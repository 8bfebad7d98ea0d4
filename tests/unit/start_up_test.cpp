// start_up_test.cpp - the viewer's start-up and shut-down: the order of the window system's
// calls, windowed and fullscreen, the failures it shows and carries on past, and where the
// camera starts.
#include <algorithm>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/build_info.h"
#include "app/start_up.h"
#include "camera/camera.h"
#include "test_support.h"

namespace {

using testplatform::messageBoxes;

// The window class and the title: the version is the one CMake's project() gives.
const std::string title = "Tarvok v" TARVOK_VERSION;

// The close is queued before the viewer starts, so the run needs no frame hook and still returns
// 0. The last field of options.txt, 0 here and 1 in the fullscreen test, is what separates the two
// call lists.
TEST_F(StartUpTest, WindowedStartRunsInOrderAndShutsDownOnce) {
    writeFile("options.txt", "640 480 500 24 0");
    testplatform::queueClose();
    EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
    // The whole list is compared, so a call that is repeated, missing or added fails as surely as
    // one out of order. That is how a second shut-down would show.
    const std::vector<std::string> expected = {
        "register " + title,
        "createWindow " + title + " '" + title + "' 640x480 overlapped",
        "getDevice",
        "choosePixelFormat 24",
        "setPixelFormat",
        "createContext",
        "makeCurrent",
        "makeCurrent none",
        "deleteContext",
        "releaseDevice",
        "unregister " + title,
    };
    EXPECT_EQ(testplatform::calls(), expected);
    EXPECT_EQ(application.clientRect.right, 640);
    EXPECT_EQ(application.clientRect.bottom, 480);
}

TEST_F(StartUpTest, FullscreenSwitchesBeforeTheWindowAndRestoresAfter) {
    // The fields reach the calls below: 800 and 600 the mode and the window, 16 the pixel format,
    // and the final 1 the switch to fullscreen with a popup window.
    writeFile("options.txt", "800 600 500 16 1");
    testplatform::queueClose();
    EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
    // The mode is switched before the window exists and restored only after the context and device
    // are released; the cursor follows the mode both times.
    const std::vector<std::string> expected = {
        "register " + title,
        "switchMode 800x600",
        "hideCursor",
        "createWindow " + title + " '" + title + "' 800x600 popup",
        "getDevice",
        "choosePixelFormat 16",
        "setPixelFormat",
        "createContext",
        "makeCurrent",
        "makeCurrent none",
        "deleteContext",
        "releaseDevice",
        "restoreMode",
        "showCursor",
        "unregister " + title,
    };
    EXPECT_EQ(testplatform::calls(), expected);
}

// Each row breaks one step of a fullscreen start and expects exactly one box, yet the exit code
// stays 0.
TEST_F(StartUpTest, StartUpFailures) {
    struct Case {
        const char* name;
        bool enumFails, modeRefused, chooseFails, setFails;
        const char* box;
        int framesAtMost;  // a quit posted at start-up ends the loop before any frame
    };
    // Compared with EXPECT_LE, a limit of 0 means no frame at all, while the 100 of the unreadable
    // mode is only a ceiling: that failure lets the loop run.
    const Case cases[] = {
        {"mode refused", false, true, false, false, "Display Mode Not Compatible", 0},
        {"mode not readable", true, false, false, false, "Could Not Enum Display Settings", 100},
        {"no pixel format", false, false, true, false, "ChoosePixelFormat failed", 0},
        {"pixel format not set", false, false, false, true, "SetPixelFormat failed", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testplatform::reset();
        writeFile("options.txt", "800 600 500 24 1");
        writeFile("scene.txt", "h.raw 4 4 2 t.tga");
        testplatform::setDisplaySwitch(c.enumFails, c.modeRefused);
        testplatform::setPixelFormatFails(c.chooseFails, c.setFails);
        EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
        const auto boxes = shellBoxes();
        // ASSERT, because the next line indexes the first box; a wrong count ends the test and
        // skips the remaining rows.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.box);
        EXPECT_LE(testplatform::buffersSwapped(), c.framesAtMost);
        // Start-up runs to its end whatever failed: the context is asked for all the same.
        const auto& calls = testplatform::calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "createContext"), calls.end());
    }
}

// Unlike the failures above, this one returns 1 and stops before the device is asked for. No close
// is queued, so the viewer must return by itself.
TEST_F(StartUpTest, WindowThatCannotBeCreatedEndsWithOneAndNoBox) {
    writeFile("options.txt", "640 480");
    testplatform::setWindowCreationFails(true);
    EXPECT_EQ(runViewer("scene.txt", nullptr), 1);
    EXPECT_TRUE(messageBoxes().empty());
    const auto& calls = testplatform::calls();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "getDevice"), calls.end());
}

TEST_F(StartUpTest, CameraIsPlacedAndItsFirstTickFindsTheSideVector) {
    writeFile("options.txt", "640 480 500");
    application.camera = Camera();  // as the process starts it
    bool checkedBeforeTick = false;
    // The expectations inside the hook run at the first empty look at the message queue. The close
    // is queued there too, and the side vector still gets its value before the viewer returns.
    testplatform::setOnEmptyLook([&](int look) {
        if (look == 1) {
            // Set-up is done and no tick has run yet.
            const Camera& camera = application.camera;
            EXPECT_EQ(camera.position.x, 0.0f);
            EXPECT_EQ(camera.position.y, 255.0f);
            EXPECT_EQ(camera.position.z, 120.0f);
            EXPECT_EQ(camera.view.x, 0.0f);
            EXPECT_EQ(camera.view.y, 0.0f);
            EXPECT_EQ(camera.view.z, 0.0f);
            EXPECT_EQ(camera.upVector.y, 1.0f);
            EXPECT_EQ(camera.right.x, 0.0f);
            EXPECT_EQ(camera.speed, 50.0f);
            checkedBeforeTick = true;
            testplatform::queueClose();
        }
    });
    EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
    // Without this, a hook that never ran would let its expectations pass unnoticed.
    EXPECT_TRUE(checkedBeforeTick);
    // From (0, 255, 120) to the origin the direction is (0, -255, -120); crossed with up (0, 1, 0)
    // it gives (120, 0, 0), which is (1, 0, 0) at unit length.
    EXPECT_EQ(application.camera.right.x, 1.0f);
    EXPECT_EQ(application.camera.right.y, 0.0f);
    EXPECT_EQ(application.camera.right.z, 0.0f);
}

TEST_F(StartUpTest, TheCameraStartsWhereTheSceneSaysAndFliesAtItsSpeed) {
    struct Case {
        const char* scene;
        float eye[3];
        float target[3];
        float speed;
    };
    // start= lists the eye and then the target, three numbers each. Rows without it expect the
    // default eye, target and speed of 50.
    const Case cases[] = {
        {"h.raw 8 8 2 t.tga", {0, 255, 120}, {0, 0, 0}, 50},
        {"h.raw 8 8 2 t.tga start=100,40.5,-30,100,0,200 speed=12.5", {100, 40.5f, -30},
         {100, 0, 200}, 12.5f},
        // A scene that stops short starts where a five-value scene would.
        {"h.raw 8 8", {0, 255, 120}, {0, 0, 0}, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        writeFile("options.txt", "640 480 500 24 0");
        // 64 bytes fill the 8 x 8 samples each scene names.
        writeFile("h.raw", std::string(64, '\x10'));
        writeFile("scene.txt", c.scene);
        testplatform::queueClose();
        // Standard error is captured and dropped: only the camera is judged here, not what the run
        // reports.
        testing::internal::CaptureStderr();
        EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
        testing::internal::GetCapturedStderr();
        // The application object outlives the run, so its camera can be read afterwards. Exact
        // comparison works because values such as 40.5 and 12.5 have no rounding in a float.
        const Camera& camera = application.camera;
        EXPECT_EQ(camera.position.x, c.eye[0]);
        EXPECT_EQ(camera.position.y, c.eye[1]);
        EXPECT_EQ(camera.position.z, c.eye[2]);
        EXPECT_EQ(camera.view.x, c.target[0]);
        EXPECT_EQ(camera.view.y, c.target[1]);
        EXPECT_EQ(camera.view.z, c.target[2]);
        EXPECT_EQ(camera.speed, c.speed);
    }
}

}  // namespace
