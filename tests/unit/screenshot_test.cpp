// screenshot_test.cpp - F12's file: the PNG decoded back is the frame read back, rows from the
// top; a second one in the same second takes the next name and leaves the first alone; a
// working directory that takes no file sends it beside the scene, and where neither does the
// failure is one line; through the real loop, a press writes one file and says where.
#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/overlay.h"
#include "app/screenshot.h"
#include "app/start_up.h"
#include "base/opengl.h"
#include "platform_test.h"
#include "stb_decode.h"
#include "test_support.h"
#include "tga_fixtures.h"

namespace {

const int vkF12 = 0x7B;

std::tm someTime() {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    return t;
}

std::vector<uint8_t> frameTopDown(int width, int height) {
    std::vector<uint8_t> gl(static_cast<size_t>(width * height * 3));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, gl.data());
    std::vector<uint8_t> rows;
    for (int y = height - 1; y >= 0; --y) {
        rows.insert(rows.end(), gl.begin() + 3 * width * y, gl.begin() + 3 * width * (y + 1));
    }
    return rows;
}

class ScreenshotTest : public StartUpTest {};

TEST_F(ScreenshotTest, ThePngIsTheFrameReadBackAndASecondOneTakesTheNextName) {
    char name[screenshotNameSize];
    screenshotName(someTime(), 1, name);
    EXPECT_STREQ(name, "tarvok-20240102-030405.png");
    screenshotName(someTime(), 12, name);
    EXPECT_STREQ(name, "tarvok-20240102-030405-12.png");

    // An odd width, so that rows are not 4-byte multiples, and a block in each corner.
    const int width = 61;
    const int height = 40;
    ASSERT_TRUE(testplatform::makeOffscreenContext(width, height));
    glViewport(0, 0, width, height);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 10, 5);  // bottom-left, red
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(width - 7, height - 9, 7, 9);  // top-right, white
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    const std::vector<uint8_t> expected = frameTopDown(width, height);

    char written[lookedUpPathSize];
    char problem[lookedUpPathSize];
    ASSERT_TRUE(writeScreenshot("scene.txt", someTime(), written, problem)) << problem;
    EXPECT_STREQ(written, "tarvok-20240102-030405.png");
    int w = 0;
    int h = 0;
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(decode8(written, 3, w, h, decoded));
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    EXPECT_TRUE(decoded == expected);
    // The file's first row is the top of the picture: white at its right, red at the bottom.
    EXPECT_EQ(decoded[3 * (width - 1)], 255);
    EXPECT_EQ(decoded[3 * (width - 1) + 2], 255);
    const size_t bottomLeft = 3 * static_cast<size_t>(width) * (height - 1);
    EXPECT_EQ(decoded[bottomLeft], 255);
    EXPECT_EQ(decoded[bottomLeft + 2], 0);

    // The same second again, another frame: the next name, the first file as it was.
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(writeScreenshot("scene.txt", someTime(), written, problem)) << problem;
    EXPECT_STREQ(written, "tarvok-20240102-030405-2.png");
    std::vector<uint8_t> first;
    ASSERT_TRUE(decode8("tarvok-20240102-030405.png", 3, w, h, first));
    EXPECT_TRUE(first == expected);
    ASSERT_TRUE(decode8(written, 3, w, h, decoded));
    EXPECT_TRUE(decoded == std::vector<uint8_t>(expected.size(), 0));
}

TEST_F(ScreenshotTest, WithoutAWritableWorkingDirectoryItGoesBesideTheSceneOrFailsInOneLine) {
    ASSERT_TRUE(testplatform::makeOffscreenContext(16, 16));
    glViewport(0, 0, 16, 16);
    glClear(GL_COLOR_BUFFER_BIT);
    const std::string scenes = dir + "/scenes";
    std::filesystem::create_directory(scenes);
    // A working directory that is gone takes no file, whoever runs the test.
    std::filesystem::create_directory("gone");
    std::filesystem::current_path("gone");
    std::filesystem::remove(dir + "/gone");
    char written[lookedUpPathSize];
    char problem[lookedUpPathSize];
    const std::string scenePath = scenes + "/scene.txt";
    ASSERT_TRUE(writeScreenshot(scenePath.c_str(), someTime(), written, problem)) << problem;
    EXPECT_EQ(std::string(written), scenes + "/tarvok-20240102-030405.png");
    EXPECT_TRUE(std::filesystem::is_regular_file(written));
    // A scene in the working directory itself: nowhere else to go.
    EXPECT_FALSE(writeScreenshot("scene.txt", someTime(), written, problem));
    EXPECT_STREQ(problem, "tarvok-20240102-030405.png: No such file or directory");
    // As the viewer tells it (no scene path: the start-up's is empty here): one line, and no
    // notice.
    overlay = Overlay{};
    testing::internal::CaptureStderr();
    requestScreenshot();
    writeAskedScreenshot(1000);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("Tarvok: The screenshot cannot be written (tarvok-", 0), 0u) << said;
    EXPECT_NE(said.find(".png: No such file or directory)\n"), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1);
    EXPECT_STREQ(overlay.notice, "");
    std::filesystem::current_path(dir);
}

TEST_F(ScreenshotTest, F12InTheLoopWritesOneFileAndSaysWhere) {
    writeFile("options.txt", "64 48 500 24 0");
    writeFile("quad.tga", tgafixtures::header(2, 2, 2, 24) + tgafixtures::bgrQuad());
    writeFile("map.raw", std::string(33 * 33, '\x40'));
    writeFile("scene.txt", "map.raw 33 33 2 quad.tga start=16,60,60,16,0,16");
    std::string notice;
    testplatform::setOnEmptyLook([&](int look) {
        testplatform::setMilliseconds(1000 + 20 * static_cast<uint32_t>(look));
        // A press held with two repeats: one screenshot.
        if (look == 2) {
            testplatform::queueKeyPress(vkF12);
            testplatform::queueKeyPress(vkF12, true);
            testplatform::queueKeyPress(vkF12, true);
            testplatform::queueKeyRelease(vkF12);
        }
        if (look == 5) {
            notice = overlay.notice;
            testplatform::queueClose();
        }
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("tarvok-", 0) == 0) files.push_back(name);
    }
    ASSERT_EQ(files.size(), 1u);
    const std::string& name = files[0];
    EXPECT_EQ(name.size(), std::string("tarvok-YYYYMMDD-HHMMSS.png").size());
    EXPECT_EQ(notice, "Screenshot " + name);
    EXPECT_EQ(said, "Tarvok: screenshot written to " + name + "\n");
    int w = 0;
    int h = 0;
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(decode8(name, 3, w, h, decoded));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
}

}  // namespace
