// source_read.cpp - the window, level and budget of a source's read.
#include "source_read.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "import_error.h"
#include "message_number.h"

namespace {

// Both the asked region and a raster's extent go through here, in the order lowest x, lowest y,
// highest x, highest y, so the two can be compared number by number in a message.
std::string numbers(const double values[4]) {
    return messageNumber(values[0]) + " " + messageNumber(values[1]) + " " +
           messageNumber(values[2]) + " " + messageNumber(values[3]);
}

// A sample edge's index, nearest to a position in samples, held within what an int32_t takes
// beyond the raster on either side.
int64_t nearestEdge(double position) {
    // The clamp comes before the cast because converting a double beyond int64_t's range is
    // undefined. 4e9 is past any int32_t side, so a far position still compares as outside the
    // raster. Halves round up: 2.5 gives 3 and -0.5 gives 0.
    return static_cast<int64_t>(std::floor(std::clamp(position, -4e9, 4e9) + 0.5));
}

}  // namespace

// All four corners are tried, since a negative row step or a rotation can put an extreme at any of
// them. With g = {100, 10, 0, 500, 0, -10} and 20 x 30 samples, out becomes 100, 200, 300, 500.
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

// A judgement by range alone: a small extent in metres close to the origin passes too. An empty
// extent fails on the strict comparisons, and a NaN fails every one.
bool looksLikeDegrees(const double extent[4]) {
    return extent[0] >= -180.0 && extent[2] <= 180.0 && extent[1] >= -90.0 &&
           extent[3] <= 90.0 && extent[2] > extent[0] && extent[3] > extent[1];
}

// Takes the region's corners back through the geotransform, rounds them to sample edges and crops
// to the raster. With g = {100, 10, 0, 500, 0, -10} and 20 x 30 samples, the region 124 300 206
// 460 spans columns 2.4 to 10.6 and rows 4 to 20, so the window starts at 2, 4 and is 9 x 16.
SampleWindow regionWindow(const double g[6], int32_t width, int32_t height,
                          const double region[4], const std::string& path, bool& clipped) {
    const std::string asked = "--region " + numbers(region);
    const double determinant = g[1] * g[5] - g[2] * g[4];
    // A zero determinant means the column and row steps are parallel or have no length; the
    // inverse below divides by it.
    if (!std::isfinite(determinant) || determinant == 0.0) {
        throw ImportError(asked + ": " + path + "'s geotransform places no sample");
    }
    double lowX = INFINITY, lowY = INFINITY, highX = -INFINITY, highY = -INFINITY;
    for (const double x : {region[0], region[2]}) {
        for (const double y : {region[1], region[3]}) {
            // The 2 x 2 inverse of the geotransform. Lowest and highest are gathered afresh in
            // samples because a negative g[5] turns the region's highest y into its lowest row.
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
    // Edges that merely touch count as outside. Past this check the cropped values lie between 0
    // and the raster's sides, so the narrowing casts below lose nothing.
    if (x1 <= 0 || y1 <= 0 || x0 >= width || y0 >= height) {
        double extent[4];
        rasterExtent(g, width, height, extent);
        throw ImportError(asked + ": outside " + path + ", which spans " + numbers(extent));
    }
    // Compared after rounding, so a region that sticks out by 0.4 of a sample is not reported as
    // clipped.
    clipped = x0 < 0 || y0 < 0 || x1 > width || y1 > height;
    SampleWindow window;
    window.x = static_cast<int32_t>(std::max<int64_t>(x0, 0));
    window.y = static_cast<int32_t>(std::max<int64_t>(y0, 0));
    window.width = static_cast<int32_t>(std::min<int64_t>(x1, width) - window.x);
    window.height = static_cast<int32_t>(std::min<int64_t>(y1, height) - window.y);
    // A region narrower than a sample can round to the same edge twice: columns 2.1 to 2.4 give a
    // width of 0.
    if (window.width < 2 || window.height < 2) {
        throw ImportError(asked + ": holds " + std::to_string(window.width) + " x " +
                          std::to_string(window.height) + " of " + path +
                          "'s samples, too few to cut into patches");
    }
    return window;
}

// Where regionWindow returns a plain rectangle of samples, this keeps the region's true outline,
// which is a slanted polygon in a rotated raster. The outline is clipped to the raster in sample
// coordinates, then taken back to map coordinates for the extent and the output size.
RegionCut rotatedRegionCut(const double g[6], int32_t width, int32_t height,
                           const double region[4], const std::string& path, bool& clipped) {
    const std::string asked = "--region " + numbers(region);
    const double determinant = g[1] * g[5] - g[2] * g[4];
    if (!std::isfinite(determinant) || determinant == 0.0) {
        throw ImportError(asked + ": " + path + "'s geotransform places no sample");
    }
    // The region's corners in samples, held where the clipping's arithmetic stays finite.
    std::vector<double> columns, rows;
    // The corners go round in a ring, because the clipping and the area sum both join each point
    // to the next; another order could make the outline cross itself.
    const double xs[4] = {region[0], region[2], region[2], region[0]};
    const double ys[4] = {region[1], region[1], region[3], region[3]};
    clipped = false;
    for (int i = 0; i < 4; ++i) {
        const double dx = xs[i] - g[0], dy = ys[i] - g[3];
        const double column = std::clamp((dx * g[5] - dy * g[2]) / determinant, -1e15, 1e15);
        const double row = std::clamp((dy * g[1] - dx * g[4]) / determinant, -1e15, 1e15);
        columns.push_back(column);
        rows.push_back(row);
        constexpr double slack = 1e-6;  // of a sample: a corner on the edge is inside
        clipped = clipped || column < -slack || row < -slack || column > width + slack ||
                  row > height + slack;
    }
    // Clipped to the samples' rectangle one side at a time (Sutherland and Hodgman).
    auto clip = [&](bool alongColumns, double edge, bool keepBelow) {
        std::vector<double> keptColumns, keptRows;
        const size_t count = columns.size();
        for (size_t i = 0; i < count; ++i) {
            const size_t j = (i + 1) % count;
            const double a = alongColumns ? columns[i] : rows[i];
            const double b = alongColumns ? columns[j] : rows[j];
            const bool aIn = keepBelow ? a <= edge : a >= edge;
            const bool bIn = keepBelow ? b <= edge : b >= edge;
            if (aIn) {
                keptColumns.push_back(columns[i]);
                keptRows.push_back(rows[i]);
            }
            if (aIn != bIn) {
                // One end is inside and the other is not, so a and b differ and the division is
                // sound. For edge 0 with a = -2 and b = 6, t is 0.25.
                const double t = (edge - a) / (b - a);
                // The clipped coordinate is set to the edge itself, not interpolated, so rounding
                // cannot leave it just outside.
                keptColumns.push_back(alongColumns ? edge
                                                   : columns[i] + t * (columns[j] - columns[i]));
                keptRows.push_back(alongColumns ? rows[i] + t * (rows[j] - rows[i]) : edge);
            }
        }
        columns.swap(keptColumns);
        rows.swap(keptRows);
    };
    // Each pass works on the outline the one before it left. An outline that has become empty
    // stays empty through the rest.
    clip(true, 0.0, false);
    clip(true, width, true);
    clip(false, 0.0, false);
    clip(false, height, true);
    RegionCut cut;
    double area = 0.0;
    // Twice the signed area; the sign depends on which way the ring runs, hence the fabs below. A
    // region that only shares an edge with the raster keeps its points, as the inside tests
    // include the edge, but has no area and is refused.
    for (size_t i = 0; i < columns.size(); ++i) {
        const size_t j = (i + 1) % columns.size();
        area += columns[i] * rows[j] - columns[j] * rows[i];
    }
    if (columns.size() < 3 || !(std::fabs(area) > 0.0)) {
        double extent[4];
        rasterExtent(g, width, height, extent);
        throw ImportError(asked + ": outside " + path + ", which spans " + numbers(extent));
    }
    cut.extent[0] = cut.extent[1] = INFINITY;
    cut.extent[2] = cut.extent[3] = -INFINITY;
    double lowColumn = INFINITY, lowRow = INFINITY, highColumn = -INFINITY, highRow = -INFINITY;
    for (size_t i = 0; i < columns.size(); ++i) {
        const double x = g[0] + columns[i] * g[1] + rows[i] * g[2];
        const double y = g[3] + columns[i] * g[4] + rows[i] * g[5];
        cut.extent[0] = std::min(cut.extent[0], x);
        cut.extent[1] = std::min(cut.extent[1], y);
        cut.extent[2] = std::max(cut.extent[2], x);
        cut.extent[3] = std::max(cut.extent[3], y);
        lowColumn = std::min(lowColumn, columns[i]);
        highColumn = std::max(highColumn, columns[i]);
        lowRow = std::min(lowRow, rows[i]);
        highRow = std::max(highRow, rows[i]);
    }
    // The map length of one column step and one row step; the shorter sets the output's cell, so
    // neither direction loses detail. Steps (8, 6) and (-9, 12) are 10 and 15 long, so the cell is
    // 10 and an extent 1004 wide gets 100 samples.
    const double cell = std::min(std::hypot(g[1], g[4]), std::hypot(g[2], g[5]));
    const double across = std::floor((cut.extent[2] - cut.extent[0]) / cell + 0.5);
    const double down = std::floor((cut.extent[3] - cut.extent[1]) / cell + 0.5);
    // Written as negations so that a NaN is refused as well.
    if (!(across >= 2) || !(down >= 2)) {
        throw ImportError(asked + ": holds " + messageNumber(across) + " x " +
                          messageNumber(down) + " of " + path +
                          "'s samples, too few to cut into patches");
    }
    // The box is within the raster, so these are within 0 to its sides.
    cut.width = static_cast<int32_t>(std::min(across, 2e9));
    cut.height = static_cast<int32_t>(std::min(down, 2e9));
    // A sample more around the region than it touches, so that the warp interpolates its
    // edges between samples on both sides, as it does inside.
    const int32_t x0 = std::max(static_cast<int32_t>(std::floor(lowColumn)) - 1, 0);
    // Rows from 3.2 to 7.5 give y0 = 2 and y1 = 9, a window of 7 rows. At the raster's own edge
    // the margin is cut off.
    const int32_t y0 = std::max(static_cast<int32_t>(std::floor(lowRow)) - 1, 0);
    const int32_t x1 = std::min(static_cast<int32_t>(std::ceil(highColumn)) + 1, width);
    const int32_t y1 = std::min(static_cast<int32_t>(std::ceil(highRow)) + 1, height);
    cut.window = SampleWindow{x0, y0, x1 - x0, y1 - y0};
    // The outline is counted from the window's first sample, not the raster's, so it must follow
    // any change to x0 or y0.
    for (size_t i = 0; i < columns.size(); ++i) {
        cut.outlineColumns.push_back(columns[i] - x0);
        cut.outlineRows.push_back(rows[i] - y0);
    }
    return cut;
}

// Estimates the worst scale error of three projections over a box in degrees. Longitudes are
// subtracted as given, so a box across the 180th meridian needs an unbroken count, such as 170 to
// 190.
MetricGridChoice chooseMetricGrid(double west, double south, double east, double north,
                                  double centreLongitude, double centreLatitude) {
    constexpr double radian = 3.14159265358979323846 / 180.0;
    const double farthest = std::max(std::fabs(south), std::fabs(north));
    const double nearest = south <= 0.0 && north >= 0.0
                               ? 0.0
                               : std::min(std::fabs(south), std::fabs(north));
    MetricGridChoice choice;
    const double centreCos = std::cos(centreLatitude * radian);
    // East-west scale is true at the centre latitude and drifts with the cosine towards either
    // edge. For 44 to 46 degrees centred on 45, the errors are about 0.0179 at 46 and 0.0170 at
    // 44, and the larger counts.
    choice.equirectangularError =
        farthest >= 90.0 ? INFINITY
                         : std::max(centreCos / std::cos(farthest * radian) - 1.0,
                                    1.0 - centreCos / std::cos(nearest * radian));
    const double reach =
        std::max(std::fabs(west - centreLongitude), std::fabs(east - centreLongitude));
    // The sine of the angle from the central meridian, taken at the latitude nearest the equator,
    // where meridians lie farthest apart. A reach of 3 degrees there gives 0.0523 and an error of
    // about 0.0014.
    const double spread = std::cos(nearest * radian) * std::sin(std::min(reach, 90.0) * radian);
    const double mercatorError =
        reach >= 90.0 || spread >= 1.0 ? INFINITY : 1.0 / std::sqrt(1.0 - spread * spread) - 1.0;
    const bool northPole = centreLatitude >= 0.0;
    // The angle from the pole to the box's far edge, where the stretch angle / sin(angle) is
    // worst: 30 degrees gives about 0.047. Zero is handled apart, as it would divide 0 by 0.
    const double fromPole = (northPole ? 90.0 - south : 90.0 + north) * radian;
    const double polarError = fromPole >= 180.0 * radian ? INFINITY
                              : fromPole > 0.0          ? fromPole / std::sin(fromPole) - 1.0
                                                        : 0.0;
    choice.scaleError = choice.equirectangularError;
    // Within the tolerance the equirectangular grid wins even if another has a smaller error.
    // Beyond it another must be strictly better, and transverse Mercator wins a tie with the polar
    // grid.
    if (choice.equirectangularError <= equirectangularTolerance) return choice;
    if (mercatorError < choice.scaleError && mercatorError <= polarError) {
        choice.kind = MetricGridKind::transverseMercator;
        choice.scaleError = mercatorError;
    } else if (polarError < choice.scaleError) {
        choice.kind = MetricGridKind::polarAzimuthal;
        choice.north = northPole;
        choice.scaleError = polarError;
    }
    return choice;
}

int64_t readBudget(int64_t modelSamples) {
    // Four samples read for each one of the model allow a level twice as fine in both directions;
    // small models get the fixed minimum instead.
    return std::max(4 * modelSamples, smallestReadBudget);
}

// Picks the level with the fewest samples that is still as fine as the model. For 8000 x 8000
// samples and a 1000 x 1000 model, overviews of 4000, 2000 and 500 a side give the 2000 one, whose
// 4000000 samples just fit four times the model's. Overview -1 stands for the full raster.
ReadLevel chooseReadLevel(int32_t width, int32_t height, const std::vector<ReadLevel>& overviews,
                          int32_t modelWidth, int32_t modelDepth, bool rotated,
                          const std::string& path) {
    double spanX = static_cast<double>(width) / modelWidth;
    double spanY = static_cast<double>(height) / modelDepth;
    // In a rotated raster each model axis runs across both columns and rows, so the stricter span
    // rules both: 6 and 3 become 3.
    if (rotated) spanX = spanY = std::min(spanX, spanY);
    ReadLevel chosen{-1, width, height};
    for (const ReadLevel& level : overviews) {
        // Skipping levels no smaller than the chosen one makes the overviews' order irrelevant,
        // and the size tests keep the divisions below from a zero.
        if (level.width < 1 || level.height < 1 || level.samples() >= chosen.samples()) continue;
        // A little slack, so that an overview of exactly the model's samples is taken.
        const bool fineEnough = static_cast<double>(width) / level.width <= spanX * (1 + 1e-9) &&
                                static_cast<double>(height) / level.height <= spanY * (1 + 1e-9);
        if (fineEnough) chosen = level;
    }
    // Widened before multiplying: 50000 x 50000 would overflow an int32_t.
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
