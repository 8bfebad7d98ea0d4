// relief_plan.h - what the scene's texture is made of: its power-of-two grid over the
// patches, the colours by height, the light and the grey of samples without a height.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "colour_file.h"
#include "grid_plan.h"

// The largest side of the texture: a 48 MB image, which every GL of the last decade takes.
inline constexpr int32_t largestTextureSide = 4096;

// Whether a model whose longer side has `samples` samples is made a tile pyramid when the
// command does not say: when one texture of at most largestTextureSide would give it less
// than a texel a sample. Below that the one heightmap and texture show it as sharp, and
// the whole model in memory is at most 4097 x 4097 floats (270 MB at the import's peak).
inline bool pyramidByDefault(int64_t samples) { return samples - 1 > largestTextureSide; }

// The smallest power of two at least `cells`, at most largestTextureSide.
int32_t textureSide(int32_t cells);

// The most texels a cell the shaded relief takes: a close-up (a cell some 100 pixels across)
// then shows its light and colours a quarter of a cell apart, not one cell's blur.
inline constexpr int32_t largestTexelsACell = 4;
// The shaded relief's side over `cells` cells: the largest power of two at most
// largestTexelsACell texels a cell (2 to 4 of them), at most largestTextureSide; never fewer
// than textureSide's.
int32_t reliefTextureSide(int32_t cells);

// The texture's grid, in metres (unitMetres a grid unit), as the metric heights lie: it spans
// the patches, which run from the first sample's centre to the last's, reliefTextureSide
// texels along each side.
RasterGrid textureGrid(const GridPlan& plan, double unitMetres);

// The colour of a texel without a height.
inline constexpr uint8_t noHeightGrey = 128;
// The light of flat ground, the sun 45 degrees up: what a texel gets where the hillshade
// gives its no-data, 0 (a lit sample is never fully black).
inline constexpr int flatGroundLight = 180;

// The hillshade's sun: from several directions, or from one, GDAL's default where only
// the other angle is given.
inline constexpr double defaultAzimuth = 315.0;  // from the north-west
inline constexpr double defaultAltitude = 45.0;
struct HillshadeLight {
    bool multidirectional = true;
    double azimuth = defaultAzimuth;    // degrees clockwise from north, 0 to 360
    double altitude = defaultAltitude;  // degrees above the horizon, 0 to 90
};
// The light of flat ground under that sun, 1 to 255 as the hillshade gives it.
int flatLight(const HillshadeLight& light);

// Colour by the share of the height range.
struct ColourStop {
    double share;
    int red, green, blue;
};
extern const std::vector<ColourStop> colourStops;

// The sea's colours by the share of the depth below 0 m: shallow light blue, the deepest dark.
extern const std::vector<ColourStop> seaStops;

// GDAL's colour-relief table for heights from lowest to highest: a line a stop (one line when
// the model is flat), then no-data in grey. A model that spans 0 m (lowest below it, highest
// above) has the sea's blues from its lowest up to just below 0 m and the land's colours from
// 0 m to its highest, so that the coast shows where the heights cross 0.
std::string colourTableText(float lowest, float highest);
// The same from the user's table: percentages of the range made heights, no-data in grey
// (the user's no-data colour is laid on by the texture itself, where it has no height).
std::string colourTableText(const UserColourTable& table, float lowest, float highest);

// The slope (metres a metre) that `share` of the samples of a width x height grid, spaced dx
// and dy metres apart, lie under: from central differences where a sample and its four
// neighbours all have heights, on at most about a million samples spread evenly over the grid;
// 0 where none has.
double slopeQuantile(const float* samples, int32_t width, int32_t height, double dx, double dy,
                     double share);

// The steep slopes of a model: its 90th percentile, which a shading must show.
inline constexpr double steepSlopeShare = 0.9;
// The least angle (its tangent) at which the shading draws those steep slopes, and the most
// it raises the heights to reach it.
inline constexpr double leastShadedSlope = 0.27;  // 15 degrees
inline constexpr double largestShadingBoost = 100.0;

// The hillshade's height factor: the scene's exaggeration, so that the shading shows the
// slopes the scene draws; raised, by at most largestShadingBoost, where the model's steep
// slopes would still shade at under leastShadedSlope, so that flat land shows its relief.
double shadingFactor(double exaggeration, double steepSlope);

// The hillshade's options, beside its output format: by default lit from several directions
// (a slope is then never black on the side away from a single sun), else from the light's
// one; the heights drawn at `factor`.
std::vector<std::string> hillshadeArguments(double factor, const HillshadeLight& light = {});

// A texel's channel: the colour relief's channel lit by the hillshade's light (0: no-data,
// lit as flat ground).
inline uint8_t litChannel(int colour, int light, int flat = flatGroundLight) {
    const int lit = light == 0 ? flat : light;
    return static_cast<uint8_t>((colour * lit + 127) / 255);
}
