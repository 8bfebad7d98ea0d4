// drape.cpp - the orthophoto's checks and its resampling onto the model's rows.
#include "drape.h"

#include <cstdio>

#include <gdal_utils.h>

#include "elevation.h"
#include "import_error.h"
#include "interruption.h"
#include "warp.h"

DrapeImage openDrapeImage(const std::string& path) {
    DrapeImage image;
    image.path = path;
    try {
        image.dataset = openRaster(path);
    } catch (const ImportError& error) {
        throw ImportError(std::string("--image ") + error.what());
    }
    GDALDatasetH dataset = image.dataset.get();
    double placed[6];
    // Either a geotransform or control points will do; an image with RPCs alone is refused here.
    if (GDALGetGeoTransform(dataset, placed) != CE_None && GDALGetGCPCount(dataset) == 0) {
        throw ImportError("--image " + path +
                          " has no georeferencing: nothing says where it lies on the model");
    }
    image.bands = GDALGetRasterCount(dataset);
    if (image.bands != 1 && image.bands != 3 && image.bands != 4) {
        throw ImportError("--image " + path + " has " + std::to_string(image.bands) +
                          " bands: an image of 1 (grey), 3 or 4 (red, green, blue) is draped");
    }
    for (int band = 1; band <= image.bands; ++band) {
        if (GDALGetRasterDataType(GDALGetRasterBand(dataset, band)) != GDT_Byte) {
            // Clamped to a byte, a 16-bit image would come out white: say so instead.
            throw ImportError("--image " + path + ": band " + std::to_string(band) +
                              " is not 8-bit (gdal_translate -ot Byte -scale makes it so)");
        }
    }
    // The colour bands alone, so that a fourth is neither warped nor taken as alpha: the
    // image's own no-data value is what leaves a hole.
    std::vector<std::string> words = {"-of", "VRT"};
    // An image of one band gives "-b 1", one of three or four gives "-b 1 -b 2 -b 3".
    for (int band = 1; band <= (image.bands == 1 ? 1 : 3); ++band) {
        words.insert(words.end(), {"-b", std::to_string(band)});
    }
    StringList list = argumentList(words);
    GDALTranslateOptions* options = GDALTranslateOptionsNew(list.get(), nullptr);
    if (options == nullptr) {
        throw ImportError(withGdalReason("--image " + path + ": its bands cannot be chosen"));
    }
    // The VRT holds no pixels of its own but reads them from the dataset, so both stay together in
    // the DrapeImage. The members are destroyed in reverse order, the view before the dataset it
    // reads.
    image.colours.reset(GDALTranslate("", dataset, options, nullptr));
    GDALTranslateOptionsFree(options);
    if (!image.colours) {
        throw ImportError(withGdalReason("--image " + path + ": its bands cannot be chosen"));
    }
    return image;
}

void drapeRows(const DrapeImage& image, const RasterGrid& grid, const std::string& wkt,
               const Progress& progress, std::vector<uint8_t>& rgba) {
    // The warper writes straight into rgba: the colour bands at bytes 0 to 2 of each sample
    // (grey at 0 alone), its coverage at byte 3; no copy of the strip is held beside it.
    const size_t n = static_cast<size_t>(grid.width) * grid.height;
    // Zeros are what remains where the image does not reach: black with a coverage of 0. The bands
    // below keep addresses into this buffer, so it must not be resized while the warp runs.
    rgba.assign(4 * n, 0);
    const int colours = image.bands == 1 ? 1 : 3;
    GDALDriverH memory = GDALGetDriverByName("MEM");
    // Made with no bands, since GDAL would allocate memory for them; the loop adds bands that lie
    // in rgba instead.
    Dataset into(GDALCreate(memory, "", grid.width, grid.height, 0, GDT_Byte, nullptr));
    if (!into) throw ImportError(withGdalReason("no memory for the image's rows"));
    // One band more than there are colours, the coverage last: for three colours the bands start
    // at bytes 0, 1, 2 and 3, for grey at 0 and 3. The warper's -dstalpha takes the last band of
    // the destination as alpha, so this order matters.
    for (int band = 0; band <= colours; ++band) {
        char pointer[64], pixel[32], line[48];
        std::snprintf(pointer, sizeof pointer, "DATAPOINTER=%p",
                      static_cast<void*>(&rgba[band == colours ? 3 : band]));
        std::snprintf(pixel, sizeof pixel, "PIXELOFFSET=4");
        // Samples are 4 bytes apart and rows follow each other without padding: a grid 1000 wide
        // has rows 4000 bytes apart. The product is formed in 64 bits.
        std::snprintf(line, sizeof line, "LINEOFFSET=%lld", 4LL * grid.width);
        char* options[] = {pointer, pixel, line, nullptr};
        if (GDALAddBand(into.get(), GDT_Byte, options) != CE_None) {
            throw ImportError(withGdalReason("no memory for a band"));
        }
    }
    double placed[6];
    for (int i = 0; i < 6; ++i) placed[i] = grid.geoTransform[i];
    GDALSetGeoTransform(into.get(), placed);
    if (!wkt.empty()) GDALSetProjection(into.get(), wkt.c_str());
    StringList list = argumentList({"-r", "bilinear", "-dstalpha", "-multi", "-wo",
                                    "NUM_THREADS=ALL_CPUS", "-wm", "64", "-q"});
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(list.get(), nullptr);
    if (options == nullptr) throw ImportError(withGdalReason("the warper refused its options"));
    GDALWarpAppOptionsSetProgress(options, progress.function(), progress.argument());
    GDALDatasetH source = image.colours.get();
    int usageError = 0;
    // Given an existing destination, GDALWarp writes into it and returns that same handle, so
    // result is only tested and into alone closes it.
    GDALDatasetH result = GDALWarp(nullptr, into.get(), 1, &source, options, &usageError);
    GDALWarpAppOptionsFree(options);
    // This comes before the test of result: a warp stopped by the progress callback fails too, and
    // would otherwise be reported as a failed resampling.
    throwIfInterrupted();
    if (result == nullptr) {
        throw ImportError(withGdalReason("--image " + image.path + ": resampling it failed"));
    }
    if (colours == 1) {
        // The warp filled only bytes 0 and 3 of a grey sample: 90, 0, 0, 255 becomes 90, 90, 90,
        // 255, its coverage untouched.
        for (size_t i = 0; i < n; ++i) rgba[4 * i + 1] = rgba[4 * i + 2] = rgba[4 * i];
    }
}
