// frame_timer.cpp - both clocks read the platform's milliseconds since system start.
#include "app/frame_timer.h"

#include <cstdint>

#include "app/platform.h"

float tickInterval = 0.0f;
float lastTick = 0.0f;

namespace {

// 0.001f is exactly millisecondScale / 2^33.
const int64_t millisecondScale = 8589935;
static_assert(millisecondScale * 0x1p-33f == 0.001f, "the scale is the float nearest 0.001");

}  // namespace

float secondsNow() {
    // The product of a 32-bit count and the float 0.001 takes up to 56 bits, more than a double
    // holds; formed in 64-bit integers it is exact, so the float result is rounded only once.
    const int64_t scaled = static_cast<int64_t>(platformMilliseconds()) * millisecondScale;
    return static_cast<float>(scaled) * 0x1p-33f;
}

FrameTimer::FrameTimer() : framesPerSecond(0.0f), frameCount(0.0f), lastSecond(0.0f) {}

void FrameTimer::update() {
    const float now = secondsNow();
    frameCount = static_cast<float>(double(frameCount) + 1.0);
    if (double(now) - double(lastSecond) > 1.0) {
        lastSecond = now;
        framesPerSecond = frameCount;
        frameCount = 0.0f;
    }
}

void updateTickClock() {
    const float now = secondsNow();
    tickInterval = static_cast<float>(double(now) - double(lastTick));
    lastTick = now;
}
