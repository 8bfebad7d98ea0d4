// tga_writer.cpp - the TGA header, the run-length packets and the checked file write.
#include "tga_writer.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

const uint8_t typeUncompressed = 2;
const uint8_t typeRunLength = 10;
// Either packet holds 1 to 128 pixels.
const int longestPacket = 128;

bool samePixel(const uint8_t* row, int a, int b, int bytesPerPixel) {
    return std::memcmp(row + bytesPerPixel * a, row + bytesPerPixel * b, bytesPerPixel) == 0;
}

void putPixels(std::vector<uint8_t>& out, const uint8_t* row, int first, int count,
               int bytesPerPixel) {
    out.insert(out.end(), row + bytesPerPixel * first, row + bytesPerPixel * (first + count));
}

// A run packet for two or more equal pixels, else a raw packet up to the next pair of equal
// pixels.
void encodeRow(std::vector<uint8_t>& out, const uint8_t* row, int width, int bytesPerPixel) {
    int x = 0;
    while (x < width) {
        int run = 1;
        while (x + run < width && run < longestPacket &&
               samePixel(row, x + run, x, bytesPerPixel)) {
            ++run;
        }
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(128 + run - 1));
            putPixels(out, row, x, 1, bytesPerPixel);
            x += run;
            continue;
        }
        int length = 1;
        while (x + length < width && length < longestPacket &&
               !(x + length + 1 < width &&
                 samePixel(row, x + length, x + length + 1, bytesPerPixel))) {
            ++length;
        }
        out.push_back(static_cast<uint8_t>(length - 1));
        putPixels(out, row, x, length, bytesPerPixel);
        x += length;
    }
}

}  // namespace

std::vector<uint8_t> tgaFile(int width, int height, const std::vector<uint8_t>& pixels,
                             TgaStorage storage, int bitsPerPixel) {
    const int bytesPerPixel = bitsPerPixel == 32 ? 4 : 3;
    // The descriptor's low bits count a pixel's alpha bits.
    const uint8_t alphaBits = bytesPerPixel == 4 ? 8 : 0;
    const uint8_t type = storage == TgaStorage::runLength ? typeRunLength : typeUncompressed;
    const uint8_t header[18] = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                static_cast<uint8_t>(width & 0xff),
                                static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(height & 0xff),
                                static_cast<uint8_t>(height >> 8),
                                static_cast<uint8_t>(8 * bytesPerPixel), alphaBits};
    // Room for the pixels stored as they are; packets of one pixel each need a byte more.
    std::vector<uint8_t> out;
    out.reserve(sizeof header + pixels.size() + pixels.size() / bytesPerPixel);
    out.assign(header, header + sizeof header);
    if (storage == TgaStorage::uncompressed) {
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
    const size_t rowBytes = static_cast<size_t>(bytesPerPixel) * static_cast<size_t>(width);
    for (int y = 0; y < height; ++y) {
        encodeRow(out, pixels.data() + rowBytes * y, width, bytesPerPixel);
    }
    return out;
}

bool writeWholeFile(const char* tool, const char* path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: cannot create %s\n", tool, path);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) std::fprintf(stderr, "%s: cannot write %s\n", tool, path);
    return written && closed;
}
