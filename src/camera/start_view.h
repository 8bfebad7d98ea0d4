// start_view.h - where the camera starts, looking at the origin: the one statement of it for
// the start-up and for the tools that plan a scene to be seen from it.
#pragma once

inline constexpr float startEye[3] = {0.0f, 255.0f, 120.0f};
