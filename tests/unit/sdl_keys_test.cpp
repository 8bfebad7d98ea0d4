// sdl_keys_test.cpp - the SDL backend's virtual-key to scancode table, key by key, and the
// same table read the other way for key presses.
#include <gtest/gtest.h>

#include "app/platform/platform.h"
#include "app/platform/sdl_keys.h"

namespace {

struct KeyCase {
    int virtualKey;
    SDL_Scancode scancode;
    const char* name;
};

// Every key the viewer reads, exactly: a swapped pair here flies the Linux program the wrong
// way while the Windows one is right. Then the ends of the letter and digit ranges, which
// the table computes, and the few other keys it names.
const KeyCase keys[] = {
    {virtualKeyUp, SDL_SCANCODE_UP, "Up"},
    {virtualKeyDown, SDL_SCANCODE_DOWN, "Down"},
    {virtualKeyLeft, SDL_SCANCODE_LEFT, "Left"},
    {virtualKeyRight, SDL_SCANCODE_RIGHT, "Right"},
    {virtualKeyW, SDL_SCANCODE_W, "W"},
    {virtualKeyA, SDL_SCANCODE_A, "A"},
    {virtualKeyS, SDL_SCANCODE_S, "S"},
    {virtualKeyD, SDL_SCANCODE_D, "D"},
    {virtualKeyHome, SDL_SCANCODE_HOME, "Home"},
    {virtualKeyEscape, SDL_SCANCODE_ESCAPE, "Escape"},
    {'Q', SDL_SCANCODE_Q, "Q"},
    {'Z', SDL_SCANCODE_Z, "Z"},
    {'0', SDL_SCANCODE_0, "0"},
    {'1', SDL_SCANCODE_1, "1"},
    {'9', SDL_SCANCODE_9, "9"},
    {0x0D, SDL_SCANCODE_RETURN, "Return"},
    {0x20, SDL_SCANCODE_SPACE, "Space"},
    {0x10, SDL_SCANCODE_LSHIFT, "Shift"},
    {0x11, SDL_SCANCODE_LCTRL, "Control"},
};

TEST(SdlKeysTest, EachKeyHasItsScancode) {
    for (const KeyCase& key : keys) {
        SCOPED_TRACE(key.name);
        EXPECT_EQ(sdlScancodeOf(key.virtualKey), key.scancode);
    }
}

// Next to each range, Home and the arrows the table knows, lower-case letters (Win32's numeric
// pad keys), a function key, and codes no virtual key has.
const int unknownKeys[] = {0, -1, 0x23, 0x29, '0' - 1, '9' + 1, 'A' - 1, 'Z' + 1, 'a', 'w',
                           0x70, 0x100, 0x126};

TEST(SdlKeysTest, KeysOutsideTheTableAreUnknown) {
    for (const int virtualKey : unknownKeys) {
        SCOPED_TRACE(virtualKey);
        EXPECT_EQ(sdlScancodeOf(virtualKey), SDL_SCANCODE_UNKNOWN);
    }
}

// A press reaches the viewer by its virtual key: Escape's must come back as Escape's, or the
// Linux program would not close on it.
TEST(SdlKeysTest, EachScancodeGivesBackItsKey) {
    for (const KeyCase& key : keys) {
        SCOPED_TRACE(key.name);
        EXPECT_EQ(sdlVirtualKeyOf(key.scancode), key.virtualKey);
    }
    for (const SDL_Scancode scancode :
         {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_END, SDL_SCANCODE_F1, SDL_SCANCODE_RSHIFT,
          SDL_SCANCODE_KP_ENTER}) {
        SCOPED_TRACE(scancode);
        EXPECT_EQ(sdlVirtualKeyOf(scancode), 0);
    }
}

}  // namespace
