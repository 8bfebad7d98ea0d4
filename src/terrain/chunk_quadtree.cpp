// chunk_quadtree.cpp - the chunks' errors and boxes, computed at load on every core
// (chunk_errors.h says how), and the per-frame choice of chunks.
//
// The errors of the levels up to the blocks' are measured block by block while the block's
// samples are in the cache, each block also measuring the next levels' surfaces over itself.
#include "terrain/chunk_quadtree.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/parallel_work.h"
#include "terrain/chunk_choice.h"
#include "terrain/chunk_errors.h"
#include "terrain/height_grid.h"
#include "visibility/frustum.h"

namespace {

using chunkerrors::ColumnScratch;
using chunkerrors::Region;

// Cuts a height grid into a pyramid of chunks, measures how far each chunk's surface strays from
// the samples, and picks per frame the coarsest chunks that look good enough. ChunkQuadtree::build
// lays out the levels and sizes the chunk list; Builder then fills it, finest levels in parallel
// tile by tile, coarser ones from their children. Afterwards select hands the shared walk a
// QuadtreeChoice, which turns a chunk's error and box into pixels through screenErrorOf and
// collects the chosen chunks. The tree must be built before its chunks are asked for.
template <typename T>
class Builder {
public:
    Builder(ChunkQuadtree& tree, const T* h, const RaisedCount* rowsIn)
        : tree(tree), h(h), rowsIn(rowsIn) {}

    // Works in three passes: tiles in parallel, then the tiles' figures gathered into the levels
    // up to exactTop, then boxes and final errors from level 1 upwards. A tile is one chunk of
    // level `tiles`, which is the top level itself on a small map.
    void run(int threads) {
        const int32_t top = tree.levelCount() - 1;
        const int32_t tiles = std::min(chunkerrors::blockLevel, top);
        const int32_t exactTop = std::min(top, tiles + chunkerrors::exactLevelsAboveBlock);
        const ChunkLevel& tile = tree.levels[static_cast<size_t>(tiles)];
        const int64_t tileCount = int64_t{tile.countX} * tile.countZ;
        // Each tile's largest distance from each level above the tile's own, gathered into
        // those levels' chunks once every tile is done.
        std::vector<float> partial(static_cast<size_t>(tileCount * (exactTop - tiles)), 0.0f);

        // Each tile writes only the chunks beneath it, its own chunk and its own cells of
        // `partial`, so the tiles need no lock among themselves.
        runInParallel(tileCount, threads, [&](int64_t t) {
            ColumnScratch scratch;
            const int32_t tx = static_cast<int32_t>(t % tile.countX);
            const int32_t tz = static_cast<int32_t>(t / tile.countX);
            if (rowsIn != nullptr) {
                // A tile also reads the border row it shares with the next one, hence the extra
                // row. With a span of 256 and 1,000 rows, tile row 0 waits for 257 rows and tile
                // row 3 for all 1,000.
                rowsIn->waitFor(std::min((tz + 1) * tile.span, int64_t{tree.depth} - 1) + 1);
            }
            for (int32_t level = 0; level <= tiles; ++level) {
                // Chunks of this level along a tile's side. With tiles at level 3, level 1 has 4,
                // so tile column 2 covers chunk columns 8 to 11, fewer where the map ends.
                const int32_t per = 1 << (tiles - level);
                for (int32_t cz = tz * per; cz < std::min((tz + 1) * per, countZ(level)); ++cz) {
                    for (int32_t cx = tx * per; cx < std::min((tx + 1) * per, countX(level));
                         ++cx) {
                        if (level == 0) {
                            measureFinest(at(0, cx, cz), regionAt(0, cx, cz, 0));
                        } else {
                            at(level, cx, cz).error = chunkerrors::regionDeviation<T>(
                                rowAt, regionAt(level, cx, cz, level), scratch);
                        }
                    }
                }
            }
            for (int32_t level = tiles + 1; level <= exactTop; ++level) {
                // The region is the tile's, but the surface is the coarser level's: each tile
                // measures its own share of a chunk that spans several.
                partial[static_cast<size_t>((level - tiles - 1) * tileCount + t)] =
                    chunkerrors::regionDeviation<T>(rowAt, regionAt(tiles, tx, tz, level), scratch);
            }
        });

        for (int32_t level = tiles + 1; level <= exactTop; ++level) {
            const int32_t per = 1 << (level - tiles);
            forEachChunk(level, [&](int32_t cx, int32_t cz, Chunk& c) {
                for (int32_t tz = cz * per; tz < std::min((cz + 1) * per, tile.countZ); ++tz) {
                    for (int32_t tx = cx * per; tx < std::min((cx + 1) * per, tile.countX); ++tx) {
                        // The chunk's largest deviation is the largest among its tiles, so the
                        // maximum loses nothing.
                        c.error = std::max(c.error, partial[static_cast<size_t>(
                                                        (level - tiles - 1) * tileCount +
                                                        int64_t{tz} * tile.countX + tx)]);
                    }
                }
            });
        }
        // Must run upwards from level 1: each chunk reads its children's final error, low and
        // high. Level 0 was filled by the tiles.
        for (int32_t level = 1; level <= top; ++level) {
            forEachChunk(level, [&](int32_t cx, int32_t cz, Chunk& c) {
                float children = 0.0f;
                // Start values that any child replaces; every chunk has at least one child, since
                // a level's chunks begin before the map's last sample.
                c.low = 0xFFFF;
                c.high = 0;
                forEachChild(level, cx, cz, [&](int32_t x, int32_t z) {
                    const Chunk& child = at(level - 1, x, z);
                    children = std::max(children, child.error);
                    c.low = std::min(c.low, child.low);
                    c.high = std::max(c.high, child.high);
                });
                if (level > exactTop) {
                    // These levels were not measured by the tiles. Their error adds the largest
                    // child error to the chunk's own deviation: 3 on top of a child's 5 gives 8.
                    c.error = chunkerrors::finerVertexDeviation(sampleAt,
                                                                regionAt(level, cx, cz, level)) +
                              children;
                }
                // Keeps the error from shrinking towards the top, so a parent never claims to be
                // more accurate than a child.
                c.error = std::max(c.error, children);
            });
        }
    }

private:
    int32_t countX(int32_t level) const { return tree.levels[static_cast<size_t>(level)].countX; }
    int32_t countZ(int32_t level) const { return tree.levels[static_cast<size_t>(level)].countZ; }
    Chunk& at(int32_t level, int32_t cx, int32_t cz) {
        const ChunkLevel& l = tree.levels[static_cast<size_t>(level)];
        return tree.chunks[static_cast<size_t>(l.first + int64_t{cz} * l.countX + cx)];
    }

    template <typename F>
    void forEachChunk(int32_t level, const F& f) {
        for (int32_t cz = 0; cz < countZ(level); ++cz) {
            for (int32_t cx = 0; cx < countX(level); ++cx) f(cx, cz, at(level, cx, cz));
        }
    }

    template <typename F>
    void forEachChild(int32_t level, int32_t cx, int32_t cz, const F& f) {
        // The clamp matters where the level below has an odd count: with 5 chunks along z, parent
        // 2 has child 4 only.
        for (int32_t z = 2 * cz; z < std::min(2 * cz + 2, countZ(level - 1)); ++z) {
            for (int32_t x = 2 * cx; x < std::min(2 * cx + 2, countX(level - 1)); ++x) f(x, z);
        }
    }

    // `level` with cx and cz names the area, `surface` the level whose surface is measured over
    // it; they differ only for a tile measured against a coarser level.
    Region regionAt(int32_t level, int32_t cx, int32_t cz, int32_t surface) const {
        return chunkerrors::chunkRegion(tree.width, tree.depth, level, cx, cz, surface);
    }

    // A level-0 chunk: its lowest and highest sample.
    void measureFinest(Chunk& c, const Region& r) const {
        c.error = 0.0f;
        chunkerrors::regionLowHigh<T>(rowAt, r, c.low, c.high);
    }

    ChunkQuadtree& tree;
    const T* h;
    const RaisedCount* rowsIn;
    // Initialised from h and tree, so these two must stay declared after them.
    const chunkerrors::WholeMap<T> rowAt{h, tree.width};
    const chunkerrors::WholeMapSamples<T> sampleAt{h, tree.width};
};

}  // namespace

void ChunkQuadtree::build(const HeightGrid& grid, int threads, const RaisedCount* rowsIn) {
    width = grid.width;
    depth = grid.depth;
    levels.clear();
    chunks.clear();
    const int64_t extent = std::max<int64_t>(int64_t{width} - 1, int64_t{depth} - 1);
    int64_t total = 0;
    for (int32_t level = 0;; ++level) {
        ChunkLevel l;
        l.step = int32_t{1} << level;
        l.span = int64_t{chunkQuads} * l.step;
        // Quads divided by the span, rounded up. A map 1,000 samples wide has 999 quads: 32 chunks
        // at level 0 (span 32) and one at level 5 (span 1,024), where the loop stops if the depth
        // is no greater.
        l.countX = static_cast<int32_t>((int64_t{width} - 1 + l.span - 1) / l.span);
        l.countZ = static_cast<int32_t>((int64_t{depth} - 1 + l.span - 1) / l.span);
        l.first = total;
        total += int64_t{l.countX} * l.countZ;
        levels.push_back(l);
        if (l.span >= extent) break;
    }
    chunks.assign(static_cast<size_t>(total), Chunk());
    // The sample type is settled once here; any grid that is not 16-bit is read as bytes.
    if (grid.bits == 16) {
        Builder<uint16_t>(*this, grid.words(), rowsIn).run(threads);
    } else {
        Builder<uint8_t>(*this, grid.bytes(), rowsIn).run(threads);
    }
}

int32_t ChunkQuadtree::columnOf(int32_t level, int32_t cx, int32_t i) const {
    const ChunkLevel& l = levels[static_cast<size_t>(level)];
    // The clamp puts vertices past the edge on the last column: in a map 1,000 wide, vertex 32 of
    // the level 5 chunk lands on 999 instead of 1,024.
    return static_cast<int32_t>(std::min(cx * l.span + int64_t{i} * l.step, int64_t{width} - 1));
}

int32_t ChunkQuadtree::rowOf(int32_t level, int32_t cz, int32_t j) const {
    const ChunkLevel& l = levels[static_cast<size_t>(level)];
    return static_cast<int32_t>(std::min(cz * l.span + int64_t{j} * l.step, int64_t{depth} - 1));
}

// One sample is one world unit along x and z; only the heights are scaled. A negative `vertical`
// would swap low and high.
void ChunkQuadtree::boxOf(const ChunkRef& c, float vertical, float low[3], float high[3]) const {
    const Chunk& k = chunk(c);
    low[0] = static_cast<float>(columnOf(c.level, c.cx, 0));
    high[0] = static_cast<float>(columnOf(c.level, c.cx, chunkQuads));
    low[1] = static_cast<float>(k.low) * vertical;
    high[1] = static_cast<float>(k.high) * vertical;
    low[2] = static_cast<float>(rowOf(c.level, c.cz, 0));
    high[2] = static_cast<float>(rowOf(c.level, c.cz, chunkQuads));
}

float ChunkQuadtree::screenError(const ChunkRef& c, const LodView& view, float vertical) const {
    const Chunk& k = chunk(c);
    if (k.error <= 0.0f) return 0.0f;
    float low[3];
    float high[3];
    boxOf(c, vertical, low, high);
    return screenErrorOf(k.error, vertical, low, high, view);
}

float screenErrorOf(float error, float vertical, const float low[3], const float high[3],
                    const LodView& view) {
    if (error <= 0.0f) return 0.0f;
    // Over the box, x / z and y / z are largest and smallest at corners (each is a ratio of
    // two linear functions, its denominator positive all over the box); a box that reaches
    // nearer than the near plane may be seen anywhere in the view.
    double nearest = std::numeric_limits<double>::max();
    double ratioX[2] = {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
    double ratioY[2] = {ratioX[0], ratioX[1]};
    bool reachesNear = false;
    for (int corner = 0; corner < 8; ++corner) {
        double p[3];
        // Bit a of the corner number picks the high or low end of axis a: corner 5 is high x, low
        // y, high z.
        for (int a = 0; a < 3; ++a) p[a] = (corner >> a & 1) != 0 ? high[a] : low[a];
        const auto row = [&](const float* r) {
            return double(r[0]) * p[0] + double(r[1]) * p[1] + double(r[2]) * p[2] + r[3];
        };
        const double depth = row(view.depthRow);
        nearest = std::min(nearest, depth);
        // Such a corner still counts towards `nearest`, but its ratios are skipped: dividing by a
        // depth near or below zero would give meaningless ones.
        if (depth <= view.nearDepth) {
            reachesNear = true;
            continue;
        }
        const double x = row(view.xRow) / depth;
        const double y = row(view.yRow) / depth;
        ratioX[0] = std::min(ratioX[0], x);
        ratioX[1] = std::max(ratioX[1], x);
        ratioY[0] = std::min(ratioY[0], y);
        ratioY[1] = std::max(ratioY[1], y);
    }
    const double tanX = view.tanX;
    const double tanY = view.tanY;
    for (int side = 0; side < 2; ++side) {
        // Only what lies within the view counts: with tanX 1, a range of 0.2 to 3 becomes 0.2 to
        // 1. A box reaching the near plane gets the full range instead.
        ratioX[side] = reachesNear ? (side == 0 ? -tanX : tanX)
                                   : std::min(std::max(ratioX[side], -tanX), tanX);
        ratioY[side] = reachesNear ? (side == 0 ? -tanY : tanY)
                                   : std::min(std::max(ratioY[side], -tanY), tanY);
    }
    // Each part of the stretch is linear in its ratio: largest at one end of the range.
    const double upX = view.up[0];
    const double upY = view.up[1];
    const double upZ = view.up[2];
    // The two stretches are maximised separately, perhaps at different points of the box, so the
    // result is an upper bound. For a level camera, up is (0, 1, 0), giving 0 and 1.
    const double stretchX =
        std::max(std::fabs(upX + ratioX[0] * upZ), std::fabs(upX + ratioX[1] * upZ));
    const double stretchY =
        std::max(std::fabs(upY + ratioY[0] * upZ), std::fabs(upY + ratioY[1] * upZ));
    // Held at nearDepth, so a box around or behind the eye cannot yield a zero or negative
    // divisor.
    const double depthSeen = std::max(nearest, double(view.nearDepth));
    // For a level camera, an error of 4 steps of 0.5 units at scale 500 and depth 100 gives 10
    // pixels.
    const double pixels = double(error) * vertical * view.scale *
                          std::sqrt(stretchX * stretchX + stretchY * stretchY) / depthSeen;
    // Capped so that the conversion to float stays in range.
    return static_cast<float>(std::min(pixels, double(std::numeric_limits<float>::max())));
}

namespace {

// The in-memory quadtree as the shared walk sees it.
struct QuadtreeChoice {
    const ChunkQuadtree& tree;
    const LodView& view;
    float vertical;
    float pixels;
    ChunkRef* out;
    int64_t capacity;
    int64_t count;

    void boxOf(const ChunkRef& c, float low[3], float high[3]) const {
        tree.boxOf(c, vertical, low, high);
    }
    int64_t chunksX(int32_t level) const { return tree.levels[static_cast<size_t>(level)].countX; }
    int64_t chunksZ(int32_t level) const { return tree.levels[static_cast<size_t>(level)].countZ; }
    bool refines(const ChunkRef& c) const {
        // The level test comes first, which spares level 0 the projection and ends the descent
        // there. An error exactly equal to `pixels` is accepted.
        return c.level > 0 && tree.screenError(c, view, vertical) > pixels;
    }
    void choose(const ChunkRef& c) {
        // Once `out` is full, further chunks are dropped and not counted, so the count never
        // exceeds what was written.
        if (count < capacity) out[count++] = c;
    }
};

}  // namespace

int64_t ChunkQuadtree::select(const Frustum& frustum, const LodView& view, float vertical,
                              float pixels, ChunkRef* out, int64_t capacity) const {
    // Before build there is no top level to start from: levelCount() - 1 would be -1.
    if (levels.empty()) return 0;
    QuadtreeChoice choice{*this, view, vertical, pixels, out, capacity, 0};
    // The walk starts at the single chunk of the top level, which covers the whole map.
    chooseChunks(choice, frustum, view, ChunkRef{levelCount() - 1, 0, 0});
    return choice.count;
}
