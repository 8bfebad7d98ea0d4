// grid_plan.h - the grid a scene is resampled onto: square cells of one world unit, north up;
// for the level-of-detail path the heightmap is the model itself, for the patches its sides are
// a whole number of patches and the heightmap is laid out so that they reach its far edges.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster_grid.h"
#include "terrain/patch_layout.h"

// What the plan needs to know of a source: its samples and its extent on the grid it is
// resampled in.
struct SourceExtent {
    std::string path;      // for the errors
    int32_t width = 0;     // samples
    int32_t height = 0;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;  // in the grid's units
    // Its rows run along the grid's x (a geotransform without rotation, on a grid whose
    // meridians do not converge), so that its extent over its samples is its cells' size each
    // way; not so for a rotated source or one placed by control points or RPCs, whose extent
    // is its outline's and whose sides are not the model's.
    bool rowsAlongX = false;
};

struct GridPlan {
    bool lod = false;   // drawn by level of detail: the heightmap is the model, unpadded
    int32_t patchSize = 2;
    int32_t width = 0;  // samples of the model along x (east) and z (south)
    int32_t depth = 0;
    double cell = 0;    // sample size in the grid's units
    double minX = 0, maxY = 0;  // the north-west corner of the grid's first sample
    int32_t heightmapWidth = 0;  // the heightmap's sides: the model and the unused part
    int32_t heightmapDepth = 0;
    int32_t patchesX() const { return (width - 1) / patchSize; }
    int32_t patchesZ() const { return (depth - 1) / patchSize; }
    // The cells the drawn terrain spans: to the last sample under level of detail, to the
    // last patch's far edge otherwise (the same, as the patches' plan rounds to them).
    int32_t extentX() const { return lod ? width - 1 : patchesX() * patchSize; }
    int32_t extentZ() const { return lod ? depth - 1 : patchesZ() * patchSize; }
};

// The most patches along a side when --size is not given: 512 x 512 patches are 6.3 million
// vertices a frame when the whole model is in view, about what immediate-mode drawing keeps
// interactive on a desktop GPU.
inline constexpr int32_t defaultPatchesAlongLongerSide = 512;

namespace grid_plan_detail {
// The most patches along each side of a square heightmap whose vertex list the loader's
// 32-bit counts hold, whatever the patch size: the largest p with p x p patches of nine
// vertices of three floats within them (p = 4459: 4459² x 108 bytes is 2 147 409 548).
constexpr int32_t largestSquarePatches() {
    int32_t p = 0;
    while (withinLoaderCounts(2 * (2 * (p + 1) + 1), 2 * (2 * (p + 1) + 1), 2)) ++p;
    return p;
}
}  // namespace grid_plan_detail
inline constexpr int32_t largestSquarePatches = grid_plan_detail::largestSquarePatches();

// The largest longest side, in samples, the viewer's 32-bit counts allow with patch size s;
// 0 when not even one patch fits.
int32_t largestSize(int32_t s);

// Plans the grid: `size` samples along the longer side (0: the source's, capped), rounded
// down to a whole number of patches. Adds a line to notes for each choice the user did not
// ask for. Throws ImportError for sizes out of range and a source too narrow for one patch.
GridPlan planGrid(const SourceExtent& source, int32_t size, int32_t patchSize,
                  std::vector<std::string>& notes);

// The longest side a level-of-detail scene takes when --size is not given: the source's
// resolution is kept up to it.
inline constexpr int32_t defaultLodLargestSide = 16385;
// The most samples the viewer's level of detail holds: 2^32, a 65536² map.
inline constexpr int64_t largestLodSamples = int64_t(1) << 32;
// Bytes the import holds a sample of the model at its peak (the heights as floats, their gap
// marks, and the hole filling's own grids), and what it holds besides, whatever the size
// (the texture's grids, GDAL's block cache, the program).
inline constexpr int64_t importBytesPerSample = 16;
inline constexpr int64_t importFixedBytes = int64_t(1) << 30;

// The samples along the source's longer side (on the grid) at which square cells keep its
// resolution both ways: cells no larger than its samples along either axis. A geographic
// source's cells are narrower than they are tall away from the equator, so that is more than
// its samples along the side longer in metres. For a source whose rows do not run along x,
// its larger count of samples.
int32_t sourceResolution(const SourceExtent& source);

// Seconds the import takes a sample of the model, and besides (the texture, at most 4096 x
// 4096, the font, starting up), as measured on 15 cores: an upsampled 500 x 500 source took
// 0.10 us a sample (16.6 s at 12000 x 12000, 42.8 s at 20000 x 20000) while the machine was
// near idle, 0.16 us (86 s at 22700 x 22700) under a load of 11; one with gaps to fill
// 0.20 us near idle (16.1 s at 8000 x 8000) and 0.38 us under a load of 10 (108 s at
// 16800 x 16800). The slowest, rounded up, is taken, so that what is let through keeps
// within the minute.
inline constexpr double importSecondsPerSample = 0.4e-6;
inline constexpr double importFixedSeconds = 3.0;
// The longest an import whose --size is beyond the source's resolution may take: beyond
// it, what the user waits for is detail the source does not hold.
inline constexpr double upsamplingSecondsLimit = 60.0;
// The seconds an import of `samples` samples takes, on the measure above.
double importSeconds(int64_t samples);

// The bytes the import of a side x side model needs at its peak.
int64_t importPeakBytes(int32_t side);
// The longest side of a square level-of-detail model whose import fits in memoryBytes and
// the viewer's level of detail holds; 0 when not even 2 x 2 does.
int32_t largestLodSize(int64_t memoryBytes);
// The machine's physical memory in bytes (0 when the system does not tell).
int64_t physicalMemoryBytes();

// The longest side of a tile pyramid, the default's cap and the most --size asks: its import
// holds strips of rows, whose memory grows with the side (see pyramid_import.h).
inline constexpr int32_t largestPyramidSide = 131073;

// Plans the grid for the level-of-detail path: `size` samples along the longer side (0: the
// source's, capped at defaultLodLargestSide), the heightmap the model itself; memoryBytes is
// what the import may use. Adds a line to notes for each choice the user did not ask for,
// and one for a size beyond the source's resolution. Throws ImportError for sizes out of
// range, beyond the memory, beyond the source's resolution by more than
// upsamplingSecondsLimit takes, and a source too narrow for two samples; the refusals for the
// memory and the time name the largest size that fits both. For a tile pyramid (`pyramid`),
// streamed in bounded memory: the cap is largestPyramidSide, a side beyond it is refused,
// and neither the memory nor the in-memory level of detail's
// sample count bounds it.
GridPlan planLodGrid(const SourceExtent& source, int32_t size, int32_t patchSize,
                     int64_t memoryBytes, std::vector<std::string>& notes,
                     bool pyramid = false);

// The model's samples on the plan, in the grid's units.
RasterGrid heightsGrid(const GridPlan& plan);
// The same samples in metres, unitMetres the metres a grid unit.
RasterGrid metricHeightsGrid(const GridPlan& plan, double unitMetres);
