// exaggeration.cpp - Page Up and Page Down: the factor, the terrains' step and the start view.
#include "app/exaggeration.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/application.h"
#include "app/keyboard.h"
#include "app/overlay.h"
#include "app/start_up.h"
#include "terrain/lod_terrain.h"
#include "terrain/terrain.h"
#include "terrain/tiled_terrain.h"

namespace {

int withinBounds(int steps) {
    return std::max(-mostExaggerationSteps, std::min(steps, mostExaggerationSteps));
}

bool terrainLoaded() {
    return tiledTerrain.loaded() || lodTerrain.loaded() ||
           (terrain.vertexCount > 0 && terrain.vertical > 0.0f);
}

}  // namespace

double exaggerationOf(int steps) {
    // Products of 1.25 are exact up to the bound (5^12 needs 28 bits), and a quotient of them
    // is rounded once: the same figures from every C library, which pow would not promise.
    const int n = withinBounds(steps);
    double power = 1.0;
    for (int i = 0; i < std::abs(n); ++i) power *= exaggerationRatio;
    return n >= 0 ? power : 1.0 / power;
}

int exaggerationStepsAfter(int steps, int up, int down) {
    // Each press within the bounds: presses beyond a bound are lost, not saved up.
    return withinBounds(withinBounds(steps + std::max(up, 0)) - std::max(down, 0));
}

void setExaggeration(int steps) {
    steps = withinBounds(steps);
    const double factor = exaggerationOf(steps);
    application.exaggerationSteps = steps;
    application.exaggeration = static_cast<float>(factor);
    const float* start = sceneComplete ? scene.start : defaultStart;
    Camera& camera = application.camera;
    camera.startPosition.y = static_cast<float>(double(start[1]) * factor);
    camera.startView.y = static_cast<float>(double(start[4]) * factor);
    if (!sceneComplete) return;
    const float vertical = static_cast<float>(double(scene.vertical) * factor);
    // A pyramid still waiting for its server takes the step as it comes in.
    tiledTerrain.setVertical(vertical);
    if (tiledTerrain.loaded()) return;
    if (lodTerrain.loaded()) {
        lodTerrain.setVertical(vertical);
    } else {
        terrain.setVertical(vertical);
    }
}

void takeExaggerationKeys(uint32_t now) {
    const int up = keyboard.takePresses(virtualKeyPageUp, true);
    const int down = keyboard.takePresses(virtualKeyPageDown, true);
    if ((up == 0 && down == 0) || !terrainLoaded()) return;
    const int steps = exaggerationStepsAfter(application.exaggerationSteps, up, down);
    if (steps != application.exaggerationSteps) setExaggeration(steps);
    char text[overlayLineSize];
    std::snprintf(text, sizeof text, "Vertical %.2f x", double(application.exaggeration));
    showNotice(text, now);
}
