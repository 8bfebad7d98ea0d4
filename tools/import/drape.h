// drape.h - an orthophoto draped over the model in place of the colour relief: opened and
// checked before any work, then resampled onto the model's own grid a strip of rows at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gdal_handles.h"
#include "progress.h"
#include "raster_grid.h"

struct DrapeImage {
    std::string path;
    Dataset dataset;
    int bands = 0;  // 1 (grey), 3 or 4 (red, green, blue; the fourth not read)
    Dataset colours;  // a view of the dataset's colour bands alone: the grey, or red, green, blue
};

// Opens `path` for --image: a raster GDAL reads, placed by a geotransform or control points,
// of 1, 3 or 4 bands of 8 bits. Throws ImportError naming the file and what is wrong.
DrapeImage openDrapeImage(const std::string& path);

// The image resampled (bilinear) onto `grid`, in the model's coordinate system `wkt`, into
// `rgba`: red, green, blue and how much of the sample the image covers (0 to 255), 4 bytes
// a sample, row by row. Its GDAL callback is `progress`'s, which stops the warper once a
// signal has come; throws ImportError then.
void drapeRows(const DrapeImage& image, const RasterGrid& grid, const std::string& wkt,
               const Progress& progress, std::vector<uint8_t>& rgba);
