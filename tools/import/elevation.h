// elevation.h - an elevation raster read through GDAL and resampled to the grid a scene
// needs: square cells of one world unit, north up, sides of a whole number of patches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gdal.h>

#include "gdal_support.h"

// The most patches along the longer side when --size is not given: 512 x 512 patches are
// 6.3 million vertices a frame when the whole model is in view, about what immediate-mode
// drawing keeps interactive on a desktop GPU.
inline constexpr int32_t defaultPatchesAlongLongerSide = 512;

struct SourceModel {
    std::string path;
    Dataset file;             // the file as opened
    Dataset dataset;          // the file, or a VRT of it (reading `file`) given a geotransform
    int32_t width = 0;        // samples
    int32_t height = 0;
    std::string crsWkt;       // what the grid is made in; "" for none
    double unitMetres = 1.0;  // metres a unit of that grid
    double heightMetres = 1.0;  // metres a unit of the elevations
    double minX = 0, minY = 0, maxX = 0, maxY = 0;  // extent in the grid's units
    std::vector<std::string> notes;  // assumptions made, for the user
};

// Opens band 1 of path as elevations. Throws ImportError for a file GDAL cannot read as a
// raster, one without a band or whose band 1 is colour, and one too small to cut.
// cellMetres is the sample size taken for a file without georeferencing.
SourceModel openSource(const std::string& path, double cellMetres);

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

// The largest longest side the viewer's 32-bit counts allow with patch size s.
int32_t largestSize(int32_t s);

// Plans the grid: `size` samples along the longer side (0: the source's, capped), rounded
// down to a whole number of patches. Throws for sizes out of range.
GridPlan planGrid(const SourceModel& source, int32_t size, int32_t patchSize,
                  std::vector<std::string>& notes);

struct Heights {
    std::vector<float> samples;  // width x depth, north row first; NaN where there is none
    float lowest = 0, highest = 0;
    int64_t holesFilled = 0;     // samples filled by interpolation
    int64_t samplesMissing = 0;  // samples left without a height
};

// Resamples the source onto the plan's grid and fills small holes. Throws when every
// sample is nodata.
Heights resample(const SourceModel& source, const GridPlan& plan, const Progress& progress);
