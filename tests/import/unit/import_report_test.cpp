// import_report_test.cpp - the lines the command prints from the report, and the report's
// JSON.
#include <cstdio>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "import_report.h"

namespace {

// A share of the shorter side as the lines state it, formatted here from the constant: the
// words follow the rule's constants, whatever they are.
std::string percent(double share) {
    // %g drops trailing zeros, so a share of 0.05 gives "5 %" and one of 0.025 gives "2.5 %". The
    // space before the sign is part of the wording the lines use.
    char text[32];
    std::snprintf(text, sizeof text, "%g %%", 100.0 * share);
    return text;
}

// The report of the ramp fixture the importer's own tests import: 33 x 21 samples of 30 m.
ImportReport rampReport() {
    // The numbers belong together, and the expected lines are worked out from them, so changing
    // one means changing others. 33 x 21 samples span 32 x 20 cells, which is the box below, and
    // 16 x 10 patches of size 2.
    ImportReport report;
    report.input = "ramp.tif";
    report.sourceWidth = 33;
    report.sourceHeight = 21;
    report.plan.patchSize = 2;
    report.plan.width = 33;
    report.plan.depth = 21;
    report.plan.cell = 30.0;
    // Twice the samples along each side, for a plan whose lod is left at its default; the JSON
    // test sets 33 x 21 when it turns lod on.
    report.plan.heightmapWidth = 66;
    report.plan.heightmapDepth = 42;
    report.cellMetres = 30.0;
    report.lowest = 500.0f;
    report.highest = 784.0f;
    report.scale.bits = 16;
    report.scale.exaggeration = 1.0;
    report.scale.rule = ExaggerationRule::trueScale;
    // A step's height in world units; times the 30 m cell it is the 0.004446 m the heights line
    // prints. Steps 1687 to 65535 are 63848 steps, about 284 m, the span from 500 to 784. Step
    // 1687 times 0.0001482 is 0.25, the box's bottom.
    report.scale.vertical = 0.0001482;
    report.scale.metresPerStep = 0.0001482 * 30.0;
    report.scale.lowestStep = 1687;
    report.scale.topStep = 65535;
    report.view.box = ModelBox{32, 20, 0.25, 9.72};
    // From the first point to the second the view drops 19.61 over 28 units of ground, an angle of
    // 35 degrees, which is what the view line states. The line rounds the first point to (16, 25,
    // 47).
    report.view.start = StartView{{16, 24.6, 47.3}, {16, 4.99, 19.3}};
    report.view.farPlane = 500;
    // The box is 32 units wide, so 1.6 units a second gives the "20 s across" of the view line.
    report.view.speed = 1.6f;
    report.textureWidth = 32;
    report.textureHeight = 32;
    report.options = Options{800, 600, 500, 24, false};
    // The two differ on purpose: the "Wrote" line names the folder, the command to view it uses
    // outDir.
    report.outDir = "out";
    report.folder = "/work/out";
    return report;
}

// One report is altered step by step, so each expectation depends on the changes above it; moving
// a block means carrying its settings along. Every part is first printed from the untouched ramp.
TEST(ImportReportTest, EachPartPrintsItsLines) {
    ImportReport report = rampReport();
    // Taken from ruleText so that the heights lines don't repeat its wording; the words themselves
    // are pinned by the rules table at the end of this test.
    const std::string trueScale = ruleText(ExaggerationRule::trueScale);
    const struct {
        ReportPart part;
        std::string lines;
    } cases[] = {
        {ReportPart::source, "ramp.tif: 33 x 21 samples\n"},
        {ReportPart::grid, "Grid: 33 x 21 samples of 30 m (one world unit), north up\n"},
        {ReportPart::gaps, ""},
        {ReportPart::heights,
         "Heights: 500.0 m to 784.0 m as 16-bit steps 1687 to 65535: 0.004446 m a height step, "
         "vertical exaggeration 1 x (" + trueScale + ")\n"},
        {ReportPart::view,
         "Start: over the south edge looking north, 35 degrees down, from (16, 25, 47), the "
         "lowest ground 0.25 world units above the grid; the keys fly 1.6 world units a second, "
         "20 s across\n"},
        {ReportPart::written,
         "Wrote /work/out: terrain.raw (66 x 42, 16 x 10 patches of 2), texture.tga (32 x 32), "
         "scene.txt, options.txt (far plane 500), Data/Font/\n"
         "View it: tarvok out/scene.txt\n"},
    };
    // A part with nothing to say yields an empty string, not a blank line: the ramp has no gaps,
    // so its gaps part is "". The cast lets a failure print which part it was.
    for (const auto& c : cases) {
        EXPECT_EQ(reportLines(report, c.part), c.lines) << static_cast<int>(c.part);
    }

    // Assumptions are marked as notes; a warning among them says what it is itself.
    report.notes = {"no coordinate system: its coordinates taken as metres",
                    "warning: flat: the heights take 1 level in the heightmap",
                    "longer side capped at 1025 samples, to stay interactive (--size to change)"};
    // A size that needs rounding: 109.37 is printed as 109.4, while the plain 30 above shows no
    // decimals. The notes come out ahead of the grid line, in their order in the report.
    report.cellMetres = 109.37;
    EXPECT_EQ(reportLines(report, ReportPart::grid),
              "  note: no coordinate system: its coordinates taken as metres\n"
              "  warning: flat: the heights take 1 level in the heightmap\n"
              "  note: longer side capped at 1025 samples, to stay interactive (--size to change)\n"
              "Grid: 33 x 21 samples of 109.4 m (one world unit), north up\n");
    // Filled samples alone are enough for the line to appear, with 0 left; the next step checks
    // the reverse, none filled and some left.
    report.holesFilled = 36;
    EXPECT_EQ(reportLines(report, ReportPart::gaps),
              "No data: 36 samples filled by interpolation, 0 left without a height (holes in "
              "the terrain, holes=1)\n");
    report.holesFilled = 0;
    // Above 4294967295, the largest 32-bit count, so a count narrowed anywhere between the report
    // and the text would show.
    report.samplesMissing = 5000000000;
    EXPECT_EQ(reportLines(report, ReportPart::gaps),
              "No data: 0 samples filled by interpolation, 5000000000 left without a height "
              "(holes in the terrain, holes=1)\n");
    // A pyramid's tiles have no alpha: its gaps lie at the model's lowest, grey.
    report.pyramid = true;
    EXPECT_EQ(reportLines(report, ReportPart::gaps),
              "No data: 0 samples filled by interpolation, 5000000000 left at the model's lowest "
              "height (grey in the texture)\n");
    // Back to a single heightmap, or the gaps line checked below would still speak of grey ground.
    report.pyramid = false;

    // Bytes, a step a world unit as they always were: their holes as 16 bits', no ground
    // above the grid.
    report.scale = HeightScale{};
    // The scale starts afresh, so the lowest step falls back to its default, printed as 0. At 30 m
    // a step the ramp's 284 m come to 9.47 steps, hence a top step of 9.
    report.scale.bits = 8;
    report.scale.rule = ExaggerationRule::trueScale;
    report.scale.metresPerStep = 30.0;
    report.scale.exaggeration = 1.0;
    report.scale.topStep = 9;
    EXPECT_EQ(reportLines(report, ReportPart::gaps),
              "No data: 0 samples filled by interpolation, 5000000000 left without a height "
              "(holes in the terrain, holes=1)\n");
    EXPECT_EQ(reportLines(report, ReportPart::heights),
              "Heights: 500.0 m to 784.0 m as 0 to 9: 30 m a height step, vertical "
              "exaggeration 1 x (" + trueScale + ")\n");
    // The view still holds the box with its bottom at 0.25; only the scale has changed, and that
    // is what removes the words about the lowest ground.
    EXPECT_EQ(reportLines(report, ReportPart::view),
              "Start: over the south edge looking north, 35 degrees down, from (16, 25, 47); the "
              "keys fly 1.6 world units a second, 20 s across\n");
    // Each rule has its words, their numbers the rule's own constants: the share the default
    // raises the relief to, and that share over the most it raises.
    const std::string share = percent(reliefShareOfShorterSide);
    // The capped text divides the share by the largest exaggeration because relief below that
    // quotient can't reach the share even when raised the most. With a share of 10 % and a limit
    // of 5 times it would read 2 %.
    const struct {
        ExaggerationRule rule;
        const char* name;
        std::string text;
    } rules[] = {
        {ExaggerationRule::asked, "asked", "as asked"},
        {ExaggerationRule::trueScale, "true_scale",
         "true scale: the relief stands at " + share + " of the shorter side or more"},
        {ExaggerationRule::raised, "raised",
         "raised until the relief stands at " + share + " of the shorter side"},
        {ExaggerationRule::capped, "capped",
         "the most the default raises: the relief is under " +
             percent(reliefShareOfShorterSide / largestDefaultExaggeration) +
             " of the shorter side"},
        {ExaggerationRule::flat, "flat", "the most the default raises: the model is flat"},
    };
    for (const auto& r : rules) {
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses. This
        // short name is what the JSON writes as exaggeration_rule, whereas ruleText is for the
        // printed lines.
        EXPECT_STREQ(ruleName(r.rule), r.name);
        EXPECT_EQ(ruleText(r.rule), r.text);
    }
}

TEST(ImportReportTest, TheViewLineQuotesAFolderAShellWouldSplit) {
    // The quotes go round the whole path, file name included. A single quote can't stand inside
    // single quotes, so it's becomes 'it'\''s: close, an escaped quote, open again. $HOME is
    // quoted to stop the shell expanding it. A trailing slash isn't doubled, and an empty folder
    // gives scene.txt, not /scene.txt, which would be at the root.
    const struct {
        const char* outDir;
        const char* word;
    } cases[] = {
        {"out", "out/scene.txt"},
        {"../scenes/alps-2024_v1.5/", "../scenes/alps-2024_v1.5/scene.txt"},
        {"my scene", "'my scene/scene.txt'"},
        {"it's", "'it'\\''s/scene.txt'"},
        {"$HOME", "'$HOME/scene.txt'"},
        {"", "scene.txt"},
    };
    ImportReport report = rampReport();
    for (const auto& c : cases) {
        report.outDir = c.outDir;
        const std::string lines = reportLines(report, ReportPart::written);
        // Cuts from "View it: " to the end, so the comparison also proves that it is the last line
        // and closes with a newline. Were the words absent, substr would throw and fail the test.
        const std::string view = lines.substr(lines.find("View it: "));
        EXPECT_EQ(view, std::string("View it: tarvok ") + c.word + "\n");
    }
}

TEST(ImportReportTest, TheJsonHoldsEveryPartOneFieldALine) {
    ImportReport report = rampReport();
    // Quotes inside a note, and inside the WKT below, must come out escaped or the JSON would
    // break.
    report.notes = {"a \"quoted\" note"};
    report.heightsWarp.arguments = {"-r", "bilinear"};
    // Origin, cell size and rotation in GDAL's order. The expected extent runs over 33 and 21
    // whole cells: 500000 + 33 * 30 = 500990 and 5200000 - 21 * 30 = 5199370. The negative last
    // term makes rows run south, so the origin is the north edge.
    report.heightsWarp.grid = RasterGrid{{500000, 30, 0, 5200000, 0, -30}, 33, 21};
    report.files = {"terrain.raw", "texture.tga"};
    report.source.srsFrom = "--srs";
    report.source.srsWkt = "GEOGCS[\"WGS 84\"]";
    report.source.nodataFrom = "--nodata";
    report.source.nodata = -32768;
    report.source.zUnitMetres = 0.3048;
    report.source.zUnitFrom = "--z-unit";
    report.source.regionGiven = report.source.regionClipped = true;
    report.source.window = SampleWindow{5, 3, 21, 13};
    report.source.read = ReadLevel{1, 21, 13};
    report.source.band = 2;
    report.source.bands = 3;
    const std::string json = reportJson(report);
    std::istringstream lines(json);
    std::string line, keys;
    while (std::getline(lines, line)) {
        // rfind from position 0 tests the line's start only. Two spaces and a quote mark a
        // top-level field; deeper lines have a third space there and are passed over. For a line
        // starting with "source" the closing quote is at 9, and 9 - 3 gives the six letters.
        if (line.rfind("  \"", 0) == 0) keys += line.substr(3, line.find('"', 3) - 3) + " ";
    }
    // Pins the order of the fields as well as their names. Two fields on one line would show up as
    // a missing key, since the scan takes just the first of a line.
    EXPECT_EQ(keys,
              "source notes grid heights_warp gaps heights view texture scene options crs "
              "out_dir folder files ");
    EXPECT_EQ(json.front(), '{');
    EXPECT_EQ(json.substr(json.size() - 2), "}\n");
    for (const char* part :
         {"\"notes\": [\"a \\\"quoted\\\" note\"]",
          "\"extent\": [500000, 5199370, 500990, 5200000], \"width\": 33, \"height\": 21",
          "\"arguments\": [\"-r\", \"bilinear\"]",
          "\"bits\": 16", "\"lowest_step\": 1687", "\"top_step\": 65535",
          "\"exaggeration\": 1, \"exaggeration_rule\": \"true_scale\"",
          "\"eye\": [16, 24.6, 47.3]", "\"bottom\": 0.25",
          "\"far_plane\": 500", "\"fullscreen\": false",
          "\"files\": [\"terrain.raw\", \"texture.tga\"]",
          "\"source\": {\"path\": \"ramp.tif\", \"width\": 33, \"height\": 21, \"band\": 2, "
          "\"bands\": 3, \"srs\": "
          "{\"from\": \"--srs\", \"wkt\": \"GEOGCS[\\\"WGS 84\\\"]\"}, \"nodata\": "
          "{\"from\": \"--nodata\", \"value\": -32768}, \"z_unit\": {\"from\": \"--z-unit\", "
          "\"metres\": 0.3048}, \"signed_bytes\": false, \"region\": {\"given\": true, "
          "\"clipped\": true, \"window\": [5, 3, 21, 13]}, \"read\": {\"overview\": 1, "
          "\"width\": 21, \"height\": 13}}"}) {
        // The fragments are matched as text, so spacing and number format count. 5199370 has seven
        // digits: printed with six significant ones it would turn into 5.19937e+06 and not be
        // found.
        EXPECT_NE(json.find(part), std::string::npos) << part;
    }
    EXPECT_NE(json.find("\"heightmap_width\": 66, \"heightmap_depth\": 42, \"lod\": false"),
              std::string::npos);
    // The scene's lod is a number, unlike the true or false of the grid's lod above. A scene
    // without a map gives null, not five zeros.
    EXPECT_NE(json.find("\"speed\": 0, \"lod\": 0, \"clearance\": 0, \"holes\": false, "
                        "\"map\": null"),
              std::string::npos)
        << json;
    // The WKT was set above but crsName was not, so the field goes by the name alone.
    EXPECT_NE(json.find("\"crs\": null"), std::string::npos);
    ImportReport lod = rampReport();
    lod.plan.lod = true;
    lod.plan.heightmapWidth = 33;
    lod.plan.heightmapDepth = 21;
    lod.scene.lodPixels = 1.0f;
    const std::string lodJson = reportJson(lod);
    EXPECT_NE(lodJson.find("\"heightmap_width\": 33, \"heightmap_depth\": 21, \"lod\": true"),
              std::string::npos);
    // The comma ends the number, so neither 1.5 nor 10 would match, and the grid's "lod": true
    // can't be taken for it.
    EXPECT_NE(lodJson.find("\"lod\": 1,"), std::string::npos);
    // The words of the ground, the holes and the map, and the coordinate system's name.
    ImportReport mapped = rampReport();
    mapped.scene.clearance = 1.5f;
    mapped.scene.holes = true;
    mapped.scene.hasMap = true;
    // The first two lie half a 30 m cell inside the corner 500000, 5200000 used above. The values
    // are copied one by one because a C array can't be assigned whole, and hasMap must be set too
    // for them to be written.
    const double map[5] = {500015.0, 5199985.0, 30.0, -12.5, 0.25};
    for (int k = 0; k < 5; ++k) mapped.scene.map[k] = map[k];
    mapped.crsName = "EPSG:32632 WGS 84 / UTM zone 32N";
    const std::string mappedJson = reportJson(mapped);
    EXPECT_NE(mappedJson.find("\"clearance\": 1.5, \"holes\": true, \"map\": [500015, 5199985, "
                              "30, -12.5, 0.25]"),
              std::string::npos)
        << mappedJson;
    EXPECT_NE(mappedJson.find("\"crs\": \"EPSG:32632 WGS 84 / UTM zone 32N\""),
              std::string::npos);
    // No no-data value: JSON's null, not a number.
    EXPECT_NE(reportJson(rampReport()).find("\"nodata\": {\"from\": \"none\", \"value\": null}"),
              std::string::npos);
}

}  // namespace
