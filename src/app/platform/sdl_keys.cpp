// sdl_keys.cpp - the virtual-key to scancode table of the SDL backend.
#include "app/platform/sdl_keys.h"

#include "app/platform/platform.h"

SDL_Scancode sdlScancodeOf(int virtualKey) {
    // Win32 gives the letters and digits their ASCII codes, and SDL numbers those scancodes
    // in the same order (but puts 0 after 9).
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (virtualKey - 'A'));
    }
    if (virtualKey >= '1' && virtualKey <= '9') {
        return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (virtualKey - '1'));
    }
    switch (virtualKey) {
    case '0': return SDL_SCANCODE_0;
    case virtualKeyHome: return SDL_SCANCODE_HOME;
    case virtualKeyPageUp: return SDL_SCANCODE_PAGEUP;
    case virtualKeyPageDown: return SDL_SCANCODE_PAGEDOWN;
    case virtualKeyF12: return SDL_SCANCODE_F12;
    case virtualKeyLeft: return SDL_SCANCODE_LEFT;
    case virtualKeyUp: return SDL_SCANCODE_UP;
    case virtualKeyRight: return SDL_SCANCODE_RIGHT;
    case virtualKeyDown: return SDL_SCANCODE_DOWN;
    case 0x0D: return SDL_SCANCODE_RETURN;   // VK_RETURN
    case virtualKeyEscape: return SDL_SCANCODE_ESCAPE;
    case 0x20: return SDL_SCANCODE_SPACE;    // VK_SPACE
    case 0x10: return SDL_SCANCODE_LSHIFT;   // VK_SHIFT
    case 0x11: return SDL_SCANCODE_LCTRL;    // VK_CONTROL
    default: return SDL_SCANCODE_UNKNOWN;
    }
}

int sdlVirtualKeyOf(SDL_Scancode scancode) {
    if (scancode == SDL_SCANCODE_UNKNOWN) {
        return 0;
    }
    // The table above read backwards, so that the two directions cannot disagree. Win32's
    // virtual-key codes run from 1 to 254.
    for (int virtualKey = 1; virtualKey <= 0xFE; ++virtualKey) {
        if (sdlScancodeOf(virtualKey) == scancode) {
            return virtualKey;
        }
    }
    return 0;
}
