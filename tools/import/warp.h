// warp.h - resampling one raster onto another's grid with GDAL's warper, and handing back
// the memory a step is done with.
#pragma once

#include <string>
#include <vector>

#include <gdal.h>

#include "progress.h"

// Resamples source onto destination's grid with `arguments` (warpArguments' list), writing
// NaN wherever the source does not reach, whatever the buffer held. `what` names the step in
// an error.
void warpInto(GDALDatasetH source, GDALDatasetH destination,
              const std::vector<std::string>& arguments, const Progress& progress,
              const char* what);

// Hands memory the importer has freed back to the system, so that a step's buffers do not
// add to the next one's peak.
void releaseFreedMemory();
