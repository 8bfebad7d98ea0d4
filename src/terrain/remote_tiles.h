// remote_tiles.h - a tile pyramid's files fetched from a web server (tiles=http://...): the
// address checked, each file asked of the disk cache first and of the server otherwise, and
// the server's state (reachable or not) followed for the user's lines.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "net/http_fetch.h"
#include "terrain/tile_disk_cache.h"

// Whether `text` names a pyramid on a web server (it starts with http:// or https://).
bool isTileUrl(const char* text);

// The pyramid's address without what a message must not show: a user name and password
// become "...@"; what is not an address comes back as it is.
std::string urlWithoutCredentials(const std::string& url);

// Checks a pyramid's address: http:// or https://, a host, no user name or password, no query
// or fragment, nothing but printable ASCII without spaces. `base` is it without the trailing
// slashes, `origin` the scheme, host and port (lower-case). False, with `error` one phrase.
bool parseTileUrl(const std::string& url, std::string& base, std::string& origin,
                  std::string& error);

class RemoteTiles {
public:
    enum class Got {
        ok,         // `bytes` hold the file (or its range)
        missing,    // the server has no such file
        later,      // the server cannot be reached now, and the disk holds no copy
        refused,    // the server answered with an error, or a response that cannot be a tile
    };
    struct Part {
        std::string key;
        bool fetched = false;  // came from the server (or was confirmed by it): kept() writes it
        DiskEntry entry;
    };

    // Takes a checked address (parseTileUrl) and the disk cache's folder (empty: none).
    void open(const std::string& base, const std::string& origin, const std::string& folder,
              int64_t diskBound);
    // The file at `relative` (built from the index's numbers only) or bytes [first, first +
    // count) of it when count > 0; at most `most` bytes. From the disk cache, without a
    // request, when it holds the file as fetched under the current index; otherwise asked of
    // the server with the validators of any copy held (a 304 takes the copy). `fresh` skips
    // the disk's copy (a copy that did not decode). While the server cannot be reached,
    // requests wait their turn with a back-off, one thread trying at a time, and a copy on
    // disk of any age is taken; cancel() ends the waits and the requests.
    Got get(HttpFetcher& fetcher, const std::string& relative, int64_t first, int64_t count,
            size_t most, bool fresh, Part& part, std::string& why);
    // Writes a part that decoded to the disk cache, under the current generation.
    void keep(const Part& part);
    // Drops a part's copy from the disk (it did not decode).
    void forget(const Part& part);

    // The index's validators: set once the index is read; tiles fetched under another one are
    // confirmed with the server before they are used.
    std::string generation;

    void cancel();
    void resume();
    const std::atomic<bool>& cancelled() const { return cancelling; }
    // The lines to show since the last call: the server lost, the server back.
    bool takeNews(std::string& line);
    // Forget the state a failed opening left (the server seen as lost).
    void resetState();

    std::string base;
    std::string origin;
    TileDiskCache disk;
    std::atomic<int64_t> requests{0};
    std::atomic<int64_t> wireBytes{0};
    std::atomic<int64_t> diskHits{0};
    std::atomic<int64_t> lookups{0};  // files asked for, from the disk or the server
    std::atomic<int64_t> refusals{0}; // responses the decoder refused
    // Held while a loader thread decodes: the threads overlap their requests, not their
    // decoding, so the viewer takes no more of the cores than from a folder.
    std::mutex decoding;

private:
    using Clock = std::chrono::steady_clock;
    bool waitTurn();
    void lost(const std::string& why);
    void answered();

    std::atomic<bool> cancelling{false};
    std::mutex mutex;
    std::condition_variable wake;
    bool reachable = true;
    bool probing = false;  // a thread was let through to try the server again
    Clock::duration backOff{};
    Clock::time_point nextTry{};
    std::deque<std::string> news;
};
