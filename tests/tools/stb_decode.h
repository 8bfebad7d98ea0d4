// stb_decode.h - the tiles decoded as the viewer decodes them, with stb_image: what the
// pyramid writer's tests read its PNG and JPEG tiles back with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The file's image, `channels` channels of 16 bits (PNG) or 8 (any), row after row; false when
// it cannot be read or decoded, or holds another number of channels.
bool decode16(const std::string& path, int channels, int& width, int& height,
              std::vector<uint16_t>& samples);
bool decode8(const std::string& path, int channels, int& width, int& height,
             std::vector<uint8_t>& samples);
