// frame_timer.h - the frame counter behind the FPS read-out, and the tick clock that scales
// the camera's key movement.
//
// Both count whole milliseconds from the moment the viewer's clocks start, and take every
// interval as an unsigned 32-bit difference: right across the counter's wrap (every 49.7 days)
// and exact however long the system or the viewer has been up.
#pragma once

#include <cstdint>

class FrameTimer {
public:
    float framesPerSecond;  // the count of the last completed period, a whole number
    float frameCount;       // updates so far in the current period
    uint32_t lastSecond;    // when the current period began, in clock milliseconds

    FrameTimer();

    // Counts one frame; a period ends at the first update more than a second after it began,
    // and that update is counted in it.
    void update();
};

// A tick counts in full up to longestTickMilliseconds, or up to stallFactor times the median of
// the recentTickCount ticks before it, whichever is longer: steady frames, however slow, move
// the camera at its true speed. A longer tick is a stall (a window drag, a slow load, a restore
// after minimising) and counts as that bound, so that a held key does not throw the camera
// away: at 60 frames a second, 0.1 s worth.
const uint32_t longestTickMilliseconds = 100;
const uint32_t stallFactor = 3;
const int recentTickCount = 7;

// Seconds between the two latest calls of updateTickClock, bounded as above; and the clock
// reading of the latest.
extern float tickInterval;
extern uint32_t lastTick;

void updateTickClock();

// Starts both clocks at 0 now: the tick clock's first interval is measured from here.
void startClocks();
// Milliseconds since startClocks, wrapping at 2^32.
uint32_t clockMilliseconds();
