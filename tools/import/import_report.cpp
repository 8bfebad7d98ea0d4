// import_report.cpp - the report's printed lines and its JSON.
#include "import_report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/build_info.h"
#include "base/text_file.h"
#include "import_error.h"
#include "json_text.h"
#include "relief_plan.h"

namespace {

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char* pattern, ...) {
    va_list arguments;
    va_start(arguments, pattern);
    char text[512];
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return text;
}

// A path as a shell takes it back as one word, for the line the user may copy.
std::string shellWord(const std::string& path) {
    const bool plain = !path.empty() && path.find_first_not_of(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./-+,:@%") ==
        std::string::npos;
    if (plain) return path;
    std::string quoted = "'";
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The folder the font is written to, with its trailing separator.
std::string fontFolder() {
    const std::string image = fontImagePath;
    return image.substr(0, image.rfind('/') + 1);
}

std::string warpJson(const WarpStep& warp) {
    double extent[4];
    warp.grid.extent(extent);
    return jsonObject({
        {"srs_wkt", jsonString(warp.srsWkt)},
        {"extent", jsonNumbers({extent[0], extent[1], extent[2], extent[3]})},
        {"width", jsonNumber(warp.grid.width)},
        {"height", jsonNumber(warp.grid.height)},
        {"data_type", jsonString("Float32")},
        {"arguments", jsonStrings(warp.arguments)},
    });
}

// What the source was read as: where its coordinate system, no-data value and height unit
// came from, and the samples read.
std::string sourceJson(const ImportReport& report) {
    const SourceFacts& facts = report.source;
    const SampleWindow& window = facts.window;
    const bool nodata = facts.nodataFrom != "none";
    return jsonObject({
        {"path", jsonString(report.input)},
        {"width", jsonNumber(report.sourceWidth)},
        {"height", jsonNumber(report.sourceHeight)},
        {"srs", jsonObject({{"from", jsonString(facts.srsFrom)},
                            {"wkt", jsonString(facts.srsWkt)}})},
        {"nodata", jsonObject({{"from", jsonString(facts.nodataFrom)},
                               {"value", nodata ? jsonNumber(facts.nodata) : "null"}})},
        {"z_unit", jsonObject({{"from", jsonString(facts.zUnitFrom)},
                               {"metres", jsonNumber(facts.zUnitMetres)}})},
        {"signed_bytes", jsonBool(facts.signedBytes)},
        {"region", jsonObject({{"given", jsonBool(facts.regionGiven)},
                               {"clipped", jsonBool(facts.regionClipped)},
                               {"window", jsonNumbers({double(window.x), double(window.y),
                                                       double(window.width),
                                                       double(window.height)})}})},
        {"read", jsonObject({{"overview", jsonNumber(facts.read.overview)},
                             {"width", jsonNumber(facts.read.width)},
                             {"height", jsonNumber(facts.read.height)}})},
    });
}

}  // namespace

std::string reportLines(const ImportReport& report, ReportPart part) {
    const GridPlan& plan = report.plan;
    switch (part) {
    case ReportPart::source:
        return report.input + format(": %d x %d samples\n", report.sourceWidth,
                                     report.sourceHeight);
    case ReportPart::grid: {
        std::string lines;
        for (const std::string& note : report.notes) lines += "  " + note + "\n";
        return lines + format("Grid: %d x %d samples of %.4g m (one world unit), north up\n",
                              plan.width, plan.depth, report.cellMetres);
    }
    case ReportPart::gaps:
        if (report.holesFilled == 0 && report.samplesMissing == 0) return "";
        return format("No data: %lld samples filled by interpolation, %lld left at the lowest "
                      "height (grey in the texture)\n",
                      static_cast<long long>(report.holesFilled),
                      static_cast<long long>(report.samplesMissing));
    case ReportPart::heights:
        return format("Heights: %.1f m to %.1f m as 0 to %d: %.4g m a height step, vertical "
                      "exaggeration %.3g x\n",
                      report.lowest, report.highest, report.scale.topStep,
                      report.scale.metresPerStep, report.scale.exaggeration);
    case ReportPart::written:
        return "Wrote " + report.folder +
               format(": terrain.raw (%d x %d, %d x %d patches of %d), texture.tga (%d x %d), "
                      "scene.txt, options.txt (far plane %d), ",
                      plan.heightmapWidth, plan.heightmapDepth, plan.patchesX(), plan.patchesZ(),
                      plan.patchSize, report.textureWidth, report.textureHeight,
                      report.options.viewDistance) +
               fontFolder() + "\nView it: cd " + shellWord(report.outDir) +
               " && tarvok scene.txt\n";
    }
    return "";
}

std::string reportJson(const ImportReport& report) {
    const GridPlan& plan = report.plan;
    const SceneFile& scene = report.scene;
    const Options& options = report.options;
    return jsonObject(
        {
            {"source", sourceJson(report)},
            {"notes", jsonStrings(report.notes)},
            {"grid", jsonObject({{"width", jsonNumber(plan.width)},
                                 {"depth", jsonNumber(plan.depth)},
                                 {"patch_size", jsonNumber(plan.patchSize)},
                                 {"patches_x", jsonNumber(plan.patchesX())},
                                 {"patches_z", jsonNumber(plan.patchesZ())},
                                 {"cell", jsonNumber(plan.cell)},
                                 {"cell_metres", jsonNumber(report.cellMetres)},
                                 {"min_x", jsonNumber(plan.minX)},
                                 {"max_y", jsonNumber(plan.maxY)},
                                 {"heightmap_width", jsonNumber(plan.heightmapWidth)},
                                 {"heightmap_depth", jsonNumber(plan.heightmapDepth)}})},
            {"heights_warp", warpJson(report.heightsWarp)},
            {"gaps", jsonObject({{"filled", jsonNumber(report.holesFilled)},
                                 {"missing", jsonNumber(report.samplesMissing)}})},
            {"heights", jsonObject({{"lowest", jsonNumber(report.lowest)},
                                    {"highest", jsonNumber(report.highest)},
                                    {"top_step", jsonNumber(report.scale.topStep)},
                                    {"metres_a_step", jsonNumber(report.scale.metresPerStep)},
                                    {"exaggeration", jsonNumber(report.scale.exaggeration)}})},
            {"texture", jsonObject({{"width", jsonNumber(report.textureWidth)},
                                    {"height", jsonNumber(report.textureHeight)},
                                    {"warp", warpJson(report.textureWarp)},
                                    {"hillshade", jsonStrings(report.hillshade)},
                                    {"colour_relief", jsonStrings(report.colourRelief)},
                                    {"colour_table", jsonString(report.colourTable)},
                                    {"no_height_grey", jsonNumber(int32_t{noHeightGrey})},
                                    {"flat_ground_light", jsonNumber(flatGroundLight)}})},
            {"scene", jsonObject({{"heightmap", jsonString(scene.heightmapPath)},
                                  {"width", jsonNumber(scene.w)},
                                  {"depth", jsonNumber(scene.h)},
                                  {"patch_size", jsonNumber(scene.s)},
                                  {"texture", jsonString(scene.texturePath)},
                                  {"text", jsonString(sceneFileText(scene))}})},
            {"options", jsonObject({{"width", jsonNumber(options.width)},
                                    {"height", jsonNumber(options.height)},
                                    {"far_plane", jsonNumber(options.viewDistance)},
                                    {"colour_bits", jsonNumber(options.colorBits)},
                                    {"fullscreen", jsonBool(options.fullscreen)}})},
            {"out_dir", jsonString(report.outDir)},
            {"folder", jsonString(report.folder)},
            {"files", jsonStrings(report.files)},
        },
        true);
}

void writeReport(const std::string& path, const ImportReport& report) {
    errno = 0;
    if (!writeTextFile(path.c_str(), reportJson(report))) {
        throw ImportError("cannot write " + path + ": " +
                          (errno != 0 ? std::strerror(errno) : "the write was cut short"));
    }
}
