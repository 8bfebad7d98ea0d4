// raster_grid.cpp - a raster's extent and the warper's arguments.
#include "raster_grid.h"

#include <algorithm>

// Turns a grid's geotransform into its bounding box and supplies the option list for warping onto
// such a grid.
void RasterGrid::extent(double out[4]) const {
    const double x0 = geoTransform[0], x1 = geoTransform[0] + width * geoTransform[1];
    const double y0 = geoTransform[3], y1 = geoTransform[3] + height * geoTransform[5];
    // Row steps are usually negative: by default, 10 rows give y0 = 0, y1 = -10, so minY is -10.
    out[0] = std::min(x0, x1);
    out[1] = std::min(y0, y1);
    out[2] = std::max(x0, x1);
    out[3] = std::max(y0, y1);
}

std::vector<std::string> warpArguments(const char* resampling) {
    // INIT_DEST fills the target with the NaN no-data first, so samples no source reaches stay
    // NaN.
    return {"-r", resampling, "-dstnodata", "nan", "-wo", "INIT_DEST=NO_DATA", "-multi", "-wo",
            "NUM_THREADS=ALL_CPUS", "-wm", "64", "-q"};
}
