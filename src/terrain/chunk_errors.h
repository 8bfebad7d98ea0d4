// chunk_errors.h - the chunks' errors and boxes as the regions of samples they cover give them:
// the one computation of them for the in-memory quadtree, which holds the whole map, and the
// pyramid writer, which holds a band of rows at a time. Both call these on the same regions in
// the same arithmetic, so that their records are the same bits.
//
// Errors. A chunk's error is the largest vertical distance between a sample and the chunk's
// surface over it, taken over every sample of the chunk, its border included. For the levels
// up to a block's (a level-4 chunk, 512 samples a side) it is exact, each chunk's region
// measured whole; for the next five it is exact too, each level's surface measured block by
// block while the block's samples are at hand, the chunk's error the largest of its blocks'.
// Above them (maps of more than 16385 samples a side) it is bounded from the level below: the
// finer cut refines the coarser one (chunk_layout.h), so the coarse surface minus the fine one
// is linear on each fine triangle and largest at a fine vertex, where the fine surface is the
// sample itself; the chunk's error is at most that largest distance at its children's
// vertices plus its children's largest error. Every error is then raised to its children's,
// so that the error never grows from a chunk to its children and the choice can stop at the
// first chunk good enough.
//
// The samples come through callables, so that either holder can hand them over: rowAt(z), a
// pointer to the first sample of row z (the row's samples following it, column 0 first), and
// sampleAt(x, z), the sample as a double.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "terrain/chunk_layout.h"

namespace chunkerrors {

// The level whose chunks are the blocks; its chunks' errors, and those of the levels below,
// are measured over their own regions.
inline constexpr int32_t blockLevel = 4;
// The levels above the blocks' whose errors are still exact: their vertices stand at most a
// block's side apart, so each block holds whole quads of theirs.
inline constexpr int32_t exactLevelsAboveBlock = 5;

// The height of the surface of quad (a, b, c, d) (corners at (0, 0), (1, 0), (0, 1), (1, 1))
// at (u, v), cut as chunk_layout.h says.
inline double quadSurface(double ha, double hb, double hc, double hd, bool mainCut, double u,
                          double v) {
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
    std::vector<float> worst;  // the largest distance found in the column so far
};

// The largest distance of any sample of the region from the level's surface. Per quad row,
// each column's surface is a straight piece on either side of its quad's cut: on the side of
// the quad's first row it is the surface along that row plus v times a rise, on the other the
// surface along the last row plus (1 - v) times another, v being how far down the row lies.
// Those pieces are laid out per column once a quad row (the last row's surface is the next
// quad row's first), and every row of it is then one pass that the compiler can turn into
// vector code.
template <typename T, typename Rows>
float regionDeviation(const Rows& rowAt, const Region& r, ColumnScratch& s) {
    const int64_t step = int64_t{1} << r.level;
    const size_t n = static_cast<size_t>(r.x1 - r.x0 + 1);
    for (std::vector<float>* v :
         {&s.u, &s.along[0], &s.along[1], &s.top, &s.topRise, &s.bottom, &s.bottomRise}) {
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
    alongRow(rowAt(r.z0), top);
    for (int64_t za = r.z0; za < r.z1; za += step) {
        const int64_t zb = std::min(za + step, r.depth - 1);
        const T* rowA = rowAt(za);
        const T* rowB = rowAt(zb);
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
            const T* row = rowAt(z) + r.x0;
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
template <typename Sample>
float finerVertexDeviation(const Sample& sampleAt, const Region& r) {
    const int64_t step = int64_t{1} << r.level;
    const int64_t half = step / 2;
    float worst = 0.0f;
    for (int64_t za = r.z0; za < r.z1; za += step) {
        const int64_t zb = std::min(za + step, r.depth - 1);
        for (int64_t xa = r.x0; xa < r.x1; xa += step) {
            const int64_t xb = std::min(xa + step, r.width - 1);
            const double ha = sampleAt(xa, za);
            const double hb = sampleAt(xb, za);
            const double hc = sampleAt(xa, zb);
            const double hd = sampleAt(xb, zb);
            const bool mainCut = quadCutAlongMainDiagonal(xa >> r.level, za >> r.level);
            const int64_t xs[3] = {xa, std::min(xa + half, xb), xb};
            const int64_t zs[3] = {za, std::min(za + half, zb), zb};
            for (const int64_t z : zs) {
                for (const int64_t x : xs) {
                    const double u = static_cast<double>(x - xa) / static_cast<double>(xb - xa);
                    const double v = static_cast<double>(z - za) / static_cast<double>(zb - za);
                    const double d =
                        std::fabs(sampleAt(x, z) - quadSurface(ha, hb, hc, hd, mainCut, u, v));
                    worst = std::max(worst, static_cast<float>(d));
                }
            }
        }
    }
    return worst;
}

// The closed region of chunk (cx, cz) of `level` of a width x depth map, from its first column
// and row to its last, which end on the map, seen at the level `surface`.
inline Region chunkRegion(int64_t width, int64_t depth, int32_t level, int64_t cx, int64_t cz,
                          int32_t surface) {
    const int64_t span = int64_t{chunkQuads} << level;
    const int64_t x0 = cx * span;
    const int64_t z0 = cz * span;
    return Region{
        width,  depth, x0, z0, std::min(x0 + span, width - 1), std::min(z0 + span, depth - 1),
        surface};
}

// The lowest and highest sample of the region: a level-0 chunk's box.
template <typename T, typename Rows>
void regionLowHigh(const Rows& rowAt, const Region& r, uint16_t& low, uint16_t& high) {
    low = 0xFFFF;
    high = 0;
    for (int64_t z = r.z0; z <= r.z1; ++z) {
        const T* row = rowAt(z);
        for (int64_t x = r.x0; x <= r.x1; ++x) {
            const uint16_t s = row[x];
            low = std::min(low, s);
            high = std::max(high, s);
        }
    }
}

// The samples of a map held whole, row after row, as rowAt and sampleAt.
template <typename T>
struct WholeMap {
    const T* samples;
    int64_t width;
    const T* operator()(int64_t z) const { return samples + z * width; }
};
template <typename T>
struct WholeMapSamples {
    const T* samples;
    int64_t width;
    double operator()(int64_t x, int64_t z) const {
        return static_cast<double>(samples[z * width + x]);
    }
};

}  // namespace chunkerrors
