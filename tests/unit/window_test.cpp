// window_test.cpp - the viewport and projection that follow the client size, and the
// multitexture look-up, on a real Mesa context.
#include "app/window.h"
#include "test_support.h"

namespace {

using testplatform::messageBoxes;

class WindowTest : public GlTest {};

TEST_F(WindowTest, ProjectionFollowsTheClientSize) {
    struct Case {
        int width, height, farDistance;
        float aspect;  // float division, not integer
    };
    // Integer division would show in these sizes: 640 / 480 would give 1 instead of 1.333, and
    // 1000 / 3 would give 333 instead of 333.33.
    const Case cases[] = {
        {640, 480, 200, 640.0f / 480.0f},
        {800, 600, 500, 800.0f / 600.0f},
        {1000, 3, 200, 1000.0f / 3.0f},
        {300, 0, 200, 300.0f},  // a height of 0 counts as 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        resizeViewport(c.width, c.height, c.farDistance);
        GLint currentMode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &currentMode);
        EXPECT_EQ(currentMode, GL_MODELVIEW);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.width);
        // For 300 x 0 the viewport must be 1 high, which matches the aspect of 300 / 1 in the
        // table.
        EXPECT_EQ(viewport[3], c.height == 0 ? 1 : c.height);
        // Copied out now, because the reference matrix built next overwrites the current
        // projection.
        const GlMatrix projection = readMatrix(GL_PROJECTION_MATRIX);

        // GLU builds the reference on the same matrix stack, so both matrices are read back from
        // GL the same way.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(45.0, c.aspect, 1.0, c.farDistance);
        const GlMatrix expected = readMatrix(GL_PROJECTION_MATRIX);
        glMatrixMode(GL_MODELVIEW);
        expectMatricesNear(projection, expected);
    }
}

TEST_F(WindowTest, MultitextureLookUp) {
    EXPECT_TRUE(queryMultitexture());
    EXPECT_TRUE(multitextureSupported);
    // A successful look-up must also stay silent: any recorded message box fails the test.
    EXPECT_TRUE(messageBoxes().empty());
}

}  // namespace
