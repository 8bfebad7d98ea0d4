// tga_writer.h - the TGA files our tools write: 24-bit true colour, or 32-bit with alpha, zero
// origins, so that the bottom row comes first, stored as they are or run-length encoded; and
// the file write itself.
#pragma once

#include <cstdint>
#include <vector>

enum class TgaStorage { uncompressed, runLength };

// A whole TGA file of width x height pixels from `pixels`, the bottom row first, 3 bytes a pixel
// (blue, green, red), or with bitsPerPixel 32 four (blue, green, red, alpha). Run-length
// packets never run from one row into the next, which every reader takes. Width and height
// are at most 65535.
std::vector<uint8_t> tgaFile(int width, int height, const std::vector<uint8_t>& pixels,
                             TgaStorage storage, int bitsPerPixel = 24);

// Writes bytes to path; on failure says so on standard error, prefixed with the tool's name,
// and returns false.
bool writeWholeFile(const char* tool, const char* path, const std::vector<uint8_t>& bytes);
