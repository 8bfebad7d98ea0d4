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

// The outer edges of a width x height raster's samples on geoTransform: min x, min y, max x,
// max y.
void rasterExtent(const double geoTransform[6], int32_t width, int32_t height, double out[4]);

// Whether coordinates without a coordinate system are to be taken as degrees of longitude and
// latitude: their extent (min x, min y, max x, max y) has an area and lies within -180 to 180
// and -90 to 90, whatever the cells' size. A metric grid near 0, 0 passes too, which is what
// --srs is for.
bool looksLikeDegrees(const double extent[4]);

// The samples of a width x height raster on geoTransform inside `region` (min x, min y,
// max x, max y in its coordinates), to the nearest sample edge, as GDAL's -projwin takes them.
// `clipped` tells when the region reaches past the raster's edge, which it is cut back to.
// Throws ImportError, naming `path`, for a region outside the raster or holding fewer than
// 2 x 2 of its samples, and for a geotransform that cannot be inverted.
SampleWindow regionWindow(const double geoTransform[6], int32_t width, int32_t height,
                          const double region[4], const std::string& path, bool& clipped);

// The part of a --region inside a raster whose rows do not run along x (a rotated
// geotransform), whose sample window bounding the region holds much that the region does not.
struct RegionCut {
    SampleWindow window;  // the samples read: the outline's, and one more around for the warp
    // The region within the raster's samples, a convex polygon in the window's sample
    // coordinates (columns and rows from its top left).
    std::vector<double> outlineColumns, outlineRows;
    double extent[4] = {0, 0, 0, 0};  // its bounding box in the raster's coordinates
    // Samples of the raster's own size across and down that box: the model's resolution.
    int32_t width = 0, height = 0;
};

// Cuts `region` out of a width x height raster on a rotated geoTransform: the region's
// rectangle within the samples' parallelogram. `clipped` tells when it reaches past the
// raster. Throws ImportError, naming `path`, as regionWindow does.
RegionCut rotatedRegionCut(const double geoTransform[6], int32_t width, int32_t height,
                           const double region[4], const std::string& path, bool& clipped);

// The grid a geographic source is converted to metres on, centred on its model.
enum class MetricGridKind {
    // x the longitude, y the latitude, scaled true at the centre latitude: a rectangle of
    // degrees stays a rectangle and north stays up everywhere, but east-west distances are
    // off by cos(centre latitude) / cos(latitude) away from it.
    equirectangular,
    // Conformal, true along the central meridian and off by 1 / sqrt(1 - (cos(lat)
    // sin(lon - centre))^2) away from it: true enough for a model of a few hundred km
    // anywhere, the poles too, as long as it spans less than a hemisphere east-west.
    transverseMercator,
    // Distances from the pole true, those around it off by rho / sin(rho), rho the distance
    // from the pole: for a model reaching round a pole.
    polarAzimuthal,
};

struct MetricGridChoice {
    MetricGridKind kind = MetricGridKind::equirectangular;
    bool north = true;  // the polar grid's pole
    // The most the chosen grid's scale, and the equirectangular grid's east-west scale, stray
    // from true over the model (0.01: 1 %); infinite where they have no bound.
    double scaleError = 0.0;
    double equirectangularError = 0.0;
};

// How far the equirectangular grid may stray east-west before another is taken: within it,
// the grid of earlier versions is kept, and with it the scenes they made, every one-degree
// tile up to 66 degrees among them, which the others would leave with wedges of no data at
// their corners where the meridians converge.
inline constexpr double equirectangularTolerance = 0.02;

// The grid for a model spanning longitudes west to east and latitudes south to north (in
// degrees, within -90 to 90), centred on centreLongitude, centreLatitude: the equirectangular
// one while it strays by at most equirectangularTolerance, otherwise whichever of the three
// strays least (the equirectangular one when none is bounded, as for a whole globe).
MetricGridChoice chooseMetricGrid(double west, double south, double east, double north,
                                  double centreLongitude, double centreLatitude);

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
    // Where its no-data value came from: "file", "--nodata", "signed 16-bit void" (-32768 of
    // a signed 16-bit band that declares none), or "none" (it has none).
    std::string nodataFrom = "none";
    double nodata = 0.0;  // a stored value, when it has one
    // Metres an elevation unit, and where that came from: "--z-unit", "band unit NAME",
    // "coordinate system unit NAME" (the band names no unit, and the map's unit is a foot) or
    // "metres" (the band names no unit, or one not known).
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
