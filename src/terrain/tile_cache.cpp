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
    HttpFetcher* ownFetcher = nullptr;  // the calling thread's, without threads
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
    Loaded load(const TileRef& ref, HttpFetcher* fetcher) const {
        Loaded loaded;
        loaded.ref = ref;
        loaded.read =
            pyramid->readTile(ref.level, ref.tx, ref.tz, loaded.data, loaded.error, fetcher);
        return loaded;
    }
#if !defined(TARVOK_NO_THREADS)
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    size_t reading = 0;
    std::vector<std::thread> threads;

    void run() {
        // Each thread its own client: a connection kept alive is one thread's.
        std::unique_ptr<HttpFetcher> fetcher;
        if (pyramid->remote) fetcher.reset(new HttpFetcher());
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] {
                return stopping || (next < queue.size() && done.size() + reading < mostHeld);
            });
            if (stopping) return;
            TileRef ref;
            if (!nextWanted(ref)) continue;
            ++reading;
            lock.unlock();
            Loaded loaded = load(ref, fetcher.get());
            lock.lock();
            --reading;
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
    shared->reading = 0;
    const int count = pyramid.remote ? fetchingThreads : 1;
    try {
        for (int n = 0; n < count; ++n) shared->threads.emplace_back([this] { shared->run(); });
    } catch (const std::system_error&) {
        // Fewer threads; with none, take() reads one tile each time it is called.
    }
    if (!shared->threads.empty()) return;
#endif
    if (pyramid.remote) shared->ownFetcher = new HttpFetcher();
}

void TileLoader::stop() {
    if (!shared->running) return;
    if (shared->pyramid->remote) shared->pyramid->remote->cancel();
#if !defined(TARVOK_NO_THREADS)
    if (!shared->threads.empty()) {
        {
            const std::lock_guard<std::mutex> lock(shared->mutex);
            shared->stopping = true;
        }
        shared->wake.notify_all();
        for (std::thread& thread : shared->threads) thread.join();
        shared->threads.clear();
    }
#endif
    if (shared->pyramid->remote) shared->pyramid->remote->resume();
    delete shared->ownFetcher;
    shared->ownFetcher = nullptr;
    shared->running = false;
    shared->queue.clear();
    shared->next = 0;
    shared->done.clear();
    shared->held.clear();
}

void TileLoader::ask(std::vector<TileRef>& wanted) {
#if !defined(TARVOK_NO_THREADS)
    if (!shared->threads.empty()) {
        {
            const std::lock_guard<std::mutex> lock(shared->mutex);
            shared->queue.swap(wanted);
            shared->next = 0;
        }
        shared->wake.notify_all();
        return;
    }
#endif
    shared->queue.swap(wanted);
    shared->next = 0;
}

bool TileLoader::take(Loaded& out) {
    if (!shared->running) return false;
#if !defined(TARVOK_NO_THREADS)
    if (!shared->threads.empty()) {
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
    out = shared->load(ref, shared->ownFetcher);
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

TileRead TileCache::readTop(const TilePyramid& pyramid, HttpFetcher* fetcher,
                           std::vector<TileLoader::Loaded>& top, std::string& error) {
    top.clear();
    for (int32_t level = pyramid.index.levels - 1; level >= 0; --level) {
        const TileLevel& l = pyramid.levels[static_cast<size_t>(level)];
        if (l.tilesX * l.tilesZ > TilePyramid::topLevelTiles) break;
        for (int64_t tz = 0; tz < l.tilesZ; ++tz) {
            for (int64_t tx = 0; tx < l.tilesX; ++tx) {
                top.emplace_back();
                top.back().ref = TileRef{level, tx, tz};
            }
        }
    }
    const auto read = [&](TileLoader::Loaded& loaded, HttpFetcher* with) {
        loaded.read = pyramid.readTile(loaded.ref.level, loaded.ref.tx, loaded.ref.tz,
                                       loaded.data, loaded.error, with);
    };
#if !defined(TARVOK_NO_THREADS)
    // From a server, as many requests in flight as the loader keeps, each thread with its
    // own client: the first frame waits on the slowest of a few, not on the sum of them all.
    if (pyramid.remote) {
        std::atomic<size_t> next{0};
        const auto work = [&](HttpFetcher* with) {
            for (size_t k = next++; k < top.size(); k = next++) read(top[k], with);
        };
        std::vector<std::thread> helpers;
        std::vector<std::unique_ptr<HttpFetcher>> fetchers;
        try {
            for (int n = 1; n < TileLoader::fetchingThreads; ++n) {
                fetchers.emplace_back(new HttpFetcher());
                HttpFetcher* with = fetchers.back().get();
                helpers.emplace_back([&work, with] { work(with); });
            }
        } catch (const std::system_error&) {
            // Fewer helpers: this thread reads what they leave.
        }
        work(fetcher);
        for (std::thread& helper : helpers) helper.join();
    }
#endif
    // What no helper read (all of a folder's), in order; the first fault is the one said.
    for (TileLoader::Loaded& loaded : top) {
        if (loaded.error.empty() && loaded.read != TileRead::read) read(loaded, fetcher);
        if (loaded.read != TileRead::read) {
            error = loaded.error;
            const TileRead failed = loaded.read;
            top.clear();
            return failed;
        }
    }
    return TileRead::read;
}

bool TileCache::open(const TilePyramid& pyramid, int64_t budget, std::string& error) {
    clear();
    std::vector<TileLoader::Loaded> top;
    std::unique_ptr<HttpFetcher> fetcher;
    if (pyramid.remote) fetcher.reset(new HttpFetcher());
    if (readTop(pyramid, fetcher.get(), top, error) != TileRead::read) return false;
    adopt(pyramid, budget, top);
    return true;
}

void TileCache::adopt(const TilePyramid& pyramid, int64_t budget,
                      std::vector<TileLoader::Loaded>& top) {
    clear();
    this->pyramid = &pyramid;
    this->budget = budget;
    for (TileLoader::Loaded& loaded : top) keep(loaded, true);
    top.clear();
    loader.start(pyramid);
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
    std::string news;
    while (pyramid->remote && pyramid->remote->takeNews(news)) {
        reportProblem("tile pyramid %s: %s", pyramid->name().c_str(), news.c_str());
    }
    TileLoader::Loaded loaded;
    for (int taken = 0; taken < uploads && loader.take(loaded);) {
        const TileRef& ref = loaded.ref;
        const uint64_t key = tileKey(ref.level, ref.tx, ref.tz);
        if (loaded.read == TileRead::later) continue;
        if (loaded.read == TileRead::failed) {
            if (failed.insert(key).second) {
                reportProblem("tile pyramid %s: %s; its area stays drawn from a coarser tile",
                              pyramid->name().c_str(), loaded.error.c_str());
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
