// scene_view.cpp - the imported scene's far plane.
#include "scene_view.h"

#include <algorithm>
#include <cmath>

#include "camera/start_view.h"

int32_t farPlane(int32_t extentX, int32_t extentZ) {
    const double camera[3] = {startEye[0], startEye[1], startEye[2]};
    double farthest = std::sqrt(double(extentX) * extentX + double(extentZ) * extentZ + 255.0 * 255.0);
    for (int corner = 0; corner < 8; ++corner) {
        const double point[3] = {(corner & 1) ? double(extentX) : 0.0, (corner & 2) ? 255.0 : 0.0,
                                 (corner & 4) ? double(extentZ) : 0.0};
        double squared = 0.0;
        for (int k = 0; k < 3; ++k) squared += (point[k] - camera[k]) * (point[k] - camera[k]);
        farthest = std::max(farthest, std::sqrt(squared));
    }
    const double withRoom = std::ceil(farthest * 1.05 / 10.0) * 10.0;
    return static_cast<int32_t>(std::max(500.0, withRoom));
}

Options sceneOptions(int32_t far) { return Options{800, 600, far, 24, false}; }
