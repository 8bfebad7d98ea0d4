// grid_plan.h - the grid a scene is resampled onto: square cells of one world unit, north up,
// sides of a whole number of patches, and a heightmap laid out so that the viewer's patches
// reach the model's far edges.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster_grid.h"
#include "terrain/patch_layout.h"

// What the plan needs to know of a source: its samples and its extent on the grid it is
// resampled in.
struct SourceExtent {
    std::string path;      // for the errors
    int32_t width = 0;     // samples
    int32_t height = 0;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;  // in the grid's units
};

struct GridPlan {
    int32_t patchSize = 2;
    int32_t width = 0;  // samples of the model along x (east) and z (south)
    int32_t depth = 0;
    double cell = 0;    // sample size in the grid's units
    double minX = 0, maxY = 0;  // the north-west corner of the grid's first sample
    int32_t heightmapWidth = 0;  // the heightmap's sides: the model and the unused part
    int32_t heightmapDepth = 0;
    int32_t patchesX() const { return (width - 1) / patchSize; }
    int32_t patchesZ() const { return (depth - 1) / patchSize; }
};

// The most patches along a side when --size is not given: 512 x 512 patches are 6.3 million
// vertices a frame when the whole model is in view, about what immediate-mode drawing keeps
// interactive on a desktop GPU.
inline constexpr int32_t defaultPatchesAlongLongerSide = 512;

namespace grid_plan_detail {
// The most patches along each side of a square heightmap whose vertex list the loader's
// 32-bit counts hold, whatever the patch size: the largest p with p x p patches of nine
// vertices of three floats within them (p = 4459: 4459² x 108 bytes is 2 147 409 548).
constexpr int32_t largestSquarePatches() {
    int32_t p = 0;
    while (withinLoaderCounts(2 * (2 * (p + 1) + 1), 2 * (2 * (p + 1) + 1), 2)) ++p;
    return p;
}
}  // namespace grid_plan_detail
inline constexpr int32_t largestSquarePatches = grid_plan_detail::largestSquarePatches();

// The largest longest side, in samples, the viewer's 32-bit counts allow with patch size s;
// 0 when not even one patch fits.
int32_t largestSize(int32_t s);

// Plans the grid: `size` samples along the longer side (0: the source's, capped), rounded
// down to a whole number of patches. Adds a line to notes for each choice the user did not
// ask for. Throws ImportError for sizes out of range and a source too narrow for one patch.
GridPlan planGrid(const SourceExtent& source, int32_t size, int32_t patchSize,
                  std::vector<std::string>& notes);

// The model's samples on the plan, in the grid's units.
RasterGrid heightsGrid(const GridPlan& plan);
// The same samples in metres, unitMetres the metres a grid unit.
RasterGrid metricHeightsGrid(const GridPlan& plan, double unitMetres);
