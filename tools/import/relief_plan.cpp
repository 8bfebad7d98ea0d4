// relief_plan.cpp - the texture's grid, colour table and shading options.
#include "relief_plan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

// Doubles from 1 until it covers the cells: 1000 gives 1024, 1024 stays 1024, 1025 gives 2048.
// Zero or negative counts give 1, and the cap ends the loop at 4096 for larger ones.
int32_t textureSide(int32_t cells) {
    int32_t side = 1;
    while (side < cells && side < largestTextureSide) side *= 2;
    return side;
}

int32_t reliefTextureSide(int32_t cells) {
    // Counted in 64 bits, so that four times a large cell count cannot overflow; at least one
    // cell, so that an empty side still gets a texture side of 4.
    const int64_t texels = int64_t{largestTexelsACell} * std::max(cells, 1);
    int32_t side = 1;
    while (2 * int64_t{side} <= texels && side < largestTextureSide) side *= 2;
    // 1000 cells allow 4000 texels and get 2048, about two a cell; 1024 cells allow 4096 and get
    // exactly four.
    return side;
}

// The plan counts samples, so the cells between them are one fewer along each side.
RasterGrid textureGrid(const GridPlan& plan, double unitMetres) {
    RasterGrid grid;
    grid.width = reliefTextureSide(plan.width - 1);
    grid.height = reliefTextureSide(plan.depth - 1);
    const double cellMetres = plan.cell * unitMetres;
    // GDAL's order: west edge, texel width, 0, north edge, 0, negative texel height, since rows
    // run south. The half cell moves from the outer edge of the first sample's cell to its centre.
    // With 1001 samples 10 m apart, 10000 m are split over 2048 texels of about 4.88 m.
    const double placed[6] = {plan.minX * unitMetres + 0.5 * cellMetres,
                              (plan.width - 1) * cellMetres / grid.width, 0.0,
                              plan.maxY * unitMetres - 0.5 * cellMetres, 0.0,
                              -(plan.depth - 1) * cellMetres / grid.height};
    for (int i = 0; i < 6; ++i) grid.geoTransform[i] = placed[i];
    return grid;
}

// Lowland green, olive, tan, brown, rock grey, snow.
const std::vector<ColourStop> colourStops = {
    {0.00, 58, 104, 58},   {0.15, 98, 142, 72},   {0.35, 160, 168, 98}, {0.55, 180, 146, 98},
    {0.75, 146, 118, 96},  {0.90, 196, 190, 184}, {1.00, 252, 252, 252},
};

// Shallow water, open sea, the deep.
const std::vector<ColourStop> seaStops = {
    {0.0, 134, 190, 222}, {0.3, 70, 132, 196}, {1.0, 16, 40, 104}};

namespace {

// Nine significant digits are enough to tell any two float heights apart.
void addStop(std::string& text, double at, const ColourStop& stop) {
    char line[128];
    std::snprintf(line, sizeof line, "%.9g %d %d %d\n", at, stop.red, stop.green, stop.blue);
    text += line;
}

}  // namespace

// From -100 to 400 m the sea's lines fall at -100, -30 and -0.0001 and the land's at 0, 60, 140
// and on to 400, in ascending order. A model that only touches 0 m, or lies wholly below it, gets
// the land's colours over its whole range.
std::string colourTableText(float lowest, float highest) {
    std::string text;
    double landFrom = lowest;
    if (lowest < 0.0f && highest > 0.0f) {
        // The deepest first; the shallowest a millionth of the depth below 0 m, so that no
        // height between it and the land's first stop at 0 m is more than a hair of blue
        // and green mixed.
        for (size_t i = seaStops.size(); i-- > 0;) {
            const double share = std::max(seaStops[i].share, 1e-6);
            addStop(text, share * lowest, seaStops[i]);
        }
        landFrom = 0.0;
    }
    const double range = static_cast<double>(highest) - landFrom;
    for (const ColourStop& stop : colourStops) {
        addStop(text, landFrom + stop.share * range, stop);
        // Without a range all stops would fall on the same height, so the first one stands alone;
        // the negated test also stops on NaN.
        if (!(range > 0.0)) break;
    }
    text += "nv " + std::to_string(noHeightGrey) + " " + std::to_string(noHeightGrey) + " " +
            std::to_string(noHeightGrey) + "\n";
    return text;
}

std::string colourTableText(const UserColourTable& table, float lowest, float highest) {
    std::string text;
    const double range = static_cast<double>(highest) - lowest;
    for (const UserColourStop& stop : table.stops) {
        // A stop at 25 percent of a model from 200 to 600 m lands at 300 m; a stop given as a
        // height is used as it is, even outside the model's range.
        const double at = stop.percent ? lowest + stop.at / 100.0 * range : stop.at;
        char line[128];
        std::snprintf(line, sizeof line, "%.9g %d %d %d\n", at, stop.red, stop.green,
                      stop.blue);
        text += line;
    }
    text += "nv " + std::to_string(noHeightGrey) + " " + std::to_string(noHeightGrey) + " " +
            std::to_string(noHeightGrey) + "\n";
    return text;
}

double slopeQuantile(const float* samples, int32_t width, int32_t height, double dx, double dy,
                     double share) {
    if (width < 3 || height < 3) return 0.0;
    const int64_t inner = static_cast<int64_t>(width - 2) * (height - 2);
    // The stride applies along both axes, so it is the square root of the excess: 16 million inner
    // samples give a stride of 4 and about a million visits.
    const int32_t stride =
        std::max<int32_t>(1, static_cast<int32_t>(std::ceil(std::sqrt(inner / 1.0e6))));
    std::vector<float> slopes;
    for (int32_t z = 1; z + 1 < height; z += stride) {
        for (int32_t x = 1; x + 1 < width; x += stride) {
            const size_t i = static_cast<size_t>(z) * width + x;
            const double east = samples[i + 1], west = samples[i - 1];
            const double south = samples[i + width], north = samples[i - width];
            // A gap in any of the five samples drops the slope here, so that no NaN reaches
            // nth_element, whose ordering would break on it.
            if (!std::isfinite(samples[i]) || !std::isfinite(east) || !std::isfinite(west) ||
                !std::isfinite(south) || !std::isfinite(north)) {
                continue;
            }
            // The neighbours lie two spacings apart, hence the doubled divisor.
            const double gx = (east - west) / (2.0 * dx), gz = (south - north) / (2.0 * dy);
            slopes.push_back(static_cast<float>(std::sqrt(gx * gx + gz * gz)));
        }
    }
    if (slopes.empty()) return 0.0;
    // With 1001 slopes and a share of 0.9 this is index 900. nth_element puts the right value
    // there without sorting the rest.
    const size_t at = std::min(slopes.size() - 1,
                               static_cast<size_t>(std::floor(share * (slopes.size() - 1))));
    std::nth_element(slopes.begin(), slopes.begin() + static_cast<std::ptrdiff_t>(at),
                     slopes.end());
    return slopes[at];
}

double shadingFactor(double exaggeration, double steepSlope) {
    const double drawn = steepSlope * exaggeration;
    // A flat model, or a NaN slope, keeps the plain exaggeration and never reaches the division
    // below.
    if (!(drawn > 0.0) || drawn >= leastShadedSlope) return exaggeration;
    // A steep slope of 0.05 drawn at 2 is 0.1, so the factor becomes 2 x 2.7 = 5.4 and the slope
    // shades at 0.27. A slope of 0.001 at 1 would need 270 and stops at 100.
    return exaggeration * std::min(largestShadingBoost, leastShadedSlope / drawn);
}

int flatLight(const HillshadeLight& light) {
    if (light.multidirectional) return flatGroundLight;
    constexpr double degree = 3.14159265358979323846 / 180.0;
    // Rounded, as the hillshade rounds its own.
    const long lit = std::lround(1.0 + 254.0 * std::sin(light.altitude * degree));
    // An altitude of 30 degrees gives 128, 90 gives 255 and 0 gives 1. The lower bound keeps the
    // result off 0, which litChannel reads as no-data.
    return static_cast<int>(std::clamp(lit, 1L, 255L));
}

std::vector<std::string> hillshadeArguments(double factor, const HillshadeLight& light) {
    char zFactor[32], azimuth[32], altitude[32];
    std::snprintf(zFactor, sizeof zFactor, "%.9g", factor);
    // The edges are computed too, since the hillshade would otherwise leave the outermost texels
    // as no-data. Light from several directions has no single azimuth or altitude, so those are
    // left out.
    if (light.multidirectional) return {"-compute_edges", "-multidirectional", "-z", zFactor};
    std::snprintf(azimuth, sizeof azimuth, "%.9g", light.azimuth);
    std::snprintf(altitude, sizeof altitude, "%.9g", light.altitude);
    return {"-compute_edges", "-az", azimuth, "-alt", altitude, "-z", zFactor};
}
