// tile_pyramid.cpp - the index's strict reader and a tile's files read and decoded.
//
// The index and the tiles come from outside (a folder anyone may have written, later a web
// server): every length is bounded before it is read, every number before it is used, and
// each refusal is one phrase that the caller puts on one line.
#include "terrain/tile_pyramid.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/regular_file.h"
#include "texture/tile_image.h"

namespace {

// Whole numbers: digits only, at most 18 of them, so no sum overflows.
bool parseWhole(const std::string& text, int64_t& value) {
    // The largest value is 18 nines, just under 10^18, while int64_t reaches about 9.2 * 10^18.
    // Signs and spaces are refused, and value is left alone on failure.
    if (text.empty() || text.size() > 18) return false;
    int64_t parsed = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        parsed = parsed * 10 + (c - '0');
    }
    value = parsed;
    return true;
}

// A plain decimal number: digits with an optional point and exponent, finite.
bool parseDecimal(const std::string& text, double& value) {
    if (text.empty() || text.size() > 64) return false;
    // strtod by itself would also take leading spaces, "inf", "nan" and hexadecimal such as 0x1p3;
    // this filter leaves it none of them.
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' ||
              c == '+')) {
            return false;
        }
    }
    // A sign is allowed in the exponent but not in front: "1e-3" and ".5" pass, "-1" and "+1" do
    // not.
    if (!(text[0] >= '0' && text[0] <= '9') && text[0] != '.') return false;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // The whole text must be used up: for "1.5.2" strtod stops at the second point. "1e999" is
    // used up but gives infinity, which is refused too.
    if (end != text.c_str() + text.size() || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

// The values index indexNames, indexRules and the seen array of parseTileIndex, so the order here
// must match both tables. A new name needs an entry in each table and a case in applyIndexValue.
enum IndexName {
    widthName,
    depthName,
    levelsName,
    tileName,
    heightsName,
    textureName,
    texelsName,
    lowName,
    highName,
    indexNameCount
};
const char* const indexNames[indexNameCount] = {"width",   "depth",   "levels", "tile", "heights",
                                                "texture", "texels",  "low",    "high"};
// Each phrase ends an error of the form "name= takes ...". They restate the limits tested in
// applyIndexValue, so the two must change together.
const char* const indexRules[indexNameCount] = {
    "a whole number from 2 to 17179869185",
    "a whole number from 2 to 17179869185",
    "a whole number",
    "256",
    "png16",
    "jpg or none",
    "a number above 0, at most 256",
    "a whole number from 0 to 65535",
    "a whole number from 0 to 65535",
};

// Tests one value by itself and stores it. Rules that join two values wait until parseTileIndex
// has read all the lines, because the lines may come in any order.
bool applyIndexValue(IndexName name, const std::string& value, TileIndex& index) {
    int64_t whole = 0;
    switch (name) {
    case widthName:
    case depthName:
        if (!parseWhole(value, whole) || whole < 2 || whole > largestPyramidSide) return false;
        (name == widthName ? index.width : index.depth) = whole;
        return true;
    case levelsName:
        // This range only makes the cast fit; the exact count follows from width and depth, which
        // may not have been read yet.
        if (!parseWhole(value, whole) || whole < 1 || whole > 64) return false;
        index.levels = static_cast<int32_t>(whole);
        return true;
    // The value is compared and not stored: the tile's size is a compile-time constant, and a
    // pyramid cut otherwise cannot be read.
    case tileName: return parseWhole(value, whole) && whole == tileQuads;
    case heightsName: return value == "png16";
    case textureName:
        if (value != "jpg" && value != "none") return false;
        index.textured = value == "jpg";
        return true;
    case texelsName: {
        double texels = 0.0;
        if (!parseDecimal(value, texels) || !(texels > 0.0) || texels > 256.0) return false;
        index.texels = texels;
        return true;
    }
    case lowName:
    case highName:
        // parseWhole admits no sign, so only the upper limit needs a test; 65535 is the largest
        // uint16_t, so the cast below loses nothing.
        if (!parseWhole(value, whole) || whole > 65535) return false;
        (name == lowName ? index.low : index.high) = static_cast<uint16_t>(whole);
        return true;
    case indexNameCount: break;
    }
    return false;
}

// A tile's file read whole, when it is a regular file of at most `most` bytes.
bool readWholeFile(const std::string& path, size_t most, std::vector<uint8_t>& bytes,
                   std::string& why) {
    std::FILE* file = openRegularFile(path.c_str(), "rb");
    if (file == nullptr) {
        why = "missing, or not a regular file";
        return false;
    }
    // The size is asked for first, so a file that is too large is refused before memory is set
    // aside for it. The negative case is handled before the cast to unsigned, which would turn it
    // into a huge size.
    const int64_t size = openFileSize(file);
    bool read = false;
    if (size < 0) {
        why = "its size cannot be read";
    } else if (static_cast<uint64_t>(size) > most) {
        why = std::to_string(size) + " bytes, more than the " + std::to_string(most) +
              " a tile's file may hold";
    } else {
        bytes.resize(static_cast<size_t>(size));
        read = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (!read) why = "cannot be read";
    }
    std::fclose(file);
    return read;
}

// The low byte comes first: 0x34, 0x12 gives 0x1234.
uint16_t littleWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Shifts build the bits the same way on a machine of either byte order, and memcpy reinterprets
// them without an aliasing or alignment problem. Bytes 00 00 80 3F give 1.0.
float littleFloat(const uint8_t* p) {
    const uint32_t bits = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                          uint32_t{p[3]} << 24;
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// No tile's file is larger: a 257 x 257 PNG of 16-bit samples stored without compression
// takes some 135 KB, a 256 x 256 JPEG at the best quality some 200 KB.
const size_t largestTileFileBytes = size_t{4} << 20;

}  // namespace

// Lines are collected in a local TileIndex and copied to index at the very end, so a refused text
// leaves the caller's index as it was.
bool parseTileIndex(const char* text, size_t length, TileIndex& index, std::string& error) {
    TileIndex parsed;
    bool seen[indexNameCount] = {};
    if (length > largestTileIndexBytes) {
        error = "longer than " + std::to_string(largestTileIndexBytes) + " bytes";
        return false;
    }
    // The loop below relies on this test: with a newline as the last byte, memchr finds one from
    // each start position and end is never null.
    if (length == 0 || text[length - 1] != '\n') {
        error = "its last line does not end (a truncated file?)";
        return false;
    }
    size_t at = 0;
    for (int64_t number = 1; at < length; ++number) {
        const char* end = static_cast<const char*>(std::memchr(text + at, '\n', length - at));
        const size_t lineLength = static_cast<size_t>(end - (text + at));
        const std::string line(text + at, lineLength);
        at += lineLength + 1;
        const std::string where = "line " + std::to_string(number);
        if (lineLength > longestTileIndexLine) {
            error = where + " is longer than " + std::to_string(longestTileIndexLine) + " bytes";
            return false;
        }
        if (number == 1) {
            if (line != tileIndexFirstLine) {
                error = std::string("the first line is not \"") + tileIndexFirstLine + "\"";
                return false;
            }
            continue;
        }
        // The split is at the first '=', so a later one belongs to the value. An empty line is
        // refused, and so is a carriage return, which rules out files with Windows line endings.
        // The explicit length 2 keeps the zero byte in the search set, where a plain literal would
        // stop before it.
        const size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0 ||
            line.find_first_of(std::string("\r\0", 2)) != std::string::npos) {
            error = where + " is not name=value";
            return false;
        }
        const std::string name = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        // A name that matches no entry passes through the loop without an error, so the line is
        // ignored.
        for (int k = 0; k < indexNameCount; ++k) {
            if (name != indexNames[k]) continue;
            if (seen[k]) {
                error = where + ": " + name + "= given again";
                return false;
            }
            seen[k] = true;
            if (!applyIndexValue(static_cast<IndexName>(k), value, parsed)) {
                error = where + ": " + name + "= takes " + indexRules[k];
                return false;
            }
        }
    }
    for (int k = 0; k < indexNameCount; ++k) {
        if (!seen[k]) {
            error = std::string("no ") + indexNames[k] + "= line";
            return false;
        }
    }
    if (parsed.low > parsed.high) {
        error = "low= is above high=";
        return false;
    }
    // setLevels runs up to index.levels, so the count must agree with the map's size. For 1025 x
    // 513 the extent is 1024; chunks of 32 quads reach it at level 5, which makes 6 levels, and
    // levels=5 is refused.
    const int32_t levels = quadtreeLevelsFor(parsed.width, parsed.depth);
    if (parsed.levels != levels) {
        error = "levels=" + std::to_string(parsed.levels) + " is not the " +
                std::to_string(levels) + " of a " + std::to_string(parsed.width) + " x " +
                std::to_string(parsed.depth) + " map";
        return false;
    }
    index = parsed;
    return true;
}

// The fetcher lives only for this call, so later reads of tiles from a server must pass one of
// their own to readTile. Whether a failure may pass with time is not reported here; the longer
// open tells that through later.
bool TilePyramid::open(const std::string& folder, std::string& error) {
    bool later = false;
    if (!isTileUrl(folder.c_str())) return open(folder, std::string(), nullptr, error, later);
    HttpFetcher fetcher;
    return open(folder, tileCacheFolder(), &fetcher, error, later);
}

bool TilePyramid::open(const std::string& folder, const std::string& cacheFolder,
                       HttpFetcher* fetcher, std::string& error, bool& later) {
    this->folder = folder;
    later = false;
    // setLevels appends, so levels left from an earlier opening would shift the new ones.
    // Resetting remote matters too: readPart and setLevels take a null remote to mean a folder.
    levels.clear();
    remote.reset();
    shownName = urlWithoutCredentials(folder);
    std::vector<uint8_t> text;
    std::string why;
    if (isTileUrl(folder.c_str()) && fetcher != nullptr) {
        std::string base;
        std::string origin;
        if (!parseTileUrl(folder, base, origin, error)) return false;
        remote.reset(new RemoteTiles());
        remote->open(base, origin, cacheFolder, TileDiskCache::defaultBound);
        RemoteTiles::Part part;
        const RemoteTiles::Got got = remote->get(*fetcher, tileIndexName, -1, 0,
                                                 largestTileIndexBytes + 1, false, part, why);
        if (got != RemoteTiles::Got::ok) {
            // Sets apart a failure worth trying again from a final one; both return false with an
            // error.
            later = got == RemoteTiles::Got::later;
            error = std::string(tileIndexName) + ": " + why;
            return false;
        }
        if (!parseTileIndex(reinterpret_cast<const char*>(part.entry.bytes.data()),
                            part.entry.bytes.size(), index, why)) {
            // A refused index goes to forget and only one that parsed goes to keep, so an
            // unreadable answer is not stored.
            remote->forget(part);
            error = std::string(tileIndexName) + ": " + why;
            return false;
        }
        // The index's two validators together mark the state of the pyramid that its tiles belong
        // to, and are set here before any tile is asked for.
        remote->generation = part.entry.etag + "|" + part.entry.lastModified;
        remote->keep(part);
        return setLevels(error);
    }
    // One byte more than the limit is let through, so an index just over it reaches parseTileIndex
    // and gets that function's message.
    if (!readWholeFile(folder + "/" + tileIndexName, largestTileIndexBytes + 1, text, why)) {
        error = std::string(tileIndexName) + " " + why;
        return false;
    }
    if (!parseTileIndex(reinterpret_cast<const char*>(text.data()), text.size(), index, why)) {
        error = std::string(tileIndexName) + ": " + why;
        return false;
    }
    return setLevels(error);
}

// Needs a parsed index and an empty levels, and fills one TileLevel a level, finest first. On
// failure the levels added so far remain, so the caller must go by the result.
bool TilePyramid::setLevels(std::string& error) {
    for (int32_t level = 0; level < index.levels; ++level) {
        TileLevel l;
        l.step = int64_t{1} << level;
        l.span = int64_t{chunkQuads} * l.step;
        // Division rounded up over quads, one fewer than the samples. A width of 1025 at level 0
        // gives (1024 + 31) / 32 = 32 chunks; a width of 1026 gives 33, the last one only partly
        // covered.
        l.chunksX = (index.width - 1 + l.span - 1) / l.span;
        l.chunksZ = (index.depth - 1 + l.span - 1) / l.span;
        l.tilesX = tilesAlong(index.width, level);
        l.tilesZ = tilesAlong(index.depth, level);
        levels.push_back(l);
        // A server's files are checked as their tiles come: a request a level here would
        // hold the first frame back.
        if (remote) continue;
        const std::string records = chunkRecordsPath(level);
        std::FILE* file = openRegularFile((folder + "/" + records).c_str(), "rb");
        if (file == nullptr) {
            error = records + " is missing, or not a regular file";
            return false;
        }
        const int64_t size = openFileSize(file);
        std::fclose(file);
        // Each tile has 64 records of 8 bytes, 512 in all, so a level of 5 x 4 tiles needs 10240.
        // A longer file is accepted. A negative size, meaning it could not be read, falls below
        // needed and is refused as well.
        const int64_t needed = l.tilesX * l.tilesZ * tileRecordBytes;
        if (size < needed) {
            error = records + " holds " + std::to_string(size) + " bytes, fewer than the " +
                    std::to_string(needed) + " of its level";
            return false;
        }
    }
    return true;
}

namespace {

// One of a tile's files (or a range of it) read from the folder or fetched, and decoded by
// `decode` (false with why when it refuses). A fetched one that does not decode is counted
// and fetched once more past the disk cache; parts that decode wait in `parts` to be written
// to the disk cache when the whole tile has.
template <typename Decode>
TileRead readPart(const TilePyramid& p, HttpFetcher* fetcher, const std::string& relative,
                  int64_t first, int64_t count, size_t most,
                  std::vector<RemoteTiles::Part>& parts, std::string& error, Decode decode) {
    std::string why;
    if (!p.remote) {
        std::vector<uint8_t> bytes;
        bool read = false;
        // A count of 0 or less means the whole file, bounded by most; otherwise exactly count
        // bytes are read from first.
        if (count <= 0) {
            read = readWholeFile(p.folder + "/" + relative, most, bytes, why);
        } else {
            bytes.resize(static_cast<size_t>(count));
            std::FILE* file = openRegularFile((p.folder + "/" + relative).c_str(), "rb");
            // The order of the tests matters: a file that did not open is not seeked, and a range
            // running past the end fails on the short read.
            read = file != nullptr && seekOpenFile(file, first) &&
                   std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
            if (file != nullptr) std::fclose(file);
            if (!read) why = "bytes " + std::to_string(first) + " on cannot be read";
        }
        if (read && decode(bytes, why)) return TileRead::read;
        error = relative + ": " + why;
        return TileRead::failed;
    }
    if (fetcher == nullptr) {
        error = relative + ": no client to fetch it with";
        return TileRead::failed;
    }
    // Only an answer that arrives and does not decode leads to the second turn. An unreachable
    // server returns at once as later, to be asked again by the caller, and other failures leave
    // the loop with their reason in why.
    for (int attempt = 0; attempt < 2; ++attempt) {
        RemoteTiles::Part part;
        const RemoteTiles::Got got =
            p.remote->get(*fetcher, relative, first, count, most, attempt > 0, part, why);
        if (got == RemoteTiles::Got::later) {
            error = relative + ": " + why;
            return TileRead::later;
        }
        if (got != RemoteTiles::Got::ok) break;
        bool decoded = false;
        {
            // Loader threads share this pyramid, and the lock lets one of them decode a fetched
            // part at a time. The request above stays outside it, so several can be in flight
            // together.
            const std::lock_guard<std::mutex> lock(p.remote->decoding);
            decoded = decode(part.entry.bytes, why);
        }
        if (decoded) {
            // The part is moved to the caller's list and not kept yet, because a later part of the
            // same tile may still fail.
            parts.push_back(std::move(part));
            return TileRead::read;
        }
        ++p.remote->refusals;
        p.remote->forget(part);
        if (attempt > 0) why += ", fetched twice";
    }
    error = relative + ": " + why;
    return TileRead::failed;
}

}  // namespace

// Reads heights, then records, then the texture, and stops at the first that is not read,
// returning its result. In that case out may be partly filled and must not be used.
TileRead TilePyramid::readTile(int32_t level, int64_t tx, int64_t tz, TileData& out,
                               std::string& error, HttpFetcher* fetcher) const {
    // Nothing is range-checked here: the pyramid must have been opened, level must be below
    // index.levels, and tx and tz within that level's tiles.
    const TileLevel& l = levels[static_cast<size_t>(level)];
    std::vector<RemoteTiles::Part> parts;
    // The decoder writes through a bare pointer, so the room for 257 x 257 samples must exist
    // before it runs.
    out.heights.resize(static_cast<size_t>(tileSide) * tileSide);
    TileRead read = readPart(
        *this, fetcher, tileHeightsPath(level, tx, tz), -1, 0, largestTileFileBytes, parts, error,
        [&](const std::vector<uint8_t>& bytes, std::string& why) {
            return decodeGreyPng16(bytes.data(), bytes.size(), tileSide, out.heights.data(), why);
        });
    if (read != TileRead::read) return read;
    // A level's records lie row by row, 512 bytes a tile. With 5 tiles across, tile tx = 2, tz = 1
    // is number 7 and starts at byte 3584.
    read = readPart(*this, fetcher, chunkRecordsPath(level), (tz * l.tilesX + tx) * tileRecordBytes,
                    tileRecordBytes, tileRecordBytes, parts, error,
                    [&](const std::vector<uint8_t>& raw, std::string& why) {
                        for (int32_t k = 0; k < tileChunkCount; ++k) {
                            Chunk& c = out.records[k];
                            c.error = littleFloat(raw.data() + k * chunkRecordBytes);
                            c.low = littleWord(raw.data() + k * chunkRecordBytes + 4);
                            c.high = littleWord(raw.data() + k * chunkRecordBytes + 6);
                            // NaN compares false with everything and would slip past the test for
                            // a negative error, so isfinite is needed. Equal low and high are
                            // allowed, as in a flat chunk.
                            if (!std::isfinite(c.error) || c.error < 0.0f || c.low > c.high) {
                                why = "tile " + std::to_string(tx) + ", " + std::to_string(tz) +
                                      "'s chunk " + std::to_string(k) + " holds no error and box";
                                return false;
                            }
                        }
                        return true;
                    });
    if (read != TileRead::read) return read;
    // out may be reused from an earlier tile, so old texels are cleared; an empty rgb is what a
    // pyramid without texture yields.
    out.rgb.clear();
    if (index.textured) {
        out.rgb.resize(static_cast<size_t>(tileTexels) * tileTexels * 3);
        read = readPart(*this, fetcher, tileTexturePath(level, tx, tz), -1, 0,
                        largestTileFileBytes, parts, error,
                        [&](const std::vector<uint8_t>& bytes, std::string& why) {
                            return decodeRgbJpeg(bytes.data(), bytes.size(), tileTexels,
                                                 out.rgb.data(), why);
                        });
        if (read != TileRead::read) return read;
    }
    // Parts are kept only once the whole tile has decoded. For a folder remote is null, but
    // readPart adds parts only for a server, so the list is empty and the pointer is not followed.
    for (const RemoteTiles::Part& part : parts) remote->keep(part);
    return TileRead::read;
}
