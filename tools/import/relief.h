// relief.h - the scene's texture: colour by height times a hillshade, from GDAL's DEM
// processing, on a power-of-two grid laid exactly over the patches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drape.h"
#include "elevation.h"
#include "gdal_handles.h"
#include "progress.h"
#include "raster_grid.h"
#include "relief_plan.h"

struct ReliefImage {
    int32_t width = 0;
    int32_t height = 0;
    // Blue, green, red, and with holes alpha; the bottom (southern) row first.
    std::vector<uint8_t> pixels;
    bool holes = false;  // alpha 0 where the model has no height, 255 elsewhere
    // How it was made: the heights resampled onto its grid, then shaded and coloured.
    WarpStep warp;
    double steepSlope = 0;     // the slope 90 % of the texels lie under, metres a metre
    double shadingFactor = 1;  // the heights' factor in the hillshade (shadingFactor)
    std::vector<std::string> hillshade;     // the hillshade's options
    std::vector<std::string> colourRelief;  // the colour relief's options
    std::string colourTable;                // and its colours
    uint8_t nodataColour[3] = {noHeightGrey, noHeightGrey, noHeightGrey};  // red, green, blue
};

// What the texture is asked to look like: its colours (null: ours) and its light.
struct ReliefLook {
    const UserColourTable* colours = nullptr;
    HillshadeLight light;
    // --image: draped in place of the colours where it reaches (a pyramid's only), times the
    // hillshade with --image-shade.
    const DrapeImage* image = nullptr;
    bool imageShade = false;
};

// Shades the heights, which the scene draws `exaggeration` times true scale (gentle ones
// more, see shadingFactor), coloured and lit as `look` asks, from their samples resampled
// (cubic) onto the texture's grid. Where the heights mark gaps, the texture has alpha: 0 at
// the texels whose nearest sample is a gap, 255 elsewhere; the gaps' texels are coloured and
// lit as the heights filled in under them. Takes the heights' samples and marks: they are
// freed as soon as the texture's grid has been resampled from them, before the shading's own
// rasters are made.
ReliefImage shadeRelief(const SourceModel& source, const GridPlan& plan, Heights& heights,
                        double exaggeration, const ReliefLook& look, const Progress& progress);

// GDAL's colour-relief file, in GDAL's memory file system, named after the object so that
// imports side by side never share one.
class ColourFile {
public:
    explicit ColourFile(const std::string& text);
    ~ColourFile();
    ColourFile(const ColourFile&) = delete;
    ColourFile& operator=(const ColourFile&) = delete;
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

// GDAL's DEM processing (`processing`: hillshade or color-relief, with `arguments`) of the
// heights into a MEM dataset. Throws ImportError when it fails or a signal has come.
Dataset demProcessing(GDALDatasetH heights, const char* processing, const char* colourFile,
                      const std::vector<std::string>& arguments, const Progress& progress);
