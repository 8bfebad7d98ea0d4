// relief.h - the scene's texture: colour by height times a hillshade, from GDAL's DEM
// processing, on a power-of-two grid laid exactly over the patches.
#pragma once

#include <cstdint>
#include <vector>

#include "elevation.h"

struct ReliefImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // blue, green, red; the bottom (southern) row first
};

// The largest side of the texture: a 48 MB image, which every GL of the last decade takes.
inline constexpr int32_t largestTextureSide = 4096;

// The smallest power of two at least `cells`, at most largestTextureSide.
int32_t textureSide(int32_t cells);

// Shades the heights, which the scene draws `exaggeration` times true scale; samples without
// a height are grey. Takes the heights' samples: they are freed as soon as the texture's grid
// has been resampled from them, before the shading's own rasters are made.
ReliefImage shadeRelief(const SourceModel& source, const GridPlan& plan, Heights& heights,
                        double exaggeration, const Progress& progress);
