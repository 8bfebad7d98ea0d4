// keyboard.cpp - held keys and latched presses from the window's key messages.
#include "app/keyboard.h"

#include <cstring>

namespace {

bool inRange(int virtualKey, int count) { return virtualKey >= 0 && virtualKey < count; }

// Enough for any burst between two ticks, and no wrap past it.
void countUp(uint16_t& count) {
    if (count < UINT16_MAX) ++count;
}

}  // namespace

Keyboard keyboard;

Keyboard::Keyboard() { releaseAll(); }

void Keyboard::keyDown(int virtualKey, bool repeat) {
    if (!inRange(virtualKey, keyCount)) return;
    // A repeat of a key whose first press went to another window is the first press here.
    if (!repeat || !down[virtualKey]) countUp(presses[virtualKey]);
    countUp(strokes[virtualKey]);
    down[virtualKey] = true;
}

void Keyboard::keyUp(int virtualKey) {
    if (inRange(virtualKey, keyCount)) down[virtualKey] = false;
}

void Keyboard::releaseAll() {
    std::memset(down, 0, sizeof down);
    std::memset(presses, 0, sizeof presses);
    std::memset(strokes, 0, sizeof strokes);
}

bool Keyboard::held(int virtualKey) const {
    return inRange(virtualKey, keyCount) && down[virtualKey];
}

int Keyboard::takePresses(int virtualKey, bool withRepeats) {
    if (!inRange(virtualKey, keyCount)) return 0;
    const int taken = withRepeats ? strokes[virtualKey] : presses[virtualKey];
    presses[virtualKey] = 0;
    strokes[virtualKey] = 0;
    return taken;
}
