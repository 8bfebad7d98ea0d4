// frame_samples.h - one frame path's times over a run, kept without allocating in a frame, and
// their mean and 95th percentile.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench.h"

inline double mean(const std::vector<double>& values) {
    double s = 0.0;
    for (const double v : values) s += v;
    return s / static_cast<double>(values.size());
}

inline double percentile95(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t rank = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(values.size())));
    return values[rank - 1];
}

// One path's times, reserved beforehand so that keeping them allocates nothing in a frame.
class Samples {
public:
    explicit Samples(int frames) {
        submitted.reserve(static_cast<size_t>(frames));
        finished.reserve(static_cast<size_t>(frames));
    }
    void add(double submittedSeconds, double finishedSeconds) {
        submitted.push_back(submittedSeconds);
        finished.push_back(finishedSeconds);
    }
    PathTimes times() const {
        PathTimes t;
        t.finishMean = mean(finished);
        t.finishP95 = percentile95(finished);
        t.submitMean = mean(submitted);
        t.submitP95 = percentile95(submitted);
        return t;
    }

private:
    std::vector<double> submitted;
    std::vector<double> finished;
};

