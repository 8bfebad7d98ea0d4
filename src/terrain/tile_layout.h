// tile_layout.h - how the tile pyramid (docs/tiles.md) cuts the chunk quadtree into tiles and
// names their files: the one statement of it for the viewer, the writer, the tests and the
// benchmark.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "terrain/chunk_layout.h"

// A tile is tileChunks x tileChunks chunks of one level: tileQuads quads, tileSide samples a
// side. Tile (L, tx, tz) holds columns x0 + i * 2^L (x0 = tx * tileQuads * 2^L) and rows
// likewise, i from 0 to tileQuads, each clamped to the map's last.
inline constexpr int32_t tileChunks = 8;
inline constexpr int32_t tileQuads = tileChunks * chunkQuads;
inline constexpr int32_t tileSide = tileQuads + 1;
inline constexpr int32_t tileChunkCount = tileChunks * tileChunks;
// A texture tile is tileTexels x tileTexels texels; texel u's centre is at sample
// u * tileQuads / (tileTexels - 1) of its tile.
inline constexpr int32_t tileTexels = 256;
// A chunk record: error (float), low and high (16-bit words), little-endian.
inline constexpr int32_t chunkRecordBytes = 8;
inline constexpr int32_t tileRecordBytes = tileChunkCount * chunkRecordBytes;

// The index's first line, and its file's name in the pyramid's folder.
inline constexpr const char* tileIndexName = "tiles.txt";
inline constexpr const char* tileIndexFirstLine = "tarvok-tiles 1";

// Tiles along one side of level L for a side of `samples` samples: at least one.
inline int64_t tilesAlong(int64_t samples, int32_t level) {
    const int64_t span = int64_t{tileQuads} << level;
    const int64_t count = (samples - 1 + span - 1) / span;
    return count < 1 ? 1 : count;
}

// The texture coordinate of vertex i (0 to tileQuads) of a tile: the first texel's centre at
// i = 0, the last one's at i = tileQuads.
inline float tileTexCoord(int32_t i) {
    return (0.5f + static_cast<float>(i) * (tileTexels - 1) / static_cast<float>(tileQuads)) /
           static_cast<float>(tileTexels);
}

// The files of tile (L, tx, tz), relative to the pyramid's folder.
inline std::string tileHeightsPath(int32_t level, int64_t tx, int64_t tz) {
    char path[96];
    std::snprintf(path, sizeof path, "heights/%d/%lld/%lld.png", static_cast<int>(level),
                  static_cast<long long>(tz), static_cast<long long>(tx));
    return path;
}
inline std::string tileTexturePath(int32_t level, int64_t tx, int64_t tz) {
    char path[96];
    std::snprintf(path, sizeof path, "texture/%d/%lld/%lld.jpg", static_cast<int>(level),
                  static_cast<long long>(tz), static_cast<long long>(tx));
    return path;
}
inline std::string chunkRecordsPath(int32_t level) {
    char path[48];
    std::snprintf(path, sizeof path, "chunks/%d.bin", static_cast<int>(level));
    return path;
}

// The chunk quadtree's level count for a width x depth map (ChunkQuadtree::build's): the top
// level is the first whose one chunk covers the whole map.
inline int32_t quadtreeLevelsFor(int64_t width, int64_t depth) {
    const int64_t extent = (width > depth ? width : depth) - 1;
    int32_t level = 0;
    while ((int64_t{chunkQuads} << level) < extent) ++level;
    return level + 1;
}
