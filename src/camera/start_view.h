// start_view.h - where the camera of a scene without a start= word stands, looking at the
// origin: for the tools that plan a scene to be seen from it.
#pragma once

#include "app/scene_file.h"

inline constexpr float startEye[3] = {defaultStart[0], defaultStart[1], defaultStart[2]};
