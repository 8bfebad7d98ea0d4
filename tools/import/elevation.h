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
#include "import_options.h"
#include "progress.h"
#include "raster_grid.h"
#include "source_read.h"

// The source's samples and extent, and what it is read through. Its width and height are
// the samples of the source's own size the model spans: the --region's (of the window read,
// but for a rotated source of the region itself), or the whole file's.
struct SourceModel : SourceExtent {
    Dataset file;        // the file as opened, when a view of it is read
    Dataset signedView;  // a VRT of the file reading its 8-bit samples as signed
    // What the resampling reads: the file itself, or a VRT over it (or over the signed view)
    // that places it, names its coordinate system, sets its no-data value or cuts the window.
    Dataset dataset;
    int32_t fileWidth = 0;      // the whole file's samples
    int32_t fileHeight = 0;
    bool placed = false;        // on a map: by a geotransform, control points or RPCs, not
                                // by --cell-size alone
    std::string crsWkt;         // what the grid is made in; "" for none
    double unitMetres = 1.0;    // metres a unit of that grid
    double heightMetres = 1.0;  // metres a unit of the elevations
    double valueScale = 1.0;    // the band's scale and offset, stored numbers to elevation units
    double valueOffset = 0.0;
    SourceFacts facts;          // for the report
    std::vector<std::string> notes;  // assumptions made, for the user
};

// Opens band 1 of options.input (or --band's) as elevations, as the options say it is
// (--srs, --nodata, --z-unit, --region, --cell-size), placed by its geotransform, control
// points or RPCs. Throws ImportError for a name that is not a regular file or a file GDAL
// cannot read as a raster, one without that band or whose band is colour, one too small to
// cut, and options that do not fit it.
SourceModel openSource(const ImportOptions& options);

// Picks the level the resampling reads for the plan (the source or one of its overviews)
// into source.facts.read, with a line in notes when it is an overview. Throws ImportError,
// naming --size, when that read is too large.
void chooseRead(SourceModel& source, const GridPlan& plan, std::vector<std::string>& notes);

// The file opened as a raster, once it is known that opening it cannot hang (a FIFO, a
// device); throws ImportError naming the path otherwise, or when GDAL cannot read it.
Dataset openRaster(const std::string& path);

struct Heights {
    // width x depth, north row first. Where there is no height, NaN; or, after resample, the
    // height filled in from its nearest samples (fillGapsFromNearestHeights), the sample
    // marked in `gap`.
    std::vector<float> samples;
    std::vector<uint8_t> gap;  // 1 for a sample without a height; empty when there is none
    float lowest = 0, highest = 0;
    int64_t holesFilled = 0;     // samples filled by interpolation
    int64_t samplesMissing = 0;  // samples left without a height
    WarpStep warp;               // how they were resampled
};

// Resamples the source onto the plan's grid, fills small holes by interpolation and gives
// what is left without a height the heights of its nearest samples, marked as gaps
// (fillGapsFromNearestHeights). Throws when every sample is nodata.
Heights resample(const SourceModel& source, const GridPlan& plan, const Progress& progress);
