// tiled_terrain.cpp - the paged terrain's opening, its choice of chunks and its draw.
//
// The choice is the in-memory terrain's walk (chunk_choice.h) over the records of the
// resident tiles; the skirts are those of chunk_drawing.cpp, and the chunks chosen beside a
// chunk are found in the walk's own record (walked) rather than in a grid of the map's
// level-0 chunks, which a pyramid of any size could not afford: across an edge, the chunk of
// the same level was chosen, or stepped through (its chosen descendants along the edge are
// across), or neither (then the first of its ancestors the walk met was chosen, or the place
// lay outside the view).
#include "terrain/tiled_terrain.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/message_line.h"
#include "base/parallel_work.h"
#include "terrain/chunk_choice.h"
#include "terrain/chunk_drawing.h"
#include "terrain/surface_height.h"
#include "terrain/chunk_errors.h"
#include "terrain/terrain.h"
#include "visibility/frustum.h"

namespace {

uint64_t chunkKey(const ChunkRef& c) {
    return uint64_t(uint32_t(c.level)) << 58 | uint64_t(uint32_t(c.cz)) << 29 |
           uint64_t(uint32_t(c.cx));
}

// How many levels finer than a chunk's own its texture may come from: the chunk then lies in
// one tile of that level, and its 32 quads a side span up to 256 texels.
const int32_t finerTextureLevels = 3;

// Where a chunk's record and heights lie in its tile.
int32_t localChunk(const ChunkRef& c) {
    return (c.cz % tileChunks) * tileChunks + c.cx % tileChunks;
}

// The least depth of the box in front of the eye, and never less than the near plane's.
double depthSeen(const float low[3], const float high[3], const LodView& view) {
    double nearest = std::numeric_limits<double>::max();
    for (int corner = 0; corner < 8; ++corner) {
        double depth = view.depthRow[3];
        for (int a = 0; a < 3; ++a) {
            depth += double(view.depthRow[a]) * ((corner >> a & 1) != 0 ? high[a] : low[a]);
        }
        nearest = std::min(nearest, depth);
    }
    return std::max(nearest, double(view.nearDepth));
}

// The pyramid as the shared walk sees it.
struct TiledChoice {
    TiledTerrain& t;
    const LodView& view;

    ResidentTile& tileOf(const ChunkRef& c) const {
        return *t.cache.find(c.level, c.cx / tileChunks, c.cz / tileChunks);
    }
    const Chunk& record(const ChunkRef& c) const { return tileOf(c).records[localChunk(c)]; }
    int64_t column(int32_t level, int64_t cx, int32_t i) const {
        const TileLevel& l = t.pyramid.levels[static_cast<size_t>(level)];
        return std::min(cx * l.span + i * l.step, t.pyramid.index.width - 1);
    }
    int64_t row(int32_t level, int64_t cz, int32_t j) const {
        const TileLevel& l = t.pyramid.levels[static_cast<size_t>(level)];
        return std::min(cz * l.span + j * l.step, t.pyramid.index.depth - 1);
    }
    void boxOf(const ChunkRef& c, float low[3], float high[3]) const {
        const Chunk& k = record(c);
        low[0] = static_cast<float>(double(column(c.level, c.cx, 0)) * t.scaleX);
        high[0] = static_cast<float>(double(column(c.level, c.cx, chunkQuads)) * t.scaleX);
        low[1] = static_cast<float>(k.low) * t.vertical;
        high[1] = static_cast<float>(k.high) * t.vertical;
        low[2] = static_cast<float>(double(row(c.level, c.cz, 0)) * t.scaleZ);
        high[2] = static_cast<float>(double(row(c.level, c.cz, chunkQuads)) * t.scaleZ);
    }
    int64_t chunksX(int32_t level) const {
        return t.pyramid.levels[static_cast<size_t>(level)].chunksX;
    }
    int64_t chunksZ(int32_t level) const {
        return t.pyramid.levels[static_cast<size_t>(level)].chunksZ;
    }
    // The texture rule: whether texels of `level` over the box are seen larger than
    // texelPixels.
    bool texelsTooLarge(int32_t level, const float low[3], const float high[3]) const {
        if (!(t.texelPixels > 0.0f) || !t.pyramid.index.textured) return false;
        const double step = double(t.pyramid.levels[static_cast<size_t>(level)].step);
        const double texel = step / t.pyramid.index.texels * std::max(t.scaleX, t.scaleZ);
        return texel * view.scale / depthSeen(low, high, view) > t.texelPixels;
    }
    // The error rule, and the texture rule where the texture it wants is finer than a
    // chunk's own tile level can reach (finerTextureLevels below it).
    bool wantsChildren(const ChunkRef& c, const float low[3], const float high[3]) const {
        if (screenErrorOf(record(c).error, t.vertical, low, high, view) > t.pixels) return true;
        const int32_t finest = c.level - finerTextureLevels;
        return finest > 0 && texelsTooLarge(finest, low, high);
    }
    // The tile at `level` over chunk c's place (a level at or below c's, at most
    // finerTextureLevels below, so that one tile covers the chunk).
    TileRef tileOver(const ChunkRef& c, int32_t level) const {
        const int32_t down = c.level - level;
        return TileRef{level, (int64_t{c.cx} << down) / tileChunks,
                       (int64_t{c.cz} << down) / tileChunks};
    }
    bool refines(const ChunkRef& c) {
        if (c.level == 0) return false;
        float low[3];
        float high[3];
        boxOf(c, low, high);
        if (!wantsChildren(c, low, high)) return false;
        const TileRef below = tileOver(c, c.level - 1);
        ResidentTile* children = t.cache.find(below.level, below.tx, below.tz);
        if (children == nullptr) {
            t.cache.wish(below, static_cast<float>(depthSeen(low, high, view)));
            ++t.coarserThanWanted;
            return false;
        }
        t.cache.use(*children);
        t.walked.set(chunkKey(c), -1.0f);
        return true;
    }
    // Chooses c, textured from the coarsest resident tile over it whose texels are seen
    // small enough, down to finerTextureLevels below its own; the next finer tile is asked
    // for while the one wanted is not resident.
    void choose(const ChunkRef& c) {
        ResidentTile& own = tileOf(c);
        t.cache.use(own);
        t.walked.set(chunkKey(c), record(c).error);
        t.selection.push_back(c);
        ResidentTile* texture = &own;
        if (t.pyramid.index.textured && c.level > 0) {
            float low[3];
            float high[3];
            boxOf(c, low, high);
            const int32_t finest = std::max(c.level - finerTextureLevels, 0);
            for (int32_t level = c.level; level > finest && texelsTooLarge(level, low, high);
                 --level) {
                const TileRef finer = tileOver(c, level - 1);
                ResidentTile* found = t.cache.find(finer.level, finer.tx, finer.tz);
                if (found == nullptr) {
                    t.cache.wish(finer, static_cast<float>(depthSeen(low, high, view)));
                    ++t.coarserThanWanted;
                    break;
                }
                t.cache.use(*found);
                texture = found;
            }
        }
        t.textures.push_back(texture);
    }
};

// What the walk did with chunk c: chose it (its error), stepped through it (-1), or never
// reached it.
bool walkedAs(const TiledTerrain& t, const ChunkRef& c, float& value) {
    const float* found = t.walked.find(chunkKey(c));
    if (found == nullptr) return false;
    value = *found;
    return true;
}

// The largest error of the chosen descendants of n along its side that faces edge e of the
// chunk beside it; `any` set when there is one.
float finerAcross(const TiledTerrain& t, const ChunkRef& n, int32_t e, bool& any) {
    float value = 0.0f;
    if (!walkedAs(t, n, value)) return 0.0f;
    if (value >= 0.0f) {
        any = true;
        return value;
    }
    const int32_t below = n.level - 1;
    const TileLevel& l = t.pyramid.levels[static_cast<size_t>(below)];
    const int64_t x0 = e == edgeX1 ? 2 * int64_t{n.cx} : 2 * int64_t{n.cx} + (e == edgeX0);
    const int64_t z0 = e == edgeZ1 ? 2 * int64_t{n.cz} : 2 * int64_t{n.cz} + (e == edgeZ0);
    const int64_t x1 = e == edgeX0 || e == edgeX1 ? x0 + 1 : std::min(x0 + 2, l.chunksX);
    const int64_t z1 = e == edgeZ0 || e == edgeZ1 ? z0 + 1 : std::min(z0 + 2, l.chunksZ);
    float most = 0.0f;
    for (int64_t z = z0; z < std::min(z1, l.chunksZ); ++z) {
        for (int64_t x = x0; x < std::min(x1, l.chunksX); ++x) {
            const ChunkRef child{below, static_cast<int32_t>(x), static_cast<int32_t>(z)};
            most = std::max(most, finerAcross(t, child, e, any));
        }
    }
    return most;
}

// The edges of chosen chunk c that hang a skirt (a chunk of another level chosen across),
// and across each the largest error of those chunks.
uint32_t edgesAcross(const TiledTerrain& t, const ChunkRef& c, float across[chunkEdges]) {
    const TileLevel& l = t.pyramid.levels[static_cast<size_t>(c.level)];
    uint32_t edges = 0;
    for (int32_t e = 0; e < chunkEdges; ++e) {
        across[e] = 0.0f;
        ChunkRef n = c;
        switch (e) {
        case edgeX0: n.cx -= 1; break;
        case edgeX1: n.cx += 1; break;
        case edgeZ0: n.cz -= 1; break;
        default: n.cz += 1; break;
        }
        if (n.cx < 0 || n.cz < 0 || n.cx >= l.chunksX || n.cz >= l.chunksZ) continue;
        float value = 0.0f;
        if (walkedAs(t, n, value)) {
            if (value >= 0.0f) continue;
            bool any = false;
            across[e] = finerAcross(t, n, e, any);
            if (any) edges |= 1u << e;
            continue;
        }
        for (int32_t level = c.level + 1; level < t.pyramid.index.levels; ++level) {
            const int32_t up = level - c.level;
            if (walkedAs(t, ChunkRef{level, n.cx >> up, n.cz >> up}, value)) {
                if (value >= 0.0f) {
                    edges |= 1u << e;
                    across[e] = value;
                }
                break;
            }
        }
    }
    return edges;
}

// The texture coordinates of chunk c's vertices in the texture of tile `texture` (at c's level
// or finer, over c's place): tileTexCoord(i) at the vertex that stands i of the tile's samples
// from its first, which a finer tile's vertices do at every 2^(levels finer)-th i; a vertex
// clamped to the map's last column or row takes that sample's place, between two of them, so
// that the texture of the map's last quads is not stretched past its edge.
void fillTileTexCoords(const TiledChoice& choice, const ChunkRef& c, const TileRef& texture,
                       float* texCoords) {
    const TileLevel& l = choice.t.pyramid.levels[static_cast<size_t>(texture.level)];
    const double x0 = double(texture.tx * tileQuads * l.step);
    const double z0 = double(texture.tz * tileQuads * l.step);
    const double perSample = double(tileTexels - 1) / tileQuads / double(l.step);
    float s[chunkSide];
    float t[chunkSide];
    for (int32_t k = 0; k < chunkSide; ++k) {
        s[k] = static_cast<float>(
            (0.5 + (double(choice.column(c.level, c.cx, k)) - x0) * perSample) / tileTexels);
        t[k] = static_cast<float>(
            (0.5 + (double(choice.row(c.level, c.cz, k)) - z0) * perSample) / tileTexels);
    }
    fillChunkTexCoords(s, t, texCoords);
}

}  // namespace

// A server that could not be reached at the opening, tried again on a thread of its own: the
// index and the top tiles are read into `pyramid` and `top` there, and taken by poll().
struct TiledTerrain::Retry {
    std::string folder;
    int32_t overviewWidth = 0;
    int32_t overviewDepth = 0;
    float pixels = 2.0f;
    int64_t budget = 0;
    TilePyramid pyramid;
    std::vector<TileLoader::Loaded> top;
    std::string error;
#if !defined(TARVOK_NO_THREADS)
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool done = false;
    bool opened = false;
    std::thread thread;

    void run() {
        // The first wait, doubled after each try up to the longest.
        std::chrono::milliseconds wait(1000);
        const std::chrono::milliseconds longest(16000);
        HttpFetcher fetcher;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (wake.wait_for(lock, wait, [&] { return stopping; })) return;
            }
            wait = std::min(wait * 2, longest);
            bool later = false;
            std::string why;
            TileRead read = TileRead::failed;
            if (pyramid.open(folder, tileCacheFolder(), &fetcher, why, later)) {
                pyramid.remote->resetState();
                read = TileCache::readTop(pyramid, &fetcher, top, why);
            } else if (later) {
                read = TileRead::later;
            }
            if (read == TileRead::later) continue;
            const std::lock_guard<std::mutex> lock(mutex);
            opened = read == TileRead::read;
            error = why;
            done = true;
            return;
        }
    }
    void stop() {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        // A try under way ends within its request's bounds (http_fetch.h).
        if (thread.joinable()) thread.join();
    }
#endif
};

TiledTerrain::TiledTerrain() = default;

TiledTerrain::~TiledTerrain() { clear(); }

void TiledTerrain::clear() {
#if !defined(TARVOK_NO_THREADS)
    if (retry) retry->stop();
#endif
    retry.reset();
    cache.clear();
    pyramid = TilePyramid();
    counts = LodFrameCounts();
    coarserThanWanted = 0;
    selection = std::vector<ChunkRef>();
    textures = std::vector<const ResidentTile*>();
    walked = KeyTable();
}

bool TiledTerrain::place(int32_t overviewWidth, int32_t overviewDepth, float vertical,
                         float pixels) {
    this->vertical = vertical;
    this->pixels = pixels;
    scaleX = double(overviewWidth - 1) / double(pyramid.index.width - 1);
    scaleZ = double(overviewDepth - 1) / double(pyramid.index.depth - 1);
    positions.resize(3 * static_cast<size_t>(chunkVertices));
    texCoords.resize(2 * static_cast<size_t>(chunkVertices));
    cache.lists.reserve(listBudget);
    chunkIndexLists();
    return true;
}

bool TiledTerrain::setVertical(float newVertical) {
    if (!(newVertical > 0.0f) || !std::isfinite(newVertical)) return false;
    vertical = newVertical;
    return true;
}

bool TiledTerrain::open(const std::string& folder, int32_t overviewWidth, int32_t overviewDepth,
                        float vertical, float pixels, int64_t budget) {
    clear();
    this->vertical = vertical;
    std::string error;
    const std::string shown = urlWithoutCredentials(folder);
    if (overviewWidth < 2 || overviewDepth < 2) {
        reportProblem("tile pyramid %s: the overview's %d x %d samples give it no extent; "
                      "drawing the overview instead",
                      shown.c_str(), overviewWidth, overviewDepth);
        return false;
    }
    if (!isTileUrl(folder.c_str())) {
        if (!pyramid.open(folder, error) || !cache.open(pyramid, budget, error)) {
            reportProblem("tile pyramid %s: %s; drawing the overview instead", shown.c_str(),
                          error.c_str());
            cache.clear();
            return false;
        }
        return place(overviewWidth, overviewDepth, vertical, pixels);
    }
    HttpFetcher fetcher;
    bool later = false;
    TileRead read = TileRead::later;
    std::vector<TileLoader::Loaded> top;
    if (pyramid.open(folder, tileCacheFolder(), &fetcher, error, later)) {
        read = TileCache::readTop(pyramid, &fetcher, top, error);
    } else if (!later) {
        read = TileRead::failed;
    }
    if (read == TileRead::read) {
        cache.adopt(pyramid, budget, top);
        return place(overviewWidth, overviewDepth, vertical, pixels);
    }
#if !defined(TARVOK_NO_THREADS)
    if (read == TileRead::later) {
        retry.reset(new Retry());
        Retry& r = *retry;
        r.folder = folder;
        r.overviewWidth = overviewWidth;
        r.overviewDepth = overviewDepth;
        r.pixels = pixels;
        r.budget = budget;
        try {
            r.thread = std::thread([&r] { r.run(); });
            reportProblem("tile pyramid %s: the server cannot be reached (%s); drawing the "
                          "overview, trying again",
                          shown.c_str(), error.c_str());
            pyramid = TilePyramid();
            return false;
        } catch (const std::system_error&) {
            retry.reset();
        }
    }
#endif
    reportProblem("tile pyramid %s: %s; drawing the overview instead", shown.c_str(),
                  error.c_str());
    pyramid = TilePyramid();
    return false;
}

void TiledTerrain::poll() {
#if !defined(TARVOK_NO_THREADS)
    if (!retry) return;
    Retry& r = *retry;
    {
        const std::lock_guard<std::mutex> lock(r.mutex);
        if (!r.done) return;
    }
    r.thread.join();
    const std::string shown = urlWithoutCredentials(r.folder);
    if (!r.opened) {
        reportProblem("tile pyramid %s: %s; drawing the overview instead", shown.c_str(),
                      r.error.c_str());
        retry.reset();
        return;
    }
    pyramid = std::move(r.pyramid);
    cache.adopt(pyramid, r.budget, r.top);
    // The step as it stands now: the exaggeration may have changed while the server was away.
    place(r.overviewWidth, r.overviewDepth, vertical, r.pixels);
    reportProblem("tile pyramid %s: the server answers; drawing the pyramid", shown.c_str());
    retry.reset();
#endif
}

void TiledTerrain::draw(bool texturing) {
    const bool textured = loaded() && pyramid.index.textured;
    glPushAttrib(GL_CURRENT_BIT);
    if (textured) {
        glEnable(GL_TEXTURE_2D);
    } else {
        glDisable(GL_TEXTURE_2D);
        glColor3f(0.0f, 1.0f, 0.0f);
    }
    counts = LodFrameCounts();
    coarserThanWanted = 0;
    if (loaded()) {
        cache.takeLoaded(uploadsPerFrame);
        cache.beginWalk();
        const LodView view = currentLodView();
        selection.clear();
        textures.clear();
        walked.clear();
        TiledChoice choice{*this, view};
        const int32_t top = pyramid.index.levels - 1;
        cache.use(*cache.find(top, 0, 0));
        chooseChunks(choice, frustum, view, ChunkRef{top, 0, 0});
        cache.sendWishes();
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, positions.data());
        if (textured) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
        }
        const ChunkIndexLists& lists = chunkIndexLists();
        GLuint bound = 0;
        for (size_t n = 0; n < selection.size(); ++n) {
            const ChunkRef& c = selection[n];
            const ResidentTile& tile = choice.tileOf(c);
            const int32_t local = localChunk(c);
            const int32_t i0 = (local % tileChunks) * chunkQuads;
            const int32_t j0 = (local / tileChunks) * chunkQuads;
            float* p = positions.data();
            for (int32_t j = 0; j < chunkSide; ++j) {
                const uint16_t* line = &tile.heights[static_cast<size_t>(j0 + j) * tileSide];
                const float z = static_cast<float>(double(choice.row(c.level, c.cz, j)) * scaleZ);
                for (int32_t i = 0; i < chunkSide; ++i) {
                    *p++ = static_cast<float>(double(choice.column(c.level, c.cx, i)) * scaleX);
                    *p++ = static_cast<float>(line[i0 + i]) * vertical;
                    *p++ = z;
                }
            }
            float across[chunkEdges];
            const uint32_t set = edgesAcross(*this, c, across);
            hangSkirts(positions.data(), tile.records[local].error, across, vertical, view);
            if (textured) {
                const ResidentTile& texture = *textures[n];
                fillTileTexCoords(choice, c, texture.ref, texCoords.data());
                if (texture.texture != bound) {
                    glBindTexture(GL_TEXTURE_2D, texture.texture);
                    bound = texture.texture;
                }
            }
            // A chunk's texture coordinates depend on the level of the tile it is textured
            // from, its vertices on its own tile.
            const uint32_t variant =
                textured ? static_cast<uint32_t>(textures[n]->ref.level) + 1 : 0;
            drawChunk(cache.lists, listBudget > 0, chunkKey(c), variant,
                      tileKey(tile.ref.level, tile.ref.tx, tile.ref.tz), set);
            counts.triangles += lists.counts[set] / 3;
            ++counts.chunksAtLevel[c.level];
        }
        counts.chunks = static_cast<int64_t>(selection.size());
        glPopClientAttrib();
    }
    endTerrainDraw(texturing);
}

bool TiledTerrain::heightAt(float x, float z, float& height) const {
    if (!loaded()) return false;
    const int64_t lastColumn = pyramid.index.width - 1;
    const int64_t lastRow = pyramid.index.depth - 1;
    const double u = double(x) / scaleX;
    const double v = double(z) / scaleZ;
    // Written so that a NaN fails too.
    if (!(u >= 0.0 && v >= 0.0 && u <= double(lastColumn) && v <= double(lastRow))) return false;
    // The surface of `level` at (u, v) from its resident tile over the place; false when that
    // tile is not resident.
    const auto surfaceOf = [&](int32_t level, double& steps) {
        const int64_t step = pyramid.levels[static_cast<size_t>(level)].step;
        const QuadSpan alongX = quadSpanAt(u, step, lastColumn);
        const QuadSpan alongZ = quadSpanAt(v, step, lastRow);
        const int64_t tx = alongX.quad / tileQuads;
        const int64_t tz = alongZ.quad / tileQuads;
        const auto found = cache.tiles.find(tileKey(level, tx, tz));
        if (found == cache.tiles.end()) return false;
        const std::vector<uint16_t>& heights = found->second.heights;
        const auto at = [&](int64_t di, int64_t dj) {
            const int64_t i = alongX.quad - tx * tileQuads + di;
            const int64_t j = alongZ.quad - tz * tileQuads + dj;
            return double(heights[static_cast<size_t>(j * tileSide + i)]);
        };
        steps = heightInQuad(at(0, 0), at(1, 0), at(0, 1), at(1, 1), alongX.across, alongZ.across,
                             quadCutAlongMainDiagonal(alongX.quad, alongZ.quad));
        return true;
    };
    // Residency runs from the top down without a gap (a tile is kept only under a resident
    // parent, and never evicted while a child is resident): the finest is the last found.
    double finest = 0.0;
    int32_t level = pyramid.index.levels - 1;
    if (!surfaceOf(level, finest)) return false;
    for (double finer = 0.0; level > 0 && surfaceOf(level - 1, finer); --level) finest = finer;
    // The walk's record of the last draw, from the top: the chunk over the place that was
    // drawn, if it is coarser than the finest tile.
    double steps = finest;
    for (int32_t l = pyramid.index.levels - 1; l > level; --l) {
        const TileLevel& at = pyramid.levels[static_cast<size_t>(l)];
        const ChunkRef c{l, static_cast<int32_t>(std::min(int64_t(u) / at.span, at.chunksX - 1)),
                         static_cast<int32_t>(std::min(int64_t(v) / at.span, at.chunksZ - 1))};
        const float* error = walked.find(chunkKey(c));
        if (error == nullptr) break;
        double drawn = 0.0;
        if (*error >= 0.0f) {
            if (surfaceOf(l, drawn)) steps = std::max(steps, drawn);
            break;
        }
    }
    height = static_cast<float>(steps * vertical);
    return true;
}
