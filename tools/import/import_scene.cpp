// import_scene.cpp - the import's steps in order: open, plan, resample, scale and view, shade,
// write.
#include "import_scene.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

#include "elevation.h"
#include "embedded_files.h"
#include "height_scale.h"
#include "map_frame.h"
#include "colour_file.h"
#include "pyramid_import.h"
#include "relief.h"
#include "scene_folder.h"
#include "scene_view.h"
#include "tga_writer.h"
#include "viewer_command.h"

namespace {

// The heightmap: the model's rows, each padded with zeros to the map's width, then the
// rows the patches never reach, left as a hole in the file (they read as zero); under level
// of detail the map is the model, and there is neither. 16-bit samples go low byte first. A
// sample without a height has the height filled in from its nearest samples, under the
// texture's hole.
void writeHeightmap(SceneFolder& folder, const std::string& name, const GridPlan& plan,
                    const Heights& heights, const HeightScale& scale, const Progress& progress) {
    const std::string path = folder.stagedPath(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throwWriteError(path);
    const size_t bytesPerSample = scale.bits == 16 ? 2 : 1;
    std::vector<uint8_t> row(static_cast<size_t>(plan.heightmapWidth) * bytesPerSample, 0);
    bool written = true;
    progress.begin("Heightmap");
    for (int32_t z = 0; z < plan.depth && written; ++z) {
        const float* samples = &heights.samples[static_cast<size_t>(z) * plan.width];
        for (int32_t x = 0; x < plan.width; ++x) {
            const int32_t sample = heightSample(samples[x], heights.lowest, scale);
            if (bytesPerSample == 1) {
                row[x] = static_cast<uint8_t>(sample);
            } else {
                row[2 * x] = static_cast<uint8_t>(sample & 0xff);
                row[2 * x + 1] = static_cast<uint8_t>(sample >> 8);
            }
        }
        written = std::fwrite(row.data(), 1, row.size(), file) == row.size();
        if (z % 256 == 0) progress.report(static_cast<double>(z) / plan.depth);
    }
    const int64_t bytes = static_cast<int64_t>(plan.heightmapWidth) * plan.heightmapDepth *
                          static_cast<int64_t>(bytesPerSample);
    written = written && std::fflush(file) == 0 && ftruncate(fileno(file), bytes) == 0;
    const int reason = errno;
    if (std::fclose(file) != 0 || !written) {
        errno = reason;
        throwWriteError(path);
    }
    progress.report(1.0);
}

bool wantsPyramid(const ImportOptions& options, const SourceModel& source) {
    if (options.tiles != TilesChoice::automatic) return options.tiles == TilesChoice::on;
    if (!options.lod || options.bits != 16) return false;
    const int32_t side = options.size != 0
                             ? options.size
                             : std::min(sourceResolution(source), largestPyramidSide);
    return pyramidByDefault(side);
}

// The heights' warnings, after the notes so far, and the heights' parts of the report told.
void tellHeights(ImportReport& report, const Progress& progress) {
    const int32_t extentX = report.plan.extentX();
    const int32_t extentZ = report.plan.extentZ();
    report.heightsNotesFrom = report.notes.size();
    for (const std::string& warning :
         shapeWarnings(report.heightLevels, double(report.highest) - report.lowest,
                       report.scale.exaggeration,
                       std::min(extentX, extentZ) * report.cellMetres)) {
        report.notes.push_back(warning);
    }
    if (!report.imageFile.empty() && report.imageSamples == 0) {
        report.notes.push_back("warning: --image " + report.imageFile +
                               " covers none of the model: the colour relief is shown");
    }
    progress.tell(report, ReportPart::gaps);
    progress.tell(report, ReportPart::heights);
    progress.tell(report, ReportPart::view);
}

// The scene of one heightmap and one texture, the model in memory.
void importHeightmap(const SourceModel& source, const ReliefLook& look,
                     const ImportOptions& options, SceneFolder& folder, ImportReport& report,
                     const Progress& progress) {
    const GridPlan& plan = report.plan;
    Heights heights = resample(source, plan, progress);
    report.heightsWarp = heights.warp;
    report.holesFilled = heights.holesFilled;
    report.samplesMissing = heights.samplesMissing;

    report.lowest = heights.lowest;
    report.highest = heights.highest;
    const int32_t extentX = plan.extentX();
    const int32_t extentZ = plan.extentZ();
    report.scale = chooseHeightScale(heights.lowest, heights.highest, report.cellMetres,
                                     std::min(extentX, extentZ) * report.cellMetres,
                                     options.exaggeration, options.bits);
    report.view = planSceneView(extentX, extentZ, heights.lowest, heights.highest,
                                report.cellMetres, report.scale);
    // Counted once the view has laid the 16-bit samples out: what the heightmap holds.
    report.heightLevels =
        heightLevels(heights.samples.data(), heights.gap.empty() ? nullptr : heights.gap.data(),
                     heights.samples.size(), heights.lowest, report.scale);
    tellHeights(report, progress);

    report.scene = importedScene(plan, report.scale, report.view);
    const SceneFile& scene = report.scene;
    writeHeightmap(folder, scene.heightmapPath, plan, heights, report.scale, progress);
    report.files.push_back(scene.heightmapPath);
    const ReliefImage image =
        shadeRelief(source, plan, heights, report.scale.exaggeration, look, progress);
    report.textureWidth = image.width;
    report.textureHeight = image.height;
    report.textureWarp = image.warp;
    report.steepSlope = image.steepSlope;
    report.shadingFactor = image.shadingFactor;
    report.hillshade = image.hillshade;
    report.colourRelief = image.colourRelief;
    report.colourTable = image.colourTable;
    for (int c = 0; c < 3; ++c) report.nodataColour[c] = image.nodataColour[c];
    report.scene.holes = image.holes;
    const std::vector<uint8_t> texture = tgaFile(image.width, image.height, image.pixels,
                                                 TgaStorage::uncompressed, image.holes ? 32 : 24);
    folder.write(scene.texturePath, texture.data(), texture.size());
    report.files.push_back(scene.texturePath);
}

}  // namespace

ImportReport importScene(const ImportOptions& options, const Progress& progress) {
    ImportReport report;
    report.input = options.input;
    report.outDir = options.outDir;
    report.viewer = viewerCommand(programFolder(), std::getenv("PATH"));
    // The input first: what is wrong with it is what the user needs to hear, whatever
    // OUT_DIR holds.
    SourceModel source = openSource(options);
    report.sourceWidth = source.fileWidth;
    report.sourceHeight = source.fileHeight;
    progress.tell(report, ReportPart::source);
    // The colour table is an input too: read, and refused, before OUT_DIR is looked at.
    UserColourTable colours;
    if (!options.colorsPath.empty()) colours = readColourTable(options.colorsPath);
    report.colourFile = options.colorsPath;
    DrapeImage image;
    if (!options.imagePath.empty()) image = openDrapeImage(options.imagePath);
    report.imageFile = options.imagePath;
    report.imageShade = options.imageShade;
    report.light = options.light;

    report.notes = source.notes;
    const bool pyramid = wantsPyramid(options, source);
    report.plan = options.lod ? planLodGrid(source, options.size, options.patch,
                                            physicalMemoryBytes(), report.notes, pyramid)
                              : planGrid(source, options.size, options.patch, report.notes);
    const GridPlan& plan = report.plan;
    chooseRead(source, plan, report.notes);
    report.source = source.facts;
    report.cellMetres = plan.cell * source.unitMetres;
    if (pyramid) describePyramid(report);
    for (const std::string& note : removeLeftovers(options.outDir, options.reportPath)) {
        report.notes.push_back(note);
    }
    progress.tell(report, ReportPart::grid);

    // Every output is checked here, the report with the folder, before any work.
    SceneFolder folder(options.outDir, options.force, options.reportPath,
                       {options.input, options.colorsPath, options.imagePath});
    report.folder = folder.outDir();
    ReliefLook look;
    look.colours = options.colorsPath.empty() ? nullptr : &colours;
    look.light = options.light;
    look.image = options.imagePath.empty() ? nullptr : &image;
    look.imageShade = options.imageShade;
    if (pyramid) {
        importPyramid(source, look, options.exaggeration, folder, report, progress);
        tellHeights(report, progress);
    } else {
        importHeightmap(source, look, options, folder, report, progress);
    }
    // The map read-out for a model on a map; a plain image of heights has no map coordinates.
    if (source.placed) {
        const double worldUnitCells =
            report.pyramid ? double(plan.width - 1) / (report.overviewWidth - 1) : 1.0;
        placeOnMap(report.scene, plan, worldUnitCells, report.lowest, report.scale);
    }

    folder.write("scene.txt", sceneFileText(report.scene));
    report.files.push_back("scene.txt");
    const std::string crs = crsFileText(source.crsWkt);
    if (!crs.empty()) {
        folder.write(crsFileName, crs);
        report.files.push_back(crsFileName);
        report.crsName = crs.substr(0, crs.find('\n'));
    }
    report.options = sceneOptions(report.view.farPlane);
    folder.write("options.txt", optionsFileText(report.options));
    report.files.push_back("options.txt");
    for (const EmbeddedFile& file : fontFiles) {
        folder.write(file.path, file.bytes, file.size);
        report.files.push_back(file.path);
    }
    folder.writeReport(reportJson(report));
    folder.commit();
    progress.tell(report, ReportPart::written);
    return report;
}
