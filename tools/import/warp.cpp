// warp.cpp - GDAL's warper into a dataset of our own.
#include "warp.h"

#include <limits>

#include <malloc.h>

#include <gdal_utils.h>

#include "gdal_handles.h"
#include "import_error.h"
#include "interruption.h"

void warpInto(GDALDatasetH source, GDALDatasetH destination,
              const std::vector<std::string>& arguments, const Progress& progress,
              const char* what) {
    GDALRasterBandH band = GDALGetRasterBand(destination, 1);
    const double nothing = std::numeric_limits<double>::quiet_NaN();
    GDALSetRasterNoDataValue(band, nothing);
    // Into a dataset that already exists the warper skips the chunks no source sample
    // reaches (GDALWarp sets SKIP_NOSOURCE itself, and INIT_DEST only covers the chunks it
    // warps), leaving whatever the buffer held: the outside of a rotated source came out as
    // heights of 0 m.
    if (GDALFillRaster(band, nothing, 0.0) != CE_None) {
        throw ImportError(withGdalReason(std::string(what) + " failed"));
    }
    StringList list = argumentList(arguments);
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(list.get(), nullptr);
    if (options == nullptr) throw ImportError(withGdalReason("the warper refused its options"));
    GDALWarpAppOptionsSetProgress(options, progress.function(), progress.argument());
    int usageError = 0;
    GDALDatasetH result = GDALWarp(nullptr, destination, 1, &source, options, &usageError);
    GDALWarpAppOptionsFree(options);
    throwIfInterrupted();
    if (result == nullptr) throw ImportError(withGdalReason(std::string(what) + " failed"));
    releaseFreedMemory();
}

void releaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
