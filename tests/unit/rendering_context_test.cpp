// rendering_context_test.cpp - the window's rendering context, its fullscreen mode and its
// client rectangle when the system refuses them, through the whole start-up.
#include <algorithm>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/start_up.h"
#include "test_support.h"

namespace {

class RenderingContextTest : public StartUpTest {};

// The boxes of the start-up itself (caption "Error"), in order, as "text" strings.
std::vector<std::string> errorBoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : shellBoxes()) {
        texts.push_back(box.text);
    }
    return texts;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST_F(RenderingContextTest, ContextAndDisplayFailuresShowABoxAndQuitAfterTheStartUp) {
    struct Case {
        const char* name;
        const char* options;
        bool contextFails, makeCurrentFails, fullscreenHoldFails;
        std::vector<std::string> boxes;  // the scene box shows that start-up went on past them
    };
    const std::string sceneBox = "Can't read scene file missing.txt";
    const Case cases[] = {
        {"context cannot be created", "800 600 500 24 0", true, false, false,
         {"Can't create an OpenGL rendering context.", sceneBox}},
        {"context cannot be made current", "800 600 500 24 0", false, true, false,
         {"Can't activate the OpenGL rendering context.", sceneBox}},
        // A system that can switch the mode only with the window (SDL) fails there.
        {"fullscreen mode does not hold with the window", "800 600 500 24 1", false, false, true,
         {"Display Mode Not Compatible", sceneBox}},
        {"both: each failure says its own", "800 600 500 24 1", true, false, true,
         {"Display Mode Not Compatible", "Can't create an OpenGL rendering context.", sceneBox}},
        // Only a fullscreen start has a mode to hold.
        {"windowed start asks for no mode", "800 600 500 24 0", false, false, true, {sceneBox}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testplatform::reset();
        writeFile("options.txt", c.options);
        testplatform::setContextCreationFails(c.contextFails);
        testplatform::setMakeCurrentFails(c.makeCurrentFails);
        testplatform::setFullscreenHoldFails(c.fullscreenHoldFails);
        application.camera.place(1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
        const bool quits = c.boxes.size() > 1;
        // Without a quit the default hook closes the window after a few frames.
        EXPECT_EQ(runViewer("missing.txt", nullptr), 0);
        EXPECT_EQ(errorBoxTexts(), c.boxes);
        if (quits) {
            // The quit posted at start-up ends the loop before any frame is drawn.
            EXPECT_EQ(testplatform::buffersSwapped(), 0);
        } else {
            EXPECT_GT(testplatform::buffersSwapped(), 0);
        }
        // Start-up ran to its end: the camera was placed, the scene file looked for.
        EXPECT_EQ(application.camera.position.y, 255.0f);
        // A context that was made is released again, whatever became of it.
        const auto& calls = testplatform::calls();
        const bool deleted =
            std::find(calls.begin(), calls.end(), "deleteContext") != calls.end();
        EXPECT_EQ(deleted, !c.contextFails);
    }
}

TEST_F(RenderingContextTest, UnreadableClientRectTakesTheKnownSizeAndSaysSo) {
    writeFile("options.txt", "800 600 500 24 0");
    testplatform::setClientRectFails(true);
    // What an earlier run left: a rectangle nobody read must not reach the projection.
    application.clientRect = ClientRect{0, 0, -7, 3};
    ClientRect atStart{};
    GlMatrix projectionAtStart{};
    ClientRect afterResize{};
    testplatform::setOnEmptyLook([&](int look) {
        if (look == 1) {
            atStart = application.clientRect;
            projectionAtStart = readMatrix(GL_PROJECTION_MATRIX);
            testplatform::queueResize(300, 200);
        } else if (look == 2) {
            afterResize = application.clientRect;
            testplatform::queueClose();
        }
    });
    testing::internal::CaptureStderr();
    const int exitCode = runViewer("missing.txt", nullptr);
    const std::string printed = testing::internal::GetCapturedStderr();

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(atStart.right, 800);
    EXPECT_EQ(atStart.bottom, 600);
    // gluPerspective's x scale is its y scale over the aspect ratio 800 / 600.
    EXPECT_NEAR(projectionAtStart.m[0], projectionAtStart.m[5] * 600.0f / 800.0f, 1e-5f);
    EXPECT_EQ(afterResize.right, 300);
    EXPECT_EQ(afterResize.bottom, 200);
    // One line each time, and no box: the viewer goes on with a sound size.
    std::vector<std::string> rectLines;
    for (const std::string& line : linesOf(printed)) {
        if (line.find("client area") != std::string::npos) {
            rectLines.push_back(line);
        }
    }
    const std::vector<std::string> expected = {
        "Tarvok: the window's client area cannot be read; taking the configured 800 x 600",
        "Tarvok: the window's client area cannot be read; taking the new size 300 x 200",
    };
    EXPECT_EQ(rectLines, expected);
    EXPECT_EQ(errorBoxTexts(), std::vector<std::string>{"Can't read scene file missing.txt"});
}

}  // namespace
