// gaps.cpp - classing the regions of missing samples by their span.
#include "gaps.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "interruption.h"

namespace {

// Samples a walk or a scan goes through between two looks at the interruption: a few
// milliseconds' work, so that a signal is answered at once at no cost worth counting.
constexpr int64_t checkEvery = 1 << 16;

}  // namespace

int32_t smallHoleSpan(int32_t samples) { return std::max(1, std::min(64, samples / 8)); }

void classifyGaps(std::vector<uint8_t>& state, int32_t width, int32_t depth, int32_t spanX,
                  int32_t spanZ) {
    std::deque<int64_t> front;
    int64_t visited = 0;
    auto walk = [&](int64_t seed, uint8_t from, uint8_t to, int32_t bounds[4]) {
        state[seed] = to;
        front.push_back(seed);
        while (!front.empty()) {
            if (++visited % checkEvery == 0) throwIfInterrupted();
            const int64_t i = front.front();
            front.pop_front();
            const int32_t x = static_cast<int32_t>(i % width);
            const int32_t z = static_cast<int32_t>(i / width);
            bounds[0] = std::min(bounds[0], x);
            bounds[1] = std::max(bounds[1], x);
            bounds[2] = std::min(bounds[2], z);
            bounds[3] = std::max(bounds[3], z);
            const int64_t next[4] = {x > 0 ? i - 1 : -1, x + 1 < width ? i + 1 : -1,
                                     z > 0 ? i - width : -1, z + 1 < depth ? i + width : -1};
            for (int64_t j : next) {
                if (j >= 0 && state[j] == from) {
                    state[j] = to;
                    front.push_back(j);
                }
            }
        }
    };
    const int64_t count = static_cast<int64_t>(width) * depth;
    for (int64_t seed = 0; seed < count; ++seed) {
        if (seed % checkEvery == checkEvery - 1) throwIfInterrupted();
        if (state[seed] != heightMissing) continue;
        int32_t bounds[4] = {width, -1, depth, -1};
        walk(seed, heightMissing, gapVisiting, bounds);
        const bool small = bounds[1] - bounds[0] < spanX && bounds[3] - bounds[2] < spanZ;
        walk(seed, gapVisiting, small ? smallHole : largeGap, bounds);
    }
}

void fillGapsFromNearestHeights(std::vector<float>& heights, int32_t width, int32_t depth,
                                std::vector<uint8_t>& gap) {
    const int64_t count = static_cast<int64_t>(width) * depth;
    gap.assign(static_cast<size_t>(count), 0);
    // gap: 1 for a sample without a height, 2 once it is in the front to be filled.
    constexpr uint8_t missing = 1, queued = 2;
    std::vector<int64_t> front, next;
    std::vector<float> filled;
    int64_t visited = 0;
    auto neighbours = [&](int64_t i, int64_t out[4]) {
        const int32_t x = static_cast<int32_t>(i % width);
        const int32_t z = static_cast<int32_t>(i / width);
        out[0] = x > 0 ? i - 1 : -1;
        out[1] = x + 1 < width ? i + 1 : -1;
        out[2] = z > 0 ? i - width : -1;
        out[3] = z + 1 < depth ? i + width : -1;
    };
    for (int64_t i = 0; i < count; ++i) {
        if (std::isnan(heights[i])) gap[i] = missing;
    }
    for (int64_t i = 0; i < count; ++i) {
        if (i % checkEvery == checkEvery - 1) throwIfInterrupted();
        if (gap[i] != missing) continue;
        int64_t around[4];
        neighbours(i, around);
        for (int64_t j : around) {
            if (j >= 0 && gap[j] == 0) {
                gap[i] = queued;
                front.push_back(i);
                break;
            }
        }
    }
    while (!front.empty()) {
        // The whole front's heights from what was known before it, then set: no sample of a
        // front leans on another of the same front, so the order of the walk does not matter.
        filled.resize(front.size());
        for (size_t k = 0; k < front.size(); ++k) {
            if (++visited % checkEvery == 0) throwIfInterrupted();
            int64_t around[4];
            neighbours(front[k], around);
            double sum = 0.0;
            int known = 0;
            for (int64_t j : around) {
                if (j >= 0 && !std::isnan(heights[j])) {
                    sum += heights[j];
                    ++known;
                }
            }
            filled[k] = static_cast<float>(sum / known);
        }
        next.clear();
        for (size_t k = 0; k < front.size(); ++k) {
            const int64_t i = front[k];
            heights[i] = filled[k];
            gap[i] = missing;
            int64_t around[4];
            neighbours(i, around);
            for (int64_t j : around) {
                if (j >= 0 && gap[j] == missing && std::isnan(heights[j])) {
                    gap[j] = queued;
                    next.push_back(j);
                }
            }
        }
        front.swap(next);
    }
}
