// minimised_test.cpp - a viewer minimised and restored through the real main loop: it waits
// instead of drawing, and the restore turns nothing wherever the pointer was left.
#include <gtest/gtest.h>

#include <vector>

#include "app/application.h"
#include "app/start_up.h"
#include "platform_test.h"
#include "test_support.h"

namespace {

class MinimisedTest : public StartUpTest {};

// The cases differ in what the loop can see between the minimise and the restore: a tick
// without the focus, or none at all (Win+D, Win+M: the window is minimised and loses the focus
// before the loop looks again, and gets both back with the restore).
TEST_F(MinimisedTest, RestoreTurnsNothingWhereverThePointerWasLeft) {
    struct Case {
        const char* name;
        bool tickWithoutFocusFirst;
        bool focusKeptWhileMinimised;
    };
    const Case cases[] = {
        {"minimised and the focus lost at once", false, false},
        {"minimised with the focus kept", false, true},
        {"the focus lost a frame before the minimise", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testplatform::reset();
        writeFile("options.txt", "800 600 500");
        application.camera = Camera();
        testplatform::setCursor(400, 300);
        std::vector<Vector3> views;
        testplatform::setOnEmptyLook([&](int look) {
            views.push_back(application.camera.view);
            if (look == 2 && c.tickWithoutFocusFirst) {
                testplatform::setFocus(false);
            } else if (look == 3) {
                testplatform::setMinimized(true);
                testplatform::setFocus(c.focusKeptWhileMinimised);
            } else if (look == 6) {
                // Restored with the pointer where the user left it, far from home.
                testplatform::setMinimized(false);
                testplatform::setFocus(true);
                testplatform::setCursor(700, 400);
            } else if (look == 8) {
                testplatform::queueClose();
            }
        });
        EXPECT_EQ(runViewer("scene.txt", nullptr), 0);
        // Frames at looks 1, 2, then waits at 3 to 5, frames again from 6.
        EXPECT_EQ(testplatform::messageWaits(), (std::vector<int>{100, 100, 100}));
        ASSERT_EQ(views.size(), 8u);
        for (const Vector3& view : views) {
            EXPECT_EQ(view.x, 0.0f);
            EXPECT_EQ(view.y, 0.0f);
            EXPECT_EQ(view.z, 0.0f);
        }
        // The first tick after the restore sent the pointer home, and the view stayed.
        EXPECT_EQ(application.camera.view.x, 0.0f);
        EXPECT_EQ(application.camera.view.y, 0.0f);
        ASSERT_FALSE(testplatform::cursorWarps().empty());
        EXPECT_EQ(testplatform::cursorWarps().back().x, 400);
        EXPECT_EQ(testplatform::cursorWarps().back().y, 300);
    }
}

}  // namespace
