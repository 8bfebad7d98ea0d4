// keyboard.h - the keys the viewer's window has been told of: which are held, and the presses
// since the tick last took them.
//
// Kept from the window's key messages rather than asked of the system each tick: asking costs
// a round trip a key on some systems, and a tap that begins and ends between two ticks is
// never seen held. A press is latched until a tick takes it, so one tap acts once at any
// frame rate.
#pragma once

#include <cstdint>

class Keyboard {
public:
    Keyboard();

    // A key went down in the window; `repeat` when the system repeats a key already held.
    void keyDown(int virtualKey, bool repeat);
    void keyUp(int virtualKey);
    // The window lost the keyboard: no key-up will come for what is held, and no press made
    // for it is the viewer's any more.
    void releaseAll();

    bool held(int virtualKey) const;
    // The presses of the key since the last take, and none from then on until the next. With
    // `withRepeats` the system's repeats of a held key count as presses too (a key that steps
    // a value), without them only the first going down (a key that acts once a press).
    int takePresses(int virtualKey, bool withRepeats);

private:
    static const int keyCount = 256;  // Win32's virtual-key codes are one byte
    bool down[keyCount];
    uint16_t presses[keyCount];
    uint16_t strokes[keyCount];  // presses and repeats
};

// The viewer's one keyboard, fed by the window handlers (window.cpp) and read by the tick.
extern Keyboard keyboard;
