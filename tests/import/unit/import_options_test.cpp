// import_options_test.cpp - tarvok-import's command line read into ImportOptions, and the
// usage that tells it.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "grid_plan.h"
#include "height_scale.h"
#include "import_error.h"
#include "import_options.h"
#include "relief_plan.h"

namespace {

// Puts the program's name in slot 0, where main's argv has it, so a case lists just the words
// after it. The vector comes by value and the insert leaves the caller's list alone. No null
// pointer follows the last word as it would in main's argv, so the parser has to go by the count.
ImportOptions parse(std::vector<const char*> words) {
    words.insert(words.begin(), "tarvok-import");
    return parseImportOptions(static_cast<int>(words.size()), words.data());
}

// The error's text for words, or "" when they parse.
std::string errorOf(std::vector<const char*> words) {
    // The parsed options are dropped, as just the fault matters here. Any exception other than
    // ImportError passes through and fails the test that called. An empty result means success,
    // which works as long as no ImportError carries an empty text.
    try {
        parse(std::move(words));
    } catch (const ImportError& error) {
        return error.what();
    }
    return "";
}

// Reads a line with nothing but the two paths first, to pin the defaults, then lines that set many
// options at once. A new field of ImportOptions needs its default checked in the first block and
// its option in a later one.
TEST(ImportOptionsTest, EachOptionSetsItsFieldAndTheRestKeepTheirDefaults) {
    const ImportOptions plain = parse({"dem.tif", "out"});
    EXPECT_EQ(plain.input, "dem.tif");
    EXPECT_EQ(plain.outDir, "out");
    // 0 cannot come from the command line, since --size takes 1 to 1000000, so it marks a size
    // that was not given. The zeros of exaggeration and zUnitMetres below work the same way: their
    // options refuse 0.
    EXPECT_EQ(plain.size, 0);
    EXPECT_EQ(plain.patch, 2);
    EXPECT_TRUE(plain.lod);
    EXPECT_FALSE(parse({"--no-lod", "a", "b"}).lod);
    EXPECT_EQ(plain.exaggeration, 0.0);
    EXPECT_EQ(plain.cellMetres, 1.0);
    EXPECT_EQ(plain.bits, 16);
    // One expectation for three flags: it holds only when all are false, and a failure doesn't
    // tell which one was set.
    EXPECT_FALSE(plain.force || plain.quiet || plain.help);
    EXPECT_EQ(plain.reportPath, "");
    // The cell size defaults to 1.0 and the band to 1, both of which a user may also type. The
    // value alone can't show whether the option was there, hence the separate given flags.
    EXPECT_FALSE(plain.cellSizeGiven || plain.regionGiven);
    EXPECT_EQ(plain.srs, "");
    EXPECT_EQ(plain.nodata, NodataChoice::file);
    EXPECT_EQ(plain.zUnitMetres, 0.0);
    EXPECT_EQ(plain.band, 1);
    EXPECT_FALSE(plain.bandGiven);

    // Options stand before the paths here, short and long spellings mixed. 2.5 and 0.5 are exact
    // in binary, so comparing the doubles with EXPECT_EQ is sound.
    const ImportOptions all =
        parse({"--size", "301", "--patch", "4", "--exaggeration", "2.5", "--cell-size", "0.5",
               "--force", "-q", "--report", "r.json", "--bits", "8", "dem.tif", "out"});
    EXPECT_EQ(all.size, 301);
    EXPECT_EQ(all.patch, 4);
    EXPECT_EQ(all.exaggeration, 2.5);
    EXPECT_EQ(all.cellMetres, 0.5);
    EXPECT_TRUE(all.force && all.quiet);
    EXPECT_EQ(all.reportPath, "r.json");
    EXPECT_TRUE(all.cellSizeGiven);

    // What the source is: negative and zero values where they mean something.
    const ImportOptions source =
        parse({"--srs", "EPSG:4326", "--nodata", "-32768", "--z-unit", "ft", "--region", "-10.5",
               "-0", "1e3", "20", "dem.tif", "out"});
    EXPECT_EQ(source.srs, "EPSG:4326");
    EXPECT_EQ(source.nodata, NodataChoice::value);
    // The word after --nodata is its value even with a leading dash; it must not be looked up as
    // an option. The same goes for -10.5 and -0 after --region.
    EXPECT_EQ(source.nodataValue, -32768.0);
    EXPECT_EQ(source.zUnitMetres, 0.3048);
    EXPECT_TRUE(source.regionGiven);
    // Copying the four numbers into a vector compares them in one go and prints them all on a
    // failure. "-0" reads as negative zero, which equals 0.0, and "1e3" as 1000, so the order MINX
    // MINY MAXX MAXY holds: -10.5 is below 1000 and 0 below 20.
    EXPECT_EQ(std::vector<double>(source.region, source.region + 4),
              (std::vector<double>{-10.5, 0.0, 1000.0, 20.0}));
    EXPECT_EQ(source.input, "dem.tif");
    EXPECT_EQ(parse({"--nodata", "none", "a", "b"}).nodata, NodataChoice::none);
    // 0 is a real no-data value and must stay distinct from none; a parser that took 0 as "not
    // set" would fail here.
    EXPECT_EQ(parse({"--nodata", "0", "a", "b"}).nodata, NodataChoice::value);
    const ImportOptions band = parse({"--band", "3", "a", "b"});
    EXPECT_EQ(band.band, 3);
    EXPECT_TRUE(band.bandGiven);
    EXPECT_EQ(parse({"--z-unit", "m", "a", "b"}).zUnitMetres, 1.0);
    EXPECT_EQ(parse({"--z-unit", "0.01", "a", "b"}).zUnitMetres, 0.01);
    EXPECT_EQ(all.bits, 8);
    // A repeated --bits is allowed and the last one wins: 8, then 16, gives 16. A repeated
    // --exaggeration with another number is a fault instead, as the fault table further down
    // shows.
    EXPECT_EQ(parse({"--bits", "8", "--bits", "16", "a", "b"}).bits, 16);

    // --true-scale has no field of its own to check here: it shows up as an exaggeration of 1.0,
    // apart from the default 0.0.
    EXPECT_EQ(parse({"--true-scale", "a", "b"}).exaggeration, 1.0);
    EXPECT_TRUE(parse({"--quiet", "a", "b"}).quiet);
    // The two spellings of one choice agree when they ask for the same scale.
    EXPECT_EQ(parse({"--exaggeration", "1", "--true-scale", "a", "b"}).exaggeration, 1.0);
    // Paths that look like options after "--", and "-" (a name GDAL may read), are paths.
    const ImportOptions paths = parse({"--", "-dem.tif", "--force"});
    EXPECT_EQ(paths.input, "-dem.tif");
    EXPECT_EQ(paths.outDir, "--force");
    // The word --force became the output folder, so it must not have set the flag as well.
    EXPECT_FALSE(paths.force);
    EXPECT_EQ(parse({"-", "out"}).input, "-");
}

TEST(ImportOptionsTest, TheLightIsSeveralDirectionsUnlessAnAngleIsGivenAndTheColoursOurs) {
    const ImportOptions plain = parse({"a", "b"});
    EXPECT_TRUE(plain.light.multidirectional);
    EXPECT_EQ(plain.colorsPath, "");
    // One angle given: one sun, the other angle at its default.
    const struct {
        // The words to parse, then the two angles expected from them, whether typed or filled in
        // from a default.
        std::vector<const char*> words;
        double azimuth, altitude;
    } cases[] = {
        {{"--azimuth", "90", "a", "b"}, 90.0, defaultAltitude},
        {{"--altitude", "10.5", "a", "b"}, defaultAzimuth, 10.5},
        {{"--altitude", "0", "--azimuth", "360", "a", "b"}, 360.0, 0.0},
        {{"--azimuth", "0", "--altitude", "90", "a", "b"}, 0.0, 90.0},
    };
    // The cases take in both ends of each range: azimuth 0 and 360, altitude 0 and 90. 360 has to
    // come back as 360, not folded to 0. Either angle alone is enough to switch the several
    // directions off, even when it is 0, so the parser can't tell "given" by a non-zero value.
    for (const auto& c : cases) {
        const ImportOptions options = parse(c.words);
        EXPECT_FALSE(options.light.multidirectional) << c.words[0];
        EXPECT_EQ(options.light.azimuth, c.azimuth) << c.words[0];
        EXPECT_EQ(options.light.altitude, c.altitude) << c.words[0];
    }
    EXPECT_EQ(parse({"--colors", "sea.txt", "a", "b"}).colorsPath, "sea.txt");
}

TEST(ImportOptionsTest, HelpStopsTheReadingWhereverItStands) {
    // Help needs no paths: the check for a missing input and output must not run once help is
    // asked for. In the next two lines a third path and an unknown option stand after the word,
    // and would be faults if they were read.
    EXPECT_TRUE(parse({"-h"}).help);
    EXPECT_TRUE(parse({"dem.tif", "--version", "out", "extra"}).version);
    EXPECT_TRUE(parse({"dem.tif", "--help", "--frobnicate"}).help);
    // What comes before it is read first, and its faults still count.
    EXPECT_NE(errorOf({"--size", "x", "--help"}), "");
    // The usage lists every option the parser takes once, each with its default.
    const std::string usage = importUsage();
    for (const char* option : {"--size", "--patch", "--exaggeration", "--true-scale",
                               "--bits", "--band", "--srs", "--nodata", "--z-unit", "--cell-size",
                               "--region", "--colors", "--azimuth", "--altitude", "--force",
                               "--report", "--quiet", "--help", "--tiles", "--no-tiles",
                               "--version", "--"}) {
        // An entry opens its line after two spaces; the alias form catches a name listed second,
        // behind a comma. The closing space matters: without it "--" would match the start of any
        // long option.
        const std::string entry = std::string("\n  ") + option + " ";
        const std::string alias = std::string(", ") + option + " ";
        const size_t at = usage.find(entry) != std::string::npos ? usage.find(entry)
                                                                 : usage.find(alias);
        // Has to be an ASSERT, which leaves the test: with at equal to npos, at + 1 wraps to 0 and
        // the substr below throws.
        ASSERT_NE(at, std::string::npos) << option;
        // Searching from at + 1 steps past the entry just found, so a hit means a second line
        // opening with the same option.
        EXPECT_EQ(usage.find(entry, at + 1), std::string::npos) << option << " twice";
        // Its text runs to the next entry; all but help's name a default.
        const size_t next = usage.find("\n  -", at + 1);
        // For the last entry next is npos; next - at is then still larger than what remains, and
        // substr stops at the end of the text.
        const std::string text = usage.substr(at, next - at);
        // Three entries set no value that could have a default: help, version and the bare "--".
        if (std::string(option) != "--help" && std::string(option) != "--version" &&
            std::string(option) != "--") {
            EXPECT_NE(text.find("default"), std::string::npos) << option;
        }
    }
}

// printf's words for the numbers the usage states, formatted here from their constants.
std::string formatted(const char* pattern, ...) {
    // The arguments go through C varargs, so each must have the very type its pattern reads: int
    // for %d, double for %g. That is why callers cast with int(...). A phrase beyond 255
    // characters would be cut short by vsnprintf, and the test would then look for just its
    // beginning.
    va_list arguments;
    va_start(arguments, pattern);
    char text[256];
    std::vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return text;
}

TEST(ImportOptionsTest, TheUsageStatesTheNumbersOfTheConstantsThatHoldThem) {
    // Its lines joined, so that a number that widens a line and moves its break still reads.
    std::string usage;
    // Turns each line break into a space and drops a blank that follows one, so "a\n    b" becomes
    // "a b". The empty() test comes before back(), which must not be called on an empty string.
    for (char c : importUsage()) {
        const bool space = c == ' ' || c == '\n';
        if (!(space && !usage.empty() && usage.back() == ' ')) usage += space ? ' ' : c;
    }
    // Default-constructed, so patch, bits, band and cell size in the phrases come from the struct
    // itself and not from numbers repeated here.
    const ImportOptions defaults;
    // Changing a constant changes the phrase looked for, so the usage has to follow it.
    // Neighbouring patches share their edge samples, hence the + 1: ten patches of 2 span 21
    // samples. A limit of exactly 60 seconds is expected in words, any other as a number. %%
    // yields a single percent sign.
    const std::string phrases[] = {
        formatted("at most %d; with --no-lod at most %d patches, %d samples with --patch %d)",
                  int(defaultLodLargestSide), int(defaultPatchesAlongLongerSide),
                  int(defaultPatchesAlongLongerSide * defaults.patch + 1), int(defaults.patch)),
        upsamplingSecondsLimit == 60.0
            ? std::string("what it imports within a minute")
            : formatted("what it imports within %g s", upsamplingSecondsLimit),
        formatted("where the relief is under %g %% of the shorter side until it stands at "
                  "%g %%, at most %g times;",
                  100.0 * reliefShareOfShorterSide, 100.0 * reliefShareOfShorterSide,
                  largestDefaultExaggeration),
        formatted("patch size, even (default %d: a vertex", int(defaults.patch)),
        formatted("16 or 8 (default %d;", int(defaults.bits)),
        formatted("the band holding the heights (default %d)", int(defaults.band)),
        formatted("without georeferencing (default %g)", defaults.cellMetres),
        formatted("several directions; %g with --altitude alone", defaultAzimuth),
        formatted("several directions; %g with --azimuth alone", defaultAltitude),
    };
    for (const std::string& phrase : phrases) {
        EXPECT_NE(usage.find(phrase), std::string::npos) << phrase;
    }
}

TEST(ImportOptionsTest, EachFaultIsOneLineThatNamesIt) {
    // Each fault ends with this pointer to the help; it is added once here so the table holds just
    // the part that differs.
    const std::string tail = " (tarvok-import --help tells the options)";
    // The cases lean on the edges: 1000001 is one past the largest size, 360.5 and -0.1 lie just
    // outside ranges whose ends are accepted, and a region of equal MINY and MAXY is refused
    // because below means strictly below. nan and inf are refused though number readers commonly
    // accept them, and 016 though it equals 16. Clashing options are refused in either order, as
    // with --true-scale and --exaggeration.
    const struct {
        std::vector<const char*> words;
        std::string error;
    } cases[] = {
        {{}, "give an elevation file and an output folder"},
        {{"dem.tif"}, "give an elevation file and an output folder"},
        {{"a", "b", "c"}, "give an elevation file and an output folder"},
        {{"dem.tif", ""}, "no output folder given"},
        {{"--frobnicate", "a", "b"}, "unknown option --frobnicate"},
        {{"a", "b", "--size"}, "--size needs a value"},
        {{"a", "b", "--report"}, "--report needs a value"},
        {{"--report", "", "a", "b"}, "--report needs a file name"},
        {{"--size", "0", "a", "b"}, "--size 0: not a whole number from 1 to 1000000"},
        {{"--size", "1000001", "a", "b"}, "--size 1000001: not a whole number from 1 to 1000000"},
        {{"--size", "12x", "a", "b"}, "--size 12x: not a whole number from 1 to 1000000"},
        {{"--size", "99999999999999999999", "a", "b"},
         "--size 99999999999999999999: not a whole number from 1 to 1000000"},
        {{"--patch", "3", "a", "b"},
         "--patch 3: must be even and at least 2 (an odd one leaves a strip without triangles "
         "between patches)"},
        {{"--patch", "1", "a", "b"},
         "--patch 1: must be even and at least 2 (an odd one leaves a strip without triangles "
         "between patches)"},
        {{"--exaggeration", "0", "a", "b"}, "--exaggeration 0: not a number above 0"},
        {{"--exaggeration", "-2", "a", "b"}, "--exaggeration -2: not a number above 0"},
        {{"--exaggeration", "nan", "a", "b"}, "--exaggeration nan: not a number above 0"},
        {{"--exaggeration", "inf", "a", "b"}, "--exaggeration inf: not a number above 0"},
        {{"--exaggeration", "2e9", "a", "b"}, "--exaggeration 2e9: not a number above 0"},
        {{"--cell-size", "", "a", "b"}, "--cell-size : not a number above 0"},
        {{"--bits", "12", "a", "b"}, "--bits 12: 8 or 16"},
        {{"--bits", "016", "a", "b"}, "--bits 016: 8 or 16"},
        {{"a", "b", "--bits"}, "--bits needs a value"},
        {{"--true-scale", "--exaggeration", "2", "a", "b"},
         "--true-scale and --exaggeration are one choice"},
        {{"--exaggeration", "2", "--true-scale", "a", "b"},
         "--true-scale and --exaggeration are one choice"},
        {{"--exaggeration", "2", "--exaggeration", "3", "a", "b"},
         "--true-scale and --exaggeration are one choice"},
        {{"--band", "0", "a", "b"}, "--band 0: not a whole number from 1 to 1000000"},
        {{"a", "b", "--band"}, "--band needs a value"},
        {{"--srs", "", "a", "b"}, "--srs needs a coordinate system"},
        {{"a", "b", "--srs"}, "--srs needs a value"},
        {{"--nodata", "low", "a", "b"}, "--nodata low: not a number or none"},
        {{"--nodata", "nan", "a", "b"}, "--nodata nan: not a number or none"},
        {{"--nodata", "", "a", "b"}, "--nodata : not a number or none"},
        {{"--z-unit", "yd", "a", "b"},
         "--z-unit yd: not m, ft or the metres in one unit (a number above 0)"},
        {{"--z-unit", "0", "a", "b"},
         "--z-unit 0: not m, ft or the metres in one unit (a number above 0)"},
        {{"--z-unit", "-0.3048", "a", "b"},
         "--z-unit -0.3048: not m, ft or the metres in one unit (a number above 0)"},
        {{"--z-unit", "", "a", "b"},
         "--z-unit : not m, ft or the metres in one unit (a number above 0)"},
        {{"a", "b", "--region", "1", "2", "3"},
         "--region needs four numbers: MINX MINY MAXX MAXY"},
        {{"--region", "1", "2", "x", "4", "a", "b"}, "--region x: not a number"},
        {{"--region", "1", "2", "inf", "4", "a", "b"}, "--region inf: not a number"},
        {{"--region", "3", "2", "1", "4", "a", "b"},
         "--region: MINX must be below MAXX and MINY below MAXY"},
        {{"--region", "1", "4", "3", "4", "a", "b"},
         "--region: MINX must be below MAXX and MINY below MAXY"},
        {{"--colors", "", "a", "b"}, "--colors needs a file name"},
        {{"a", "b", "--colors"}, "--colors needs a value"},
        {{"--azimuth", "-1", "a", "b"}, "--azimuth -1: not from 0 to 360 degrees"},
        {{"--azimuth", "360.5", "a", "b"}, "--azimuth 360.5: not from 0 to 360 degrees"},
        {{"--azimuth", "east", "a", "b"}, "--azimuth east: not a number of degrees"},
        {{"--azimuth", "nan", "a", "b"}, "--azimuth nan: not a number of degrees"},
        {{"--altitude", "-0.1", "a", "b"}, "--altitude -0.1: not from 0 to 90 degrees"},
        {{"--altitude", "91", "a", "b"}, "--altitude 91: not from 0 to 90 degrees"},
        {{"--altitude", "", "a", "b"}, "--altitude : not a number of degrees"},
        {{"a", "b", "--altitude"}, "--altitude needs a value"},
        {{"--tiles", "--no-tiles", "a", "b"}, "--tiles and --no-tiles are one choice"},
        {{"--tiles", "--no-lod", "a", "b"},
         "--tiles and --no-lod: a tile pyramid is drawn by level of detail"},
        {{"--bits", "8", "--tiles", "a", "b"},
         "--tiles and --bits 8: a tile pyramid's heights are 16-bit"},
    };
    for (const auto& c : cases) {
        // Joins the case's words into one line for the failure message, so a broken case can be
        // found in the table.
        std::string words;
        for (const char* word : c.words) words += std::string(word) + " ";
        // Compares the whole text, not a part of it. Words that parse give "", which can't equal
        // an expected text since each ends with the tail, so an accepted fault fails too.
        EXPECT_EQ(errorOf(c.words), c.error + tail) << words;
    }
}

}  // namespace
