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
    return image;
}

void drapeRows(const DrapeImage& image, const RasterGrid& grid, const std::string& wkt,
               std::vector<uint8_t>& rgba) {
    // The image's bands and an alpha band the warper writes its coverage into; MEM's bands
    // start at 0, which is also "not covered" where no source sample reaches.
    const int bands = image.bands + 1;
    GDALDriverH memory = GDALGetDriverByName("MEM");
    Dataset into(GDALCreate(memory, "", grid.width, grid.height, bands, GDT_Byte, nullptr));
    if (!into) throw ImportError(withGdalReason("no memory for the image's rows"));
    double placed[6];
    for (int i = 0; i < 6; ++i) placed[i] = grid.geoTransform[i];
    GDALSetGeoTransform(into.get(), placed);
    if (!wkt.empty()) GDALSetProjection(into.get(), wkt.c_str());
    // -nosrcalpha: a fourth band is colour the user did not ask to be drawn as a hole.
    StringList list = argumentList({"-r", "bilinear", "-nosrcalpha", "-dstalpha", "-multi", "-wo",
                                    "NUM_THREADS=ALL_CPUS", "-wm", "64", "-q"});
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(list.get(), nullptr);
    if (options == nullptr) throw ImportError(withGdalReason("the warper refused its options"));
    GDALDatasetH source = image.dataset.get();
    int usageError = 0;
    GDALDatasetH result = GDALWarp(nullptr, into.get(), 1, &source, options, &usageError);
    GDALWarpAppOptionsFree(options);
    throwIfInterrupted();
    if (result == nullptr) {
        throw ImportError(withGdalReason("--image " + image.path + ": resampling it failed"));
    }
    const size_t n = static_cast<size_t>(grid.width) * grid.height;
    rgba.assign(4 * n, 0);
    std::vector<uint8_t> band(n);
    for (int c = 0; c < 4; ++c) {
        // Grey is its one band in each colour; the coverage is the last band.
        const int from = c == 3 ? bands : (image.bands == 1 ? 1 : c + 1);
        if (GDALRasterIO(GDALGetRasterBand(into.get(), from), GF_Read, 0, 0, grid.width,
                         grid.height, band.data(), grid.width, grid.height, GDT_Byte, 0,
                         0) != CE_None) {
            throw ImportError(withGdalReason("--image " + image.path + ": cannot be read"));
        }
        for (size_t i = 0; i < n; ++i) rgba[4 * i + c] = band[i];
    }
}
