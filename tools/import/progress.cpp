// progress.cpp - the progress bars, on GDAL's terminal progress.
#include "progress.h"

#include <cstdio>

#include "interruption.h"

namespace {

int CPL_STDCALL reportToBar(double fraction, const char* message, void* argument) {
    const Progress* progress = static_cast<const Progress*>(argument);
    if (interrupted()) return FALSE;
    if (progress != nullptr && !progress->quiet) GDALTermProgress(fraction, message, nullptr);
    return TRUE;
}

}  // namespace

void Progress::begin(const char* label) const {
    if (quiet) return;
    std::printf("%s ", label);
    std::fflush(stdout);
    GDALTermProgress(0.0, nullptr, nullptr);
}

GDALProgressFunc Progress::function() const { return reportToBar; }

void Progress::report(double fraction) const {
    throwIfInterrupted();
    reportToBar(fraction, nullptr, argument());
}
