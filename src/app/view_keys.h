// view_keys.h - the keys that act on the view rather than fly the camera: Page Up and Page Down
// (the heights' exaggeration), H (the map read-out) and F12 (a screenshot).
#pragma once

#include <cstdint>

// The tick's part after the camera's: takes the keys' presses while the window has the focus
// (the exaggeration's notice from `now` on), then brings the read-out line up to date.
void tickViewKeys(uint32_t now);
