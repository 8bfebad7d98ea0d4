// import_options.cpp - reading tarvok-import's command line.
#include "import_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "grid_plan.h"
#include "height_scale.h"
#include "import_error.h"
#include "message_number.h"

namespace {

// A limit in seconds as the usage words it: a minute, or its seconds.
std::string durationWords(double seconds) {
    // Comparing doubles exactly is fine here: the limit passed in is a constant, and 60 has an
    // exact binary form.
    return seconds == 60.0 ? std::string("a minute") : messageNumber(seconds) + " s";
}

}  // namespace

// The numbers in the text come from the constants the planning uses and from a default-constructed
// ImportOptions, so changing a default changes the help with it. The wording around them is fixed,
// and a rule that changes in the code has to be reworded here by hand.
std::string importUsage() {
    const ImportOptions defaults;
    const std::string lodSide = std::to_string(defaultLodLargestSide);
    const std::string patches = std::to_string(defaultPatchesAlongLongerSide);
    const std::string patch = std::to_string(defaults.patch);
    // A row of patches has one sample more than it has cells: 512 patches of 2 cells are 1024
    // cells and 1025 samples.
    const std::string patchSide =
        std::to_string(defaultPatchesAlongLongerSide * defaults.patch + 1);
    const std::string share = messagePercent(reliefShareOfShorterSide);
    const std::string pyramidSide = std::to_string(largestPyramidSide);
    const std::string textureSide = std::to_string(largestTextureSide);
    // One more than the texels, since n cells in a row have n + 1 samples: the usage gives this as
    // the longest side that still gets a single texture by default.
    const std::string textureSamples = std::to_string(largestTextureSide + 1);
    const std::string mostRaised = messageNumber(largestDefaultExaggeration);
    // Neighbouring literals are joined before any + is applied, so a spliced value needs a + on
    // both sides. The lines are wrapped by hand around these values, and a constant that gains
    // digits makes its line longer.
    return std::string() +
        "Usage: tarvok-import [options] ELEVATION_FILE OUT_DIR\n"
        "\n"
        "Makes a scene folder for the Tarvok viewer from an elevation model: any raster GDAL\n"
        "reads (GeoTIFF, SRTM .hgt, ESRI ASCII grid, 16-bit PNG, ENVI/BIL, ...) or a\n"
        "subdataset of one as GDAL names it (NETCDF:\"f.nc\":elevation), band 1 (or\n"
        "--band's) the heights. Then: tarvok OUT_DIR/scene.txt\n"
        "\n"
        "Besides the heights, the texture and the start view, scene.txt keeps the camera\n"
        "clearance= above the ground (5 m, at least 1.5 world units), cuts no-data out as\n"
        "holes=1 (a 32-bit texture, its alpha 0 there; not in a tile pyramid) and gives\n"
        "the map coordinates of world (0, 0), the map units a world unit and the metres\n"
        "of height at y = 0 and a world unit of y as map=, crs.txt naming the map.\n"
        "\n"
        "The scene:\n"
        "  --size N          samples along the longer side (default: as many as keep the\n"
        "                    source's resolution both ways: a tile pyramid at most " +
        pyramidSide + ";\n"
        "                    with --no-tiles at most " + lodSide + "; with --no-lod at\n"
        "                    most " + patches + " patches, " + patchSide +
        " samples with --patch " + patch + "); with --no-tiles at\n"
        "                    most what this machine's memory holds to import and, beyond the\n"
        "                    source's resolution, what it imports within " +
        durationWords(upsamplingSecondsLimit) + "\n"
        "  --tiles           a tile pyramid (tiles/, scene.txt's tiles=): the heights and a\n"
        "                    texture of a texel a sample in tiles the viewer pages, the model\n"
        "                    read and written in strips in bounded memory, terrain.raw and\n"
        "                    texture.tga its small overview (default: above " + textureSamples +
        " samples\n"
        "                    along the longer side, where one texture of at most " +
        textureSide + "\n"
        "                    texels would give less than a texel a sample; never with --no-lod\n"
        "                    or --bits 8)\n"
        "  --no-tiles        one heightmap and one texture, whatever the size (default: a\n"
        "                    pyramid above " + textureSamples + ")\n"
        "  --no-lod          a scene drawn by patches at full resolution, its heightmap padded\n"
        "                    for them (default: drawn by level of detail, lod=1, the heightmap\n"
        "                    the model itself; a pyramid's lod=2)\n"
        "  --patch S         patch size, even (default " + patch +
        ": a vertex on every sample; not used\n"
        "                    for drawing by level of detail)\n"
        "  --exaggeration X  heights drawn X times true scale (default: true scale, raised\n"
        "                    where the relief is under " + share + " of the shorter side until it\n"
        "                    stands at " + share + ", at most " + mostRaised +
        " times; with either --bits)\n"
        "  --true-scale      the same as --exaggeration 1 (default: off)\n"
        "  --bits B          bits a height sample, 16 or 8 (default " +
        std::to_string(defaults.bits) + "; 8: a step a world\n"
        "                    unit, the cell size over the exaggeration, refused when the\n"
        "                    heights would not fit in a byte)\n"
        "\n"
        "What the source is, where its file does not say or says it wrongly:\n"
        "  --band N          the band holding the heights (default " +
        std::to_string(defaults.band) + "), as GDAL's -b\n"
        "  --srs DEFINITION  its coordinate system: EPSG:CODE, WKT, a PROJ string or a file\n"
        "                    holding one, as GDAL takes them; none: metres of no system\n"
        "                    (default: the file's; where it names none, WGS 84 degrees when\n"
        "                    its coordinates lie within +-180 x +-90, metres otherwise)\n"
        "  --nodata V        the stored value that means no height, or none (default: the\n"
        "                    file's, if it has one; -32768 for a signed 16-bit band without)\n"
        "  --z-unit U        the heights' unit: m, ft or the metres in one unit (default: the\n"
        "                    band's unit; where it names none, the foot of a map in feet, else\n"
        "                    metres)\n"
        "  --cell-size M     metres a sample, for a file without georeferencing (default " +
        messageNumber(defaults.cellMetres) + ")\n"
        "  --region MINX MINY MAXX MAXY\n"
        "                    only this window, in the source's coordinates (columns and rows\n"
        "                    from the top left for a file without georeferencing; on a\n"
        "                    rotated source, the region itself; default: the whole source)\n"
        "\n"
        "The texture:\n"
        "  --colors FILE     colours by height from FILE, a line a stop as gdaldem color-relief\n"
        "                    reads them: HEIGHT or N% (of the way from the lowest height to the\n"
        "                    highest), then red, green, blue 0 to 255 and an alpha, which is\n"
        "                    dropped; nv RED GREEN BLUE for samples without a height in a\n"
        "                    tile pyramid; # starts a comment (default: lowland green to snow\n"
        "                    over the model's heights, blue below 0 m for a model spanning\n"
        "                    it; no height grey)\n"
        "  --azimuth DEG     the sun's direction, 0 to 360 degrees clockwise from north\n"
        "                    (default: lit from several directions; " +
        messageNumber(defaultAzimuth) + " with --altitude alone)\n"
        "  --altitude DEG    the sun's height, 0 to 90 degrees above the horizon (default: lit\n"
        "                    from several directions; " + messageNumber(defaultAltitude) +
        " with --azimuth alone)\n"
        "  --image FILE      an orthophoto draped instead of the colours: any raster GDAL reads\n"
        "                    of 8-bit bands, 1 (grey), 3 or 4 (red, green, blue; the fourth\n"
        "                    not read as alpha), georeferenced in any coordinate system and\n"
        "                    resampled (bilinear) onto the model's grid; where it does not\n"
        "                    reach, the colour relief. Makes a tile pyramid, so never with\n"
        "                    --no-tiles, --no-lod or --bits 8 (default: none)\n"
        "  --image-shade     the image times the hillshade (default: the image as it is)\n"
        "\n"
        "The command:\n"
        "  --force           write into an OUT_DIR that is not empty, keeping its other files:\n"
        "                    the new folder is built beside it and swapped in whole (default:\n"
        "                    refuse it)\n"
        "  --report FILE     also write what was made, and how, to FILE as JSON, put in place\n"
        "                    with the scene; never an input, a folder, a FIFO or a device\n"
        "                    (default: none)\n"
        "  -q, --quiet       no progress bars (default: a bar on each long step)\n"
        "  -h, --help        this text\n"
        "  --version         the program's version\n"
        "  --                the words after it are the two paths, even one that starts\n"
        "                    with -\n";
}

namespace {

// Being noreturn, it lets the readers below check first and then use the value without a fallback.
// The throw ends the parsing at the first mistake found, so one run reports one error.
[[noreturn]] void usageError(const std::string& text) {
    throw ImportError(text + " (tarvok-import --help tells the options)");
}

// Reads the values of --size, --patch and --band. The upper bound makes the cast to 32 bits exact,
// and the lower one keeps 0 out of --size, where the planning takes 0 to mean that no size was
// asked for.
int32_t wholeNumber(const char* option, const char* text) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look wrong.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // Each test catches a different slip: no digits at all, as in an empty word; something after
    // the digits, as in 12x or 1.5; a number too long for a long; and one outside the range.
    if (end == text || *end != '\0' || errno != 0 || value < 1 || value > 1000000) {
        usageError(std::string(option) + " " + text + ": not a whole number from 1 to 1000000");
    }
    return static_cast<int32_t>(value);
}

// Reads --exaggeration and --cell-size. Refusing 0 matters for the exaggeration, whose 0 stands
// for the default rule.
double positiveNumber(const char* option, const char* text) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    // strtod also reads words such as inf and nan without an error, so finiteness is tested apart.
    // A number too small for a double, such as 1e-400, can be refused through errno. The upper
    // bound of 1e9 is not spelled out in the message.
    if (end == text || *end != '\0' || errno != 0 || !std::isfinite(value) || !(value > 0.0) ||
        value > 1e9) {
        usageError(std::string(option) + " " + text + ": not a number above 0");
    }
    return value;
}

// Any finite number, for values that may be negative or zero.
double anyNumber(const char* option, const char* text, const char* what) {
    // The parameter what finishes the message after "not", so a caller passes a phrase such as "a
    // number or none".
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !std::isfinite(value)) {
        usageError(std::string(option) + " " + text + ": not " + what);
    }
    return value;
}

}  // namespace

// Reads the words once from left to right, then checks the options that depend on one another,
// since those may come in either order. A repeated option replaces its earlier value, except where
// the exaggeration or the tiles choice would change, which is refused. Nothing is opened here:
// file names and the coordinate system are kept as text.
ImportOptions parseImportOptions(int argc, const char* const* argv) {
    ImportOptions options;
    std::vector<std::string> positional;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // A lone - and an empty word count as paths. Negative numbers do not get this far as
        // values, because the option before them takes them: in --nodata -9999 the second word is
        // consumed along with the first.
        if (optionsEnd || word.empty() || word[0] != '-' || word == "-") {
            positional.push_back(word);
            continue;
        }
        // Moves i onto the value, so that the loop's own step goes past it; a branch must
        // therefore call it once and keep the result if it needs it twice. The next word is taken
        // whatever it looks like: --report --force names a report file called --force.
        auto value = [&](const char* option) -> const char* {
            if (i + 1 >= argc) usageError(std::string(option) + " needs a value");
            return argv[++i];
        };
        if (word == "--") {
            optionsEnd = true;
        } else if (word == "-h" || word == "--help") {
            ImportOptions help;
            // A fresh object is returned at once, so options read before it are dropped and the
            // checks after the loop, such as the one for two paths, do not apply. A mistake in an
            // earlier word has already thrown by then.
            help.help = true;
            return help;
        } else if (word == "--version") {
            ImportOptions version;
            version.version = true;
            return version;
        } else if (word == "-q" || word == "--quiet") {
            options.quiet = true;
        } else if (word == "--no-lod") {
            options.lod = false;
        } else if (word == "--tiles" || word == "--no-tiles") {
            const TilesChoice choice = word == "--tiles" ? TilesChoice::on : TilesChoice::off;
            // Automatic means neither was given. Repeating the same choice passes, while the
            // opposite one is refused in whichever order they come, rather than letting the last
            // win.
            if (options.tiles != TilesChoice::automatic && options.tiles != choice) {
                usageError("--tiles and --no-tiles are one choice");
            }
            options.tiles = choice;
        } else if (word == "--force") {
            options.force = true;
        } else if (word == "--true-scale") {
            // 0 stands for not given and 1 is the same wish, so --exaggeration 1 --true-scale
            // passes and --exaggeration 2 --true-scale does not.
            if (options.exaggeration != 0.0 && options.exaggeration != 1.0) {
                usageError("--true-scale and --exaggeration are one choice");
            }
            options.exaggeration = 1.0;
        } else if (word == "--exaggeration") {
            const double x = positiveNumber("--exaggeration", value("--exaggeration"));
            // This also refuses two different values of --exaggeration itself, as in
            // --exaggeration 2 --exaggeration 3. The same text reads as the same double, so an
            // exact comparison is enough to let a plain repeat through.
            if (options.exaggeration != 0.0 && options.exaggeration != x) {
                usageError("--true-scale and --exaggeration are one choice");
            }
            options.exaggeration = x;
        } else if (word == "--bits") {
            const std::string text = value("--bits");
            // Compared as text, so other spellings of the same number, such as 08 or 16.0, are
            // refused too.
            if (text != "8" && text != "16") usageError("--bits " + text + ": 8 or 16");
            options.bits = text == "8" ? 8 : 16;
        } else if (word == "--size") {
            options.size = wholeNumber("--size", value("--size"));
        } else if (word == "--patch") {
            const char* text = value("--patch");
            options.patch = wholeNumber("--patch", text);
            // wholeNumber has already refused anything below 1; this leaves the even numbers from
            // 2 to 1000000.
            if (options.patch < 2 || options.patch % 2 != 0) {
                usageError(std::string("--patch ") + text +
                           ": must be even and at least 2 (an odd one leaves a strip without "
                           "triangles between patches)");
            }
        } else if (word == "--band") {
            options.band = wholeNumber("--band", value("--band"));
            // The flag tells a band the user named from the default, even when both are the same
            // number; cellSizeGiven does the same for the cell size.
            options.bandGiven = true;
        } else if (word == "--cell-size") {
            options.cellMetres = positiveNumber("--cell-size", value("--cell-size"));
            options.cellSizeGiven = true;
        } else if (word == "--srs") {
            options.srs = value("--srs");
            if (options.srs.empty()) usageError("--srs needs a coordinate system");
        } else if (word == "--nodata") {
            // The word is kept because it is looked at twice, first as none and then as a number;
            // asking for the value again would take the following word.
            const char* text = value("--nodata");
            if (std::string(text) == "none") {
                options.nodata = NodataChoice::none;
            } else {
                // The number is stored before the choice that says to use it. The choice is what
                // counts: after --nodata 5 --nodata none, the 5 is still stored but the choice is
                // none.
                options.nodataValue = anyNumber("--nodata", text, "a number or none");
                options.nodata = NodataChoice::value;
            }
        } else if (word == "--z-unit") {
            const std::string text = value("--z-unit");
            if (text == "m") {
                options.zUnitMetres = 1.0;
            } else if (text == "ft") {
                // The international foot, which is exactly 0.3048 m; a map in another foot needs
                // its metres given as a number.
                options.zUnitMetres = 0.3048;
            } else {
                char* end = nullptr;
                errno = 0;
                const double metres = std::strtod(text.c_str(), &end);
                // This has its own check, not positiveNumber's, so that the message can offer m
                // and ft. An empty word needs its own test, as the end of the text is reached at
                // once; for a word such as abc, strtod stops at the a, which is not the end.
                if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(metres) ||
                    !(metres > 0.0) || metres > 1e9) {
                    usageError("--z-unit " + text + ": not m, ft or the metres in one unit "
                               "(a number above 0)");
                }
                options.zUnitMetres = metres;
            }
        } else if (word == "--region") {
            // Four words must follow position i, the last at i + 4: with --region at 3 and argc 7
            // just three follow, and 3 + 4 >= 7 refuses it. Without this the loop below would read
            // past the last word.
            if (i + 4 >= argc) usageError("--region needs four numbers: MINX MINY MAXX MAXY");
            for (double& bound : options.region) {
                bound = anyNumber("--region", argv[++i], "a number");
            }
            // The order is MINX, MINY, MAXX, MAXY, so each minimum is compared with the entry two
            // places on. Equal bounds are refused as well, since the window would have no area.
            if (!(options.region[0] < options.region[2]) ||
                !(options.region[1] < options.region[3])) {
                usageError("--region: MINX must be below MAXX and MINY below MAXY");
            }
            options.regionGiven = true;
        } else if (word == "--colors") {
            options.colorsPath = value("--colors");
            if (options.colorsPath.empty()) usageError("--colors needs a file name");
        } else if (word == "--azimuth") {
            const char* text = value("--azimuth");
            const double degrees = anyNumber("--azimuth", text, "a number of degrees");
            // Refused past a turn rather than wrapped: 450 is more likely a slip than a wish.
            if (degrees < 0.0 || degrees > 360.0) {
                usageError(std::string("--azimuth ") + text + ": not from 0 to 360 degrees");
            }
            options.light.azimuth = degrees;
            // Giving either angle switches to a single sun. The angle that is not given keeps its
            // default, so --altitude 30 alone still has a direction to be lit from.
            options.light.multidirectional = false;
        } else if (word == "--altitude") {
            const char* text = value("--altitude");
            const double degrees = anyNumber("--altitude", text, "a number of degrees");
            if (degrees < 0.0 || degrees > 90.0) {
                usageError(std::string("--altitude ") + text + ": not from 0 to 90 degrees");
            }
            options.light.altitude = degrees;
            options.light.multidirectional = false;
        } else if (word == "--image") {
            options.imagePath = value("--image");
            if (options.imagePath.empty()) usageError("--image needs a file name");
        } else if (word == "--image-shade") {
            // Just noted here, as --image may still follow; whether there is an image to shade is
            // checked after the loop.
            options.imageShade = true;
        } else if (word == "--report") {
            options.reportPath = value("--report");
            if (options.reportPath.empty()) usageError("--report needs a file name");
        } else {
            // Words are compared whole, so joined forms such as --size=1000 or -qh end up here as
            // well.
            usageError("unknown option " + word);
        }
    }
    if (options.imageShade && options.imagePath.empty()) {
        usageError("--image-shade shades the image of --image, which is not given");
    }
    // The image is draped at a texel a sample, which only a pyramid's texture holds.
    if (!options.imagePath.empty()) {
        // The conflicts are tested in the same order as the message picks its name, so the option
        // it blames is one that was really given. With both --no-tiles and --bits 8, it names
        // --no-tiles.
        if (options.tiles == TilesChoice::off || !options.lod || options.bits == 8) {
            usageError(std::string("--image and ") +
                       (options.tiles == TilesChoice::off ? "--no-tiles"
                        : !options.lod                    ? "--no-lod"
                                                          : "--bits 8") +
                       ": an image is draped on a tile pyramid only");
        }
        // An image settles the automatic choice, so even a small source becomes a pyramid. The two
        // checks below cannot fail after this, because the block above has already refused
        // --no-lod and --bits 8.
        options.tiles = TilesChoice::on;
    }
    // Only an explicit --tiles, or an image, can meet this check: with the choice left automatic,
    // --no-lod and --bits 8 are accepted here and in the next check.
    if (options.tiles == TilesChoice::on && !options.lod) {
        usageError("--tiles and --no-lod: a tile pyramid is drawn by level of detail");
    }
    if (options.tiles == TilesChoice::on && options.bits == 8) {
        usageError("--tiles and --bits 8: a tile pyramid's heights are 16-bit");
    }
    // Too many paths are refused like too few: an unquoted folder name with a space in it arrives
    // as two words and makes three.
    if (positional.size() != 2) usageError("give an elevation file and an output folder");
    options.input = positional[0];
    options.outDir = positional[1];
    // An empty word passes as a path in the loop, so a shell variable that expands to nothing
    // inside quotes would otherwise count as the output folder.
    if (options.outDir.empty()) usageError("no output folder given");
    return options;
}
