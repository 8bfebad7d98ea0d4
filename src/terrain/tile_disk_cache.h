// tile_disk_cache.h - the tiles of pyramids served over HTTP kept on disk, beside the memory
// cache, so that a second flight over the same area asks the network for nothing: a folder of
// files, one a response, named by a hash of the address they came from and bounded in bytes,
// the least recently used going first.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// What a file holds: the response's bytes and validators, and the validator of the index the
// tile was fetched under (`generation`, RemoteTiles).
struct DiskEntry {
    std::vector<uint8_t> bytes;
    std::string etag;
    std::string lastModified;
    std::string generation;
};

class TileDiskCache {
public:
    // 1 GiB: some ten thousand tiles of a textured pyramid, a few long flights.
    static constexpr int64_t defaultBound = int64_t{1} << 30;

    // Takes `folder` (made when missing) and counts what it holds; evicts down to `bound`.
    // False, with the cache then holding nothing and keeping nothing, when the folder cannot be
    // made; the viewer then fetches every tile.
    bool open(const std::string& folder, int64_t bound);
    // The entry of `key` (an address), when one is held whose key is `key` exactly and whose
    // bytes are at most `most`; marks it used. Safe from several threads.
    bool read(const std::string& key, size_t most, DiskEntry& entry);
    // Keeps `entry` under `key`, replacing any earlier one, then evicts the least recently
    // used entries while the folder holds more than the bound. A file that cannot be written
    // is left out without a word: the tile is fetched again next time.
    void write(const std::string& key, const DiskEntry& entry);
    void forget(const std::string& key);

    int64_t bytes();
    // The file's name of a key: 16 hex digits of its 64-bit FNV-1a hash, ".tile".
    static std::string fileName(const std::string& key);

private:
    struct Held {
        int64_t size = 0;
        uint64_t used = 0;
    };
    void evictOver();

    std::mutex mutex;
    std::string folder;
    int64_t bound = 0;
    int64_t total = 0;
    uint64_t clock = 0;
    uint64_t parts = 0;
    bool usable = false;
    std::unordered_map<std::string, Held> held;  // by file name
};

// The folder the viewer keeps its disk cache of tiles in: $XDG_CACHE_HOME/tarvok/tiles, or
// ~/.cache/tarvok/tiles, on Linux; %LOCALAPPDATA%\tarvok\tiles on Windows. Empty when the
// environment names no such place.
std::string tileCacheFolder();
