// source_read.h - what of an elevation source is read, and as what: the window a --region
// asks for, the overview the resampling reads, the most a read may take, and the facts the
// report tells of the source (where its coordinate system, no-data value and height unit came
// from). No GDAL: the steps that open and read the source take their numbers from here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A window of a raster's samples: columns x to x + width, rows y to y + height.
struct SampleWindow {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// Whether a source with no coordinate system seems to be in degrees all the same: its extent
// within longitudes -180 to 180 and latitudes -90 to 90, and its cells under 0.01 units
// (no metric grid has cells of a centimetre over a few metres).
bool looksLikeDegrees(const double geoTransform[6], int32_t width, int32_t height);

// The samples of a width x height raster on geoTransform inside `region` (min x, min y,
// max x, max y in its coordinates), to the nearest sample edge, as GDAL's -projwin takes them.
// `clipped` tells when the region reaches past the raster's edge, which it is cut back to.
// Throws ImportError, naming `path`, for a region outside the raster or holding fewer than
// 2 x 2 of its samples, and for a geotransform that cannot be inverted.
SampleWindow regionWindow(const double geoTransform[6], int32_t width, int32_t height,
                          const double region[4], const std::string& path, bool& clipped);

// The most samples one import reads from its source: four times the model's, what the
// source read at twice the model's resolution along each side comes to, as an overview at
// most that fine gives; but never fewer than smallestReadBudget, a 16384 x 16384 source, which
// is read in a few seconds and which the usual elevation tiles are well within.
int64_t readBudget(int64_t modelSamples);
inline constexpr int64_t smallestReadBudget = int64_t{16384} * 16384;

// A level the resampling may read: the source itself (overview -1) or one of its overviews.
struct ReadLevel {
    int32_t overview = -1;
    int32_t width = 0;  // its samples
    int32_t height = 0;
    int64_t samples() const { return static_cast<int64_t>(width) * height; }
};

// The level the resampling reads for a model of modelWidth x modelDepth samples: the
// coarsest overview whose samples are still no larger than the model's along either side, or
// the source itself when none is, given the source's size and its overviews (any order).
// `rotated`: the source's rows do not run east-west, so its sides are not the model's and the
// finer of the two spans is taken along both. Throws ImportError, naming --size, when that
// level holds more than readBudget of the model's samples.
ReadLevel chooseReadLevel(int32_t width, int32_t height, const std::vector<ReadLevel>& overviews,
                          int32_t modelWidth, int32_t modelDepth, bool rotated,
                          const std::string& path);

// What the report tells of the source as it was read.
struct SourceFacts {
    // Where its coordinate system came from: "file", "--srs", "none" (its coordinates taken
    // as metres) or "no georeferencing" (its samples placed by --cell-size).
    std::string srsFrom;
    std::string srsWkt;  // the source's own, as read; "" for none
    // Where its no-data value came from: "file", "--nodata", or "none" (it has none).
    std::string nodataFrom = "none";
    double nodata = 0.0;  // a stored value, when it has one
    // Metres an elevation unit, and where that came from: "--z-unit", "band unit NAME" or
    // "metres" (the band names no unit).
    double zUnitMetres = 1.0;
    std::string zUnitFrom = "metres";
    int32_t band = 1;          // the band read, of `bands`
    int32_t bands = 1;
    bool signedBytes = false;  // 8-bit samples read as -128 to 127
    bool regionGiven = false;
    bool regionClipped = false;
    SampleWindow window;  // the samples of the file read: all of them without --region
    ReadLevel read;       // the level the resampling reads
};
