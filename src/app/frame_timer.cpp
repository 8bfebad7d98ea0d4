// frame_timer.cpp - both clocks read the platform's millisecond counter, relative to the
// moment the clocks were started.
#include "app/frame_timer.h"

#include "app/platform/platform.h"

float tickInterval = 0.0f;
uint32_t lastTick = 0;

namespace {

uint32_t clockStart = 0;

}  // namespace

void startClocks() {
    clockStart = platformMilliseconds();
    tickInterval = 0.0f;
    lastTick = 0;
}

uint32_t clockMilliseconds() {
    // Unsigned arithmetic: the difference is right even when the counter has wrapped since.
    return platformMilliseconds() - clockStart;
}

FrameTimer::FrameTimer() : framesPerSecond(0.0f), frameCount(0.0f), lastSecond(0) {}

void FrameTimer::update() {
    const uint32_t now = clockMilliseconds();
    frameCount = static_cast<float>(double(frameCount) + 1.0);
    if (static_cast<uint32_t>(now - lastSecond) > 1000u) {
        lastSecond = now;
        framesPerSecond = frameCount;
        frameCount = 0.0f;
    }
}

void updateTickClock() {
    const uint32_t now = clockMilliseconds();
    uint32_t elapsed = now - lastTick;
    if (elapsed > longestTickMilliseconds) {
        elapsed = longestTickMilliseconds;
    }
    tickInterval = static_cast<float>(elapsed / 1000.0);
    lastTick = now;
}
