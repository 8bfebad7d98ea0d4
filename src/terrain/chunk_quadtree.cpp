// chunk_quadtree.cpp - the chunks' errors and boxes, computed at load on every core, and the
// per-frame choice of chunks.
//
// Errors. A chunk's error is the largest vertical distance between a sample and the chunk's
// surface over it, taken over every sample of the chunk, its border included. For the levels
// whose quads fit inside a tile (a level-4 chunk, 512 samples a side) it is exact, computed
// tile by tile while the tile's samples are in the cache. Above them (maps of more than 16385
// samples a side) it is bounded from the level below: the finer cut refines the coarser one
// (chunk_layout.h), so the coarse surface minus the fine one is linear on each fine triangle
// and largest at a fine vertex, where the fine surface is the sample itself; the chunk's error
// is at most that largest distance at its children's vertices plus its children's largest
// error. Every error is then raised to its children's, so that the error never grows from a
// chunk to its children and the choice can stop at the first chunk good enough.
#include "terrain/chunk_quadtree.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/parallel_work.h"
#include "terrain/chunk_choice.h"
#include "terrain/height_grid.h"
#include "visibility/frustum.h"

namespace {

// Errors are exact up to the level whose quads are as large as a tile.
const int32_t tileLevel = 4;
const int32_t exactLevelsAboveTile = 5;

// The height of the surface of quad (a, b, c, d) (corners at (0, 0), (1, 0), (0, 1), (1, 1))
// at (u, v), cut as chunk_layout.h says.
double quadSurface(double ha, double hb, double hc, double hd, bool mainCut, double u, double v) {
    if (mainCut) {
        return u >= v ? ha + u * (hb - ha) + v * (hd - hb) : ha + v * (hc - ha) + u * (hd - hc);
    }
    return u + v <= 1.0 ? ha + u * (hb - ha) + v * (hc - ha)
                        : hc + (1.0 - v) * (hb - hd) + u * (hd - hc);
}

// The level whose vertices stand 2^level samples apart, over the closed region [x0, x1] x
// [z0, z1] of the map: its first column and row are multiples of 2^level, its last ones
// multiples of it or the map's last.
struct Region {
    int64_t width;
    int64_t depth;
    int64_t x0;
    int64_t z0;
    int64_t x1;
    int64_t z1;
    int32_t level;
};

// What regionDeviation keeps per column of its region; one per thread, reused.
struct ColumnScratch {
    std::vector<float> u;         // how far across its quad the column lies, 0 to 1
    std::vector<float> along[2];  // u, or 1 - u where the quad is cut the other way, for quad
                                  // rows of even and of odd number
    std::vector<float> top;       // the surface along the quad row's first row
    std::vector<float> topRise;   // what the surface gains towards the quad row's last row
    std::vector<float> bottom;    // the surface along the quad row's last row
    std::vector<float> bottomRise;
    std::vector<float> worst;     // the largest distance found in the column so far
};

// The largest distance of any sample of the region from the level's surface. Per quad row,
// each column's surface is a straight piece on either side of its quad's cut: on the side of
// the quad's first row it is the surface along that row plus v times a rise, on the other the
// surface along the last row plus (1 - v) times another, v being how far down the row lies.
// Those pieces are laid out per column once a quad row (the last row's surface is the next
// quad row's first), and every row of it is then one pass that the compiler can turn into
// vector code.
template <typename T>
float regionDeviation(const T* h, const Region& r, ColumnScratch& s) {
    const int64_t step = int64_t{1} << r.level;
    const size_t n = static_cast<size_t>(r.x1 - r.x0 + 1);
    for (std::vector<float>* v : {&s.u, &s.along[0], &s.along[1], &s.top, &s.topRise, &s.bottom,
                                  &s.bottomRise}) {
        v->resize(n);
    }
    s.worst.assign(n, 0.0f);
    float* top = s.top.data();
    float* topRise = s.topRise.data();
    float* bottom = s.bottom.data();
    float* bottomRise = s.bottomRise.data();
    float* worst = s.worst.data();
    // The columns' places in their quads, and the sides of the cuts, are those of every quad
    // row of the region.
    for (int64_t xa = r.x0; xa < r.x1; xa += step) {
        const int64_t xb = std::min(xa + step, r.width - 1);
        const float across = 1.0f / static_cast<float>(xb - xa);
        const bool evenMain = quadCutAlongMainDiagonal(xa >> r.level, 0);
        // The region's last column is no next quad's first: it is laid out here.
        const int64_t end = xb == r.x1 ? xb : xb - 1;
        for (int64_t x = xa; x <= end; ++x) {
            const size_t k = static_cast<size_t>(x - r.x0);
            const float u = static_cast<float>(x - xa) * across;
            s.u[k] = u;
            s.along[0][k] = evenMain ? u : 1.0f - u;
            s.along[1][k] = evenMain ? 1.0f - u : u;
        }
    }
    const float* u = s.u.data();
    // The surface along a row of vertices.
    const auto alongRow = [&](const T* row, float* out) {
        for (int64_t xa = r.x0; xa < r.x1; xa += step) {
            const int64_t xb = std::min(xa + step, r.width - 1);
            const float ha = static_cast<float>(row[xa]);
            const float rise = static_cast<float>(row[xb]) - ha;
            const int64_t end = xb == r.x1 ? xb : xb - 1;
            for (int64_t x = xa; x <= end; ++x) {
                const size_t k = static_cast<size_t>(x - r.x0);
                out[k] = ha + u[k] * rise;
            }
        }
    };
    alongRow(h + r.z0 * r.width, top);
    for (int64_t za = r.z0; za < r.z1; za += step) {
        const int64_t zb = std::min(za + step, r.depth - 1);
        const T* rowA = h + za * r.width;
        const T* rowB = h + zb * r.width;
        const bool oddQuadRow = ((za >> r.level) & 1) != 0;
        const float* along = s.along[oddQuadRow ? 1 : 0].data();
        alongRow(rowB, bottom);
        for (int64_t xa = r.x0; xa < r.x1; xa += step) {
            const int64_t xb = std::min(xa + step, r.width - 1);
            const float ha = static_cast<float>(rowA[xa]);
            const float hb = static_cast<float>(rowA[xb]);
            const float hc = static_cast<float>(rowB[xa]);
            const float hd = static_cast<float>(rowB[xb]);
            const bool mainCut = quadCutAlongMainDiagonal(xa >> r.level, za >> r.level);
            // Main cut: u >= v lies on the first row's side; the other cut: u <= 1 - v.
            const float firstRise = mainCut ? hd - hb : hc - ha;
            const float lastRise = mainCut ? ha - hc : hb - hd;
            const size_t first = static_cast<size_t>(xa - r.x0);
            const size_t end = static_cast<size_t>((xb == r.x1 ? xb : xb - 1) - r.x0);
            std::fill(topRise + first, topRise + end + 1, firstRise);
            std::fill(bottomRise + first, bottomRise + end + 1, lastRise);
        }
        const float sz = static_cast<float>(zb - za);
        // The region's last row is no next quad row's first: it is taken here.
        const int64_t last = zb == r.z1 ? zb : zb - 1;
        for (int64_t z = za; z <= last; ++z) {
            const T* row = h + z * r.width + r.x0;
            const float v = static_cast<float>(z - za) / sz;
            const float w = 1.0f - v;
            for (size_t k = 0; k < n; ++k) {
                const float first = top[k] + v * topRise[k];
                const float second = bottom[k] + w * bottomRise[k];
                const float surface = along[k] >= v ? first : second;
                const float d = std::fabs(static_cast<float>(row[k]) - surface);
                const float old = worst[k];
                worst[k] = d > old ? d : old;
            }
        }
        std::swap(top, bottom);
    }
    float most = 0.0f;
    for (size_t k = 0; k < n; ++k) most = std::max(most, worst[k]);
    return most;
}

// The largest distance of the level's surface, over the region, from the samples at the
// vertices of the level below, the level's own vertices left out (they stand on their
// samples).
template <typename T>
float finerVertexDeviation(const T* h, const Region& r) {
    const int64_t step = int64_t{1} << r.level;
    const int64_t half = step / 2;
    float worst = 0.0f;
    for (int64_t za = r.z0; za < r.z1; za += step) {
        const int64_t zb = std::min(za + step, r.depth - 1);
        for (int64_t xa = r.x0; xa < r.x1; xa += step) {
            const int64_t xb = std::min(xa + step, r.width - 1);
            const double ha = h[za * r.width + xa];
            const double hb = h[za * r.width + xb];
            const double hc = h[zb * r.width + xa];
            const double hd = h[zb * r.width + xb];
            const bool mainCut = quadCutAlongMainDiagonal(xa >> r.level, za >> r.level);
            const int64_t xs[3] = {xa, std::min(xa + half, xb), xb};
            const int64_t zs[3] = {za, std::min(za + half, zb), zb};
            for (const int64_t z : zs) {
                for (const int64_t x : xs) {
                    const double u = static_cast<double>(x - xa) / static_cast<double>(xb - xa);
                    const double v = static_cast<double>(z - za) / static_cast<double>(zb - za);
                    const double d = std::fabs(static_cast<double>(h[z * r.width + x]) -
                                               quadSurface(ha, hb, hc, hd, mainCut, u, v));
                    worst = std::max(worst, static_cast<float>(d));
                }
            }
        }
    }
    return worst;
}

template <typename T>
class Builder {
public:
    Builder(ChunkQuadtree& tree, const T* h, const RaisedCount* rowsIn)
        : tree(tree), h(h), rowsIn(rowsIn) {}

    void run(int threads) {
        const int32_t top = tree.levelCount() - 1;
        const int32_t tiles = std::min(tileLevel, top);
        const int32_t exactTop = std::min(top, tiles + exactLevelsAboveTile);
        const ChunkLevel& tile = tree.levels[static_cast<size_t>(tiles)];
        const int64_t tileCount = int64_t{tile.countX} * tile.countZ;
        // Each tile's largest distance from each level above the tile's own, gathered into
        // those levels' chunks once every tile is done.
        std::vector<float> partial(static_cast<size_t>(tileCount * (exactTop - tiles)), 0.0f);

        runInParallel(tileCount, threads, [&](int64_t t) {
            ColumnScratch scratch;
            const int32_t tx = static_cast<int32_t>(t % tile.countX);
            const int32_t tz = static_cast<int32_t>(t / tile.countX);
            if (rowsIn != nullptr) {
                rowsIn->waitFor(std::min((tz + 1) * tile.span, int64_t{tree.depth} - 1) + 1);
            }
            for (int32_t level = 0; level <= tiles; ++level) {
                const int32_t per = 1 << (tiles - level);
                for (int32_t cz = tz * per; cz < std::min((tz + 1) * per, countZ(level)); ++cz) {
                    for (int32_t cx = tx * per; cx < std::min((tx + 1) * per, countX(level));
                         ++cx) {
                        if (level == 0) {
                            measureFinest(at(0, cx, cz), regionAt(0, cx, cz, 0));
                        } else {
                            at(level, cx, cz).error =
                                regionDeviation(h, regionAt(level, cx, cz, level), scratch);
                        }
                    }
                }
            }
            for (int32_t level = tiles + 1; level <= exactTop; ++level) {
                partial[static_cast<size_t>((level - tiles - 1) * tileCount + t)] =
                    regionDeviation(h, regionAt(tiles, tx, tz, level), scratch);
            }
        });

        for (int32_t level = tiles + 1; level <= exactTop; ++level) {
            const int32_t per = 1 << (level - tiles);
            forEachChunk(level, [&](int32_t cx, int32_t cz, Chunk& c) {
                for (int32_t tz = cz * per; tz < std::min((cz + 1) * per, tile.countZ); ++tz) {
                    for (int32_t tx = cx * per; tx < std::min((cx + 1) * per, tile.countX); ++tx) {
                        c.error = std::max(c.error, partial[static_cast<size_t>(
                                                        (level - tiles - 1) * tileCount +
                                                        int64_t{tz} * tile.countX + tx)]);
                    }
                }
            });
        }
        for (int32_t level = 1; level <= top; ++level) {
            forEachChunk(level, [&](int32_t cx, int32_t cz, Chunk& c) {
                float children = 0.0f;
                c.low = 0xFFFF;
                c.high = 0;
                forEachChild(level, cx, cz, [&](int32_t x, int32_t z) {
                    const Chunk& child = at(level - 1, x, z);
                    children = std::max(children, child.error);
                    c.low = std::min(c.low, child.low);
                    c.high = std::max(c.high, child.high);
                });
                if (level > exactTop) {
                    c.error = finerVertexDeviation(h, regionAt(level, cx, cz, level)) + children;
                }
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
        for (int32_t z = 2 * cz; z < std::min(2 * cz + 2, countZ(level - 1)); ++z) {
            for (int32_t x = 2 * cx; x < std::min(2 * cx + 2, countX(level - 1)); ++x) f(x, z);
        }
    }

    // The closed region of chunk (cx, cz) of `level`, from its first column and row to its
    // last, which end on the map, seen at the level `surface`.
    Region regionAt(int32_t level, int32_t cx, int32_t cz, int32_t surface) const {
        const int64_t span = tree.levels[static_cast<size_t>(level)].span;
        const int64_t x0 = cx * span;
        const int64_t z0 = cz * span;
        return Region{tree.width,
                      tree.depth,
                      x0,
                      z0,
                      std::min(x0 + span, int64_t{tree.width} - 1),
                      std::min(z0 + span, int64_t{tree.depth} - 1),
                      surface};
    }

    // A level-0 chunk: its lowest and highest sample.
    void measureFinest(Chunk& c, const Region& r) const {
        uint16_t low = 0xFFFF;
        uint16_t high = 0;
        for (int64_t z = r.z0; z <= r.z1; ++z) {
            const T* row = h + z * r.width;
            for (int64_t x = r.x0; x <= r.x1; ++x) {
                const uint16_t s = row[x];
                low = std::min(low, s);
                high = std::max(high, s);
            }
        }
        c.error = 0.0f;
        c.low = low;
        c.high = high;
    }

    ChunkQuadtree& tree;
    const T* h;
    const RaisedCount* rowsIn;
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
        l.countX = static_cast<int32_t>((int64_t{width} - 1 + l.span - 1) / l.span);
        l.countZ = static_cast<int32_t>((int64_t{depth} - 1 + l.span - 1) / l.span);
        l.first = total;
        total += int64_t{l.countX} * l.countZ;
        levels.push_back(l);
        if (l.span >= extent) break;
    }
    chunks.assign(static_cast<size_t>(total), Chunk());
    if (grid.bits == 16) {
        Builder<uint16_t>(*this, grid.words(), rowsIn).run(threads);
    } else {
        Builder<uint8_t>(*this, grid.bytes(), rowsIn).run(threads);
    }
}

int32_t ChunkQuadtree::columnOf(int32_t level, int32_t cx, int32_t i) const {
    const ChunkLevel& l = levels[static_cast<size_t>(level)];
    return static_cast<int32_t>(std::min(cx * l.span + int64_t{i} * l.step, int64_t{width} - 1));
}

int32_t ChunkQuadtree::rowOf(int32_t level, int32_t cz, int32_t j) const {
    const ChunkLevel& l = levels[static_cast<size_t>(level)];
    return static_cast<int32_t>(std::min(cz * l.span + int64_t{j} * l.step, int64_t{depth} - 1));
}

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
        for (int a = 0; a < 3; ++a) p[a] = (corner >> a & 1) != 0 ? high[a] : low[a];
        const auto row = [&](const float* r) {
            return double(r[0]) * p[0] + double(r[1]) * p[1] + double(r[2]) * p[2] + r[3];
        };
        const double depth = row(view.depthRow);
        nearest = std::min(nearest, depth);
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
        ratioX[side] = reachesNear ? (side == 0 ? -tanX : tanX)
                                   : std::min(std::max(ratioX[side], -tanX), tanX);
        ratioY[side] = reachesNear ? (side == 0 ? -tanY : tanY)
                                   : std::min(std::max(ratioY[side], -tanY), tanY);
    }
    // Each part of the stretch is linear in its ratio: largest at one end of the range.
    const double upX = view.up[0];
    const double upY = view.up[1];
    const double upZ = view.up[2];
    const double stretchX =
        std::max(std::fabs(upX + ratioX[0] * upZ), std::fabs(upX + ratioX[1] * upZ));
    const double stretchY =
        std::max(std::fabs(upY + ratioY[0] * upZ), std::fabs(upY + ratioY[1] * upZ));
    const double depthSeen = std::max(nearest, double(view.nearDepth));
    const double pixels = double(error) * vertical * view.scale *
                          std::sqrt(stretchX * stretchX + stretchY * stretchY) / depthSeen;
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
        return c.level > 0 && tree.screenError(c, view, vertical) > pixels;
    }
    void choose(const ChunkRef& c) {
        if (count < capacity) out[count++] = c;
    }
};

}  // namespace

int64_t ChunkQuadtree::select(const Frustum& frustum, const LodView& view, float vertical,
                              float pixels, ChunkRef* out, int64_t capacity) const {
    if (levels.empty()) return 0;
    QuadtreeChoice choice{*this, view, vertical, pixels, out, capacity, 0};
    chooseChunks(choice, frustum, view, ChunkRef{levelCount() - 1, 0, 0});
    return choice.count;
}
