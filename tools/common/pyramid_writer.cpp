// pyramid_writer.cpp - the tile pyramid written as the rows arrive.
//
// Each level keeps a band of its own rows: its heights (every 2^L-th sample of every 2^L-th
// row, and the map's last column and row) and its colours (2 x 2 averages of the level
// below's). A band holds what the level's next row of tiles needs and no more, so memory
// follows the width and never the depth. Level 0's band is as deep as a block (512 rows), over
// which the chunk errors are measured (terrain/chunk_errors.h, the in-memory quadtree's own
// computation); the errors above the exact levels are bounded from the level below's band.
// Chunk records wait in a few rows a level until their children and their blocks are done,
// then go to their file a row of tiles at a time.
#include "pyramid_writer.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "base/parallel_work.h"
#include "terrain/chunk_errors.h"
#include "terrain/tile_layout.h"

namespace {

const int32_t blockQuads = chunkQuads << chunkerrors::blockLevel;
// Rows a band keeps: level 0's heights a block and its last row; a level's heights a row of
// tiles; its colours a row of tiles and the row before it, which the first texels reach.
const int64_t blockBandRows = blockQuads + 1;
const int64_t tileBandRows = tileSide;
const int64_t colourBandRows = tileSide + 1;
// Record rows a level holds while their chunks wait: a block's level-0 chunk rows.
const int64_t pendingChunkRows = 1 << chunkerrors::blockLevel;
// zlib's effort for the height tiles: 3 makes them 5 % larger than its default, 6, and took
// make_terrain's whole 8193-sample landscape from 11.4 s to 6.7 s.
const int pngCompression = 3;
// What encoding takes besides the tile's samples: libpng's and libjpeg's state and buffers.
const int64_t encoderBytes = 512 * 1024;
// The largest side: the tile numbers and chunk numbers stay well inside 32 bits.
const int64_t largestSide = (int64_t{1} << 30) + 1;
// The bands' memory the writer takes on at most.
const int64_t largestBandBytes = int64_t{4} << 30;

// Samples along a side of `samples` at level L: every 2^L-th, and the last.
int64_t levelSamples(int64_t samples, int32_t level) {
    const int64_t last = samples - 1;
    return (last >> level) + 1 + ((last & ((int64_t{1} << level) - 1)) != 0 ? 1 : 0);
}

// Colours along a side at level L: each level halves the one below, rounding up.
int64_t levelColours(int64_t samples, int32_t level) {
    int64_t n = samples;
    for (int32_t l = 0; l < level; ++l) n = (n + 1) / 2;
    return n;
}

// Chunks along a side of level L.
int64_t levelChunks(int64_t samples, int32_t level) {
    const int64_t span = int64_t{chunkQuads} << level;
    return (samples - 1 + span - 1) / span;
}

// Rows of equal width in a ring: row r at slot r mod capacity. Rows go in at the end and leave
// from the front; a row that comes in while the ring is full, which the bands' sizes rule
// out, is noted rather than let overwrite one still wanted. A band that only passes rows on
// (`passing`) keeps none.
template <typename T>
class Band {
public:
    void allocate(int64_t rowWidth, int64_t rowCapacity, bool passing = false) {
        width = rowWidth;
        capacity = rowCapacity;
        passes = passing;
        cells.assign(static_cast<size_t>(width * capacity), T());
    }
    bool overflowed() const { return overflow; }
    int64_t bytes() const { return static_cast<int64_t>(cells.capacity() * sizeof(T)); }
    int64_t first() const { return begin; }
    int64_t end() const { return stop; }
    bool holds(int64_t r) const { return r >= begin && r < stop; }
    // The next row's room, for the caller to fill.
    T* append() {
        if (passes) begin = stop;
        if (stop - begin >= capacity) overflow = true;
        T* row = slot(stop);
        ++stop;
        return row;
    }
    const T* row(int64_t r) const { return cells.data() + (r % capacity) * width; }
    void dropBefore(int64_t r) { begin = std::min(std::max(begin, r), stop); }
    int64_t rowWidth() const { return width; }

private:
    T* slot(int64_t r) { return cells.data() + (r % capacity) * width; }
    std::vector<T> cells;
    int64_t width = 0;
    int64_t capacity = 1;
    int64_t begin = 0;
    int64_t stop = 0;
    bool passes = false;
    bool overflow = false;
};

// A chunk record while it waits: its own error and box, and what its children have given so
// far.
struct Pending {
    float error = 0.0f;
    uint16_t low = 0xFFFF;
    uint16_t high = 0;
    float childError = 0.0f;
    uint16_t childLow = 0xFFFF;
    uint16_t childHigh = 0;
};

struct Level {
    int32_t level = 0;
    int64_t columns = 0;  // height samples a row
    int64_t rows = 0;     // height rows
    int64_t colourColumns = 0;
    int64_t colourRows = 0;
    int64_t tilesX = 0;
    int64_t tilesZ = 0;
    int64_t chunksX = 0;
    int64_t chunksZ = 0;
    bool tiled = false;  // a level of the pyramid, not only of the overview

    Band<uint16_t> heights;
    Band<uint8_t> colours;            // 3 bytes a colour
    std::vector<uint8_t> evenColour;  // a colour row of the level below waiting for its pair
    std::vector<uint8_t> averaged;    // the pair's average, on its way in
    int64_t coloursIn = 0;            // colour rows made
    int64_t heightTileRows = 0;       // tile rows written
    int64_t textureTileRows = 0;

    std::vector<Pending> pending;  // chunk rows [pendingFirst, pendingFirst + pendingChunkRows)
    int64_t pendingFirst = 0;
    int64_t finalised = 0;  // chunk rows done
    std::FILE* records = nullptr;

    Pending& at(int64_t cx, int64_t cz) {
        return pending[static_cast<size_t>((cz - pendingFirst) * chunksX + cx)];
    }
};

// libpng and libjpeg leave a failing call by longjmp; what they said is kept for the message.
struct CodecFailure {
    std::jmp_buf jump;
    char message[200];
};

void pngFailed(png_structp png, png_const_charp message) {
    CodecFailure* failure = static_cast<CodecFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    std::longjmp(failure->jump, 1);
}

void pngWarned(png_structp, png_const_charp) {}

// The tile's samples as a 16-bit grey PNG; `bigEndian` holds them as PNG stores them. Nothing
// with a destructor lives in this frame: a failure leaves it by longjmp.
bool writePng16(std::FILE* file, const uint8_t* bigEndian, int32_t side, int compression,
                CodecFailure& failure) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, pngFailed, pngWarned);
    if (png == nullptr) {
        std::snprintf(failure.message, sizeof failure.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(failure.jump) != 0) {
        if (info == nullptr)
            std::snprintf(failure.message, sizeof failure.message, "out of memory");
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, compression);
    png_set_IHDR(png, info, static_cast<png_uint_32>(side), static_cast<png_uint_32>(side), 16,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t j = 0; j < side; ++j) {
        png_write_row(png, bigEndian + static_cast<size_t>(j) * static_cast<size_t>(side) * 2);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct JpegFailure {
    jpeg_error_mgr manager;
    CodecFailure* failure;
};

void jpegFailed(j_common_ptr cinfo) {
    JpegFailure* f = reinterpret_cast<JpegFailure*>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    std::snprintf(f->failure->message, sizeof f->failure->message, "%s", text);
    std::longjmp(f->failure->jump, 1);
}

void jpegWarned(j_common_ptr, int) {}

// The texels (RGB, row after row) as a baseline JPEG; as writePng16, nothing with a
// destructor here.
bool writeJpeg(std::FILE* file, const uint8_t* rgb, int32_t side, int quality,
               CodecFailure& failure) {
    jpeg_compress_struct cinfo;
    JpegFailure errors;
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailed;
    errors.manager.emit_message = jpegWarned;
    errors.failure = &failure;
    if (setjmp(failure.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(side);
    cinfo.image_height = static_cast<JDIMENSION>(side);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(cinfo.next_scanline) *
                                                      static_cast<size_t>(side) * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Writes one tile's file with `encode`; false, with `why` naming the file and the fault (the
// codec's, or the system's when the bytes would not reach the disk), otherwise.
template <typename Encode>
bool writeTileFile(const std::string& name, std::string& why, const Encode& encode) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) {
        why = name + ": " + std::strerror(errno);
        return false;
    }
    CodecFailure failure;
    const bool written = encode(file, failure);
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        why = name + ": " + (written ? std::string(std::strerror(errno)) : failure.message);
        return false;
    }
    return true;
}

void putFloat(uint8_t* out, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int b = 0; b < 4; ++b) out[b] = static_cast<uint8_t>(bits >> (8 * b));
}

void putWord(uint8_t* out, uint16_t value) {
    out[0] = static_cast<uint8_t>(value & 0xFF);
    out[1] = static_cast<uint8_t>(value >> 8);
}

// One axis of a bilinear look-up: the two colours either side of a colour position, clamped
// to the grid's n, and the second one's weight in 256ths.
struct Tap {
    int64_t first;
    int64_t second;
    int32_t weight;
};

Tap tapAt(double p, int64_t n) {
    const double below = std::floor(p);
    const auto clamped = [n](double v) {
        return v <= 0 ? int64_t{0}
                      : (v >= static_cast<double>(n - 1) ? n - 1 : static_cast<int64_t>(v));
    };
    return Tap{clamped(below), clamped(below + 1),
               static_cast<int32_t>(std::lround((p - below) * 256.0))};
}

// The colour between the four that the taps name, rounded; rowAt(z) gives colour row z, 3
// bytes a colour.
template <typename Rows>
void bilinearColour(const Rows& rowAt, const Tap& x, const Tap& z, uint8_t* out) {
    const uint8_t* a = rowAt(z.first);
    const uint8_t* b = rowAt(z.second);
    const int32_t x1 = x.weight;
    const int32_t x0 = 256 - x1;
    const int32_t z1 = z.weight;
    const int32_t z0 = 256 - z1;
    for (int c = 0; c < 3; ++c) {
        const int32_t top = a[x.first * 3 + c] * x0 + a[x.second * 3 + c] * x1;
        const int32_t bottom = b[x.first * 3 + c] * x0 + b[x.second * 3 + c] * x1;
        out[c] = static_cast<uint8_t>((top * z0 + bottom * z1 + 32768) >> 16);
    }
}

// How far level L's colour grid stands from its samples: colour i averages the samples from
// i * 2^L to (i + 1) * 2^L - 1 and stands at their middle, so map position x is colour
// position x / 2^L - (1 - 2^-L) / 2.
double colourOffset(int32_t level) {
    return (1.0 - std::ldexp(1.0, -level)) / 2.0;
}

}  // namespace

struct PyramidWriter::State {
    std::string folder;
    int64_t width = 0;
    int64_t depth = 0;
    PyramidOptions options;
    int threads = 1;
    int32_t top = 0;  // the pyramid's top level
    int32_t exactTop = 0;
    int64_t blocksX = 0;
    int64_t blocksZ = 0;
    int64_t blocksDone = 0;
    int64_t rowsIn = 0;
    bool failed = false;
    bool finished = false;
    std::vector<Level> levels;   // the pyramid's, and up to the overview's
    std::vector<float> partial;  // each block's error for the exact levels above the blocks'
    int64_t tilesWritten = 0;
    int64_t tilesTotal = 0;
    std::vector<uint8_t> overviewColours;  // the overview level's colour grid, whole
    PyramidOverview overview;
    uint16_t lowest = 0xFFFF;
    uint16_t highest = 0;
    int64_t heldBytes = 0;
    int64_t peak = 0;

    std::string firstFailure;

    bool fail(std::string& error, const std::string& why) {
        if (!failed) firstFailure = why;
        failed = true;
        error = why;
        return false;
    }
    std::string path(const std::string& relative) const { return folder + "/" + relative; }

    void account(int64_t transient) { peak = std::max(peak, heldBytes + transient); }

    bool makeFolderFor(const std::string& relative, std::string& error) {
        std::error_code ec;
        const std::filesystem::path p = std::filesystem::path(path(relative)).parent_path();
        std::filesystem::create_directories(p, ec);
        if (ec) return fail(error, p.string() + ": " + ec.message());
        return true;
    }

    void pushHeights(int32_t l, int64_t z, const uint16_t* source);
    void pushColours(int32_t l, const uint8_t* row);
    bool processBlocks(std::string& error);
    bool finalise(std::string& error);
    bool writeRecordRow(Level& level, int64_t tileRow, std::string& error);
    bool writeHeightTiles(Level& level, std::string& error);
    bool writeTextureTiles(Level& level, std::string& error);
    bool writeReadyTiles(std::string& error);
    bool reportProgress(std::string& error);
};

// Level l's height row for level-0 row z, from the level below's (or the caller's) row.
void PyramidWriter::State::pushHeights(int32_t l, int64_t z, const uint16_t* source) {
    Level& level = levels[static_cast<size_t>(l)];
    uint16_t* row = level.heights.append();
    if (l == 0) {
        std::memcpy(row, source, static_cast<size_t>(width) * sizeof(uint16_t));
        const auto range = std::minmax_element(row, row + width);
        lowest = std::min(lowest, *range.first);
        highest = std::max(highest, *range.second);
    } else {
        const int64_t below = levels[static_cast<size_t>(l - 1)].columns;
        const int64_t whole = ((width - 1) >> l) + 1;
        for (int64_t j = 0; j < whole; ++j) row[j] = source[2 * j];
        if (whole < level.columns) row[whole] = source[below - 1];
    }
    if (l == overview.level) {
        overview.heights.insert(overview.heights.end(), row, row + level.columns);
    }
    const size_t next = static_cast<size_t>(l + 1);
    if (next < levels.size() && ((z & ((int64_t{1} << (l + 1)) - 1)) == 0 || z == depth - 1)) {
        pushHeights(l + 1, z, row);
    }
}

// Level l's next colour row; the level above takes the average of each pair of them.
void PyramidWriter::State::pushColours(int32_t l, const uint8_t* source) {
    Level& level = levels[static_cast<size_t>(l)];
    const size_t rowBytes = static_cast<size_t>(level.colourColumns) * 3;
    const int64_t r = level.coloursIn++;
    const uint8_t* row = nullptr;
    if (l <= top) {
        uint8_t* room = level.colours.append();
        std::memcpy(room, source, rowBytes);
        row = room;
    } else {
        row = source;
    }
    if (l == overview.level) overviewColours.insert(overviewColours.end(), row, row + rowBytes);
    const size_t next = static_cast<size_t>(l + 1);
    if (next >= levels.size()) return;
    Level& above = levels[next];
    const bool last = r == level.colourRows - 1;
    if ((r & 1) == 0 && !last) {
        std::memcpy(above.evenColour.data(), row, rowBytes);
        return;
    }
    const uint8_t* first = (r & 1) == 0 ? row : above.evenColour.data();
    uint8_t* averaged = above.averaged.data();
    for (int64_t i = 0; i < above.colourColumns; ++i) {
        const int64_t a = 2 * i;
        const int64_t b = std::min(2 * i + 1, level.colourColumns - 1);
        for (int c = 0; c < 3; ++c) {
            const int sum = first[a * 3 + c] + first[b * 3 + c] + row[a * 3 + c] + row[b * 3 + c];
            averaged[i * 3 + c] = static_cast<uint8_t>((sum + 2) / 4);
        }
    }
    pushColours(l + 1, averaged);
}

bool PyramidWriter::State::processBlocks(std::string& error) {
    const int64_t bz = blocksDone;
    const int32_t blockTop = std::min(chunkerrors::blockLevel, top);
    const Band<uint16_t>& band = levels[0].heights;
    const auto rowAt = [&band](int64_t z) { return band.row(z); };
    const int32_t above = exactTop - chunkerrors::blockLevel;
    runInParallel(blocksX, threads, [&](int64_t bx) {
        chunkerrors::ColumnScratch scratch;
        for (int32_t l = 0; l <= blockTop; ++l) {
            Level& level = levels[static_cast<size_t>(l)];
            const int64_t per = int64_t{1} << (chunkerrors::blockLevel - l);
            for (int64_t cz = bz * per; cz < std::min((bz + 1) * per, level.chunksZ); ++cz) {
                for (int64_t cx = bx * per; cx < std::min((bx + 1) * per, level.chunksX); ++cx) {
                    Pending& p = level.at(cx, cz);
                    const chunkerrors::Region r =
                        chunkerrors::chunkRegion(width, depth, l, cx, cz, l);
                    if (l == 0) {
                        chunkerrors::regionLowHigh<uint16_t>(rowAt, r, p.low, p.high);
                    } else {
                        p.error = chunkerrors::regionDeviation<uint16_t>(rowAt, r, scratch);
                    }
                }
            }
        }
        for (int32_t k = 0; k < above; ++k) {
            const int32_t l = chunkerrors::blockLevel + 1 + k;
            partial[static_cast<size_t>(k * blocksX + bx)] = chunkerrors::regionDeviation<uint16_t>(
                rowAt, chunkerrors::chunkRegion(width, depth, chunkerrors::blockLevel, bx, bz, l),
                scratch);
        }
    });
    for (int32_t k = 0; k < above; ++k) {
        const int32_t l = chunkerrors::blockLevel + 1 + k;
        Level& level = levels[static_cast<size_t>(l)];
        const int64_t cz = bz >> (l - chunkerrors::blockLevel);
        for (int64_t bx = 0; bx < blocksX; ++bx) {
            Pending& p = level.at(bx >> (l - chunkerrors::blockLevel), cz);
            p.error = std::max(p.error, partial[static_cast<size_t>(k * blocksX + bx)]);
        }
    }
    ++blocksDone;
    return finalise(error);
}

// Every chunk row whose blocks and children are done: its box and error from its children's,
// given on to its parent, and written with its row of tiles.
bool PyramidWriter::State::finalise(std::string& error) {
    for (int32_t l = 0; l <= top; ++l) {
        Level& level = levels[static_cast<size_t>(l)];
        for (; level.finalised < level.chunksZ; ++level.finalised) {
            const int64_t cz = level.finalised;
            if (l <= chunkerrors::blockLevel) {
                if ((cz >> (chunkerrors::blockLevel - l)) >= blocksDone) break;
            } else if (l <= exactTop) {
                if (((cz + 1) << (l - chunkerrors::blockLevel)) > blocksDone &&
                    blocksDone < blocksZ) {
                    break;
                }
            }
            if (l > 0) {
                const Level& below = levels[static_cast<size_t>(l - 1)];
                if (below.finalised < std::min(2 * cz + 2, below.chunksZ)) break;
            }
            for (int64_t cx = 0; cx < level.chunksX; ++cx) {
                Pending& p = level.at(cx, cz);
                if (l > 0) {
                    p.low = p.childLow;
                    p.high = p.childHigh;
                    if (l > exactTop) {
                        // The level below's band holds the children's vertices.
                        const Level& below = levels[static_cast<size_t>(l - 1)];
                        const int32_t b = l - 1;
                        const auto sampleAt = [&](int64_t x, int64_t z) {
                            const int64_t i = x == width - 1 ? below.columns - 1 : x >> b;
                            const int64_t j = z == depth - 1 ? below.rows - 1 : z >> b;
                            return static_cast<double>(below.heights.row(j)[i]);
                        };
                        p.error =
                            chunkerrors::finerVertexDeviation(
                                sampleAt, chunkerrors::chunkRegion(width, depth, l, cx, cz, l)) +
                            p.childError;
                    }
                    p.error = std::max(p.error, p.childError);
                }
                if (l < top) {
                    Level& parent = levels[static_cast<size_t>(l + 1)];
                    Pending& q = parent.at(cx / 2, cz / 2);
                    q.childError = std::max(q.childError, p.error);
                    q.childLow = std::min(q.childLow, p.low);
                    q.childHigh = std::max(q.childHigh, p.high);
                }
            }
            if (cz % tileChunks == tileChunks - 1 || cz == level.chunksZ - 1) {
                if (!writeRecordRow(level, cz / tileChunks, error)) return false;
            }
        }
    }
    return true;
}

// A row of tiles' records, then the waiting rows moved up by a row of tiles.
bool PyramidWriter::State::writeRecordRow(Level& level, int64_t tileRow, std::string& error) {
    std::vector<uint8_t> bytes(static_cast<size_t>(level.tilesX * tileRecordBytes), 0);
    for (int64_t tx = 0; tx < level.tilesX; ++tx) {
        for (int32_t j = 0; j < tileChunks; ++j) {
            for (int32_t i = 0; i < tileChunks; ++i) {
                const int64_t cx = tx * tileChunks + i;
                const int64_t cz = tileRow * tileChunks + j;
                if (cx >= level.chunksX || cz >= level.chunksZ) continue;
                const Pending& p = level.at(cx, cz);
                uint8_t* out =
                    bytes.data() + tx * tileRecordBytes + (j * tileChunks + i) * chunkRecordBytes;
                putFloat(out, p.error);
                putWord(out + 4, p.low);
                putWord(out + 6, p.high);
            }
        }
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), level.records) != bytes.size()) {
        return fail(error, path(chunkRecordsPath(level.level)) + ": " + std::strerror(errno));
    }
    const size_t shift = static_cast<size_t>(tileChunks * level.chunksX);
    std::move(level.pending.begin() + static_cast<std::ptrdiff_t>(shift), level.pending.end(),
              level.pending.begin());
    std::fill(level.pending.end() - static_cast<std::ptrdiff_t>(shift), level.pending.end(),
              Pending());
    level.pendingFirst += tileChunks;
    return true;
}

// Runs write(tx) for each tile of a row on the writer's threads; the first failure's message
// is kept.
template <typename Write>
bool writeTileRow(int64_t tilesX, int threads, std::string& error, const Write& write) {
    std::atomic<bool> failed(false);
    std::mutex lock;
    runInParallel(tilesX, threads, [&](int64_t tx) {
        if (failed.load()) return;
        std::string why;
        if (!write(tx, why)) {
            const std::lock_guard<std::mutex> hold(lock);
            if (!failed.exchange(true)) error = why;
        }
    });
    return !failed.load();
}

bool PyramidWriter::State::writeHeightTiles(Level& level, std::string& error) {
    const int64_t tz = level.heightTileRows;
    if (!makeFolderFor(tileHeightsPath(level.level, 0, tz), error)) return false;
    const bool done = writeTileRow(level.tilesX, threads, error, [&](int64_t tx, std::string& why) {
        std::vector<uint8_t> bigEndian(static_cast<size_t>(tileSide) * tileSide * 2);
        for (int32_t j = 0; j < tileSide; ++j) {
            const uint16_t* row = level.heights.row(std::min(tz * tileQuads + j, level.rows - 1));
            uint8_t* out = bigEndian.data() + static_cast<size_t>(j) * tileSide * 2;
            for (int32_t i = 0; i < tileSide; ++i) {
                const uint16_t v = row[std::min(tx * tileQuads + i, level.columns - 1)];
                out[2 * i] = static_cast<uint8_t>(v >> 8);
                out[2 * i + 1] = static_cast<uint8_t>(v & 0xFF);
            }
        }
        return writeTileFile(path(tileHeightsPath(level.level, tx, tz)), why,
                             [&](std::FILE* file, CodecFailure& failure) {
                                 return writePng16(file, bigEndian.data(), tileSide,
                                                   pngCompression, failure);
                             });
    });
    if (!done) return fail(error, error);
    ++level.heightTileRows;
    tilesWritten += level.tilesX;
    return true;
}

bool PyramidWriter::State::writeTextureTiles(Level& level, std::string& error) {
    const int64_t tz = level.textureTileRows;
    if (!makeFolderFor(tileTexturePath(level.level, 0, tz), error)) return false;
    const double offset = colourOffset(level.level);
    const double spacing = static_cast<double>(tileQuads) / (tileTexels - 1);
    const auto rowAt = [&level](int64_t z) { return level.colours.row(z); };
    const bool done = writeTileRow(level.tilesX, threads, error, [&](int64_t tx, std::string& why) {
        std::vector<uint8_t> rgb(static_cast<size_t>(tileTexels) * tileTexels * 3);
        Tap across[tileTexels];
        for (int32_t u = 0; u < tileTexels; ++u) {
            across[u] = tapAt(static_cast<double>(tx * tileQuads) + u * spacing - offset,
                              level.colourColumns);
        }
        for (int32_t v = 0; v < tileTexels; ++v) {
            const Tap down =
                tapAt(static_cast<double>(tz * tileQuads) + v * spacing - offset, level.colourRows);
            uint8_t* out = rgb.data() + static_cast<size_t>(v) * tileTexels * 3;
            for (int32_t u = 0; u < tileTexels; ++u)
                bilinearColour(rowAt, across[u], down, out + u * 3);
        }
        return writeTileFile(path(tileTexturePath(level.level, tx, tz)), why,
                             [&](std::FILE* file, CodecFailure& failure) {
                                 return writeJpeg(file, rgb.data(), tileTexels,
                                                  options.jpegQuality, failure);
                             });
    });
    if (!done) return fail(error, error);
    ++level.textureTileRows;
    tilesWritten += level.tilesX;
    return true;
}

// Each level's rows of tiles whose rows are all in its bands; then what the bands no longer
// need leaves them.
bool PyramidWriter::State::writeReadyTiles(std::string& error) {
    const int64_t perTile = static_cast<int64_t>(tileSide) * tileSide * 2 +
                            static_cast<int64_t>(tileTexels) * tileTexels * 3 + encoderBytes;
    for (int32_t l = 0; l <= top; ++l) {
        Level& level = levels[static_cast<size_t>(l)];
        while (
            level.heightTileRows < level.tilesZ &&
            level.heights.holds(std::min((level.heightTileRows + 1) * tileQuads, level.rows - 1))) {
            account(std::min<int64_t>(threads, level.tilesX) * perTile);
            if (!writeHeightTiles(level, error)) return false;
            if (!reportProgress(error)) return false;
        }
        while (options.texture && level.textureTileRows < level.tilesZ &&
               level.colours.holds(
                   std::min((level.textureTileRows + 1) * tileQuads, level.colourRows - 1))) {
            account(std::min<int64_t>(threads, level.tilesX) * perTile);
            if (!writeTextureTiles(level, error)) return false;
            if (!reportProgress(error)) return false;
        }
        int64_t keep = level.heightTileRows * tileQuads;
        if (l == 0) keep = std::min(keep, blocksDone * blockQuads);
        if (l < top && l + 1 > exactTop) {
            keep = std::min(keep, levels[static_cast<size_t>(l + 1)].finalised * 2 * chunkQuads);
        }
        level.heights.dropBefore(keep);
        level.colours.dropBefore(level.textureTileRows * tileQuads - 1);
    }
    return true;
}

bool PyramidWriter::State::reportProgress(std::string& error) {
    if (!options.progress) return true;
    const double done = tilesTotal > 0 ? static_cast<double>(tilesWritten) / tilesTotal : 1.0;
    if (!options.progress(std::min(done, 1.0))) return fail(error, "interrupted");
    return true;
}

PyramidWriter::PyramidWriter() : state(new State) {}
PyramidWriter::~PyramidWriter() {
    for (Level& level : state->levels) {
        if (level.records != nullptr) std::fclose(level.records);
    }
}

int64_t PyramidWriter::bandBytes(int64_t width, bool texture) {
    if (width < 2) return 0;
    const int32_t levels = quadtreeLevelsFor(width, 2);
    int64_t bytes = 0;
    for (int32_t l = 0; l < levels; ++l) {
        bytes += levelSamples(width, l) * (l == 0 ? blockBandRows : tileBandRows) * 2;
        if (texture) bytes += levelColours(width, l) * colourBandRows * 3;
    }
    return bytes;
}

int64_t PyramidWriter::memoryBound(int64_t width, int64_t depth, const PyramidOptions& options) {
    if (width < 2 || depth < 2) return 0;
    const int threads = options.threads > 0 ? options.threads : coreCount();
    const int32_t levels = quadtreeLevelsFor(width, depth);
    int64_t bytes = bandBytes(width, options.texture);
    // The records that wait, the colour row that waits for its pair, the blocks' errors, and
    // the tile row's records on their way to the file.
    for (int32_t l = 0; l < levels; ++l) {
        bytes += levelChunks(width, l) * pendingChunkRows * static_cast<int64_t>(sizeof(Pending));
        bytes += tilesAlong(width, l) * tileRecordBytes;
        if (options.texture) bytes += 3 * levelColours(width, l) * 3;
    }
    bytes += levelChunks(width, chunkerrors::blockLevel) * chunkerrors::exactLevelsAboveBlock * 4;
    // The overview: at most overviewSide squared samples and colours, and its colour grid.
    const int64_t side = std::max<int64_t>(options.overviewSide, 2);
    bytes += side * side * (2 + (options.texture ? 6 : 0));
    // Each thread's tile and its encoder, and its scratch for a block's errors.
    bytes += int64_t{threads} * (static_cast<int64_t>(tileSide) * tileSide * 2 +
                                 static_cast<int64_t>(tileTexels) * tileTexels * 3 + encoderBytes +
                                 7 * (blockQuads + 1) * 4);
    return bytes;
}

PyramidOverview PyramidWriter::overviewShape(int64_t width, int64_t depth, int32_t side) {
    PyramidOverview o;
    if (width < 2 || depth < 2 || side < 2) return o;
    while (std::max(levelSamples(width, o.level), levelSamples(depth, o.level)) > side) ++o.level;
    o.width = static_cast<int32_t>(levelSamples(width, o.level));
    o.depth = static_cast<int32_t>(levelSamples(depth, o.level));
    return o;
}

bool PyramidWriter::open(const std::string& folder, int64_t width, int64_t depth,
                         const PyramidOptions& options, std::string& error) {
    State& s = *state;
    if (!s.levels.empty() || s.failed) return s.fail(error, "the writer was opened before");
    if (width < 2 || depth < 2 || width > largestSide || depth > largestSide) {
        return s.fail(error, "a pyramid's sides are 2 to " + std::to_string(largestSide) +
                                 " samples, not " + std::to_string(width) + " x " +
                                 std::to_string(depth));
    }
    if (bandBytes(width, options.texture) > largestBandBytes) {
        return s.fail(error, std::to_string(width) + " samples a row would take " +
                                 std::to_string(bandBytes(width, options.texture) >> 20) +
                                 " MiB of rows at once, more than the writer's " +
                                 std::to_string(largestBandBytes >> 20) + " MiB");
    }
    if (options.jpegQuality < 1 || options.jpegQuality > 100) {
        return s.fail(error,
                      "JPEG quality " + std::to_string(options.jpegQuality) + " is not 1 to 100");
    }
    if (options.overviewSide < 2) {
        return s.fail(error, "an overview's side of " + std::to_string(options.overviewSide) +
                                 " samples is below 2");
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        return s.fail(error, folder + ": no such folder");
    }
    if (!std::filesystem::is_empty(folder, ec) || ec) {
        return s.fail(error, folder + ": the folder is not empty");
    }
    s.folder = folder;
    s.width = width;
    s.depth = depth;
    s.options = options;
    s.threads = options.threads > 0 ? options.threads : coreCount();
    s.top = quadtreeLevelsFor(width, depth) - 1;
    s.exactTop = std::min(s.top, chunkerrors::blockLevel + chunkerrors::exactLevelsAboveBlock);
    s.blocksX = (width - 1 + blockQuads - 1) / blockQuads;
    s.blocksZ = (depth - 1 + blockQuads - 1) / blockQuads;
    s.overview = overviewShape(width, depth, options.overviewSide);
    const int32_t overviewLevel = s.overview.level;
    const int32_t count = std::max(s.top, overviewLevel) + 1;
    s.levels.resize(static_cast<size_t>(count));
    for (int32_t l = 0; l < count; ++l) {
        Level& level = s.levels[static_cast<size_t>(l)];
        level.level = l;
        level.columns = levelSamples(width, l);
        level.rows = levelSamples(depth, l);
        level.colourColumns = levelColours(width, l);
        level.colourRows = levelColours(depth, l);
        level.tiled = l <= s.top;
        level.tilesX = tilesAlong(width, l);
        level.tilesZ = tilesAlong(depth, l);
        level.chunksX = levelChunks(width, l);
        level.chunksZ = levelChunks(depth, l);
        // A level above the pyramid's top only gives the overview its rows.
        const int64_t bandRows = !level.tiled ? 1 : (l == 0 ? blockBandRows : tileBandRows);
        level.heights.allocate(level.columns, std::min(bandRows, level.rows), !level.tiled);
        if (options.texture) {
            if (level.tiled) {
                level.colours.allocate(level.colourColumns * 3,
                                       std::min(colourBandRows, level.colourRows));
            }
            if (l > 0) {
                level.evenColour.assign(
                    static_cast<size_t>(s.levels[static_cast<size_t>(l - 1)].colourColumns) * 3, 0);
                level.averaged.assign(static_cast<size_t>(level.colourColumns) * 3, 0);
            }
        }
        s.heldBytes +=
            level.heights.bytes() + level.colours.bytes() +
            static_cast<int64_t>(level.evenColour.capacity() + level.averaged.capacity());
        if (!level.tiled) continue;
        level.pending.assign(static_cast<size_t>(level.chunksX * pendingChunkRows), Pending());
        s.tilesTotal += level.tilesX * level.tilesZ * (options.texture ? 2 : 1);
        if (!s.makeFolderFor(chunkRecordsPath(l), error)) return false;
        const std::string name = s.path(chunkRecordsPath(l));
        level.records = std::fopen(name.c_str(), "wb");
        if (level.records == nullptr) return s.fail(error, name + ": " + std::strerror(errno));
        s.heldBytes += static_cast<int64_t>(level.pending.capacity() * sizeof(Pending)) +
                       level.tilesX * tileRecordBytes;
    }
    s.partial.assign(static_cast<size_t>(s.blocksX * (s.exactTop > chunkerrors::blockLevel
                                                          ? s.exactTop - chunkerrors::blockLevel
                                                          : 0)),
                     0.0f);
    s.overview.heights.reserve(static_cast<size_t>(s.overview.width) * s.overview.depth);
    if (options.texture) {
        s.overviewColours.reserve(
            static_cast<size_t>(s.levels[static_cast<size_t>(overviewLevel)].colourColumns *
                                s.levels[static_cast<size_t>(overviewLevel)].colourRows * 3));
    }
    s.heldBytes +=
        static_cast<int64_t>(s.partial.capacity() * sizeof(float) +
                             s.overview.heights.capacity() * 2 + s.overviewColours.capacity() +
                             static_cast<size_t>(s.overview.width) * s.overview.depth * 3);
    s.account(0);
    return true;
}

bool PyramidWriter::addRow(const uint16_t* heights, const uint8_t* rgb, std::string& error) {
    State& s = *state;
    if (s.failed) return s.fail(error, s.firstFailure);
    if (s.levels.empty()) return s.fail(error, "the writer was not opened");
    if (s.rowsIn >= s.depth) {
        return s.fail(error, "more than the " + std::to_string(s.depth) + " rows of the map");
    }
    if (heights == nullptr || (s.options.texture && rgb == nullptr)) {
        return s.fail(error, "a row without its samples");
    }
    const int64_t z = s.rowsIn++;
    s.pushHeights(0, z, heights);
    if (s.options.texture) s.pushColours(0, rgb);
    for (const Level& level : s.levels) {
        if (level.heights.overflowed() || level.colours.overflowed()) {
            return s.fail(error, "level " + std::to_string(level.level) +
                                     "'s band of rows overflowed at row " + std::to_string(z));
        }
    }
    if (z == std::min((s.blocksDone + 1) * blockQuads, s.depth - 1) && !s.processBlocks(error)) {
        return false;
    }
    return s.writeReadyTiles(error);
}

bool PyramidWriter::finish(std::string& error) {
    State& s = *state;
    if (s.failed) return s.fail(error, s.firstFailure);
    if (s.levels.empty()) return s.fail(error, "the writer was not opened");
    if (s.finished) return s.fail(error, "the pyramid was finished before");
    if (s.rowsIn != s.depth) {
        return s.fail(error, "only " + std::to_string(s.rowsIn) + " of the map's " +
                                 std::to_string(s.depth) + " rows were given");
    }
    for (Level& level : s.levels) {
        if (level.records == nullptr) continue;
        const bool closed = std::fclose(level.records) == 0;
        level.records = nullptr;
        if (!closed) {
            return s.fail(error,
                          s.path(chunkRecordsPath(level.level)) + ": " + std::strerror(errno));
        }
    }
    const unsigned low = s.lowest;
    const unsigned high = s.highest;
    if (s.options.texture) {
        const Level& level = s.levels[static_cast<size_t>(s.overview.level)];
        const double offset = colourOffset(level.level);
        const auto rowAt = [&](int64_t z) {
            return s.overviewColours.data() + z * level.colourColumns * 3;
        };
        s.overview.rgb.resize(static_cast<size_t>(s.overview.width) * s.overview.depth * 3);
        const double step = std::ldexp(1.0, -level.level);
        for (int64_t z = 0; z < s.overview.depth; ++z) {
            const double mz = static_cast<double>(std::min(z << level.level, s.depth - 1));
            for (int64_t x = 0; x < s.overview.width; ++x) {
                const double mx = static_cast<double>(std::min(x << level.level, s.width - 1));
                bilinearColour(
                    rowAt, tapAt(mx * step - offset, level.colourColumns),
                    tapAt(mz * step - offset, level.colourRows),
                    s.overview.rgb.data() + (static_cast<size_t>(z) * s.overview.width + x) * 3);
            }
        }
        std::vector<uint8_t>().swap(s.overviewColours);
    }
    char text[512];
    std::snprintf(text, sizeof text,
                  "%s\nwidth=%lld\ndepth=%lld\nlevels=%d\ntile=%d\nheights=png16\ntexture=%s\n"
                  "texels=%.8f\nlow=%u\nhigh=%u\n",
                  tileIndexFirstLine, static_cast<long long>(s.width),
                  static_cast<long long>(s.depth), static_cast<int>(s.top + 1),
                  static_cast<int>(tileQuads), s.options.texture ? "jpg" : "none",
                  static_cast<double>(tileTexels - 1) / tileQuads, low, high);
    const std::string name = s.path(tileIndexName);
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) return s.fail(error, name + ": " + std::strerror(errno));
    const size_t length = std::strlen(text);
    const bool written = std::fwrite(text, 1, length, file) == length;
    if (!(std::fclose(file) == 0 && written)) {
        return s.fail(error, name + ": " + std::strerror(errno));
    }
    s.finished = true;
    if (s.options.progress) s.options.progress(1.0);
    return true;
}

const PyramidOverview& PyramidWriter::overview() const {
    return state->overview;
}

int64_t PyramidWriter::peakBytes() const {
    return state->peak;
}
