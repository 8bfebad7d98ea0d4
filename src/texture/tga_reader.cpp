// tga_reader.cpp - decodes uncompressed and run-length-encoded true-colour TGA files.
#include "texture/tga_reader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/platform/platform.h"
#include "base/regular_file.h"
#include "texture/texture.h"

namespace {

const unsigned char uTGAcompare[12] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const unsigned char cTGAcompare[12] = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// A run or raw packet covers at most this many pixels.
const uint64_t maxPixelsPerPacket = 128;

struct TgaInfo {
    unsigned char header[6];
    uint32_t bytesPerPixel;
    // 64 bits: 65535 x 65535 x 4 does not fit in 32.
    uint64_t imageSize;
    uint32_t width;
    uint32_t height;
    uint32_t bitsPerPixel;
};

bool fail(FILE* file, Texture* texture, const char* message) {
    platformMessageBox(message, "ERROR");
    free(texture->pixels);
    texture->pixels = nullptr;
    fclose(file);
    return false;
}

// The opening shared by both decoders: info header, image fields, validity, size. Returns the
// message to fail with, or null.
const char* readInfoHeader(FILE* file, Texture* texture, TgaInfo& tga) {
    if (fread(tga.header, sizeof tga.header, 1, file) != 1) {
        return "Could not read info header";
    }
    tga.width = tga.header[1] * 256u + tga.header[0];
    tga.height = tga.header[3] * 256u + tga.header[2];
    tga.bitsPerPixel = tga.header[4];
    // Stored before the check: a refused image leaves what the file said.
    texture->width = static_cast<int32_t>(tga.width);
    texture->height = static_cast<int32_t>(tga.height);
    texture->bitsPerPixel = static_cast<int32_t>(tga.bitsPerPixel);
    if (tga.width == 0 || tga.height == 0 || (tga.bitsPerPixel != 24 && tga.bitsPerPixel != 32)) {
        return "Invalid texture information";
    }
    texture->pixelFormat = tga.bitsPerPixel == 24 ? GL_RGB : GL_RGBA;
    tga.bytesPerPixel = tga.bitsPerPixel / 8;
    tga.imageSize = static_cast<uint64_t>(tga.bytesPerPixel) * tga.width * tga.height;
    return nullptr;
}

// Bytes between the current position and the end of the file, or false when the file cannot
// tell (a pipe). Lets a decoder refuse a header whose image the file could never fill before
// allocating for it.
bool remainingBytes(FILE* file, uint64_t& remaining) {
#if defined(_WIN32)
    const int64_t here = _ftelli64(file);
    if (here < 0 || _fseeki64(file, 0, SEEK_END) != 0) return false;
    const int64_t end = _ftelli64(file);
    if (_fseeki64(file, here, SEEK_SET) != 0) return false;
#else
    const off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return false;
    const off_t end = ftello(file);
    if (fseeko(file, here, SEEK_SET) != 0) return false;
#endif
    if (end < here) return false;
    remaining = static_cast<uint64_t>(end - here);
    return true;
}

bool allocatePixels(Texture* texture, const TgaInfo& tga) {
    const size_t size = static_cast<size_t>(tga.imageSize);
    if (static_cast<uint64_t>(size) != tga.imageSize) return false;
    texture->pixels = static_cast<unsigned char*>(malloc(size));
    return texture->pixels != nullptr;
}

}  // namespace

bool loadTga(const char* path, Texture* texture) {
    // A buffer left by an earlier load would otherwise leak when this one replaces it.
    free(texture->pixels);
    texture->pixels = nullptr;

    // A FIFO, a device or a directory is refused as a missing file would be.
    FILE* file = openRegularFile(path, "rb");
    if (file == nullptr) {
        platformMessageBox("Could not open texture file", "ERROR");
        platformMessageBox(path, "ERROR");
        return false;
    }
    unsigned char tgaheader[12];
    if (fread(tgaheader, sizeof tgaheader, 1, file) != 1) {
        platformMessageBox("Could not read file header", "ERROR");
        fclose(file);
        return false;
    }
    if (memcmp(tgaheader, uTGAcompare, sizeof tgaheader) == 0) {
        return readUncompressedTga(file, texture);
    }
    if (memcmp(tgaheader, cTGAcompare, sizeof tgaheader) == 0) {
        return readCompressedTga(file, texture);
    }
    platformMessageBox("TGA file be type 2 or type 10 ", "Invalid Image");
    fclose(file);
    return false;
}

bool readUncompressedTga(FILE* file, Texture* texture) {
    TgaInfo tga;
    if (const char* message = readInfoHeader(file, texture, tga)) {
        return fail(file, texture, message);
    }
    uint64_t remaining = 0;
    if (!remainingBytes(file, remaining) || remaining < tga.imageSize) {
        return fail(file, texture, "Could not read image data");
    }
    if (!allocatePixels(texture, tga)) {
        return fail(file, texture, "Could not allocate memory for image");
    }
    const size_t imageSize = static_cast<size_t>(tga.imageSize);
    unsigned char* pixels = texture->pixels;
    if (fread(pixels, 1, imageSize, file) != imageSize) {
        return fail(file, texture, "Could not read image data");
    }
    for (size_t i = 0; i < imageSize; i += tga.bytesPerPixel) {
        const unsigned char blue = pixels[i];
        pixels[i] = pixels[i + 2];
        pixels[i + 2] = blue;
    }
    fclose(file);
    return true;
}

bool readCompressedTga(FILE* file, Texture* texture) {
    TgaInfo tga;
    if (const char* message = readInfoHeader(file, texture, tga)) {
        return fail(file, texture, message);
    }
    const uint64_t pixelCount = static_cast<uint64_t>(tga.width) * tga.height;
    const size_t b = tga.bytesPerPixel;
    // Every packet is a header byte and at least one pixel, and covers at most 128 pixels.
    const uint64_t fewestPackets = (pixelCount + maxPixelsPerPacket - 1) / maxPixelsPerPacket;
    uint64_t remaining = 0;
    if (!remainingBytes(file, remaining) || remaining < fewestPackets * (1 + b)) {
        return fail(file, texture, "Could not read RLE header");
    }
    if (!allocatePixels(texture, tga)) {
        return fail(file, texture, "Could not allocate memory for image");
    }

    uint64_t produced = 0;
    unsigned char* write = texture->pixels;
    unsigned char colorBuffer[4];
    // False once the image is full: a packet that says more must not write past pixels.
    auto storePixel = [&]() {
        if (produced == pixelCount) return false;
        write[0] = colorBuffer[2];
        write[1] = colorBuffer[1];
        write[2] = colorBuffer[0];
        if (b == 4) write[3] = colorBuffer[3];
        write += b;
        ++produced;
        return true;
    };

    while (produced < pixelCount) {
        unsigned char chunkheader = 0;
        if (fread(&chunkheader, 1, 1, file) != 1) {
            return fail(file, texture, "Could not read RLE header");
        }
        if (chunkheader < 128) {
            for (int i = 0; i <= chunkheader; ++i) {
                if (fread(colorBuffer, 1, b, file) != b) {
                    return fail(file, texture, "Could not read image data");
                }
                if (!storePixel()) return fail(file, texture, "Too many pixels read");
            }
        } else {
            if (fread(colorBuffer, 1, b, file) != b) {
                return fail(file, texture, "Could not read from file");
            }
            for (int i = 0; i < chunkheader - 127; ++i) {
                if (!storePixel()) return fail(file, texture, "Too many pixels read");
            }
        }
    }
    fclose(file);
    return true;
}
