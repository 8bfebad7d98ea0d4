// relief_plan.cpp - the texture's grid, colour table and shading options.
#include "relief_plan.h"

#include <cmath>
#include <cstdio>

int32_t textureSide(int32_t cells) {
    int32_t side = 1;
    while (side < cells && side < largestTextureSide) side *= 2;
    return side;
}

RasterGrid textureGrid(const GridPlan& plan, double unitMetres) {
    RasterGrid grid;
    grid.width = textureSide(plan.width - 1);
    grid.height = textureSide(plan.depth - 1);
    const double cellMetres = plan.cell * unitMetres;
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

std::string colourTableText(float lowest, float highest) {
    std::string text;
    const double range = static_cast<double>(highest) - lowest;
    for (const ColourStop& stop : colourStops) {
        char line[128];
        std::snprintf(line, sizeof line, "%.9g %d %d %d\n", lowest + stop.share * range,
                      stop.red, stop.green, stop.blue);
        text += line;
        if (!(range > 0.0)) break;
    }
    text += "nv " + std::to_string(noHeightGrey) + " " + std::to_string(noHeightGrey) + " " +
            std::to_string(noHeightGrey) + "\n";
    return text;
}

std::vector<std::string> hillshadeArguments(double exaggeration) {
    char zFactor[32];
    std::snprintf(zFactor, sizeof zFactor, "%.9g", std::sqrt(exaggeration));
    return {"-compute_edges", "-multidirectional", "-z", zFactor};
}
