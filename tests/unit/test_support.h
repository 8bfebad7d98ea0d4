// test_support.h - fixtures shared by the unit tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/opengl.h"
#include "platform_test.h"

// Each test runs in a new, empty working directory with a fresh test backend.
class ScratchDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        testplatform::reset();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        previousDir = cwd;
        char pattern[] = "/tmp/tarvok-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }

    void TearDown() override {
        testplatform::reset();
        ASSERT_EQ(chdir(previousDir.c_str()), 0);
        std::system(("rm -rf '" + dir + "'").c_str());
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
    std::string previousDir;
};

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
