// tga_reader_fuzz.cpp - libFuzzer target: any bytes as a TGA file through loadTga.
//
// The bytes go to one temporary file, rewritten for every input, so that the whole path
// from fopen on is the product's own. The file is unlinked at once and reached through
// /proc/self/fd, so a crashing run leaves nothing behind.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/platform.h"
#include "texture/texture.h"
#include "texture/tga_reader.h"

void platformMessageBox(const char*, const char*) {}

namespace {

std::string tempPath;
int tempFile = -1;

bool openTempFile() {
    if (tempFile >= 0) return true;
    // Memory-backed where there is such a place: a disk file costs most of each run.
    const char* dir = getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(dir) + "/tga-reader-fuzz-XXXXXX";
    tempFile = mkstemp(&pattern[0]);
    if (tempFile < 0) return false;
    unlink(pattern.c_str());
    tempPath = "/proc/self/fd/" + std::to_string(tempFile);
    return true;
}

bool writeAll(const uint8_t* data, size_t size) {
    if (ftruncate(tempFile, 0) != 0) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t written =
            pwrite(tempFile, data + done, size - done, static_cast<off_t>(done));
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// An unclosed FILE stays reachable from the C library's list, out of the leak checker's
// sight; a lowest free descriptor that moved up during the run shows it instead.
int lowestFreeDescriptor() {
    const int probe = dup(tempFile);
    close(probe);
    return probe;
}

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
    if (!openTempFile() || !writeAll(data, size)) abort();
    const int freeBefore = lowestFreeDescriptor();
    Texture texture;
    const bool loaded = loadTga(tempPath.c_str(), &texture);
    if (lowestFreeDescriptor() != freeBefore) abort();
    check(loaded, texture, size, data);
    free(texture.pixels);
    texture.pixels = nullptr;
    return 0;
}
