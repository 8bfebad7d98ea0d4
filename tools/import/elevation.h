// elevation.h - an elevation raster read through GDAL and resampled onto the scene's grid,
// its small holes filled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gdal.h>

#include "gdal_handles.h"
#include "grid_plan.h"
#include "progress.h"
#include "raster_grid.h"

// The source's samples and extent, and what it is read through.
struct SourceModel : SourceExtent {
    Dataset file;             // the file as opened
    Dataset dataset;          // the file, or a VRT of it (reading `file`) given a geotransform
    std::string crsWkt;       // what the grid is made in; "" for none
    double unitMetres = 1.0;  // metres a unit of that grid
    double heightMetres = 1.0;  // metres a unit of the elevations
    std::vector<std::string> notes;  // assumptions made, for the user
};

// Opens band 1 of path as elevations. Throws ImportError for a file GDAL cannot read as a
// raster, one without a band or whose band 1 is colour, and one too small to cut.
// cellMetres is the sample size taken for a file without georeferencing.
SourceModel openSource(const std::string& path, double cellMetres);

struct Heights {
    // width x depth, north row first. Where there is no height, NaN; or, after resample, the
    // lowest height on the gap's rim, the sample marked in `gap`.
    std::vector<float> samples;
    std::vector<uint8_t> gap;  // 1 for a sample without a height; empty when there is none
    float lowest = 0, highest = 0;
    int64_t holesFilled = 0;     // samples filled by interpolation
    int64_t samplesMissing = 0;  // samples left without a height
    WarpStep warp;               // how they were resampled
};

// Resamples the source onto the plan's grid, fills small holes and gives what is left
// without a height the height of its rim (raiseGapsToTheirRim). Throws when every sample is
// nodata.
Heights resample(const SourceModel& source, const GridPlan& plan, const Progress& progress);

// Takes the rim's heights out of the gaps again (NaN), for the texture, and frees the marks.
void reopenGaps(Heights& heights);
