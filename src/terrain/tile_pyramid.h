// tile_pyramid.h - a tile pyramid on disk (docs/tiles.md): its index read strictly, its
// levels, and one tile's heights, chunk records and texture read and decoded from its files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "terrain/chunk_quadtree.h"
#include "terrain/remote_tiles.h"
#include "terrain/tile_layout.h"

// The largest side an index may give: chunk columns and rows of every level then fit the
// 29 bits a chunk's key gives each (tiled_terrain.cpp), and the levels the 32 the frame
// counts take.
inline constexpr int64_t largestPyramidSide = (int64_t{chunkQuads} << 29) + 1;
// The longest index the reader takes, and the longest line (docs/tiles.md).
inline constexpr size_t largestTileIndexBytes = 65536;
inline constexpr size_t longestTileIndexLine = 255;

// What tiles.txt says.
struct TileIndex {
    int64_t width = 0;
    int64_t depth = 0;
    int32_t levels = 0;
    bool textured = false;
    double texels = 0.0;  // texels a sample at level 0
    uint16_t low = 0;
    uint16_t high = 0;
};

// Parses the index's text. False, with `error` one phrase naming the line or the name at
// fault, for a first line other than tileIndexFirstLine, a line that is not name=value or is
// longer than longestTileIndexLine, a text that does not end with a line's end (a truncated
// file), a known name missing, given twice or with a value out of range, or levels that are
// not the quadtree's for the size. Names it does not know are ignored.
bool parseTileIndex(const char* text, size_t length, TileIndex& index, std::string& error);

// One level's grid of chunks (those that hold some of the map) and of tiles.
struct TileLevel {
    int64_t step = 1;     // samples from one vertex to the next: 2^L
    int64_t span = 0;     // samples a chunk covers along each side
    int64_t chunksX = 0;
    int64_t chunksZ = 0;
    int64_t tilesX = 0;
    int64_t tilesZ = 0;
};

// A tile as read from its files: tileSide x tileSide heights row after row, its chunks'
// records (local cz, then cx), and, in a textured pyramid, tileTexels x tileTexels RGB texels.
struct TileData {
    std::vector<uint16_t> heights;
    Chunk records[tileChunkCount];
    std::vector<uint8_t> rgb;
};

// What became of a tile's reading.
enum class TileRead {
    read,
    failed,  // a file missing, refused or not decoding: it will not do better later
    later,   // the server cannot be reached now: ask again
};

class TilePyramid {
public:
    // Reads folder/tiles.txt and checks that every level's chunk records are long enough;
    // `folder` may be an http:// or https:// address (isTileUrl), whose index is fetched with
    // `fetcher` (null: taken as a folder's name), whose files are then kept in the disk cache
    // in `cacheFolder` (empty: none), and whose record files are checked tile by tile as
    // their tiles come. False, with `error`
    // one phrase saying what is wrong, when the index cannot be read or parsed, the address
    // is refused, or a record file is missing or too short for its level; `later` then says
    // whether the server could not be reached (the opening may be tried again).
    bool open(const std::string& folder, std::string& error);
    bool open(const std::string& folder, const std::string& cacheFolder, HttpFetcher* fetcher,
              std::string& error, bool& later);
    // Reads and decodes tile (level, tx, tz), fetching with `fetcher` (null for a folder) from
    // a server. Failed, with `error` naming the file at fault and why, when a file is missing,
    // unreadable or too large, an image does not decode to the layout's size and kind (a
    // fetched one is fetched once more past the disk cache first), or a record is no number
    // (an error below 0 or not finite, a box upside down); later when the server cannot be
    // reached. Safe to call from several threads at once, each with its own fetcher.
    TileRead readTile(int32_t level, int64_t tx, int64_t tz, TileData& out, std::string& error,
                      HttpFetcher* fetcher = nullptr) const;
    // Where the files come from, for messages: the folder, or the address without any
    // credentials.
    const std::string& name() const { return shownName; }

    // The levels whose tiles opening reads and the cache keeps: those of at most this many.
    static constexpr int64_t topLevelTiles = 4;

    std::string folder;
    TileIndex index;
    std::vector<TileLevel> levels;  // level 0 first
    // The server and disk cache of a pyramid fetched over HTTP; null for a folder.
    std::unique_ptr<RemoteTiles> remote;

private:
    bool setLevels(std::string& error);
    std::string shownName;
};
