// import_scene.cpp - the import's steps in order: open, plan, resample, scale, shade, write.
#include "import_scene.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include <unistd.h>

#include "elevation.h"
#include "embedded_files.h"
#include "height_scale.h"
#include "relief.h"
#include "scene_folder.h"
#include "scene_view.h"
#include "tga_writer.h"

namespace {

// The heightmap: the model's rows, each padded with zeros to the map's width, then the
// rows the patches never reach, left as a hole in the file (they read as zero).
void writeHeightmap(SceneFolder& folder, const std::string& name, const GridPlan& plan,
                    const Heights& heights, double metresPerStep, const Progress& progress) {
    const std::string path = folder.stagedPath(name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throwWriteError(path);
    std::vector<uint8_t> row(static_cast<size_t>(plan.heightmapWidth), 0);
    bool written = true;
    progress.begin("Heightmap");
    for (int32_t z = 0; z < plan.depth && written; ++z) {
        const float* samples = &heights.samples[static_cast<size_t>(z) * plan.width];
        for (int32_t x = 0; x < plan.width; ++x) {
            row[x] = heightStep(samples[x], heights.lowest, metresPerStep);
        }
        written = std::fwrite(row.data(), 1, row.size(), file) == row.size();
        if (z % 256 == 0) progress.report(static_cast<double>(z) / plan.depth);
    }
    const int64_t bytes = static_cast<int64_t>(plan.heightmapWidth) * plan.heightmapDepth;
    written = written && std::fflush(file) == 0 && ftruncate(fileno(file), bytes) == 0;
    const int reason = errno;
    if (std::fclose(file) != 0 || !written) {
        errno = reason;
        throwWriteError(path);
    }
    progress.report(1.0);
}

// Copies a name into one of the scene file's path fields, which hold what the viewer reads.
void setPath(char (&field)[scenePathBufferSize], const char* name) {
    std::snprintf(field, sizeof field, "%s", name);
}

}  // namespace

ImportReport importScene(const ImportOptions& options, const Progress& progress) {
    ImportReport report;
    report.input = options.input;
    report.outDir = options.outDir;
    // The input first: what is wrong with it is what the user needs to hear, whatever
    // OUT_DIR holds.
    SourceModel source = openSource(options);
    report.sourceWidth = source.fileWidth;
    report.sourceHeight = source.fileHeight;
    progress.tell(report, ReportPart::source);

    report.notes = source.notes;
    report.plan = planGrid(source, options.size, options.patch, report.notes);
    const GridPlan& plan = report.plan;
    chooseRead(source, plan, report.notes);
    report.source = source.facts;
    report.cellMetres = plan.cell * source.unitMetres;
    progress.tell(report, ReportPart::grid);

    SceneFolder folder(options.outDir, options.force);

    Heights heights = resample(source, plan, progress);
    report.heightsWarp = heights.warp;
    report.holesFilled = heights.holesFilled;
    report.samplesMissing = heights.samplesMissing;
    progress.tell(report, ReportPart::gaps);

    report.lowest = heights.lowest;
    report.highest = heights.highest;
    report.scale =
        chooseHeightScale(heights.lowest, heights.highest, report.cellMetres, options.exaggeration);
    progress.tell(report, ReportPart::heights);

    SceneFile& scene = report.scene;
    assignSceneDefaults(scene);
    setPath(scene.heightmapPath, "terrain.raw");
    setPath(scene.texturePath, "texture.tga");
    scene.w = plan.heightmapWidth;
    scene.h = plan.heightmapDepth;
    scene.s = plan.patchSize;

    writeHeightmap(folder, scene.heightmapPath, plan, heights, report.scale.metresPerStep,
                   progress);
    report.files.push_back(scene.heightmapPath);
    const ReliefImage image =
        shadeRelief(source, plan, heights, report.scale.exaggeration, progress);
    report.textureWidth = image.width;
    report.textureHeight = image.height;
    report.textureWarp = image.warp;
    report.hillshade = image.hillshade;
    report.colourRelief = image.colourRelief;
    report.colourTable = image.colourTable;
    const std::vector<uint8_t> texture =
        tgaFile(image.width, image.height, image.pixels, TgaStorage::uncompressed);
    folder.write(scene.texturePath, texture.data(), texture.size());
    report.files.push_back(scene.texturePath);

    folder.write("scene.txt", sceneFileText(scene));
    report.files.push_back("scene.txt");
    report.options = sceneOptions(farPlane(plan.patchesX() * plan.patchSize,
                                           plan.patchesZ() * plan.patchSize));
    folder.write("options.txt", optionsFileText(report.options));
    report.files.push_back("options.txt");
    for (const EmbeddedFile& file : fontFiles) {
        folder.write(file.path, file.bytes, file.size);
        report.files.push_back(file.path);
    }
    folder.commit();
    report.folder = folder.outDir();
    progress.tell(report, ReportPart::written);
    return report;
}
