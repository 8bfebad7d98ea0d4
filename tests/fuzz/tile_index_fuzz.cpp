// tile_index_fuzz.cpp - libFuzzer target: any bytes as a tile pyramid's index, and as its
// height and texture tiles' images.
//
// The first byte picks the reader: the index (0 and anything not below), a height tile (1) or
// a texture tile (2); the rest is the file. Whatever the reader says, what it accepts must
// hold what the layout promises.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "terrain/tile_pyramid.h"
#include "texture/tile_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t* file = data + 1;
    const size_t length = size - 1;
    std::string error;
    switch (data[0]) {
    case 1: {
        std::vector<uint16_t> heights(static_cast<size_t>(tileSide) * tileSide);
        decodeGreyPng16(file, length, tileSide, heights.data(), error);
        break;
    }
    case 2: {
        std::vector<uint8_t> rgb(static_cast<size_t>(tileTexels) * tileTexels * 3);
        decodeRgbJpeg(file, length, tileTexels, rgb.data(), error);
        break;
    }
    default: {
        TileIndex index;
        if (parseTileIndex(reinterpret_cast<const char*>(file), length, index, error)) {
            if (index.width < 2 || index.depth < 2 || index.width > largestPyramidSide ||
                index.depth > largestPyramidSide || index.low > index.high ||
                index.levels != quadtreeLevelsFor(index.width, index.depth) ||
                !(index.texels > 0.0)) {
                abort();
            }
        } else if (error.empty() || error.find('\n') != std::string::npos) {
            abort();
        }
        break;
    }
    }
    return 0;
}
