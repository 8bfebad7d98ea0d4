// tile_cache.h - the tiles of a pyramid held in memory within a budget, and the loader thread
// that reads and decodes the ones the frames ask for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/opengl.h"
#include "terrain/chunk_lists.h"
#include "terrain/key_table.h"
#include "terrain/tile_pyramid.h"

// A tile's level and place, packed into one key (tile_pyramid.h bounds the places to fit).
inline uint64_t tileKey(int32_t level, int64_t tx, int64_t tz) {
    return uint64_t(uint32_t(level)) << 58 | uint64_t(tz) << 29 | uint64_t(tx);
}

struct TileRef {
    int32_t level = 0;
    int64_t tx = 0;
    int64_t tz = 0;
};

// A tile in memory: its heights and records, and its texture object (0 in a pyramid without
// texture).
struct ResidentTile {
    TileRef ref;
    std::vector<uint16_t> heights;
    Chunk records[tileChunkCount];
    GLuint texture = 0;
    int64_t lastUsed = 0;           // the last walk that stepped into or drew from it
    int32_t residentChildren = 0;   // of the four tiles below it
    bool top = false;               // read at opening and never evicted
};

// Reads and decodes, on a thread of its own (several for a pyramid on a server, each with its
// own HTTP client, so that that many requests are in flight), the tiles it was last asked
// for, in the order asked; holds at most a few decoded tiles until they are taken. Without a
// thread (the system would not start one) it reads one tile each time it is asked to take
// one.
class TileLoader {
public:
    TileLoader();
    ~TileLoader();
    TileLoader(const TileLoader&) = delete;
    TileLoader& operator=(const TileLoader&) = delete;

    // Starts the threads on `pyramid`, which must outlive them (until stop).
    void start(const TilePyramid& pyramid);
    // Stops the threads and joins them, dropping what they held; a tile being read from a
    // folder is finished first, a request to a server is cancelled. Nothing happens when it
    // is not running.
    void stop();
    // Replaces what is wanted: `wanted` in order, the first most wanted. Tiles being read or
    // held are not read again.
    void ask(std::vector<TileRef>& wanted);
    struct Loaded {
        TileRef ref;
        TileRead read = TileRead::failed;
        std::string error;  // when not read: the file at fault and why
        TileData data;
    };
    // Takes the oldest decoded tile; false when none is held.
    bool take(Loaded& out);

    // The decoded tiles held at most, waiting to be taken.
    static constexpr size_t mostHeld = 8;
    // The requests in flight at most to a server: a few, as a browser keeps to one host.
    static constexpr int fetchingThreads = 4;

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
};

class TileCache {
public:
    TileCache();
    ~TileCache();
    TileCache(const TileCache&) = delete;
    TileCache& operator=(const TileCache&) = delete;

    // Reads the top levels' tiles (every level of at most TilePyramid::topLevelTiles) from
    // `pyramid`, which must outlive the cache's use of it, and starts the loader. False, with
    // `error` naming the tile at fault, when one of them cannot be read. `budget` is in bytes.
    bool open(const TilePyramid& pyramid, int64_t budget, std::string& error);
    // The two halves of open: the top tiles read and decoded (no GL: any thread; `fetcher`
    // for a pyramid on a server), then kept (their textures made) and the loader started.
    static TileRead readTop(const TilePyramid& pyramid, HttpFetcher* fetcher,
                            std::vector<TileLoader::Loaded>& top, std::string& error);
    void adopt(const TilePyramid& pyramid, int64_t budget, std::vector<TileLoader::Loaded>& top);
    // Joins the loader and lets go of every tile and texture (the GL context must be current
    // where textures were made).
    void clear();

    // The bytes a tile takes: heights, records, and its texture's GL memory (4 bytes a texel).
    static int64_t tileBytes(bool textured);

    // The tile, or null when it is not resident.
    ResidentTile* find(int32_t level, int64_t tx, int64_t tz);

    // Takes what the loader has decoded, up to `uploads` tiles (each one texture upload):
    // a tile that could not be read is named in one line on standard error, once, and never
    // asked for again (one the server could not be reached for is asked for again later; the
    // server's loss and return are each one line); a sound one is kept when its parent is resident and room can be made
    // within the budget by evicting tiles the last walk did not use (least recently used
    // first, never a tile with resident children nor a top one), else dropped.
    void takeLoaded(int uploads);
    // Starts a walk: tiles the walk uses get its number.
    void beginWalk() { ++walk; }
    void use(ResidentTile& tile) { tile.lastUsed = walk; }
    // Notes that the walk wants tile `ref` (not resident), at `depth` from the eye.
    void wish(const TileRef& ref, float depth);
    // After the walk: asks the loader for the wished tiles, coarsest first and then nearest,
    // as many as the budget has room for once the tiles this walk did not use are evicted.
    void sendWishes();

    const TilePyramid* pyramid = nullptr;
    int64_t budget = 0;
    int64_t bytes = 0;
    int64_t walk = 0;
    int64_t evicted = 0;  // tiles evicted since opening
    std::unordered_map<uint64_t, ResidentTile> tiles;
    std::unordered_set<uint64_t> failed;
    // The resident tiles' chunk grids as display lists, each owned by its tile's key: a
    // tile's lists are deleted when it is evicted or taken in again, and all of them by clear.
    ChunkLists lists;

private:
    // Evicts the least recently used tile the last walk did not use; false when none can go.
    bool evictOne();
    void keep(TileLoader::Loaded& loaded, bool top);

    struct Wish {
        TileRef ref;
        float depth;
    };
    // Kept across frames with their storage: a frame that wishes for tiles allocates nothing
    // once they have grown (wanted trades its storage with the loader's queue).
    std::vector<Wish> wishes;
    std::vector<TileRef> wanted;
    KeyTable asked;  // the tiles in wanted
    TileLoader loader;
};
