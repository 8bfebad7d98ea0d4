// scene_view.h - how an imported scene is first seen: the window it opens in and the far
// plane from which the whole model can be seen.
#pragma once

#include <cstdint>

#include "app/options.h"

// The far plane from which the whole model, extentX x 255 x extentZ world units, can be seen
// from the start view and from any point over it: the farthest corner of its box from the
// start camera, or its diagonal, with room to spare, in whole tens, and never nearer than
// the reference grid asks.
int32_t farPlane(int32_t extentX, int32_t extentZ);

// The options.txt of an imported scene: an 800 x 600 window of 24-bit colour, not full
// screen, with the given far plane.
Options sceneOptions(int32_t farPlane);
