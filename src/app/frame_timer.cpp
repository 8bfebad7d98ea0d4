// frame_timer.cpp - both clocks read the platform's millisecond counter, relative to the
// moment the clocks were started.
#include "app/frame_timer.h"

#include <algorithm>
#include <cstdint>

#include "app/platform/platform.h"

float tickInterval = 0.0f;
uint32_t lastTick = 0;

namespace {

uint32_t clockStart = 0;

// The measured lengths of the latest ticks, the oldest replaced first.
uint32_t recentTicks[recentTickCount] = {};
int recentTicksKept = 0;
int nextRecentTick = 0;

// The longest a tick may count as: see frame_timer.h.
uint32_t tickBound() {
    uint32_t bound = longestTickMilliseconds;
    if (recentTicksKept > 0) {
        uint32_t sorted[recentTickCount];
        std::copy(recentTicks, recentTicks + recentTicksKept, sorted);
        // The lower of the two middle ones while fewer than recentTickCount are known.
        uint32_t* const middle = sorted + (recentTicksKept - 1) / 2;
        std::nth_element(sorted, middle, sorted + recentTicksKept);
        const uint64_t usual = static_cast<uint64_t>(*middle) * stallFactor;
        if (usual > bound) {
            bound = usual > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(usual);
        }
    }
    return bound;
}

void rememberTick(uint32_t milliseconds) {
    recentTicks[nextRecentTick] = milliseconds;
    nextRecentTick = (nextRecentTick + 1) % recentTickCount;
    if (recentTicksKept < recentTickCount) {
        ++recentTicksKept;
    }
}

}  // namespace

void startClocks() {
    clockStart = platformMilliseconds();
    tickInterval = 0.0f;
    lastTick = 0;
    recentTicksKept = 0;
    nextRecentTick = 0;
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
    const uint32_t elapsed = now - lastTick;
    const uint32_t bound = tickBound();
    tickInterval = static_cast<float>((elapsed < bound ? elapsed : bound) / 1000.0);
    // As measured: a stall's own length stays in the record, and the median sets it aside.
    rememberTick(elapsed);
    lastTick = now;
}
