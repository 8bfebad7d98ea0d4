// frame_timer.h - the frame counter behind the FPS read-out, and the tick clock that scales
// the camera's key movement.
#pragma once

class FrameTimer {
public:
    float framesPerSecond;  // the count of the last completed period, a whole number
    float frameCount;       // updates so far in the current period
    float lastSecond;       // when the current period began, in seconds

    FrameTimer();

    // Counts one frame; a period ends at the first update more than a second after it began,
    // and that update is counted in it.
    void update();
};

// Seconds between the two latest calls of updateTickClock, and the time of the latest.
extern float tickInterval;
extern float lastTick;

void updateTickClock();

// The system's millisecond count times 0.001f, rounded to float once.
float secondsNow();
