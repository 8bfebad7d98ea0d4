// options_test.cpp - options.txt as the start-up reads it: the five values and the defaults
// each failure falls back to, and the window and pixel format that follow from them.
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/application.h"
#include "app/build_info.h"
#include "app/options.h"
#include "app/start_up.h"
#include "test_support.h"

namespace {

using testplatform::messageBoxes;

class OptionsTest : public StartUpTest {};

struct OptionsCase {
    const char* name;
    const char* contents;  // null: no options.txt at all
    const char* expectedBox;
    int width, height, viewDistance, colorBits;
    bool fullscreen;
    std::string standardError = "";  // all of it: one line for each failure without a box
};

// The window's class and title, of the version CMake's project() gives.
const std::string title = "Tarvok v" TARVOK_VERSION;
const char* const cantOpenOptions = "Can't Open Options file, reverting to defaults.";
const char* const cantReadOptions = "Can't Read Options File, reverting to defaults.";

std::string farPlaneLine(const char* far) {
    return std::string("Tarvok: options.txt: far plane distance ") + far +
           " is not beyond the near plane (1); using 200\n";
}

std::string scanStopLine(int position) {
    return "Tarvok: options.txt: value " + std::to_string(position) +
           " is not a 32-bit whole number; it and the values after it keep their defaults\n";
}

TEST_F(OptionsTest, OptionsFileTable) {
    const OptionsCase cases[] = {
        {"missing", nullptr, "Can't Open Options file, reverting to defaults.", 640, 480, 200, 24,
         false},
        {"fullscreen", "800 600 500 16 1", nullptr, 800, 600, 500, 16, true},
        {"fifth value 2 is windowed", "800 600 500 16 2", nullptr, 800, 600, 500, 16, false},
        {"two values", "1024 768", nullptr, 1024, 768, 200, 24, false},
        {"five lines", "800\n600\n\t500\n16\n1\n", nullptr, 800, 600, 500, 16, true},
        {"word first", "wide 600 500 16 1", cantReadOptions, 640, 480, 200, 24, false},
        {"word later keeps what came before", "1024 tall 500", nullptr, 1024, 480, 200, 24,
         false, scanStopLine(2)},
        {"empty", "", nullptr, 640, 480, 200, 24, false},
        {"trailing text ignored", "800 600 500 32 0 extra words", nullptr, 800, 600, 500, 32,
         false},
        {"FIFO", fifoInput, cantOpenOptions, 640, 480, 200, 24, false},
        {"directory", directoryInput, cantOpenOptions, 640, 480, 200, 24, false},
        {"device", deviceInput, cantOpenOptions, 640, 480, 200, 24, false},
        {"read error", readErrorInput, cantReadOptions, 640, 480, 200, 24, false},
        // A number beyond 32 bits is no number: first, it is a word first; later, it stops
        // the scan as a word does.
        {"largest 32-bit far plane", "800 600 2147483647 16 1", nullptr, 800, 600, 2147483647,
         16, true},
        {"2147483648 first", "2147483648 600 500 16 1", cantReadOptions, 640, 480, 200, 24,
         false},
        {"4294967808 later", "800 600 4294967808 16 1", nullptr, 800, 600, 200, 24, false,
         scanStopLine(3)},
        {"-2147483649 later", "800 600 500 -2147483649 1", nullptr, 800, 600, 500, 24, false,
         scanStopLine(4)},
        // A far plane at or before the near plane (1) would show nothing, or have no limit.
        {"far 0", "800 600 0 16 1", nullptr, 800, 600, 200, 16, true, farPlaneLine("0")},
        {"far 1", "800 600 1 16 1", nullptr, 800, 600, 200, 16, true, farPlaneLine("1")},
        {"far -5", "800 600 -5 16 1", nullptr, 800, 600, 200, 16, true, farPlaneLine("-5")},
        {"far 2", "800 600 2 16 1", nullptr, 800, 600, 2, 16, true},
    };
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE(c.name);
        testplatform::reset();
        std::remove("options.txt");
        if (c.contents != nullptr) {
            makeInput("options.txt", c.contents);
        }
        testplatform::queueClose();
        testing::internal::CaptureStderr();
        EXPECT_EQ(withinTenSeconds([] { return runViewer("scene.txt", nullptr); }), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.standardError);

        EXPECT_EQ(application.width, c.width);
        EXPECT_EQ(application.height, c.height);
        EXPECT_EQ(application.viewDistance, c.viewDistance);
        EXPECT_EQ(application.colorBits, c.colorBits);
        EXPECT_EQ(application.fullscreen, c.fullscreen);
        EXPECT_TRUE(application.showFps);
        EXPECT_TRUE(application.texturing);
        EXPECT_FALSE(application.lighting);

        // The first box, if any, is the options file's; the scene's own box follows it.
        const auto& boxes = messageBoxes();
        if (c.expectedBox != nullptr) {
            ASSERT_GE(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.expectedBox);
            EXPECT_EQ(boxes[0].caption, "Error");
        }
        const size_t sceneBoxes = 1;  // scene.txt does not exist in these runs
        EXPECT_EQ(boxes.size(), (c.expectedBox != nullptr ? 1u : 0u) + sceneBoxes);

        // The window and the pixel format follow the options.
        const auto& calls = testplatform::calls();
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_NE(std::find(calls.begin(), calls.end(),
                            "createWindow " + title + " '" + title + "' " + size +
                                (c.fullscreen ? " popup" : " overlapped")),
                  calls.end());
        EXPECT_NE(std::find(calls.begin(), calls.end(),
                            "choosePixelFormat " + std::to_string(c.colorBits)),
                  calls.end());
    }
}

TEST_F(OptionsTest, WrittenOptionsReadBackAsTheSameOptions) {
    EXPECT_EQ(optionsFileText(Options{800, 600, 500, 24, false}), "800 600 500 24 0\n");
    for (const Options& options : {defaultOptions, Options{2400, 600, 65536, 16, true}}) {
        ASSERT_TRUE(writeOptionsFile("options.txt", options));
        Application app;
        assignOptions(app, Options{1, 1, 2, 1, !options.fullscreen});
        readOptions(app);
        EXPECT_EQ(app.width, options.width);
        EXPECT_EQ(app.height, options.height);
        EXPECT_EQ(app.viewDistance, options.viewDistance);
        EXPECT_EQ(app.colorBits, options.colorBits);
        EXPECT_EQ(app.fullscreen, options.fullscreen);
    }
    EXPECT_TRUE(testplatform::messageBoxes().empty());
    EXPECT_FALSE(writeOptionsFile("no/such/folder/options.txt", defaultOptions));
}

}  // namespace
