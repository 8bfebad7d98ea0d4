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

    // Prints the label of the step that follows and starts its bar, the bar before it ended
    // first.
    void begin(const char* label) const;
    // Fills the bar of the step just done to its end, which a GDAL step that skips work (the
    // warper over blocks no source pixel reaches) may never report, so that the next line
    // starts a line of its own.
    void endBar() const;
    // Ends the line of a bar cut short by a failure, before its message.
    void breakBar() const;
    // GDAL's callback, which tells GDAL to stop once a signal has come, and its argument.
    GDALProgressFunc function() const;
    void* argument() const { return const_cast<Progress*>(this); }
    // For our own loops: reports the fraction done and throws once a signal has come.
    void report(double fraction) const;
    void tell(const ImportReport& report, ReportPart part) const {
        endBar();
        if (partKnown) partKnown(report, part);
    }

    mutable bool barOpen = false;  // a bar is started and has not reached its end
};
