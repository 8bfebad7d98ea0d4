// main_loop_test.cpp - the message loop (one message a look, a frame only on an empty queue,
// resizes, a minimised window) and the frame it draws: the green grid from the start camera.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/application.h"
#include "app/main_loop.h"
#include "app/start_up.h"
#include "camera/camera.h"
#include "math/vector3.h"
#include "test_support.h"

namespace {

class GridTest : public GlTest {};

TEST_F(GridTest, GridIsOneHundredAndOneBatchesOfTwoLines) {
    application.texturing = true;
    application.lighting = false;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-60, 60, -60, 60, -60, 60);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Looking down the y axis so that the plane y = 0 faces the viewer.
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    const std::vector<float> feedback = feedbackOf(GL_3D_COLOR, drawGrid);
    // Each line is GL_LINE_TOKEN followed by two vertices of x, y, z and RGBA.
    const size_t tokenSize = 1 + 2 * 7;
    ASSERT_EQ(feedback.size(), 202 * tokenSize);
    float minX = 1e9f, maxX = -1e9f;
    for (size_t line = 0; line < 202; ++line) {
        const float* token = &feedback[line * tokenSize];
        ASSERT_TRUE(token[0] == GL_LINE_TOKEN || token[0] == GL_LINE_RESET_TOKEN);
        for (int v = 0; v < 2; ++v) {
            const float* vertex = token + 1 + v * 7;
            minX = std::min(minX, vertex[0]);
            maxX = std::max(maxX, vertex[0]);
            EXPECT_EQ(vertex[3], 0.0f);  // pure green
            EXPECT_EQ(vertex[4], 1.0f);
            EXPECT_EQ(vertex[5], 0.0f);
        }
    }
    // Ortho -60..60 maps x = +-50 to window x = 32 +- 50 * 32 / 60.
    EXPECT_NEAR(minX, 32.0f - 50.0f * 32.0f / 60.0f, 1e-3f);
    EXPECT_NEAR(maxX, 32.0f + 50.0f * 32.0f / 60.0f, 1e-3f);

    // Texturing comes back on as the flag says, lighting stays off, the colour is restored.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(colour[2], 1.0f);
}

TEST_F(GridTest, GridLeavesTexturingOffWhenItsFlagIsOff) {
    application.texturing = false;
    application.lighting = true;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-60, 60, -60, 60, -60, 60);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const std::vector<float> feedback = feedbackOf(GL_3D, drawGrid);
    EXPECT_EQ(feedback.size() / (1 + 2 * 3) * 2, 404u);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    application.lighting = false;
}

class LoopTest : public StartUpTest {};

TEST_F(LoopTest, OneMessagePerLookAndAFrameOnlyOnAnEmptyQueue) {
    writeFile("options.txt", "320 240 500");
    std::vector<int> framesAtLook;
    testplatform::setOnEmptyLook([&](int look) {
        framesAtLook.push_back(testplatform::buffersSwapped());
        if (look == 1) {
            // A burst: none of it may be dropped, and no frame comes until it is all handled.
            for (int i = 0; i < 5; ++i) {
                testplatform::queueOther();
            }
            testplatform::queueResize(200, 100);
        }
        if (look == 3) {
            testplatform::queueClose();
        }
    });
    EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
    EXPECT_EQ(testplatform::messagesHandled(), 7);
    EXPECT_EQ(framesAtLook, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(testplatform::buffersSwapped(), 3);
    // A windowed resize reaches the viewport; the configured size stays.
    EXPECT_EQ(application.width, 320);
    EXPECT_EQ(application.height, 240);
}

TEST_F(LoopTest, ResizeFollowsTheClientOnlyWhenWindowed) {
    for (const bool fullscreen : {false, true}) {
        SCOPED_TRACE(fullscreen ? "fullscreen" : "windowed");
        testplatform::reset();
        writeFile("options.txt", fullscreen ? "320 240 500 24 1" : "320 240 500 24 0");
        GLint viewport[4] = {};
        testplatform::setOnEmptyLook([&](int look) {
            if (look == 1) {
                testplatform::queueResize(200, 0);
            } else if (look == 2) {
                glGetIntegerv(GL_VIEWPORT, viewport);
                testplatform::queueClose();
            }
        });
        EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
        EXPECT_EQ(viewport[2], fullscreen ? 320 : 200);
        EXPECT_EQ(viewport[3], fullscreen ? 240 : 1);
    }
}

TEST_F(LoopTest, FrameDrawsTheGridInGreenFromTheStartCamera) {
    writeFile("options.txt", "160 120 500");
    std::vector<unsigned char> pixels(160 * 120 * 4);
    testplatform::setOnEmptyLook([&](int look) {
        if (look == 2) {
            glReadPixels(0, 0, 160, 120, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            testplatform::queueClose();
        }
    });
    EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
    int green = 0, other = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        if (pixels[i] == 0 && pixels[i + 1] == 255 && pixels[i + 2] == 0) {
            ++green;
        } else if (pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 0) {
            ++other;
        }
    }
    EXPECT_GT(green, 500);
    EXPECT_EQ(other, 0);
}

TEST_F(LoopTest, DefaultFarPlaneLeavesTheGridBeyondIt) {
    // From (0, 255, 120) the grid's nearest point is about 260 units deep.
    writeFile("options.txt", "160 120 200");
    std::vector<unsigned char> pixels(160 * 120 * 4, 1);
    testplatform::setOnEmptyLook([&](int look) {
        if (look == 2) {
            glReadPixels(0, 0, 160, 120, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            testplatform::queueClose();
        }
    });
    EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i + 1], 0) << "pixel " << i / 4;
    }
}

TEST_F(LoopTest, HeldKeyAndParkedPointerAtStartUpKeepTheStartView) {
    // An hour up, the pointer where the user left it, W held before the window opened.
    writeFile("options.txt", "800 600 500");
    application.camera = Camera();
    testplatform::setMilliseconds(3600000);
    testplatform::setCursor(1500, 20);
    testplatform::setKeyHeld(0x57, true);
    std::vector<Vector3> positions, views;
    testplatform::setOnEmptyLook([&](int look) {
        positions.push_back(application.camera.position);
        views.push_back(application.camera.view);
        testplatform::setMilliseconds(3600000 + 20 * static_cast<uint32_t>(look));
        if (look == 4) {
            testplatform::queueClose();
        }
    });
    EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
    ASSERT_EQ(positions.size(), 4u);
    // After the first tick: the start view, not turned and not moved.
    for (const size_t i : {0u, 1u}) {
        EXPECT_EQ(positions[i].y, 255.0f);
        EXPECT_EQ(positions[i].z, 120.0f);
        EXPECT_EQ(views[i].x, 0.0f);
        EXPECT_EQ(views[i].y, 0.0f);
        EXPECT_EQ(views[i].z, 0.0f);
    }
    // Then one unit a tick (20 ms at 50 a second), not the hour since boot.
    const float stepY = static_cast<float>(255.0 / std::sqrt(255.0 * 255.0 + 120.0 * 120.0));
    EXPECT_NEAR(positions[2].y, 255.0f - stepY, 1e-4);
    EXPECT_NEAR(positions[3].y, 255.0f - 2 * stepY, 1e-4);
    ASSERT_FALSE(testplatform::cursorWarps().empty());
    EXPECT_EQ(testplatform::cursorWarps()[0].x, 400);
    EXPECT_EQ(testplatform::cursorWarps()[0].y, 300);
}

TEST_F(LoopTest, MinimisedWindowWaitsForMessagesInsteadOfDrawing) {
    writeFile("options.txt", "160 120 500");
    testplatform::setMinimized(true);
    testplatform::setOnEmptyLook([&](int look) {
        if (look == 5) {
            testplatform::setMinimized(false);  // restored
        }
        if (look == 7) {
            testplatform::queueClose();
        }
    });
    EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
    EXPECT_EQ(testplatform::messageWaits(), (std::vector<int>{100, 100, 100, 100}));
    EXPECT_EQ(testplatform::buffersSwapped(), 3);
}

}  // namespace
