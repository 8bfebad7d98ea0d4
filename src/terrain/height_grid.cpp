// height_grid.cpp - the heightmap read whole, in one pass, into memory of its own.
#include "terrain/height_grid.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "base/load_progress.h"
#include "base/message_line.h"
#include "base/parallel_work.h"
#include "base/regular_file.h"

namespace {

// One fread at a time takes at most this much: some C libraries mishandle a single request
// beyond 2 or 4 GiB, and work that follows the read is told of every piece.
const size_t readPiece = size_t{8} << 20;

// Looks at the first byte in memory of a 16-bit 1: a little-endian host stores the low byte there
// and gives 1, a big-endian one the high byte, 0.
bool hostIsLittleEndian() {
    const uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// The file's pairs are little-endian; a big-endian host turns each round once it is in.
void toHostOrder(uint8_t* bytes, size_t from, size_t to) {
    // Whole pairs only, so both ends are widened to even offsets. A file cut in the middle of a
    // pair, say at to = 5, gives the bound 6: bytes 4 and 5 change places, byte 5 still being
    // calloc's 0, and the sample comes out as its low byte.
    for (size_t i = from & ~size_t{1}; i + 1 < to + (to & 1); i += 2) {
        const uint8_t low = bytes[i];
        bytes[i] = bytes[i + 1];
        bytes[i + 1] = low;
    }
}

}  // namespace

std::FILE* openHeightGrid(const char* path, int32_t width, int32_t depth,
                          const HeightFormat& format, HeightGrid& grid) {
    if (path == nullptr) {
        reportProblem("no heightmap path; no terrain");
        return nullptr;
    }
    // Negative sides end here too, so the products and the casts to size_t further on start from
    // positive numbers.
    if (width < 2 || depth < 2) {
        reportProblem("heightmap %s: %d x %d samples is not a usable size for level of detail "
                      "(at least 2 x 2); no terrain",
                      path, static_cast<int>(width), static_cast<int>(depth));
        return nullptr;
    }
    if (format.bits != 8 && format.bits != 16) {
        reportProblem("heightmap %s: %d bits a sample is not 8 or 16; no terrain", path,
                      static_cast<int>(format.bits));
        return nullptr;
    }
    const int64_t samples = int64_t{width} * depth;
    if (samples > largestGridSamples) {
        reportProblem("heightmap %s: %d x %d samples is more than the %lld the level of detail "
                      "takes; no terrain",
                      path, static_cast<int>(width), static_cast<int>(depth),
                      static_cast<long long>(largestGridSamples));
        return nullptr;
    }
    const int64_t bytes = samples * (format.bits / 8);
    // Matters where size_t is 32 bits: the cast in the calloc call would otherwise cut the count
    // and give a block smaller than the rows to be read.
    if (static_cast<uint64_t>(bytes) > SIZE_MAX) {
        reportProblem("heightmap %s: %d x %d samples do not fit this system's memory; no terrain",
                      path, static_cast<int>(width), static_cast<int>(depth));
        return nullptr;
    }
    std::FILE* file = openRegularFile(path, "rb");
    if (file == nullptr) {
        reportProblem("heightmap %s cannot be opened (missing, or not a regular file); no terrain",
                      path);
        return nullptr;
    }
    // Zeroed memory is part of the contract: readHeightRows writes only what the file has and
    // leaves the rest as the samples' 0.
    std::unique_ptr<uint8_t, HeightGrid::FreeStorage> storage(
        static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1)));
    if (!storage) {
        std::fclose(file);
        reportProblem("heightmap %s: no memory for its %lld bytes; no terrain", path,
                      static_cast<long long>(bytes));
        return nullptr;
    }
    // The grid is written only after the last refusal, so a null return leaves it as it was. The
    // caller now owns the open file; readHeightRows closes it.
    grid.width = width;
    grid.depth = depth;
    grid.bits = format.bits;
    grid.storage = std::move(storage);
    return file;
}

bool readHeightRows(std::FILE* file, const char* path, HeightGrid& grid, RaisedCount* rowsIn) {
    const size_t rowBytes = static_cast<size_t>(grid.width) * static_cast<size_t>(grid.bits / 8);
    const size_t length = rowBytes * static_cast<size_t>(grid.depth);
    uint8_t* out = grid.storage.get();
    const bool swap = grid.bits == 16 && !hostIsLittleEndian();
    size_t done = 0;
    // A 4096 x 4096 map at 16 bits is 32 MiB: four pieces of 8 MiB, each 1024 rows of 8192 bytes.
    while (done < length) {
        const size_t want = length - done < readPiece ? length - done : readPiece;
        const size_t got = std::fread(out + done, 1, want, file);
        // Before the rows are announced below, as work waiting on rowsIn may read them at once.
        if (swap) toHostOrder(out, done, done + got);
        done += got;
        if (got < want) break;
        // Rounded down, so a row split between two pieces counts only when its end is in: with
        // 3000-byte rows the first piece announces 2796.
        if (rowsIn != nullptr) rowsIn->raise(static_cast<int64_t>(done / rowBytes));
        reportLoadProgress(static_cast<double>(done) / static_cast<double>(length));
    }
    // What the file does not have stays 0, and the rows past its end are in as they are.
    if (rowsIn != nullptr) rowsIn->raise(grid.depth);
    // Asked before fclose, after which the stream may not be used. It tells a read error from a
    // file that is merely short.
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    if (!read) reportProblem("heightmap %s cannot be read; no terrain", path);
    return read;
}

bool readHeightGrid(const char* path, int32_t width, int32_t depth, const HeightFormat& format,
                    HeightGrid& grid) {
    // Read into a local grid and moved out at success, so a failure halfway leaves the caller's
    // grid alone.
    HeightGrid read;
    std::FILE* file = openHeightGrid(path, width, depth, format, read);
    if (file == nullptr || !readHeightRows(file, path, read, nullptr)) return false;
    grid = std::move(read);
    return true;
}
