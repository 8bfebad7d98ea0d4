// height_grids.h - height grids made in memory for the level-of-detail tests: any function of
// the sample's place, or the generator's fractal, and the file a grid's scene would name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "diamond_square.h"
#include "terrain/height_grid.h"

namespace heightgrids {

using Height = std::function<uint32_t(int32_t x, int32_t z)>;

inline HeightGrid makeGrid(int32_t width, int32_t depth, int32_t bits, const Height& height) {
    HeightGrid g;
    g.width = width;
    g.depth = depth;
    g.bits = bits;
    const size_t samples = static_cast<size_t>(width) * static_cast<size_t>(depth);
    g.storage.reset(static_cast<uint8_t*>(std::calloc(samples, static_cast<size_t>(bits / 8))));
    for (int32_t z = 0; z < depth; ++z) {
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(z) * static_cast<size_t>(width) +
                             static_cast<size_t>(x);
            if (bits == 16) {
                reinterpret_cast<uint16_t*>(g.storage.get())[i] =
                    static_cast<uint16_t>(height(x, z));
            } else {
                g.storage.get()[i] = static_cast<uint8_t>(height(x, z));
            }
        }
    }
    return g;
}

// The generator's fractal over the grid, from 0 to `highest`.
inline HeightGrid fractalGrid(int32_t width, int32_t depth, int32_t bits, uint64_t seed,
                              uint32_t highest, double persistence = 0.6) {
    int side = 0;
    const std::vector<double> f =
        diamondsquare::field(width > depth ? width : depth, seed, persistence, side);
    double low = f[0];
    double high = f[0];
    for (const double v : f) {
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
    return makeGrid(width, depth, bits, [&](int32_t x, int32_t z) {
        const double unit = (f[static_cast<size_t>(z) * side + x] - low) / (high - low);
        return static_cast<uint32_t>(unit * highest + 0.5);
    });
}

// The grid's samples as its file holds them: bytes, or little-endian pairs.
inline std::string fileBytes(const HeightGrid& g) {
    std::string bytes;
    for (int32_t z = 0; z < g.depth; ++z) {
        for (int32_t x = 0; x < g.width; ++x) {
            const uint32_t s = g.at(x, z);
            bytes.push_back(static_cast<char>(s & 0xFF));
            if (g.bits == 16) bytes.push_back(static_cast<char>(s >> 8));
        }
    }
    return bytes;
}

}  // namespace heightgrids
