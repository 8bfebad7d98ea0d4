// sdl_keys.h - the SDL backend's key table: the scancode that stands for a Win32 virtual key.
//
// Apart from the rest of platform_sdl.cpp so that a test can check the table without a window
// or a display: a swapped pair here moves the Linux program the wrong way and nothing else
// would notice. It names SDL's scancode values only; it calls no SDL function.
#pragma once

#include <SDL_scancode.h>

// The key by its place on the keyboard, as the key events name it (W, A, S, D stay
// under the same fingers on any layout); SDL_SCANCODE_UNKNOWN for a virtual key not in the
// table, whose events are then not handed on.
SDL_Scancode sdlScancodeOf(int virtualKey);
// The other way, for the key presses SDL's events bring: the virtual key sdlScancodeOf gives
// this scancode for; 0 for a scancode that none is given.
int sdlVirtualKeyOf(SDL_Scancode scancode);
