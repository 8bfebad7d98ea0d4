// height_format.h - how a heightmap file holds its samples, which every reader of heightmaps
// (the patch terrain, the whole-map grid, the level-of-detail terrain) takes.
#pragma once

#include <cstdint>

// How a heightmap file holds its samples and how far apart their steps stand: 8-bit bytes
// one world unit a step unless the scene says otherwise.
struct HeightFormat {
    int32_t bits = 8;       // 8, or 16: unsigned little-endian pairs of bytes
    float vertical = 1.0f;  // world units a step: a vertex's y is its sample times this
};
