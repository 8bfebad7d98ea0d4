// escape_key_test.cpp - a press of Escape closes the viewer through the close box's own path:
// the same shutdown, windowed and fullscreen, and exit code 0; no other key closes it.
#include <string>
#include <vector>

#include "app/start_up.h"
#include "test_support.h"

namespace {

const int vkEscape = 0x1B;

class EscapeKeyTest : public StartUpTest {
protected:
    // The run's platform calls, exit code and frames, ended by what `close` queues at the
    // second empty look (a frame has been drawn by then).
    struct Run {
        std::vector<std::string> calls;
        int exitCode;
        int frames;
    };
    Run runClosedBy(const char* options, void (*close)()) {
        testplatform::reset();
        writeFile("options.txt", options);
        testplatform::setOnEmptyLook([close](int look) {
            if (look == 2) {
                close();
            } else if (look > 50) {
                testplatform::queueClose();  // the key did nothing: end the run all the same
            }
        });
        testing::internal::CaptureStderr();
        const int exitCode = runViewer("scene.txt", nullptr);
        testing::internal::GetCapturedStderr();
        return Run{testplatform::calls(), exitCode, testplatform::buffersSwapped()};
    }
};

TEST_F(EscapeKeyTest, EscapeShutsDownAsTheCloseBoxDoes) {
    for (const char* options : {"640 480 500 24 0", "800 600 500 24 1"}) {
        SCOPED_TRACE(options);
        const Run closeBox = runClosedBy(options, [] { testplatform::queueClose(); });
        const Run escape = runClosedBy(options, [] { testplatform::queueKeyPress(vkEscape); });
        EXPECT_EQ(escape.exitCode, 0);
        EXPECT_EQ(escape.calls, closeBox.calls);
        // The loop ends at the press as at the close, not frames later.
        EXPECT_EQ(escape.frames, closeBox.frames);
        EXPECT_LT(escape.frames, 5);
    }
}

TEST_F(EscapeKeyTest, NoOtherKeyCloses) {
    // Home and the movement keys, Return (which closes a box), Space, Q, and codes beside
    // Escape's and of no key.
    for (const int key : {0x24, 0x26, 0x57, 0x0D, 0x20, 0x51, 0x1A, 0x1C, 0}) {
        SCOPED_TRACE(key);
        testplatform::reset();
        writeFile("options.txt", "640 480 500 24 0");
        int looks = 0;
        testplatform::setOnEmptyLook([&looks, key](int look) {
            looks = look;
            if (look == 2) {
                testplatform::queueKeyPress(key);
            } else if (look == 5) {
                testplatform::queueClose();
            }
        });
        testing::internal::CaptureStderr();
        EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(looks, 5);
        EXPECT_EQ(testplatform::buffersSwapped(), 5);
    }
}

}  // namespace
