// height_grid.h - a whole heightmap held in memory as the file gives it: one or two bytes a
// sample, width x depth of them, row after row.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "terrain/height_format.h"

class RaisedCount;

// The largest map the level-of-detail path takes: 2^32 samples (a 65536² map, 8 GiB at 16
// bits). Beyond it a scene is far more likely a typing error than a map, and the load and the
// chunk errors would run for minutes over heights the file mostly does not have.
inline constexpr int64_t largestGridSamples = int64_t{1} << 32;

// Column x of row z is sample z * width + x. Counts and offsets are 64-bit throughout.
class HeightGrid {
public:
    int32_t width = 0;
    int32_t depth = 0;
    int32_t bits = 8;  // 8, or 16: samples held as the host's uint16_t

    int64_t sampleCount() const { return int64_t{width} * depth; }
    bool empty() const { return !storage; }
    // The samples as bytes (8 bits) or as 16-bit words; null for the other width.
    const uint8_t* bytes() const { return bits == 8 ? storage.get() : nullptr; }
    const uint16_t* words() const {
        return bits == 16 ? reinterpret_cast<const uint16_t*>(storage.get()) : nullptr;
    }
    uint32_t at(int32_t x, int32_t z) const {
        const size_t i = static_cast<size_t>(z) * static_cast<size_t>(width) +
                         static_cast<size_t>(x);
        return bits == 16 ? words()[i] : bytes()[i];
    }

    // From calloc: the pages past the end of a short file stay the system's zero pages until
    // something writes them.
    struct FreeStorage {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, FreeStorage> storage;
};

// Reads the width x depth samples of the file in one pass into the grid's own storage; bytes
// missing at the end of the file read as 0. False, with the grid left alone, for a null path,
// a side below 2 samples (no triangle), a sample width other than 8 or 16 bits, more than
// largestGridSamples samples, memory that cannot be had, a path that is not a regular file or
// cannot be opened, or a read error; each writes one line to standard error saying why there
// is no terrain.
bool readHeightGrid(const char* path, int32_t width, int32_t depth, const HeightFormat& format,
                    HeightGrid& grid);

// The same in two steps, for work that follows the read row by row: openHeightGrid refuses
// what readHeightGrid refuses before reading, and otherwise makes the grid's storage (all 0)
// and returns the open file; readHeightRows then reads it, raising rowsIn to the number of
// whole rows in memory after each piece (to the depth at its end, whatever happened), and
// closes it. False, with one line on standard error, on a read error.
std::FILE* openHeightGrid(const char* path, int32_t width, int32_t depth,
                          const HeightFormat& format, HeightGrid& grid);
bool readHeightRows(std::FILE* file, const char* path, HeightGrid& grid, RaisedCount* rowsIn);
