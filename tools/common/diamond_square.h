// diamond_square.h - the seeded fractal behind our generated heightmaps, shared by the
// generator and the tests that need terrains of its kind.
#pragma once

#include <cstdint>
#include <vector>

#include "seeded_random.h"

namespace diamondsquare {

// The generator the fractal draws from, for callers that make more of the same kind.
using Random = SeededRandom;

// Diamond-square on the smallest 2^n + 1 grid of at least minimumSize samples a side, row
// after row; each halving of the step adds detail whose amplitude falls by `persistence`.
// `size` receives the grid's side.
inline std::vector<double> field(int minimumSize, uint64_t seed, double persistence, int& size) {
    size = 3;
    while (size < minimumSize) size = 2 * size - 1;
    std::vector<double> values(static_cast<size_t>(size) * size, 0.0);
    const int side = size;
    auto at = [&values, side](int x, int z) -> double& {
        return values[static_cast<size_t>(z) * side + x];
    };
    Random random(seed);
    const int last = size - 1;
    at(0, 0) = random.symmetric();
    at(last, 0) = random.symmetric();
    at(0, last) = random.symmetric();
    at(last, last) = random.symmetric();
    double amplitude = 1.0;
    for (int step = last; step > 1; step /= 2) {
        const int half = step / 2;
        for (int z = half; z < size; z += step) {
            for (int x = half; x < size; x += step) {
                const double mean = (at(x - half, z - half) + at(x + half, z - half) +
                                     at(x - half, z + half) + at(x + half, z + half)) /
                                    4.0;
                at(x, z) = mean + amplitude * random.symmetric();
            }
        }
        for (int z = 0; z < size; z += half) {
            for (int x = (z / half) % 2 == 0 ? half : 0; x < size; x += step) {
                double sum = 0.0;
                int count = 0;
                const int dx[4] = {-half, half, 0, 0};
                const int dz[4] = {0, 0, -half, half};
                for (int k = 0; k < 4; ++k) {
                    const int nx = x + dx[k];
                    const int nz = z + dz[k];
                    if (nx >= 0 && nx < size && nz >= 0 && nz < size) {
                        sum += at(nx, nz);
                        ++count;
                    }
                }
                at(x, z) = sum / count + amplitude * random.symmetric();
            }
        }
        amplitude *= persistence;
    }
    return values;
}

}  // namespace diamondsquare
