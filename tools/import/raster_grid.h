// raster_grid.h - where a raster's samples lie, and how the importer resamples onto it: what
// its steps are made of and its report tells.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A raster's placing: its GDAL geotransform (x = [0] + column * [1], y = [3] + row * [5]) and
// its size in samples.
struct RasterGrid {
    double geoTransform[6] = {0, 1, 0, 0, 0, -1};
    int32_t width = 0;
    int32_t height = 0;
    // minX, minY, maxX, maxY: the outer edges of its samples.
    void extent(double out[4]) const;
};

// One resampling onto a grid of 32-bit floats.
struct WarpStep {
    std::string srsWkt;  // the grid's coordinate system; "" for the source's own
    RasterGrid grid;
    std::vector<std::string> arguments;  // as GDALWarp takes them
};

// GDALWarp's arguments for a resampling with all cores that keeps no-data out of the
// interpolation and leaves NaN where nothing is known.
std::vector<std::string> warpArguments(const char* resampling);
