// height_grid.cpp - the heightmap read whole, in one pass, into memory of its own.
#include "terrain/height_grid.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "base/message_line.h"
#include "base/regular_file.h"

namespace {

// One fread at a time takes at most this much: some C libraries mishandle a single request
// beyond 2 or 4 GiB.
const size_t readPiece = size_t{64} << 20;

bool hostIsLittleEndian() {
    const uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// Reads up to `length` bytes; what the file does not have stays as it was (zero). False on a
// read error: a file that fails part-way is not a short one.
bool readAll(std::FILE* file, uint8_t* out, size_t length) {
    size_t done = 0;
    while (done < length) {
        const size_t want = length - done < readPiece ? length - done : readPiece;
        const size_t got = std::fread(out + done, 1, want, file);
        done += got;
        if (got < want) break;
    }
    return std::ferror(file) == 0;
}

}  // namespace

bool readHeightGrid(const char* path, int32_t width, int32_t depth, const HeightFormat& format,
                    HeightGrid& grid) {
    if (path == nullptr) {
        reportProblem("no heightmap path; no terrain");
        return false;
    }
    if (width < 2 || depth < 2) {
        reportProblem("heightmap %s: %d x %d samples is not a usable size for level of detail "
                      "(at least 2 x 2); no terrain",
                      path, static_cast<int>(width), static_cast<int>(depth));
        return false;
    }
    if (format.bits != 8 && format.bits != 16) {
        reportProblem("heightmap %s: %d bits a sample is not 8 or 16; no terrain", path,
                      static_cast<int>(format.bits));
        return false;
    }
    const int64_t samples = int64_t{width} * depth;
    if (samples > largestGridSamples) {
        reportProblem("heightmap %s: %d x %d samples is more than the %lld the level of detail "
                      "takes; no terrain",
                      path, static_cast<int>(width), static_cast<int>(depth),
                      static_cast<long long>(largestGridSamples));
        return false;
    }
    const int64_t bytesWanted = samples * (format.bits / 8);
    if (static_cast<uint64_t>(bytesWanted) > SIZE_MAX) {
        reportProblem("heightmap %s: %d x %d samples do not fit this system's memory; no terrain",
                      path, static_cast<int>(width), static_cast<int>(depth));
        return false;
    }
    const size_t length = static_cast<size_t>(bytesWanted);

    std::FILE* file = openRegularFile(path, "rb");
    if (file == nullptr) {
        reportProblem("heightmap %s cannot be opened (missing, or not a regular file); no terrain",
                      path);
        return false;
    }
    std::unique_ptr<uint8_t, HeightGrid::FreeStorage> storage(
        static_cast<uint8_t*>(std::calloc(length, 1)));
    if (!storage) {
        std::fclose(file);
        reportProblem("heightmap %s: no memory for its %lld bytes; no terrain", path,
                      static_cast<long long>(bytesWanted));
        return false;
    }
    const bool read = readAll(file, storage.get(), length);
    std::fclose(file);
    if (!read) {
        reportProblem("heightmap %s cannot be read; no terrain", path);
        return false;
    }
    // The file's pairs are little-endian; a big-endian host turns them round once.
    if (format.bits == 16 && !hostIsLittleEndian()) {
        uint8_t* p = storage.get();
        for (size_t i = 0; i + 1 < length; i += 2) {
            const uint8_t low = p[i];
            p[i] = p[i + 1];
            p[i + 1] = low;
        }
    }
    grid.width = width;
    grid.depth = depth;
    grid.bits = format.bits;
    grid.storage = std::move(storage);
    return true;
}
