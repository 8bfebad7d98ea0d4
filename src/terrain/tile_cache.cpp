// tile_cache.cpp - the loader thread, and the cache's budget, eviction and texture uploads.
//
// The frame never waits on the disk: the loader reads and decodes on its own thread and hands
// over finished tiles; the frame takes a few of them a frame (their textures are uploaded as
// they are taken, so a frame's uploads are bounded) and otherwise draws what is resident.
// Every walk from the top passes through a tile's parent before it reaches the tile, so a
// parent is never less recently used than its children; eviction still checks that a tile
// has no resident children, so the resident tiles always form a tree from the top levels
// down, and any chunk the walk reaches has its ancestors' tiles in memory.
#include "terrain/tile_cache.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "base/message_line.h"
#include "base/parallel_work.h"

struct TileLoader::Shared {
    const TilePyramid* pyramid = nullptr;
    std::vector<TileRef> queue;
    size_t next = 0;
    std::deque<Loaded> done;
    // The tiles being read or held: not read again when asked for again.
    std::unordered_set<uint64_t> held;
    bool running = false;

    // The next asked-for tile that is not held, marked held; false when none is left.
    bool nextWanted(TileRef& ref) {
        while (next < queue.size()) {
            ref = queue[next++];
            if (held.insert(tileKey(ref.level, ref.tx, ref.tz)).second) return true;
        }
        return false;
    }
    Loaded load(const TileRef& ref) const {
        Loaded loaded;
        loaded.ref = ref;
        loaded.read = pyramid->readTile(ref.level, ref.tx, ref.tz, loaded.data, loaded.error);
        return loaded;
    }
#if !defined(TARVOK_NO_THREADS)
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;

    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] {
                return stopping || (next < queue.size() && done.size() < mostHeld);
            });
            if (stopping) return;
            TileRef ref;
            if (!nextWanted(ref)) continue;
            lock.unlock();
            Loaded loaded = load(ref);
            lock.lock();
            done.push_back(std::move(loaded));
        }
    }
#endif
};

TileLoader::TileLoader() : shared(new Shared()) {}

TileLoader::~TileLoader() { stop(); }

void TileLoader::start(const TilePyramid& pyramid) {
    stop();
    shared->pyramid = &pyramid;
    shared->running = true;
#if !defined(TARVOK_NO_THREADS)
    shared->stopping = false;
    try {
        shared->thread = std::thread([this] { shared->run(); });
    } catch (const std::system_error&) {
        // take() then reads one tile each time it is called.
    }
#endif
}

void TileLoader::stop() {
    if (!shared->running) return;
#if !defined(TARVOK_NO_THREADS)
    if (shared->thread.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(shared->mutex);
            shared->stopping = true;
        }
        shared->wake.notify_all();
        shared->thread.join();
    }
#endif
    shared->running = false;
    shared->queue.clear();
    shared->next = 0;
    shared->done.clear();
    shared->held.clear();
}

void TileLoader::ask(std::vector<TileRef>& wanted) {
#if !defined(TARVOK_NO_THREADS)
    if (shared->thread.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(shared->mutex);
            shared->queue.swap(wanted);
            shared->next = 0;
        }
        shared->wake.notify_one();
        return;
    }
#endif
    shared->queue.swap(wanted);
    shared->next = 0;
}

bool TileLoader::take(Loaded& out) {
    if (!shared->running) return false;
#if !defined(TARVOK_NO_THREADS)
    if (shared->thread.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(shared->mutex);
            if (shared->done.empty()) return false;
            out = std::move(shared->done.front());
            shared->done.pop_front();
            shared->held.erase(tileKey(out.ref.level, out.ref.tx, out.ref.tz));
        }
        shared->wake.notify_one();
        return true;
    }
#endif
    TileRef ref;
    if (!shared->nextWanted(ref)) return false;
    out = shared->load(ref);
    shared->held.erase(tileKey(ref.level, ref.tx, ref.tz));
    return true;
}

TileCache::TileCache() = default;

TileCache::~TileCache() { clear(); }

int64_t TileCache::tileBytes(bool textured) {
    const int64_t heights = int64_t{tileSide} * tileSide * 2;
    const int64_t texture = textured ? int64_t{tileTexels} * tileTexels * 4 : 0;
    return heights + tileRecordBytes + texture;
}

bool TileCache::open(const TilePyramid& pyramid, int64_t budget, std::string& error) {
    clear();
    this->pyramid = &pyramid;
    this->budget = budget;
    for (int32_t level = pyramid.index.levels - 1; level >= 0; --level) {
        const TileLevel& l = pyramid.levels[static_cast<size_t>(level)];
        if (l.tilesX * l.tilesZ > TilePyramid::topLevelTiles) break;
        for (int64_t tz = 0; tz < l.tilesZ; ++tz) {
            for (int64_t tx = 0; tx < l.tilesX; ++tx) {
                TileLoader::Loaded loaded;
                loaded.ref = TileRef{level, tx, tz};
                loaded.read = pyramid.readTile(level, tx, tz, loaded.data, loaded.error);
                if (!loaded.read) {
                    error = loaded.error;
                    clear();
                    return false;
                }
                keep(loaded, true);
            }
        }
    }
    loader.start(pyramid);
    return true;
}

void TileCache::clear() {
    loader.stop();
    lists.clear();
    for (auto& entry : tiles) {
        if (entry.second.texture != 0) glDeleteTextures(1, &entry.second.texture);
    }
    tiles.clear();
    failed.clear();
    wishes.clear();
    bytes = 0;
    walk = 0;
    evicted = 0;
    pyramid = nullptr;
}

ResidentTile* TileCache::find(int32_t level, int64_t tx, int64_t tz) {
    const auto found = tiles.find(tileKey(level, tx, tz));
    return found == tiles.end() ? nullptr : &found->second;
}

void TileCache::keep(TileLoader::Loaded& loaded, bool top) {
    const uint64_t key = tileKey(loaded.ref.level, loaded.ref.tx, loaded.ref.tz);
    lists.dropOwner(key);
    ResidentTile& tile = tiles[key];
    tile.ref = loaded.ref;
    tile.heights = std::move(loaded.data.heights);
    std::copy(loaded.data.records, loaded.data.records + tileChunkCount, tile.records);
    tile.top = top;
    tile.lastUsed = walk;
    if (!loaded.data.rgb.empty()) {
        glGenTextures(1, &tile.texture);
        glBindTexture(GL_TEXTURE_2D, tile.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        // Rows of 768 bytes: the default unpack alignment of 4 takes them as they are.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, tileTexels, tileTexels, 0, GL_RGB,
                     GL_UNSIGNED_BYTE, loaded.data.rgb.data());
    }
    bytes += tileBytes(pyramid->index.textured);
    if (loaded.ref.level + 1 < pyramid->index.levels) {
        ResidentTile* parent = find(loaded.ref.level + 1, loaded.ref.tx / 2, loaded.ref.tz / 2);
        if (parent != nullptr) ++parent->residentChildren;
    }
}

bool TileCache::evictOne() {
    ResidentTile* victim = nullptr;
    for (auto& entry : tiles) {
        ResidentTile& t = entry.second;
        if (t.top || t.residentChildren > 0 || t.lastUsed >= walk) continue;
        if (victim == nullptr || t.lastUsed < victim->lastUsed ||
            (t.lastUsed == victim->lastUsed && t.ref.level < victim->ref.level)) {
            victim = &t;
        }
    }
    if (victim == nullptr) return false;
    const TileRef ref = victim->ref;
    if (victim->texture != 0) glDeleteTextures(1, &victim->texture);
    ResidentTile* parent = find(ref.level + 1, ref.tx / 2, ref.tz / 2);
    if (parent != nullptr) --parent->residentChildren;
    lists.dropOwner(tileKey(ref.level, ref.tx, ref.tz));
    tiles.erase(tileKey(ref.level, ref.tx, ref.tz));
    bytes -= tileBytes(pyramid->index.textured);
    ++evicted;
    return true;
}

void TileCache::takeLoaded(int uploads) {
    if (pyramid == nullptr) return;
    TileLoader::Loaded loaded;
    for (int taken = 0; taken < uploads && loader.take(loaded);) {
        const TileRef& ref = loaded.ref;
        const uint64_t key = tileKey(ref.level, ref.tx, ref.tz);
        if (!loaded.read) {
            if (failed.insert(key).second) {
                reportProblem("tile pyramid %s: %s; its area stays drawn from a coarser tile",
                              pyramid->folder.c_str(), loaded.error.c_str());
            }
            continue;
        }
        // Its parent was resident when it was asked for, but may have gone since: the walk
        // could not reach it now.
        if (tiles.count(key) != 0 || find(ref.level + 1, ref.tx / 2, ref.tz / 2) == nullptr) {
            continue;
        }
        const int64_t size = tileBytes(pyramid->index.textured);
        bool room = true;
        while (room && bytes + size > budget) room = evictOne();
        if (!room) continue;
        keep(loaded, false);
        ++taken;
    }
}

void TileCache::wish(const TileRef& ref, float depth) {
    if (failed.count(tileKey(ref.level, ref.tx, ref.tz)) != 0) return;
    wishes.push_back(Wish{ref, depth});
}

void TileCache::sendWishes() {
    if (pyramid == nullptr) return;
    std::sort(wishes.begin(), wishes.end(), [](const Wish& a, const Wish& b) {
        if (a.ref.level != b.ref.level) return a.ref.level > b.ref.level;
        return a.depth < b.depth;
    });
    const int64_t size = tileBytes(pyramid->index.textured);
    int64_t free = budget - bytes;
    for (const auto& entry : tiles) {
        if (!entry.second.top && entry.second.lastUsed < walk) free += size;
    }
    const int64_t room = std::max<int64_t>(free / size, 0);
    wanted.clear();
    asked.clear();
    for (const Wish& w : wishes) {
        if (static_cast<int64_t>(wanted.size()) >= room) break;
        if (asked.set(tileKey(w.ref.level, w.ref.tx, w.ref.tz), 0.0f)) wanted.push_back(w.ref);
    }
    wishes.clear();
    loader.ask(wanted);
}
