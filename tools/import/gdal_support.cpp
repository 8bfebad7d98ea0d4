// gdal_support.cpp - GDAL's messages, signals, progress and the shared GDAL objects.
#include "gdal_support.h"

#include <csignal>
#include <cstdio>
#include <limits>

#include <malloc.h>

#include <cpl_error.h>
#include <gdal_utils.h>

namespace {

std::string lastMessage;
// Written by the signal handler and polled by ordinary code, hence the volatile sig_atomic_t;
// nothing resets it, so an interruption stays in force.
volatile std::sig_atomic_t signalled = 0;

void keepMessage(CPLErr level, CPLErrorNum, const char* message) {
    if (level >= CE_Failure && message != nullptr) lastMessage = message;
}

// The first signal asks the import to stop and clean up; a second one ends it at once.
void noteSignal(int number) {
    // With the default action restored, the raised signal ends the process without any clean-up.
    if (signalled != 0) {
        std::signal(number, SIG_DFL);
        std::raise(number);
        return;
    }
    signalled = 1;
}

// Serves GDAL's own steps and Progress::report alike; `argument` is the Progress itself. Returning
// FALSE tells GDAL to abandon the operation.
int CPL_STDCALL reportToBar(double fraction, const char* message, void* argument) {
    const Progress* progress = static_cast<const Progress*>(argument);
    if (interrupted()) return FALSE;
    if (progress != nullptr && !progress->quiet) GDALTermProgress(fraction, message, nullptr);
    return TRUE;
}

}  // namespace

void collectGdalMessages() { CPLSetErrorHandler(keepMessage); }

std::string lastGdalMessage() {
    std::string message = lastMessage;
    for (char& c : message) {
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    return message;
}

std::string withGdalReason(const std::string& text) {
    const std::string reason = lastGdalMessage();
    return reason.empty() ? text : text + " (" + reason + ")";
}

void stopOnSignals() {
    std::signal(SIGINT, noteSignal);
    std::signal(SIGTERM, noteSignal);
#ifdef SIGHUP
    std::signal(SIGHUP, noteSignal);
#endif
}

bool interrupted() { return signalled != 0; }

void throwIfInterrupted() {
    if (interrupted()) throw ImportError("interrupted; nothing written");
}

void Progress::begin(const char* label) const {
    if (quiet) return;
    std::printf("%s ", label);
    // The label has no newline yet, so without the flush it could stay buffered while the step
    // runs.
    std::fflush(stdout);
    GDALTermProgress(0.0, nullptr, nullptr);
}

GDALProgressFunc Progress::function() const { return reportToBar; }

void Progress::report(double fraction) const {
    // Throws here because reportToBar can only return FALSE, which this function ignores.
    throwIfInterrupted();
    reportToBar(fraction, nullptr, argument());
}

StringList argumentList(const std::vector<std::string>& arguments) {
    char** list = nullptr;
    for (const std::string& argument : arguments) list = CSLAddString(list, argument.c_str());
    return StringList(list);
}

// `data` stays the caller's: it must outlive the dataset and hold width x height values of `type`.
Dataset memoryDataset(void* data, GDALDataType type, int32_t width, int32_t height,
                      const double geoTransform[6], const std::string& wkt) {
    GDALDriverH memory = GDALGetDriverByName("MEM");
    Dataset dataset(GDALCreate(memory, "", width, height, 0, type, nullptr));
    if (!dataset) throw ImportError(withGdalReason("no memory for a dataset"));
    char pointer[64];
    std::snprintf(pointer, sizeof pointer, "DATAPOINTER=%p", data);
    char* options[] = {pointer, nullptr};
    if (GDALAddBand(dataset.get(), type, options) != CE_None) {
        throw ImportError(withGdalReason("no memory for a band"));
    }
    double placed[6];
    for (int i = 0; i < 6; ++i) placed[i] = geoTransform[i];
    GDALSetGeoTransform(dataset.get(), placed);
    if (!wkt.empty()) GDALSetProjection(dataset.get(), wkt.c_str());
    return dataset;
}

void warpInto(GDALDatasetH source, GDALDatasetH destination, const char* resampling,
              const Progress& progress, const char* what) {
    // Set before the warp so that the band itself declares NaN as its no-data value; -dstnodata
    // and INIT_DEST then start every sample as NaN, and those the source does not reach keep it.
    GDALSetRasterNoDataValue(GDALGetRasterBand(destination, 1),
                             std::numeric_limits<double>::quiet_NaN());
    StringList arguments = argumentList({"-r", resampling, "-dstnodata", "nan", "-wo",
                                         "INIT_DEST=NO_DATA", "-multi", "-wo",
                                         "NUM_THREADS=ALL_CPUS", "-wm", "64", "-q"});
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(arguments.get(), nullptr);
    if (options == nullptr) throw ImportError(withGdalReason("the warper refused its options"));
    GDALWarpAppOptionsSetProgress(options, progress.function(), progress.argument());
    int usageError = 0;
    // Given an existing destination, GDALWarp writes into it and returns that same handle, so
    // `result` is only tested and not closed.
    GDALDatasetH result = GDALWarp(nullptr, destination, 1, &source, options, &usageError);
    GDALWarpAppOptionsFree(options);
    // Comes before the test of `result`: a warp stopped by the progress callback fails too, and
    // would otherwise be reported as a failed step rather than an interruption.
    throwIfInterrupted();
    if (result == nullptr) throw ImportError(withGdalReason(std::string(what) + " failed"));
    releaseFreedMemory();
}

void releaseFreedMemory() {
#ifdef __GLIBC__
    // glibc can keep freed blocks in its heap; this asks it to return them. Elsewhere the function
    // does nothing.
    malloc_trim(0);
#endif
}
