// stb_decode.cpp - stb_image's implementation, built here alone and without our warnings
// (tests/tools/CMakeLists.txt): its code is not ours to keep free of them. Static, so that it
// meets no other copy of stb in the programs it links with.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>

#include "stb_decode.h"

bool decode16(const std::string& path, int channels, int& width, int& height,
              std::vector<uint16_t>& samples) {
    int found = 0;
    stbi_us* data = stbi_load_16(path.c_str(), &width, &height, &found, 0);
    if (data == nullptr) return false;
    const bool right = found == channels;
    if (right) samples.assign(data, data + static_cast<size_t>(width) * height * channels);
    stbi_image_free(data);
    return right;
}

bool decode8(const std::string& path, int channels, int& width, int& height,
             std::vector<uint8_t>& samples) {
    int found = 0;
    stbi_uc* data = stbi_load(path.c_str(), &width, &height, &found, 0);
    if (data == nullptr) return false;
    const bool right = found == channels;
    if (right) samples.assign(data, data + static_cast<size_t>(width) * height * channels);
    stbi_image_free(data);
    return right;
}
