// test_support.h - fixtures shared by the unit tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "app/application.h"
#include "app/frame_timer.h"
#include "app/start_up.h"
#include "app/window.h"
#include "base/opengl.h"
#include "platform_test.h"
#include "terrain/lod_terrain.h"
#include "terrain/terrain.h"
#include "terrain/tiled_terrain.h"
#include "tga_fixtures.h"
#include "visibility/frustum.h"

// Puts a global the product never re-makes back to a newly constructed one.
template <typename T>
void renew(T& object) {
    object.~T();
    new (&object) T();
}

// The core's globals as a new process finds them, so that no test sees what another left: a
// start-up's terrain, scene, camera or clock. Its GL objects go with the context current now.
inline void resetCoreGlobals() {
    Application& a = application;
    a.width = a.height = a.viewDistance = a.colorBits = 0;
    a.fullscreen = a.showFps = a.lighting = a.texturing = false;
    a.hwnd = nullptr;
    a.clientRect = ClientRect{};
    a.hdc = nullptr;
    a.hglrc = nullptr;
    a.hinstance = nullptr;
    renew(a.font);
    a.frameTimer = FrameTimer();
    a.camera = Camera();
    a.exaggerationSteps = 0;
    a.exaggeration = 1.0f;
    a.showPosition = false;
    renew(terrain);
    lodTerrain.clear();
    lodTerrain.holes = false;
    tiledTerrain.clear();
    frustum = Frustum{};
    scene = SceneFile{};
    sceneComplete = false;
    tickInterval = 0.0f;
    lastTick = 0;
    multitextureSupported = false;
}

// Each test runs in a new, empty working directory with a fresh test backend.
class ScratchDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        testplatform::reset();
        resetCoreGlobals();
        previousDir = std::filesystem::current_path();
        char pattern[] = "/tmp/tarvok-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::filesystem::current_path(dir);
    }

    void TearDown() override {
        resetCoreGlobals();
        testplatform::reset();
        std::filesystem::current_path(previousDir);
        // A test may leave a FIFO, a read-only file or a link to /dev/null behind: all go.
        std::error_code error;
        std::filesystem::remove_all(dir, error);
        EXPECT_FALSE(error) << dir << ": " << error.message();
    }

    // Writes a file relative to the scratch directory and returns its name.
    std::string writeFile(const std::string& name, const std::string& contents) {
        std::FILE* file = std::fopen(name.c_str(), "wb");
        EXPECT_NE(file, nullptr) << name;
        if (file != nullptr) {
            std::fwrite(contents.data(), 1, contents.size(), file);
            std::fclose(file);
        }
        return name;
    }

    std::string dir;

private:
    std::filesystem::path previousDir;
};

// A float's bits: comparing them tells apart the signs of zero and every last rounding.
inline std::uint32_t bitsOf(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// One integer of GL state; -1 if the GL leaves it unwritten.
inline GLint integer(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

struct GlMatrix {
    float m[16];
};

inline GlMatrix readMatrix(GLenum which) {
    GlMatrix matrix{};
    glGetFloatv(which, matrix.m);
    return matrix;
}

// Everything that `draw` sends, as GL feedback with the given vertex type.
template <typename Draw>
std::vector<float> feedbackOf(GLenum type, Draw draw, int capacity = 1 << 20) {
    std::vector<float> buffer(static_cast<size_t>(capacity));
    glFeedbackBuffer(capacity, type, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "feedback buffer overflowed";
    buffer.resize(used > 0 ? static_cast<size_t>(used) : 0);
    return buffer;
}

// A scratch directory and a current 64 x 64 offscreen context.
class GlTest : public ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        ASSERT_TRUE(testplatform::makeOffscreenContext(64, 64));
    }
};

inline void expectMatricesNear(const GlMatrix& actual, const GlMatrix& expected) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-6f * (1.0f + std::fabs(expected.m[i])))
            << "element " << i;
    }
}

// Start-up builds the font from Data/Font/baseFont.tga: a black image gives it no message box
// and adds nothing to the frames these tests read back.
class StartUpTest : public ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        ASSERT_EQ(mkdir("Data", 0755), 0);
        ASSERT_EQ(mkdir("Data/Font", 0755), 0);
        writeFile("Data/Font/baseFont.tga",
                  tgafixtures::header(2, 16, 8, 24) + std::string(16 * 8 * 3, '\0'));
    }

    // Puts at `name` what a table row asks for: one of the marks below, or the contents of a
    // regular file. A path that is not a regular file counts as one that cannot be opened; a
    // file that fails part-way as one that cannot be read.
    void makeInput(const std::string& name, const std::string& contents) {
        if (contents == fifoInput) {
            ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);  // with no writer, opening it blocks
        } else if (contents == directoryInput) {
            ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
        } else if (contents == deviceInput) {
            ASSERT_EQ(symlink("/dev/null", name.c_str()), 0);
        } else if (contents == readErrorInput) {
            // A regular file whose first byte the kernel refuses to read (EIO at address 0).
            ASSERT_EQ(symlink("/proc/self/mem", name.c_str()), 0);
        } else {
            writeFile(name, contents);
        }
    }

    static constexpr const char* fifoInput = "<fifo>";
    static constexpr const char* directoryInput = "<directory>";
    static constexpr const char* deviceInput = "<device>";
    static constexpr const char* readErrorInput = "<read error>";
};

// A FIFO that a reader opened as a file would hold the test for good: the alarm ends the run.
template <typename Body>
auto withinTenSeconds(Body body) {
    alarm(10);
    auto result = body();
    alarm(0);
    return result;
}

// The start-up's own boxes ("Error"), leaving out those of the readers it calls.
inline std::vector<testplatform::MessageBox> shellBoxes() {
    std::vector<testplatform::MessageBox> boxes;
    for (const auto& box : testplatform::messageBoxes()) {
        if (box.caption == "Error") {
            boxes.push_back(box);
        }
    }
    return boxes;
}
