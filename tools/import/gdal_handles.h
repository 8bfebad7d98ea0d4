// gdal_handles.h - the GDAL objects the importer's steps make, owned, and GDAL's messages as
// the reasons of their errors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <cpl_string.h>
#include <gdal.h>

#include "raster_grid.h"

// Keeps GDAL's messages from the terminal; the last one is kept for the error that follows.
void collectGdalMessages();
// The last message GDAL gave, on one line, or "" when it gave none.
std::string lastGdalMessage();
// text, with GDAL's last message after it in brackets when it gave one.
std::string withGdalReason(const std::string& text);

struct DatasetCloser {
    void operator()(void* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

struct StringListFree {
    void operator()(char** list) const { CSLDestroy(list); }
};
using StringList = std::unique_ptr<char*, StringListFree>;
StringList argumentList(const std::vector<std::string>& arguments);

// A one-band MEM dataset on `grid` that reads and writes `data` in place; wkt may be "".
Dataset memoryDataset(void* data, GDALDataType type, const RasterGrid& grid,
                      const std::string& wkt);
