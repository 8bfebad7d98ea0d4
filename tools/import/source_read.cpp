// source_read.cpp - the window, level and budget of a source's read.
#include "source_read.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "import_error.h"
#include "message_number.h"

namespace {

std::string numbers(const double values[4]) {
    return messageNumber(values[0]) + " " + messageNumber(values[1]) + " " +
           messageNumber(values[2]) + " " + messageNumber(values[3]);
}

// The outer edges of a raster's samples: min x, min y, max x, max y.
void rasterExtent(const double g[6], int32_t width, int32_t height, double out[4]) {
    out[0] = out[1] = INFINITY;
    out[2] = out[3] = -INFINITY;
    for (const double column : {0.0, static_cast<double>(width)}) {
        for (const double row : {0.0, static_cast<double>(height)}) {
            const double x = g[0] + column * g[1] + row * g[2];
            const double y = g[3] + column * g[4] + row * g[5];
            out[0] = std::min(out[0], x);
            out[1] = std::min(out[1], y);
            out[2] = std::max(out[2], x);
            out[3] = std::max(out[3], y);
        }
    }
}

// A sample edge's index, nearest to a position in samples, held within what an int32_t takes
// beyond the raster on either side.
int64_t nearestEdge(double position) {
    return static_cast<int64_t>(std::floor(std::clamp(position, -4e9, 4e9) + 0.5));
}

}  // namespace

bool looksLikeDegrees(const double g[6], int32_t width, int32_t height) {
    double extent[4];
    rasterExtent(g, width, height, extent);
    const double cellX = std::hypot(g[1], g[4]);
    const double cellY = std::hypot(g[2], g[5]);
    return extent[0] >= -180.0 && extent[2] <= 180.0 && extent[1] >= -90.0 &&
           extent[3] <= 90.0 && cellX > 0.0 && cellX < 0.01 && cellY > 0.0 && cellY < 0.01;
}

SampleWindow regionWindow(const double g[6], int32_t width, int32_t height,
                          const double region[4], const std::string& path, bool& clipped) {
    const std::string asked = "--region " + numbers(region);
    const double determinant = g[1] * g[5] - g[2] * g[4];
    if (!std::isfinite(determinant) || determinant == 0.0) {
        throw ImportError(asked + ": " + path + "'s geotransform places no sample");
    }
    double lowX = INFINITY, lowY = INFINITY, highX = -INFINITY, highY = -INFINITY;
    for (const double x : {region[0], region[2]}) {
        for (const double y : {region[1], region[3]}) {
            const double dx = x - g[0], dy = y - g[3];
            const double column = (dx * g[5] - dy * g[2]) / determinant;
            const double row = (dy * g[1] - dx * g[4]) / determinant;
            lowX = std::min(lowX, column);
            highX = std::max(highX, column);
            lowY = std::min(lowY, row);
            highY = std::max(highY, row);
        }
    }
    const int64_t x0 = nearestEdge(lowX), x1 = nearestEdge(highX);
    const int64_t y0 = nearestEdge(lowY), y1 = nearestEdge(highY);
    if (x1 <= 0 || y1 <= 0 || x0 >= width || y0 >= height) {
        double extent[4];
        rasterExtent(g, width, height, extent);
        throw ImportError(asked + ": outside " + path + ", which spans " + numbers(extent));
    }
    clipped = x0 < 0 || y0 < 0 || x1 > width || y1 > height;
    SampleWindow window;
    window.x = static_cast<int32_t>(std::max<int64_t>(x0, 0));
    window.y = static_cast<int32_t>(std::max<int64_t>(y0, 0));
    window.width = static_cast<int32_t>(std::min<int64_t>(x1, width) - window.x);
    window.height = static_cast<int32_t>(std::min<int64_t>(y1, height) - window.y);
    if (window.width < 2 || window.height < 2) {
        throw ImportError(asked + ": holds " + std::to_string(window.width) + " x " +
                          std::to_string(window.height) + " of " + path +
                          "'s samples, too few to cut into patches");
    }
    return window;
}

int64_t readBudget(int64_t modelSamples) {
    return std::max(4 * modelSamples, smallestReadBudget);
}

ReadLevel chooseReadLevel(int32_t width, int32_t height, const std::vector<ReadLevel>& overviews,
                          int32_t modelWidth, int32_t modelDepth, bool rotated,
                          const std::string& path) {
    double spanX = static_cast<double>(width) / modelWidth;
    double spanY = static_cast<double>(height) / modelDepth;
    if (rotated) spanX = spanY = std::min(spanX, spanY);
    ReadLevel chosen{-1, width, height};
    for (const ReadLevel& level : overviews) {
        if (level.width < 1 || level.height < 1 || level.samples() >= chosen.samples()) continue;
        // A little slack, so that an overview of exactly the model's samples is taken.
        const bool fineEnough = static_cast<double>(width) / level.width <= spanX * (1 + 1e-9) &&
                                static_cast<double>(height) / level.height <= spanY * (1 + 1e-9);
        if (fineEnough) chosen = level;
    }
    const int64_t model = static_cast<int64_t>(modelWidth) * modelDepth;
    if (chosen.samples() > readBudget(model)) {
        const char* level = chosen.overview >= 0 ? " (its coarsest overview fine enough)"
                            : overviews.empty()  ? ", without overviews,"
                                                 : " (no overview of it is fine enough)";
        throw ImportError(path + ": " + std::to_string(chosen.width) + " x " +
                          std::to_string(chosen.height) + " samples to read" + level +
                          " for a model of " + std::to_string(modelWidth) + " x " +
                          std::to_string(modelDepth) + ": more than the " +
                          std::to_string(readBudget(model)) +
                          " an import reads (overviews made with gdaladdo, a smaller --region "
                          "or a larger --size bring it within reach)");
    }
    return chosen;
}
