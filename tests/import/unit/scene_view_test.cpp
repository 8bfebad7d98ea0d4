// scene_view_test.cpp - the window and far plane an imported scene opens with.
#include <cmath>

#include <gtest/gtest.h>

#include "camera/start_view.h"
#include "scene_view.h"

namespace {

TEST(SceneViewTest, TheFarPlaneReachesEveryCornerOfTheModelFromTheStartAndAcrossIt) {
    const struct {
        int32_t extentX, extentZ, far;
    } cases[] = {
        // Small models: the reference grid's 500.
        {32, 20, 500},
        {2, 2, 500},
        // The corner (1024, 0, 1024) is 1389 from the start eye; the diagonal of the box,
        // 1470, is farther: 1.05 times that, in tens.
        {1024, 1024, 1550},
        // A long strip: its far corner (8918, 0, 0) from (0, 255, 120): 8922.5, times 1.05.
        {8918, 10, 9370},
    };
    for (const auto& c : cases) {
        const int32_t far = farPlane(c.extentX, c.extentZ);
        EXPECT_EQ(far, c.far) << c.extentX << " x " << c.extentZ;
        EXPECT_EQ(far % 10, 0);
        for (int corner = 0; corner < 8; ++corner) {
            const double x = (corner & 1) ? c.extentX : 0.0, y = (corner & 2) ? 255.0 : 0.0;
            const double z = (corner & 4) ? c.extentZ : 0.0;
            EXPECT_GE(far, std::hypot(x - startEye[0], y - startEye[1], z - startEye[2]));
        }
    }
}

TEST(SceneViewTest, TheSceneOpensInAnEightHundredBySixHundredWindow) {
    const Options options = sceneOptions(1550);
    EXPECT_EQ(optionsFileText(options), "800 600 1550 24 0\n");
}

}  // namespace
