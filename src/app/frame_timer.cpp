// frame_timer.cpp - both clocks read the platform's milliseconds since system start.
#include "app/frame_timer.h"

#include "app/platform.h"

float tickInterval = 0.0f;
float lastTick = 0.0f;

float secondsNow() {
    return static_cast<float>(static_cast<double>(platformMilliseconds()) * double(0.001f));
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
