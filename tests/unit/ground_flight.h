// ground_flight.h - a level flight with W held through the real tick, beside a twin camera
// that flies free, checking the ground clearance at every tick: the eye never below the
// ground plus the clearance, never moved down, the view's direction and the flight over the
// map as the free twin's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/application.h"
#include "app/frame_timer.h"
#include "app/main_loop.h"
#include "camera/camera.h"
#include "platform_test.h"

namespace groundflight {

inline constexpr int keyW = 0x57;

struct Flight {
    float highestGround = -1e30f;  // over the places the flight had ground under it
    int ticksOverGround = 0;
    int ticksLifted = 0;  // ticks whose eye stands higher than the free twin's
};

// Flies from (x, y, z) along the unit direction (dx, 0, dz) for `ticks` ticks of 20 ms at 50
// units a second, with `ground` and `clearance`.
inline Flight fly(float x, float y, float z, float dx, float dz, int ticks, GroundHeight ground,
                  float clearance) {
    testplatform::setCursor(400, 300);
    testplatform::setKeyHeld(keyW, true);
    const uint32_t start = 3600000;
    testplatform::setMilliseconds(start);
    startClocks();
    application.hwnd = nullptr;
    application.width = 800;
    application.height = 600;
    Camera held;
    held.place(x, y, z, x + dx, y, z + dz, 0, 1, 0);
    held.ground = ground;
    held.clearance = clearance;
    Camera free = held;
    free.ground = nullptr;
    Flight flight;
    for (int k = 1; k <= ticks; ++k) {
        testplatform::setMilliseconds(start + 20u * static_cast<uint32_t>(k));
        const float before = held.position.y;
        // One interval for both: the tick clock moves on after the second.
        held.tick(cameraInput());
        tickCamera(free);
        SCOPED_TRACE(testing::Message() << "tick " << k << " at " << held.position.x << ", "
                                        << held.position.y << ", " << held.position.z);
        if (!std::isfinite(held.position.y) || !std::isfinite(held.view.y)) {
            ADD_FAILURE() << "the eye or the point looked at is not finite";
            return flight;
        }
        EXPECT_GE(held.position.y, before);
        EXPECT_NEAR(held.position.x, free.position.x, 1e-3);
        EXPECT_NEAR(held.position.z, free.position.z, 1e-3);
        const Vector3 direction = held.view - held.position;
        EXPECT_NEAR(direction.x, dx, 1e-4);
        EXPECT_NEAR(direction.y, 0.0f, 1e-4);
        EXPECT_NEAR(direction.z, dz, 1e-4);
        flight.ticksLifted += held.position.y > free.position.y;
        float height = 0.0f;
        if (ground != nullptr && ground(held.position.x, held.position.z, height)) {
            ++flight.ticksOverGround;
            flight.highestGround = std::max(flight.highestGround, height);
            EXPECT_GE(held.position.y, height + clearance - 1e-3f);
        }
        if (held.position.y < free.position.y) {
            ADD_FAILURE() << "the eye went below the free flight's";
            return flight;
        }
    }
    testplatform::setKeyHeld(keyW, false);
    return flight;
}

}  // namespace groundflight
