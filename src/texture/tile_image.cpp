// tile_image.cpp - the tile images decoded with stb_image, the one image library the viewer
// links. Its implementation is compiled here and only here, with its warnings kept out of
// ours (src/CMakeLists.txt), and only its PNG and JPEG decoders: the smallest surface for
// files from outside. Every header is looked at before anything is decoded, so that a file
// claiming a huge image never makes the decoder allocate for it.
#include "texture/tile_image.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_FAILURE_USERMSG
// No tile is larger; a header that says otherwise is refused before any allocation.
#define STBI_MAX_DIMENSIONS 4096
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace {

const unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
const unsigned char jpegSignature[3] = {0xFF, 0xD8, 0xFF};

// The image's size and channels from its header, when it is of the kind asked for.
bool lookAt(const uint8_t* data, size_t size, const unsigned char* signature, size_t length,
            int32_t side, int wantedChannels, std::string& why) {
    if (size < length || std::memcmp(data, signature, length) != 0) {
        why = length == sizeof pngSignature ? "not a PNG file" : "not a JPEG file";
        return false;
    }
    if (size > static_cast<size_t>(INT_MAX)) {
        why = "too large a file";
        return false;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels) == 0) {
        why = std::string("its header does not decode (") + stbi_failure_reason() + ")";
        return false;
    }
    if (width != side || height != side || channels != wantedChannels) {
        why = std::to_string(width) + " x " + std::to_string(height) + " pixels of " +
              std::to_string(channels) + " channels, not " + std::to_string(side) + " x " +
              std::to_string(side) + " of " + std::to_string(wantedChannels);
        return false;
    }
    return true;
}

// Whether every Huffman table the JPEG could define holds at most 256 codes. The decoder's
// table builder (this stb_image) writes past its arrays for more; a sound file never has
// more. Every place the decoder could take for a table's marker (0xFF 0xC4, after any fill
// bytes) is read as the decoder would read a table there, bytes past the end as 0: in the
// entropy-coded data 0xFF is always followed by 0 or a restart marker, so no sound file is
// refused.
bool huffmanTablesSound(const uint8_t* data, size_t size) {
    const auto byteAt = [&](size_t i) -> unsigned { return i < size ? data[i] : 0u; };
    for (size_t at = 0; at + 1 < size; ++at) {
        if (data[at] != 0xFF || data[at + 1] != 0xC4) continue;
        const size_t start = at + 2;
        const size_t length = byteAt(start) << 8 | byteAt(start + 1);
        if (length < 2) continue;
        for (size_t table = start + 2; table < start + length;) {
            size_t codes = 0;
            for (size_t k = 1; k <= 16; ++k) codes += byteAt(table + k);
            if (codes > 256) return false;
            table += 17 + codes;
        }
    }
    return true;
}

// Copies a decoded image of the asked size into `out` and frees it.
template <typename T>
bool keep(T* pixels, int width, int height, int32_t side, size_t perPixel, T* out,
          std::string& why) {
    if (pixels == nullptr) {
        why = std::string("it does not decode (") + stbi_failure_reason() + ")";
        return false;
    }
    const bool sized = width == side && height == side;
    if (sized) {
        std::memcpy(out, pixels, static_cast<size_t>(side) * side * perPixel * sizeof(T));
    } else {
        why = "its size changed while it decoded";
    }
    stbi_image_free(pixels);
    return sized;
}

}  // namespace

bool decodeGreyPng16(const uint8_t* data, size_t size, int32_t side, uint16_t* out,
                     std::string& why) {
    if (!lookAt(data, size, pngSignature, sizeof pngSignature, side, 1, why)) return false;
    if (stbi_is_16_bit_from_memory(data, static_cast<int>(size)) == 0) {
        why = "not 16 bits a sample";
        return false;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_us* pixels =
        stbi_load_16_from_memory(data, static_cast<int>(size), &width, &height, &channels, 1);
    return keep(pixels, width, height, side, 1, out, why);
}

bool decodeRgbJpeg(const uint8_t* data, size_t size, int32_t side, uint8_t* out,
                   std::string& why) {
    if (!huffmanTablesSound(data, size)) {
        why = "a Huffman table of more than 256 codes";
        return false;
    }
    if (!lookAt(data, size, jpegSignature, sizeof jpegSignature, side, 3, why)) return false;
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 3);
    return keep(pixels, width, height, side, 3, out, why);
}
