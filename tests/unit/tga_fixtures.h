// tga_fixtures.h - TGA files built byte by byte, shared by the reader and texture tests.
#pragma once

#include <initializer_list>
#include <string>

namespace tgafixtures {

inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int value : values) out.push_back(static_cast<char>(value));
    return out;
}

// The 18 header bytes: image type at offset 2, nothing else set in the first 12.
inline std::string header(int imageType, int width, int height, int bitsPerPixel,
                          int descriptor = 0) {
    return bytes({0, 0, imageType, 0, 0, 0, 0, 0, 0, 0, 0, 0, width & 0xff, (width >> 8) & 0xff,
                  height & 0xff, (height >> 8) & 0xff, bitsPerPixel, descriptor});
}

// The 2 x 2 picture whose file pixels (B, G, R) are (1, 2, 3), (4, 5, 6), (7, 8, 9), (10, 11, 12).
inline std::string bgrQuad() { return bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}); }
inline std::string rgbQuad() { return bytes({3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}); }

// A TGA 2.0 footer with no extension area and no developer directory.
inline std::string tga2Footer() {
    return std::string(8, '\0') + std::string("TRUEVISION-XFILE.") + std::string(1, '\0');
}

}  // namespace tgafixtures
