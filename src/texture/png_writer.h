// png_writer.h - an RGB image written as a PNG file: the viewer's screenshots.
#pragma once

#include <cstdint>
#include <cstdio>

// Writes width x height pixels of 3 bytes (red, green, blue), row after row from the top,
// as an 8-bit RGB PNG to `file` (opened for binary writing, left open). False when the sizes
// are not positive or their bytes do not fit an int, the encoder has no memory, or the file
// does not take every byte.
bool writeRgbPng(std::FILE* file, int32_t width, int32_t height, const uint8_t* rgb);
