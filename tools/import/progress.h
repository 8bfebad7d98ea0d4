// progress.h - what the user sees while an import runs: a bar on each long step, and each
// part of the report as soon as it is known; and how GDAL's long steps learn to stop.
#pragma once

#include <functional>

#include <cpl_progress.h>

#include "import_report.h"

struct Progress {
    bool quiet = false;  // no bars
    // Called with the report so far as each part of it becomes known, before the step that
    // follows; empty: nobody is told.
    std::function<void(const ImportReport&, ReportPart)> partKnown;

    // Prints the label of the step that follows and starts its bar.
    void begin(const char* label) const;
    // GDAL's callback, which tells GDAL to stop once a signal has come, and its argument.
    GDALProgressFunc function() const;
    void* argument() const { return const_cast<Progress*>(this); }
    // For our own loops: reports the fraction done and throws once a signal has come.
    void report(double fraction) const;
    void tell(const ImportReport& report, ReportPart part) const {
        if (partKnown) partKnown(report, part);
    }
};
