// pyramid_writer.h - writes a tile pyramid (docs/tiles.md) from a model given row by row, in
// bounded memory whatever its size: what tarvok-make-terrain and tarvok-import write
// pyramids with.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The whole map at the finest level whose sides fit the overview's bound: sample (x, z) is the
// map's sample at column min(x * 2^level, width - 1), row likewise; colour (x, z) is the colour
// at that place of the level's colours (each the average of 2^level x 2^level of the map's,
// as the texture tiles of that level take them), RGB.
struct PyramidOverview {
    int32_t level = 0;
    int32_t width = 0;
    int32_t depth = 0;
    std::vector<uint16_t> heights;  // width x depth, row after row
    std::vector<uint8_t> rgb;       // width x depth x 3, empty without a texture
};

struct PyramidOptions {
    bool texture = true;  // write texture tiles (texture=jpg), else texture=none
    int jpegQuality = 90;
    int threads = 0;  // 0: one a core
    // The overview's longest side at most (samples): the finest level that fits.
    int32_t overviewSide = 1025;
    // Called now and then with the share of the work done, 0 to 1; returns false to stop
    // (the writer then fails with "interrupted").
    std::function<bool(double)> progress;
};

// Usage: open, then addRow for rows 0 to depth - 1 in order, then finish. The folder must
// exist and be empty (the caller stages and commits it). Every call returns false with `error`
// set to one line saying why once anything fails; the folder's contents are then unspecified.
//
// Memory: whatever the depth, a band of rows a level: 513 rows of heights at level 0 (a block
// of the chunk errors), a row of tiles (257 rows) at each level above, and with a texture 258
// rows of colours a level; about 1,540 bytes a sample of the width without a texture and 3,090
// with one (405 MB at 131073 samples a side), plus about 1 MB a thread. memoryBound says it
// exactly; open refuses a width whose bands would pass 4 GiB. Tiles are cut and encoded on
// `threads` threads, a row of tiles at a time, and the chunk errors measured a row of blocks at
// a time on as many.
class PyramidWriter {
public:
    PyramidWriter();
    ~PyramidWriter();
    PyramidWriter(const PyramidWriter&) = delete;
    PyramidWriter& operator=(const PyramidWriter&) = delete;

    bool open(const std::string& folder, int64_t width, int64_t depth,
              const PyramidOptions& options, std::string& error);
    // Row z of the model: `width` height samples (height steps), and, when the pyramid has a
    // texture, `width` RGB colours (3 bytes each), the colour at each sample.
    bool addRow(const uint16_t* heights, const uint8_t* rgb, std::string& error);
    // Writes what the rows leave to write: the coarser levels' last tiles, the chunk records
    // and the index.
    bool finish(std::string& error);

    // After finish: the overview, for the scene's five values (the caller writes its files).
    const PyramidOverview& overview() const;

    // The largest memory the writer has held at once, in bytes (its own buffers; libpng's and
    // libjpeg's state counted as a fixed allowance a thread).
    int64_t peakBytes() const;

    // The most peakBytes can reach for a map of this size with these options, and the part of
    // it the bands of rows take.
    static int64_t memoryBound(int64_t width, int64_t depth, const PyramidOptions& options);
    static int64_t bandBytes(int64_t width, bool texture);
    // The overview's level and size (its vectors empty) for a map of this size and an
    // overview side of at most `side` (at least 2).
    static PyramidOverview overviewShape(int64_t width, int64_t depth, int32_t side);

private:
    struct State;
    std::unique_ptr<State> state;
};
