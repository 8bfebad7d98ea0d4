// import_options.h - the command line of tarvok-import: what it asks of the import.
#pragma once

#include <cstdint>
#include <string>

#include "relief_plan.h"

// The help text: the one list of the options and their defaults, the numbers it states
// from the constants and defaults that hold them.
std::string importUsage();

// Where the source's no-data value comes from.
enum class NodataChoice {
    file,   // the file's own, if it has one
    value,  // --nodata V
    none,   // --nodata none: every stored value is a height
};

// Whether the scene is a tile pyramid (docs/tiles.md).
enum class TilesChoice {
    automatic,  // above the size whose texture one image no longer holds at a texel a sample
    on,         // --tiles
    off,        // --no-tiles: today's one heightmap and one texture
};

struct ImportOptions {
    std::string input;   // the elevation file
    std::string outDir;  // the scene folder, as given
    int32_t size = 0;    // samples along the longer side; 0: the source's, capped
    int32_t patch = 2;
    bool lod = true;     // a level-of-detail scene; --no-lod: one drawn by patches
    TilesChoice tiles = TilesChoice::automatic;
    double exaggeration = 0.0;  // 0: the default (defaultExaggeration; with 8 bits the fill)
    int32_t bits = 16;          // a height sample's
    double cellMetres = 1.0;    // for a file without georeferencing
    bool cellSizeGiven = false;  // --cell-size was given: refused for a georeferenced file
    // What the user says the source is, where its file does not say or says it wrongly.
    int32_t band = 1;            // --band: the band holding the heights, from 1
    bool bandGiven = false;
    std::string srs;             // --srs: a coordinate system as GDAL takes one; "": the file's
    NodataChoice nodata = NodataChoice::file;
    double nodataValue = 0.0;    // with NodataChoice::value, a stored value
    double zUnitMetres = 0.0;    // --z-unit: metres an elevation unit; 0: the band's unit
    bool regionGiven = false;    // --region: only this window of the source is read
    double region[4] = {0, 0, 0, 0};  // min x, min y, max x, max y in the source's coordinates
    // The texture.
    std::string colorsPath;  // --colors: the user's colour table; "": ours
    HillshadeLight light;    // --azimuth, --altitude: one sun; neither: several directions
    std::string imagePath;   // --image: an orthophoto draped instead of the colours; "": none
    bool imageShade = false;  // --image-shade: the image times the hillshade
    bool force = false;
    bool quiet = false;
    std::string reportPath;  // "": no report file
    bool help = false;       // -h or --help: the words after it are not read, nothing else set
    bool version = false;    // --version: likewise
};

// Reads argv[1] to argv[argc - 1]. Throws ImportError, whose text names the word at fault,
// for an unknown option, a value out of range and anything but two paths.
ImportOptions parseImportOptions(int argc, const char* const* argv);
