// tile_image.h - a tile pyramid's images decoded from the bytes of their files: the height
// tiles' 16-bit grey PNG and the texture tiles' RGB JPEG, nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Decodes a 16-bit greyscale PNG of exactly side x side pixels into `out` (side * side
// words, row after row). False, with `why` one phrase, for anything else: another format,
// size, bit depth or channel count, or a file that does not decode whole.
bool decodeGreyPng16(const uint8_t* data, size_t size, int32_t side, uint16_t* out,
                     std::string& why);
// Decodes an RGB JPEG of exactly side x side pixels into `out` (side * side * 3 bytes, row 0
// first). False, with `why`, as above.
bool decodeRgbJpeg(const uint8_t* data, size_t size, int32_t side, uint8_t* out,
                   std::string& why);
