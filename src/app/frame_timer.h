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

// The longest interval one tick's keys are scaled by: after a stall (a window drag, a slow
// load, a minimised window) a held key moves the camera at most 0.1 s worth.
const uint32_t longestTickMilliseconds = 100;

// Seconds between the two latest calls of updateTickClock, at most longestTickMilliseconds;
// and the clock reading of the latest.
extern float tickInterval;
extern uint32_t lastTick;

void updateTickClock();

// Starts both clocks at 0 now: the tick clock's first interval is measured from here.
void startClocks();
// Milliseconds since startClocks, wrapping at 2^32.
uint32_t clockMilliseconds();
