// import_report.cpp - the report's printed lines and its JSON.
#include "import_report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "app/build_info.h"
#include "json_text.h"
#include "map_frame.h"
#include "message_number.h"
#include "relief_plan.h"

namespace {

// A note as printed: indented under the line it is about, an assumption the import made
// marked `note:` beside the warnings, which say so themselves.
std::string noteLine(const std::string& note) {
    // The literal is eight characters long, which is the count compared. A shorter or empty note
    // just compares unequal, since compare clamps the count to the text it has. So "warning:
    // steep" prints as "  warning: steep" and "steep" as "  note: steep". The test is for lower
    // case at the very start, so a warning worded otherwise gets the note: mark.
    const bool warning = note.compare(0, 8, "warning:") == 0;
    return (warning ? "  " : "  note: ") + note + "\n";
}

// Declared apart from its body because GCC takes the attribute on a declaration and not on a
// definition. It has the compiler check the arguments against the pattern: the pattern is argument
// 1, the values start at 2.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// Printf into a string. A std::string can't go through the variadic list, so callers pass c_str().
std::string format(const char* pattern, ...) {
    va_list arguments;
    va_start(arguments, pattern);
    // vsnprintf cuts what doesn't fit, leaving at most 511 characters and the terminator. Text of
    // open length, such as the input path, the scene folder or a note, is therefore joined to the
    // result with + by the callers and not passed as an argument; keep it so when a line gains a
    // field.
    char text[512];
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return text;
}

// A path as a shell takes it back as one word, for the line the user may copy.
std::string shellWord(const std::string& path) {
    // The empty path needs its own test: find_first_not_of finds nothing in it and would call it
    // plain, and the word would vanish from the command line. Quoted, it becomes '' and stays one
    // argument. A character outside the list, such as a space, a dollar sign or a byte of a UTF-8
    // letter, leads to quoting.
    const bool plain = !path.empty() && path.find_first_not_of(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./-+,:@%") ==
        std::string::npos;
    if (plain) return path;
    std::string quoted = "'";
    // Within single quotes a shell gives no character a special meaning, but a single quote can't
    // stand there either. Each one closes the quoting, adds an escaped quote and opens it again:
    // it's becomes 'it'\''s'.
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The viewer's command for the scene in folder: its scene.txt, from any working directory.
std::string viewCommand(const std::string& viewer, const std::string& folder) {
    // Without this test an empty folder would give /scene.txt, at the root of the file system. As
    // it is, "" gives scene.txt, while out and out/ both give out/scene.txt. The name is joined
    // before quoting, so the whole path is one shell word.
    const bool bare = folder.empty() || folder.back() == '/';
    return "View it: " + shellWord(viewer) + " " +
           shellWord(folder + (bare ? "" : "/") + "scene.txt") + "\n";
}

// The folder the font is written to, with its trailing separator.
std::string fontFolder() {
    const std::string image = fontImagePath;
    // For a path a/b/c.tga this keeps a/b/. With no slash, rfind returns npos, and adding 1 wraps
    // it to 0, so the result is empty.
    return image.substr(0, image.rfind('/') + 1);
}

// The files written beside the heightmap and the texture, for the "Wrote" line.
std::string mapFiles(const ImportReport& report) {
    // The text ends in a comma and a space because the font's folder follows it in both "Wrote"
    // lines. With no coordinate system named it is empty, and the list closes up without a gap.
    if (report.crsName.empty()) return std::string();
    return std::string(crsFileName) + " (" + report.crsName + "), ";
}

// Serves both the heights' and the texture's warp, so the two have the same fields in the JSON.
// The data type is a literal here and not read from the step: a warp to another type has to change
// it too.
std::string warpJson(const WarpStep& warp) {
    double extent[4];
    warp.grid.extent(extent);
    // The values given to jsonObject are JSON text already, which is why strings go through
    // jsonString and a missing value is the bare word null. A raw string put here would break the
    // document.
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
    // Decides whether the value is written at all. With "none" the JSON has null, so a script
    // can't take the number left in facts.nodata for a real no-data value.
    const bool nodata = facts.nodataFrom != "none";
    return jsonObject({
        {"path", jsonString(report.input)},
        {"width", jsonNumber(report.sourceWidth)},
        {"height", jsonNumber(report.sourceHeight)},
        {"band", jsonNumber(facts.band)},
        {"bands", jsonNumber(facts.bands)},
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

// Where the texture's colours came from: ours, or the user's file, and no-data's colour.
std::string coloursJson(const ImportReport& report) {
    // One test drives both fields, so they agree: "built_in" goes with a null file, "file" with
    // the path as the user gave it.
    const bool file = !report.colourFile.empty();
    // The colour's parts are bytes, and a braced list of doubles refuses an integer variable
    // without a cast, as a narrowing conversion.
    return jsonObject({
        {"from", jsonString(file ? "file" : "built_in")},
        {"file", file ? jsonString(report.colourFile) : "null"},
        {"nodata", jsonNumbers({double(report.nodataColour[0]), double(report.nodataColour[1]),
                                double(report.nodataColour[2])})},
        {"image", report.imageFile.empty() ? "null" : jsonString(report.imageFile)},
        {"image_shaded", jsonBool(report.imageShade)},
    });
}

std::string lightJson(const HillshadeLight& light) {
    // Light from several directions has no single sun, so its azimuth and altitude are written as
    // null, whatever the fields hold.
    const bool one = !light.multidirectional;
    return jsonObject({
        {"multidirectional", jsonBool(light.multidirectional)},
        {"azimuth", one ? jsonNumber(light.azimuth) : "null"},
        {"altitude", one ? jsonNumber(light.altitude) : "null"},
    });
}

}  // namespace

// These words are the values of exaggeration_rule in the JSON. Scripts compare them, so they are
// kept apart from the wording of ruleText, which can change freely.
const char* ruleName(ExaggerationRule rule) {
    // There is no default case, so a compiler that warns about switches can point out a rule added
    // to the enum and not named here. The return after the switch is for a value outside the enum.
    switch (rule) {
    case ExaggerationRule::asked: return "asked";
    case ExaggerationRule::trueScale: return "true_scale";
    case ExaggerationRule::raised: return "raised";
    case ExaggerationRule::capped: return "capped";
    case ExaggerationRule::flat: return "flat";
    }
    return "";
}

std::string ruleText(ExaggerationRule rule) {
    // Taken from the constant, so the printed text follows when the share is changed.
    const std::string share = messagePercent(reliefShareOfShorterSide);
    switch (rule) {
    case ExaggerationRule::asked: return "as asked";
    case ExaggerationRule::trueScale:
        return "true scale: the relief stands at " + share + " of the shorter side or more";
    case ExaggerationRule::raised:
        return "raised until the relief stands at " + share + " of the shorter side";
    // Under the cap the factor is limited, so the share can be missed; dividing it by the cap
    // gives the relief below which that happens. With a share of 10 % and a cap of 5, say, the
    // text would name 2 %.
    case ExaggerationRule::capped:
        // The cap is reached where the share, raised at most this much, still falls short.
        return "the most the default raises: the relief is under " +
               messagePercent(reliefShareOfShorterSide / largestDefaultExaggeration) +
               " of the shorter side";
    case ExaggerationRule::flat: return "the most the default raises: the model is flat";
    }
    return "";
}

// Builds the text from the report alone and prints nothing itself. A part's fields have to be set
// before it is asked for. The grid part of a pyramid also needs levels, the overview's size and
// worldUnitMetres, though the struct lists them further down, and the gaps part needs the pyramid
// flag.
std::string reportLines(const ImportReport& report, ReportPart part) {
    const GridPlan& plan = report.plan;
    switch (part) {
    case ReportPart::source:
        return report.input + format(": %d x %d samples\n", report.sourceWidth,
                                     report.sourceHeight);
    case ReportPart::grid: {
        std::string lines;
        // Splits the notes between two parts so that none is printed twice. While heightsNotesFrom
        // is npos, the minimum is the full count and all of them belong here. With 5 notes and
        // heightsNotesFrom 3, this part prints notes 0 to 2 and the heights part 3 and 4.
        const size_t notes = std::min(report.notes.size(), report.heightsNotesFrom);
        for (size_t i = 0; i < notes; ++i) lines += noteLine(report.notes[i]);
        // The two lines differ in what a world unit is: for a pyramid it is the overview's cell,
        // otherwise the grid's own sample, so cellMetres serves for both.
        if (report.pyramid) {
            return lines + format("Grid: %d x %d samples of %.4g m, north up, as a tile pyramid "
                                  "of %d levels (a world unit: the %d x %d overview's cell, "
                                  "%.4g m)\n",
                                  plan.width, plan.depth, report.cellMetres, report.levels,
                                  report.overviewWidth, report.overviewDepth,
                                  report.worldUnitMetres);
        }
        return lines + format("Grid: %d x %d samples of %.4g m (one world unit), north up\n",
                              plan.width, plan.depth, report.cellMetres);
    }
    case ReportPart::gaps:
        // Nothing filled and nothing missing means no line at all, not a line of zeros.
        if (report.holesFilled == 0 && report.samplesMissing == 0) return "";
        // int64_t is long on some platforms and long long on others; the casts make the arguments
        // match %lld on both.
        return format("No data: %lld samples filled by interpolation, %lld left %s\n",
                      static_cast<long long>(report.holesFilled),
                      static_cast<long long>(report.samplesMissing),
                      report.pyramid ? "at the model's lowest height (grey in the texture)"
                                     : "without a height (holes in the terrain, holes=1)");
    case ReportPart::heights: {
        const HeightScale& scale = report.scale;
        // A 16-bit scale has a lowest step of its own, while for other depths the range is told
        // from 0.
        const std::string steps =
            scale.bits == 16 ? format("16-bit steps %d to %d", scale.lowestStep, scale.topStep)
                             : format("0 to %d", scale.topStep);
        // The strings messageNumber and ruleText return are temporaries that live until the end of
        // this whole expression, so their c_str() pointers hold while format runs. Moving one of
        // these pointers into a variable of its own would leave it dangling.
        std::string lines =
            format("Heights: %s m to %s m as %s: %.4g m a height step, vertical "
                   "exaggeration %.3g x (%s)\n",
                   messageNumber(report.lowest, 1).c_str(),
                   messageNumber(report.highest, 1).c_str(), steps.c_str(), scale.metresPerStep,
                   scale.exaggeration, ruleText(scale.rule).c_str());
        // Goes on where the grid part stopped. If heightsNotesFrom is still npos the loop doesn't
        // run, so it must be set to the count of notes before the first of the heights' warnings
        // is added.
        for (size_t i = report.heightsNotesFrom; i < report.notes.size(); ++i) {
            lines += noteLine(report.notes[i]);
        }
        return lines;
    }
    case ReportPart::view: {
        const SceneView& view = report.view;
        std::string ground;
        // Only a 16-bit scene gets the words about the lowest ground; otherwise ground stays empty
        // and the sentence closes up around it.
        if (report.scale.bits == 16) {
            ground = format(", the lowest ground %.3g world units above the grid",
                            view.box.bottom);
        }
        // The pitch and the crossing time are printed with %.0f, so their constants must stay
        // floating-point; an integer one would not match the pattern.
        return format("Start: over the south edge looking north, %.0f degrees down, from "
                      "(%s, %s, %s)%s; the keys fly %.4g world units a second, %.0f s "
                      "across\n",
                      startPitchDegrees, messageNumber(view.start.eye[0], 0).c_str(),
                      messageNumber(view.start.eye[1], 0).c_str(),
                      messageNumber(view.start.eye[2], 0).c_str(),
                      ground.c_str(), double(view.speed), crossingSeconds);
    }
    case ReportPart::written: {
        if (report.pyramid) {
            // The tiles are given the model's size and terrain.raw the overview's. The "Wrote"
            // line names the absolute folder, the command below it the folder as the user typed
            // it.
            return "Wrote " + report.folder +
                   format(": %s/ (the tile pyramid, %d x %d samples), terrain.raw (its %d x %d "
                          "overview, lod=%g), texture.tga (%d x %d), scene.txt, options.txt "
                          "(far plane %d), ",
                          pyramidFolder, plan.width, plan.depth, report.overviewWidth,
                          report.overviewDepth, double(report.scene.lodPixels),
                          report.textureWidth, report.textureHeight,
                          report.options.viewDistance) +
                   mapFiles(report) + fontFolder() + "\n" +
                   viewCommand(report.viewer, report.outDir);
        }
        // The text lod=1 is fixed here, while the pyramid's line prints the scene's own lodPixels.
        // Without level of detail the patch counts are given: 4 by 3 patches of size 64 read as "4
        // x 3 patches of 64".
        const std::string drawn =
            plan.lod ? std::string("drawn by level of detail, lod=1")
                     : format("%d x %d patches of %d", plan.patchesX(), plan.patchesZ(),
                              plan.patchSize);
        // terrain.raw is told by the plan's heightmap size, which is held apart from the grid's
        // width and depth that the grid part prints.
        return "Wrote " + report.folder +
               format(": terrain.raw (%d x %d, %s), texture.tga (%d x %d%s), "
                      "scene.txt, options.txt (far plane %d), ",
                      plan.heightmapWidth, plan.heightmapDepth, drawn.c_str(),
                      report.textureWidth, report.textureHeight,
                      report.scene.holes ? ", its alpha the holes" : "",
                      report.options.viewDistance) +
               mapFiles(report) + fontFolder() + "\n" +
               viewCommand(report.viewer, report.outDir);
    }
    }
    return "";
}

// Meant for a finished report. A field not yet filled is written with its default, so an early
// call gives zeros and empty strings that look like results.
std::string reportJson(const ImportReport& report) {
    const GridPlan& plan = report.plan;
    const SceneFile& scene = report.scene;
    const Options& options = report.options;
    const HeightScale& scale = report.scale;
    const SceneView& view = report.view;
    // A vector of pairs and not a map: the fields keep the order they are listed in, and more can
    // be added at the end.
    std::vector<std::pair<std::string, std::string>> sceneFields = {
        {"heightmap", jsonString(scene.heightmapPath)},
        {"width", jsonNumber(scene.w)},
        {"depth", jsonNumber(scene.h)},
        {"patch_size", jsonNumber(scene.s)},
        {"texture", jsonString(scene.texturePath)},
        {"heights", jsonNumber(scene.heightBits)},
        {"vertical", jsonNumber(double(scene.vertical))},
        {"start", jsonNumbers({scene.start[0], scene.start[1], scene.start[2], scene.start[3],
                               scene.start[4], scene.start[5]})},
        {"speed", jsonNumber(double(scene.speed))},
        {"lod", jsonNumber(double(scene.lodPixels))},
        {"clearance", jsonNumber(double(scene.clearance))},
        {"holes", jsonBool(scene.holes)},
        {"map", scene.hasMap ? jsonNumbers({scene.map[0], scene.map[1], scene.map[2],
                                            scene.map[3], scene.map[4]})
                             : "null"},
    };
    // The key is absent, not null, for a scene without a pyramid.
    if (report.pyramid) sceneFields.push_back({"tiles", jsonString(scene.tilesPath)});
    // Made from the same SceneFile as the fields above and not read back from the disk.
    sceneFields.push_back({"text", jsonString(sceneFileText(scene))});
    // The order matters below, where the pyramid is inserted by position. Names for the
    // exaggeration rule come from ruleName, and a missing coordinate system is null instead of an
    // empty string.
    std::vector<std::pair<std::string, std::string>> fields = {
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
                                 {"heightmap_depth", jsonNumber(plan.heightmapDepth)},
                                 {"lod", jsonBool(plan.lod)}})},
            {"heights_warp", warpJson(report.heightsWarp)},
            {"gaps", jsonObject({{"filled", jsonNumber(report.holesFilled)},
                                 {"missing", jsonNumber(report.samplesMissing)}})},
            {"heights", jsonObject({{"bits", jsonNumber(scale.bits)},
                                    {"lowest", jsonNumber(report.lowest)},
                                    {"highest", jsonNumber(report.highest)},
                                    {"lowest_step", jsonNumber(scale.lowestStep)},
                                    {"top_step", jsonNumber(scale.topStep)},
                                    {"metres_a_step", jsonNumber(scale.metresPerStep)},
                                    {"vertical", jsonNumber(double(scale.vertical))},
                                    {"exaggeration", jsonNumber(scale.exaggeration)},
                                    {"exaggeration_rule", jsonString(ruleName(scale.rule))},
                                    {"levels", jsonNumber(report.heightLevels)}})},
            {"view", jsonObject({{"box", jsonObject({{"extent_x", jsonNumber(view.box.extentX)},
                                                     {"extent_z", jsonNumber(view.box.extentZ)},
                                                     {"bottom", jsonNumber(view.box.bottom)},
                                                     {"top", jsonNumber(view.box.top)}})},
                                 {"eye", jsonNumbers({view.start.eye[0], view.start.eye[1],
                                                      view.start.eye[2]})},
                                 {"target", jsonNumbers({view.start.target[0],
                                                         view.start.target[1],
                                                         view.start.target[2]})},
                                 {"pitch_degrees", jsonNumber(startPitchDegrees)},
                                 {"frame_share", jsonNumber(startFrameShare)},
                                 {"crossing_seconds", jsonNumber(crossingSeconds)}})},
            {"texture", jsonObject({{"width", jsonNumber(report.textureWidth)},
                                    {"height", jsonNumber(report.textureHeight)},
                                    {"warp", warpJson(report.textureWarp)},
                                    {"steep_slope", jsonNumber(report.steepSlope)},
                                    {"shading_factor", jsonNumber(report.shadingFactor)},
                                    {"hillshade", jsonStrings(report.hillshade)},
                                    {"colour_relief", jsonStrings(report.colourRelief)},
                                    {"colour_table", jsonString(report.colourTable)},
                                    {"colours", coloursJson(report)},
                                    {"light", lightJson(report.light)},
                                    {"no_height_grey", jsonNumber(int32_t{noHeightGrey})},
                                    {"flat_ground_light", jsonNumber(flatGroundLight)}})},
            {"scene", jsonObject(sceneFields)},
            {"options", jsonObject({{"width", jsonNumber(options.width)},
                                    {"height", jsonNumber(options.height)},
                                    {"far_plane", jsonNumber(options.viewDistance)},
                                    {"colour_bits", jsonNumber(options.colorBits)},
                                    {"fullscreen", jsonBool(options.fullscreen)}})},
            {"crs", report.crsName.empty() ? "null" : jsonString(report.crsName)},
            {"out_dir", jsonString(report.outDir)},
            {"folder", jsonString(report.folder)},
            {"files", jsonStrings(report.files)},
    };
    // Position 3 lies after source, notes and grid, and before heights_warp. A field added among
    // the first three, or one taken away, shifts the place, and the number has to change with it.
    if (report.pyramid) {
        // Beside the grid, and only for a pyramid: the other reports stay as they were.
        fields.insert(fields.begin() + 3,
                      {"pyramid", jsonObject({{"folder", jsonString(pyramidFolder)},
                                              {"levels", jsonNumber(report.levels)},
                                              {"overview_level", jsonNumber(report.overviewLevel)},
                                              {"overview_width", jsonNumber(report.overviewWidth)},
                                              {"overview_depth", jsonNumber(report.overviewDepth)},
                                              {"world_unit_metres",
                                               jsonNumber(report.worldUnitMetres)},
                                              {"strip_rows", jsonNumber(report.stripRows)},
                                              {"writer_peak_bytes",
                                               jsonNumber(report.writerPeakBytes)}})});
    }
    // The flag is passed for the outermost object alone; the nested ones are built without it,
    // which leaves one top-level field a line.
    return jsonObject(fields, true);
}
