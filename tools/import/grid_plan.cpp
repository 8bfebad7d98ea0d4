// grid_plan.cpp - planning the scene's grid.
#include "grid_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <unistd.h>

#include "import_error.h"
#include "message_number.h"

namespace {

// Lays `samples` along the source's longer side and, along the shorter, as many samples of
// that cell as it holds, rounded down to 1 more than a multiple of `step`; centred on the
// source. Throws when the shorter side holds fewer than step + 1.
void placeGrid(const SourceExtent& source, int32_t samples, int32_t step, GridPlan& plan) {
    const double extentX = source.maxX - source.minX;
    const double extentY = source.maxY - source.minY;
    // Cells are square, and `samples` of them span the longer side exactly, edge to edge: each
    // sample stands for a cell, not for a point on the border.
    plan.cell = std::max(extentX, extentY) / samples;
    const double shorterExtent = std::min(extentX, extentY);
    // The slack keeps a quotient that rounding left just under a whole number, such as 59.9999999,
    // from losing a sample.
    const double across = std::floor(shorterExtent / plan.cell + 1e-6);
    // At least two samples are needed even with a step of 1, the step planLodGrid passes.
    const int32_t needs = std::max(step + 1, 2);
    if (across < needs) {
        throw ImportError(source.path + ": too narrow: its shorter side gives " +
                          messageNumber(across) +
                          " samples of the " + std::to_string(needs) +
                          (plan.lod ? " the level of detail needs" : " a patch needs") +
                          " (a larger --size gives more)");
    }
    // An extent of 1000 x 600 with 101 samples and a step of 10 has cells of about 9.9; 60 fit
    // across, and 59 / 10 * 10 + 1 gives 51.
    const int32_t shorter = (static_cast<int32_t>(across) - 1) / step * step + 1;
    plan.width = extentX >= extentY ? samples : shorter;
    plan.depth = extentX >= extentY ? shorter : samples;
    const double centreX = 0.5 * (source.minX + source.maxX);
    const double centreY = 0.5 * (source.minY + source.maxY);
    // These are the outer edges of the grid, not sample centres. What the rounding took off the
    // shorter side is shared equally between its two ends.
    plan.minX = centreX - 0.5 * plan.width * plan.cell;
    plan.maxY = centreY + 0.5 * plan.depth * plan.cell;
}

// A line for a --size beyond the source's resolution, which holds no detail the source lacks;
// "" for one within it.
std::string upsamplingNote(int32_t size, int32_t resolution) {
    if (size <= resolution) return "";
    char text[200];
    std::snprintf(text, sizeof text,
                  "--size %d is %.3g times the source's resolution (%d samples along the "
                  "longer side): upsampled, with no detail the source does not hold",
                  size, double(size) / resolution, resolution);
    return text;
}

}  // namespace

// The samples the longer side needs to keep the source's finest detail. With rowsAlongX set, the
// smaller of the two cell sizes is laid along the longer extent: 100 x 100 samples over 100 x 200
// units have cells of 1 and 2, so the answer is 200. Otherwise it is the larger sample count.
int32_t sourceResolution(const SourceExtent& source) {
    const int32_t larger = std::max(source.width, source.height);
    if (!source.rowsAlongX) return larger;
    const double extentX = source.maxX - source.minX;
    const double extentY = source.maxY - source.minY;
    const double cell = std::min(extentX / source.width, extentY / source.height);
    const double samples = std::max(extentX, extentY) / cell;
    // The slack keeps a source of square cells at its own count, whatever the rounding.
    const double whole = std::ceil(samples - 1e-6);
    // Written as a negation so that NaN is caught along with values too large for the cast, which
    // would be undefined for either.
    if (!(whole < double(std::numeric_limits<int32_t>::max()))) {
        return std::numeric_limits<int32_t>::max();
    }
    return std::max(static_cast<int32_t>(whole), larger);
}

// A linear estimate, which planLodGrid compares with upsamplingSecondsLimit.
double importSeconds(int64_t samples) {
    return importFixedSeconds + double(samples) * importSecondsPerSample;
}

// Tries square grids from the largest patch count down, testing the same heightmap side, s * (2 *
// patches + 1), that planGrid later computes. For s = 32, 10 patches mean a heightmap side of 672
// and a size of 321. Returns 0 when not even one patch passes.
int32_t largestSize(int32_t s) {
    for (int32_t patches = largestSquarePatches; patches > 0; --patches) {
        // Computed in 64 bits, so that a large `s` is turned away by the range test instead of
        // overflowing.
        const int64_t side = static_cast<int64_t>(s) * (2 * patches + 1);
        if (side <= std::numeric_limits<int32_t>::max() &&
            withinLoaderCounts(static_cast<int32_t>(side), static_cast<int32_t>(side), s)) {
            return patches * s + 1;
        }
    }
    return 0;
}

// A `size` of 0 means none was asked for: the source's resolution is used, up to a cap. A given
// size is refused when out of range, but only rounded down when it does not fit whole patches.
GridPlan planGrid(const SourceExtent& source, int32_t size, int32_t s,
                  std::vector<std::string>& notes) {
    GridPlan plan;
    plan.patchSize = s;
    const int32_t largest = largestSize(s);
    const int32_t resolution = sourceResolution(source);
    // Covers the 0 from largestSize, so below here at least one patch of s + 1 samples is
    // possible.
    if (largest < s + 1) {
        throw ImportError("--patch " + std::to_string(s) +
                          " is too large for the viewer's 32-bit counts");
    }
    int32_t samples = size;
    if (size != 0) {
        if (size < s + 1) {
            throw ImportError("--size " + std::to_string(size) + " is too small: a patch of " +
                              std::to_string(s) + " needs " + std::to_string(s + 1) +
                              " samples");
        }
        if (size > largest) {
            throw ImportError("--size " + std::to_string(size) +
                              " is too large for the viewer's 32-bit counts: at most " +
                              std::to_string(largest) + " with --patch " + std::to_string(s));
        }
    } else {
        const int32_t cap = std::min(defaultPatchesAlongLongerSide * s + 1, largest);
        // A source coarser than one patch is raised to s + 1 samples, the fewest a grid can have.
        samples = std::max(std::min(resolution, cap), s + 1);
        if (samples == cap && resolution > cap) {
            notes.push_back("longer side capped at " + std::to_string(cap) +
                            " samples, to stay interactive (--size to change)");
        }
    }
    // Patches share their border samples, hence the 1: with s = 32, a size of 100 becomes 99 / 32
    // * 32 + 1 = 97.
    const int32_t rounded = (samples - 1) / s * s + 1;
    if (size != 0 && rounded != size) {
        notes.push_back("--size " + std::to_string(size) + " rounded down to " +
                        std::to_string(rounded) + " samples, a whole number of patches");
    }
    if (size != 0) {
        // Judged on the rounded size, since that is what gets resampled: 100 rounded to 97 does
        // not upsample a source of 98.
        const std::string note = upsamplingNote(rounded, resolution);
        if (!note.empty()) notes.push_back(note);
    }
    placeGrid(source, rounded, s, plan);
    // Must stay the same formula as in largestSize, whose limit was worked out from it.
    plan.heightmapWidth = s * (2 * plan.patchesX() + 1);
    plan.heightmapDepth = s * (2 * plan.patchesZ() + 1);
    if (!withinLoaderCounts(plan.heightmapWidth, plan.heightmapDepth, s)) {
        throw ImportError("the scene would be too large for the viewer's 32-bit counts");
    }
    return plan;
}

// The estimate for a square map; the cast comes first so that the whole product is 64-bit.
int64_t importPeakBytes(int32_t side) {
    return static_cast<int64_t>(side) * side * importBytesPerSample + importFixedBytes;
}

// Binary search for the largest square side whose import fits in the memory; `low` is a side known
// to fit throughout. Returns 0 when even 2 x 2 does not.
int32_t largestLodSize(int64_t memoryBytes) {
    if (importPeakBytes(2) > memoryBytes) return 0;
    int32_t low = 2, high = 65536;  // 65536² is the level of detail's largest map
    while (low < high) {
        // Rounded up so that the range shrinks each time: with low 5 and high 6, a middle of 5
        // that fits would leave low at 5 for ever.
        const int32_t middle = low + (high - low + 1) / 2;
        if (importPeakBytes(middle) <= memoryBytes) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

int64_t physicalMemoryBytes() {
    // sysconf gives -1 for a value it cannot tell; the result is then 0.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<int64_t>(pages) * pageSize;
}

// Plans a grid without whole patches, so any side from 2 samples up will do. With `pyramid`, the
// side limit takes the place of the memory and sample-count checks; the time limit on upsampling
// holds either way.
GridPlan planLodGrid(const SourceExtent& source, int32_t size, int32_t patchSize,
                     int64_t memoryBytes, std::vector<std::string>& notes, bool pyramid) {
    GridPlan plan;
    plan.lod = true;
    plan.patchSize = patchSize;
    const int32_t fits = pyramid ? largestPyramidSide : largestLodSize(memoryBytes);
    const int32_t defaultSide = pyramid ? largestPyramidSide : defaultLodLargestSide;
    const int32_t resolution = sourceResolution(source);
    int32_t samples = size;
    if (size != 0) {
        if (size < 2) {
            throw ImportError("--size " + std::to_string(size) +
                              " is too small: the level of detail needs 2 samples a side");
        }
        if (pyramid && size > largestPyramidSide) {
            throw ImportError("--size " + std::to_string(size) +
                              " is too large: a tile pyramid has at most " +
                              std::to_string(largestPyramidSide) + " samples a side");
        }
    } else {
        // `fits` can be 0 on too little memory; the cap is still 2, leaving the refusal to the
        // memory check below, which states the figures.
        const int32_t cap = std::max(std::min(defaultSide, fits), 2);
        samples = std::max(std::min(resolution, cap), 2);
        if (resolution > cap) {
            notes.push_back("longer side capped at " + std::to_string(cap) + " samples" +
                            (cap < defaultSide ? ", as much as this machine's memory "
                                                 "holds to import"
                                               : "") +
                            " (--size to change)");
        }
    }
    // plan.lod is already set, as placeGrid words its error by it. A step of 1 keeps every whole
    // sample the shorter side holds.
    placeGrid(source, samples, 1, plan);
    plan.heightmapWidth = plan.width;
    plan.heightmapDepth = plan.depth;
    const int64_t count = static_cast<int64_t>(plan.width) * plan.depth;
    // Uses the planned shape, which for an oblong source needs less than the square that
    // largestLodSize assumes.
    const int64_t needed = count * importBytesPerSample + importFixedBytes;
    // False whenever the size was left out, since `size` is then 0.
    const bool upsampled = size > resolution;
    const double seconds = importSeconds(count);
    // The longer side whose model, of the same shape, would fit in the memory and, upsampled,
    // in the time: the source's own resolution is never refused for the time.
    const auto sameShape = [&](double share) {
        return std::floor(std::max(plan.width, plan.depth) * std::sqrt(std::max(share, 0.0)));
    };
    double most = sameShape(double(memoryBytes - importFixedBytes) /
                            (double(count) * importBytesPerSample));
    if (upsampled) {
        const double timed = sameShape((upsamplingSecondsLimit - importFixedSeconds) /
                                       (double(count) * importSecondsPerSample));
        // The time limit never suggests less than the source's resolution, which is allowed
        // however long it takes; the memory limit still can.
        most = std::min(most, std::max(timed, double(resolution)));
    }
    const int32_t largest = static_cast<int32_t>(std::max(0.0, most));
    char text[400];
    // Memory is checked first, then the viewer's limit, then time, so a plan that breaks several
    // reports the first of these.
    if (!pyramid && needed > memoryBytes) {
        std::snprintf(text, sizeof text,
                      "--size %d gives %d x %d samples, whose import needs about %.1f GiB of "
                      "memory, more than this machine's %.1f GiB: at most about --size %d here",
                      samples, plan.width, plan.depth, needed / 1073741824.0,
                      memoryBytes / 1073741824.0, largest);
        throw ImportError(text);
    }
    if (!pyramid && count > largestLodSamples) {
        std::snprintf(text, sizeof text,
                      "--size %d gives %d x %d samples, more than the %lld the viewer's level of "
                      "detail holds",
                      samples, plan.width, plan.depth, static_cast<long long>(largestLodSamples));
        throw ImportError(text);
    }
    if (upsampled && seconds > upsamplingSecondsLimit) {
        std::snprintf(text, sizeof text,
                      "--size %d gives %d x %d samples, %.3g times the source's resolution (%d "
                      "along the longer side), whose import would take about %.0f s, more than "
                      "the %.0f s an upsampled model may: at most about --size %d here",
                      samples, plan.width, plan.depth, double(samples) / resolution, resolution,
                      seconds, upsamplingSecondsLimit, largest);
        throw ImportError(text);
    }
    if (upsampled) notes.push_back(upsamplingNote(size, resolution));
    return plan;
}

// A GDAL geotransform with no rotation: the origin is the north-west corner, and the negative row
// step makes row 0 the northernmost.
RasterGrid heightsGrid(const GridPlan& plan) {
    return RasterGrid{{plan.minX, plan.cell, 0.0, plan.maxY, 0.0, -plan.cell}, plan.width,
                      plan.depth};
}

// The same samples as heightsGrid, with origin and cell in metres: a cell of 10 units of 0.3048 m
// becomes 3.048.
RasterGrid metricHeightsGrid(const GridPlan& plan, double unitMetres) {
    return RasterGrid{{plan.minX * unitMetres, plan.cell * unitMetres, 0.0,
                       plan.maxY * unitMetres, 0.0, -plan.cell * unitMetres},
                      plan.width, plan.depth};
}
