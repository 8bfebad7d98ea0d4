// grid_plan.cpp - planning the scene's grid.
#include "grid_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "import_error.h"

int32_t largestSize(int32_t s) {
    for (int32_t patches = largestSquarePatches; patches > 0; --patches) {
        const int64_t side = static_cast<int64_t>(s) * (2 * patches + 1);
        if (side <= std::numeric_limits<int32_t>::max() &&
            withinLoaderCounts(static_cast<int32_t>(side), static_cast<int32_t>(side), s)) {
            return patches * s + 1;
        }
    }
    return 0;
}

GridPlan planGrid(const SourceExtent& source, int32_t size, int32_t s,
                  std::vector<std::string>& notes) {
    GridPlan plan;
    plan.patchSize = s;
    const int32_t largest = largestSize(s);
    if (largest < s + 1) {
        throw ImportError("--patch " + std::to_string(s) +
                          " is too large for the viewer's 32-bit counts");
    }
    int32_t samples = size;
    if (size != 0) {
        if (size < s + 1) {
            throw ImportError("--size " + std::to_string(size) + " is too small: a patch of " +
                              std::to_string(s) + " needs " + std::to_string(s + 1) +
                              " samples");
        }
        if (size > largest) {
            throw ImportError("--size " + std::to_string(size) +
                              " is too large for the viewer's 32-bit counts: at most " +
                              std::to_string(largest) + " with --patch " + std::to_string(s));
        }
    } else {
        const int32_t cap = std::min(defaultPatchesAlongLongerSide * s + 1, largest);
        samples = std::max(std::min(std::max(source.width, source.height), cap), s + 1);
        if (samples == cap && std::max(source.width, source.height) > cap) {
            notes.push_back("longer side capped at " + std::to_string(cap) +
                            " samples, to stay interactive (--size to change)");
        }
    }
    const int32_t rounded = (samples - 1) / s * s + 1;
    if (size != 0 && rounded != size) {
        notes.push_back("--size " + std::to_string(size) + " rounded down to " +
                        std::to_string(rounded) + " samples, a whole number of patches");
    }
    const double extentX = source.maxX - source.minX;
    const double extentY = source.maxY - source.minY;
    plan.cell = std::max(extentX, extentY) / rounded;
    const double shorterExtent = std::min(extentX, extentY);
    const double across = std::floor(shorterExtent / plan.cell + 1e-6);
    if (across < s + 1) {
        char number[64];
        std::snprintf(number, sizeof number, "%.17g", across);
        throw ImportError(source.path + ": too narrow: its shorter side gives " + number +
                          " samples of the " + std::to_string(s + 1) +
                          " a patch needs (a larger --size gives more)");
    }
    const int32_t shorter = (static_cast<int32_t>(across) - 1) / s * s + 1;
    plan.width = extentX >= extentY ? rounded : shorter;
    plan.depth = extentX >= extentY ? shorter : rounded;
    const double centreX = 0.5 * (source.minX + source.maxX);
    const double centreY = 0.5 * (source.minY + source.maxY);
    plan.minX = centreX - 0.5 * plan.width * plan.cell;
    plan.maxY = centreY + 0.5 * plan.depth * plan.cell;
    plan.heightmapWidth = s * (2 * plan.patchesX() + 1);
    plan.heightmapDepth = s * (2 * plan.patchesZ() + 1);
    if (!withinLoaderCounts(plan.heightmapWidth, plan.heightmapDepth, s)) {
        throw ImportError("the scene would be too large for the viewer's 32-bit counts");
    }
    return plan;
}

RasterGrid heightsGrid(const GridPlan& plan) {
    return RasterGrid{{plan.minX, plan.cell, 0.0, plan.maxY, 0.0, -plan.cell}, plan.width,
                      plan.depth};
}

RasterGrid metricHeightsGrid(const GridPlan& plan, double unitMetres) {
    return RasterGrid{{plan.minX * unitMetres, plan.cell * unitMetres, 0.0,
                       plan.maxY * unitMetres, 0.0, -plan.cell * unitMetres},
                      plan.width, plan.depth};
}
