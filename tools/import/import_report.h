// import_report.h - what an import did, as it learns it: the source, the grid, the heights
// and their gaps, the texture and the folder written. The command prints it as lines while it
// works and, with --report, writes it whole as JSON for scripts (the tests, the benchmark).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/scene_file.h"
#include "grid_plan.h"
#include "height_scale.h"
#include "raster_grid.h"
#include "relief_plan.h"
#include "scene_view.h"
#include "source_read.h"

// The parts of the report in the order the import learns them; each is told as soon as it
// is known, before the step that follows.
enum class ReportPart {
    source,   // the source is open: its samples
    grid,     // the grid is planned; the notes so far
    gaps,     // the heights are resampled: what had no height
    heights,  // the heights' scale is chosen, and the view that goes with it
    view,     // the same view, as the user meets it
    written,  // the folder is in place
};

struct ImportReport {
    // source
    std::string input;  // as given
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    std::vector<std::string> notes;  // assumptions made and choices the user did not ask for,
                                     // then from heightsNotesFrom on the heights' warnings
    size_t heightsNotesFrom = std::string::npos;  // npos: the heights are not known yet
    SourceFacts source;              // what the source was read as, and how much of it
    // grid
    GridPlan plan;
    double cellMetres = 0;  // metres a sample, one world unit
    WarpStep heightsWarp;
    // gaps
    int64_t holesFilled = 0;     // samples filled by interpolation
    int64_t samplesMissing = 0;  // samples left without a height: holes in the texture, the
                                 // heights under them filled from their nearest; in a
                                 // pyramid grey, at the model's lowest height
    // heights
    float lowest = 0;  // metres
    float highest = 0;
    HeightScale scale;
    int32_t heightLevels = 0;  // the distinct samples written where there are heights
    SceneView view;
    // texture
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    WarpStep textureWarp;                   // from the heights in metres, no coordinate system
    double steepSlope = 0;                  // the slope 90 % of the texels lie under
    double shadingFactor = 1;               // the heights' factor in the hillshade
    std::vector<std::string> hillshade;     // GDAL's DEM processing options, beside "-of MEM"
    std::vector<std::string> colourRelief;
    std::string colourTable;                // the colour relief's colours
    std::string colourFile;                 // --colors, as given; "": ours
    std::string imageFile;                  // --image, as given; "": none
    bool imageShade = false;                // --image-shade
    int64_t imageSamples = 0;               // the model's samples the image covers, in part too
    uint8_t nodataColour[3] = {noHeightGrey, noHeightGrey, noHeightGrey};
    HillshadeLight light;
    // a tile pyramid (docs/tiles.md), when the scene is one: the model is the pyramid, the
    // heightmap and the texture its overview, whose cell is a world unit
    bool pyramid = false;
    int32_t levels = 0;          // the pyramid's
    int32_t overviewLevel = 0;   // the pyramid's level the overview takes every sample of
    int32_t overviewWidth = 0;
    int32_t overviewDepth = 0;
    double worldUnitMetres = 0;  // metres an overview cell, along x
    int32_t stripRows = 0;       // rows of the model resampled, levelled and shaded at once
    int64_t writerPeakBytes = 0;
    // written
    SceneFile scene{};
    Options options{};
    std::string crsName;  // crs.txt's first line, naming the map's coordinate system; "": none
    std::string outDir;  // as given
    std::string folder;  // where the scene is, an absolute path
    std::string viewer = "tarvok";  // the viewer's command in the closing line
    std::vector<std::string> files;  // relative to folder, in the order written
};

// What the report and its lines call each rule, and how they tell it.
const char* ruleName(ExaggerationRule rule);
std::string ruleText(ExaggerationRule rule);

// The folder in OUT_DIR a pyramid's tiles go to, as scene.txt's tiles= names it.
inline constexpr const char* pyramidFolder = "tiles";

// The lines the command prints for a part, each with its newline; "" when it has none.
std::string reportLines(const ImportReport& report, ReportPart part);

// The whole report as a JSON object, one top-level field a line.
std::string reportJson(const ImportReport& report);
