// progress.cpp - the progress bars, on GDAL's terminal progress.
#include "progress.h"

#include <cstdio>

#include "interruption.h"

namespace {

int CPL_STDCALL reportToBar(double fraction, const char* message, void* argument) {
    const Progress* progress = static_cast<const Progress*>(argument);
    // Checked before quiet, so that a step without a bar stops on a signal as well; FALSE is what
    // makes GDAL give up its work.
    if (interrupted()) return FALSE;
    if (progress != nullptr && !progress->quiet) {
        GDALTermProgress(fraction, message, nullptr);
        if (fraction >= 1.0) {
            // The bar's end, whose line GDAL leaves in the buffer of a pipe.
            std::fflush(stdout);
            // Marks the bar as ended, so that a later endBar or breakBar prints nothing more for
            // it.
            progress->barOpen = false;
        }
    }
    return TRUE;
}

}  // namespace

void Progress::begin(const char* label) const {
    if (quiet) return;
    endBar();
    std::printf("%s ", label);
    std::fflush(stdout);
    GDALTermProgress(0.0, nullptr, nullptr);
    barOpen = true;
}

void Progress::endBar() const {
    if (!barOpen) return;
    GDALTermProgress(1.0, nullptr, nullptr);
    std::fflush(stdout);
    barOpen = false;
}

void Progress::breakBar() const {
    // Unlike endBar, leaves the bar where it stopped, as the step was not completed.
    if (!barOpen) return;
    std::fputc('\n', stdout);
    barOpen = false;
}

GDALProgressFunc Progress::function() const { return reportToBar; }

void Progress::report(double fraction) const {
    // Our own loops stop by this throw, so the callback's result, meant for GDAL, can be ignored
    // below.
    throwIfInterrupted();
    reportToBar(fraction, nullptr, argument());
}
