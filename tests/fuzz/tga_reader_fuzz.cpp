// tga_reader_fuzz.cpp - libFuzzer target: any bytes as a TGA file through loadTga.
//
// The bytes go to the target's temporary file (fuzz_file.h), so that the whole path from
// fopen on is the product's own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/platform/platform.h"
#include "texture/texture.h"
#include "texture/tga_reader.h"
#include "fuzz_file.h"

void platformMessageBox(const char*, const char*) {}

namespace {

// What every answer of loadTga must keep true, whatever the bytes.
void check(bool loaded, const Texture& texture, size_t size, const uint8_t* data) {
    if (!loaded) {
        if (texture.pixels != nullptr) abort();
        return;
    }
    if (texture.pixels == nullptr || texture.width < 1 || texture.height < 1 ||
        texture.width > 65535 || texture.height > 65535) {
        abort();
    }
    if (texture.bitsPerPixel != 24 && texture.bitsPerPixel != 32) abort();
    if (texture.pixelFormat != (texture.bitsPerPixel == 24 ? GL_RGB : GL_RGBA)) abort();
    const uint64_t imageSize = static_cast<uint64_t>(texture.width) *
                               static_cast<uint64_t>(texture.height) *
                               static_cast<uint64_t>(texture.bitsPerPixel / 8);
    if (data[2] == 2 && size < 18 + imageSize) abort();
    // A buffer shorter than the image shows under the sanitizer at its last byte.
    const volatile unsigned char last = texture.pixels[imageSize - 1];
    (void)last;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzzfile::path("tga-reader-fuzz");
    if (path.empty() || !fuzzfile::writeAll(data, size)) abort();
    const int freeBefore = fuzzfile::lowestFreeDescriptor();
    Texture texture;
    const bool loaded = loadTga(path.c_str(), &texture);
    if (fuzzfile::lowestFreeDescriptor() != freeBefore) abort();
    check(loaded, texture, size, data);
    free(texture.pixels);
    texture.pixels = nullptr;
    return 0;
}
