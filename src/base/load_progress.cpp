// load_progress.cpp - the one sink of load_progress.h and the part its reports fall in.
#include "base/load_progress.h"

namespace {

LoadProgressSink currentSink = nullptr;
// The share of the whole load the current part spans.
double partFrom = 0.0;
double partTo = 1.0;

}  // namespace

void setLoadProgressSink(LoadProgressSink sink) { currentSink = sink; }

void reportLoadProgress(double done) {
    if (currentSink != nullptr) currentSink(partFrom + (partTo - partFrom) * done);
}

LoadProgressPart::LoadProgressPart(double from, double to) : outerFrom(partFrom), outerTo(partTo) {
    partFrom = outerFrom + (outerTo - outerFrom) * from;
    partTo = outerFrom + (outerTo - outerFrom) * to;
    reportLoadProgress(0.0);
}

LoadProgressPart::~LoadProgressPart() {
    reportLoadProgress(1.0);
    partFrom = outerFrom;
    partTo = outerTo;
}
