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
    case virtualKeyLeft: return SDL_SCANCODE_LEFT;
    case virtualKeyUp: return SDL_SCANCODE_UP;
    case virtualKeyRight: return SDL_SCANCODE_RIGHT;
    case virtualKeyDown: return SDL_SCANCODE_DOWN;
    case 0x0D: return SDL_SCANCODE_RETURN;   // VK_RETURN
    case 0x1B: return SDL_SCANCODE_ESCAPE;   // VK_ESCAPE
    case 0x20: return SDL_SCANCODE_SPACE;    // VK_SPACE
    case 0x10: return SDL_SCANCODE_LSHIFT;   // VK_SHIFT
    case 0x11: return SDL_SCANCODE_LCTRL;    // VK_CONTROL
    default: return SDL_SCANCODE_UNKNOWN;
    }
}
