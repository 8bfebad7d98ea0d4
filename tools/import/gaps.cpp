// gaps.cpp - classing the regions of missing samples by their span.
#include "gaps.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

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

void raiseGapsToTheirRim(std::vector<float>& heights, int32_t width, int32_t depth,
                         std::vector<uint8_t>& gap) {
    const int64_t count = static_cast<int64_t>(width) * depth;
    gap.assign(static_cast<size_t>(count), 0);
    std::deque<int64_t> front;
    int64_t visited = 0;
    // Walks the region of `seed` through the samples `inside` takes, calling `at` on each
    // sample of the region and `beside` on each neighbour outside it.
    auto walk = [&](int64_t seed, auto inside, auto at, auto beside) {
        at(seed);
        front.push_back(seed);
        while (!front.empty()) {
            if (++visited % checkEvery == 0) throwIfInterrupted();
            const int64_t i = front.front();
            front.pop_front();
            const int32_t x = static_cast<int32_t>(i % width);
            const int32_t z = static_cast<int32_t>(i / width);
            const int64_t next[4] = {x > 0 ? i - 1 : -1, x + 1 < width ? i + 1 : -1,
                                     z > 0 ? i - width : -1, z + 1 < depth ? i + width : -1};
            for (int64_t j : next) {
                if (j < 0) continue;
                if (inside(j)) {
                    at(j);
                    front.push_back(j);
                } else {
                    beside(j);
                }
            }
        }
    };
    for (int64_t seed = 0; seed < count; ++seed) {
        if (seed % checkEvery == checkEvery - 1) throwIfInterrupted();
        if (!std::isnan(heights[seed]) || gap[seed] != 0) continue;
        // First walk: mark the region and find its rim's lowest height.
        float rim = std::numeric_limits<float>::infinity();
        walk(
            seed, [&](int64_t j) { return std::isnan(heights[j]) && gap[j] == 0; },
            [&](int64_t j) { gap[j] = 1; },
            [&](int64_t j) {
                if (!std::isnan(heights[j])) rim = std::min(rim, heights[j]);
            });
        if (!std::isfinite(rim)) continue;
        // Second walk: the marked samples still without a height get it.
        walk(
            seed, [&](int64_t j) { return gap[j] != 0 && std::isnan(heights[j]); },
            [&](int64_t j) { heights[j] = rim; }, [](int64_t) {});
    }
}
