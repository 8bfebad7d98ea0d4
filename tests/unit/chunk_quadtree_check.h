// chunk_quadtree_check.h - what every chunk quadtree must keep true, checked against the grid
// it was built from by brute force: the levels, each chunk's error against the exact largest
// distance of its samples from its surface, and the boxes; and the chunk surfaces and edges
// the level-of-detail tests measure drawn geometry by. Free of GoogleTest, so that the
// heightmap fuzz target runs the very same check.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "terrain/chunk_layout.h"
#include "terrain/chunk_quadtree.h"
#include "terrain/height_grid.h"

#if defined(__clang__)
#define CHUNK_CHECK_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define CHUNK_CHECK_UNTRACED
#endif

namespace chunkcheck {

// The levels whose errors are exact rather than bounded from the level below.
inline constexpr int32_t exactLevels = 10;

inline double heightAt(const HeightGrid& g, int64_t x, int64_t z) {
    return static_cast<double>(g.at(static_cast<int32_t>(x), static_cast<int32_t>(z)));
}

// One of a chunk's stretches between neighbouring vertices along x (columns) or z (rows): one
// of non-zero length that holds `at`.
struct Stretch {
    int64_t index;  // the stretch's first vertex
    int64_t from;
    int64_t to;
};

CHUNK_CHECK_UNTRACED inline Stretch stretchOf(const ChunkQuadtree& t, const ChunkRef& c,
                                              bool columns, int64_t at) {
    const auto vertex = [&](int32_t k) -> int64_t {
        return columns ? t.columnOf(c.level, c.cx, k) : t.rowOf(c.level, c.cz, k);
    };
    int32_t k = static_cast<int32_t>(
        std::min<int64_t>((at - vertex(0)) >> c.level, chunkQuads - 1));
    // Past the map's last column or row the vertices stand on it, stretches of no length.
    while (k > 0 && vertex(k) >= vertex(k + 1)) --k;
    return Stretch{k, vertex(k), vertex(k + 1)};
}

// The height at (u, v) of the plane through three corners (u, v, h).
inline double planeAt(const double p[3], const double q[3], const double r[3], double u,
                      double v) {
    const double det = (q[0] - p[0]) * (r[1] - p[1]) - (r[0] - p[0]) * (q[1] - p[1]);
    const double a = ((u - p[0]) * (r[1] - p[1]) - (r[0] - p[0]) * (v - p[1])) / det;
    const double b = ((q[0] - p[0]) * (v - p[1]) - (u - p[0]) * (q[1] - p[1])) / det;
    return p[2] + a * (q[2] - p[2]) + b * (r[2] - p[2]);
}

// Quad (i, j) of a level's grid is cut along the diagonal through its corner of odd column
// and odd row: stated here apart from chunk_layout.h, so that a cut changed there shows.
CHUNK_CHECK_UNTRACED inline bool cutFromFirstToLastCorner(int64_t i, int64_t j) {
    const bool oddCornerFirst = (i & 1) != 0 && (j & 1) != 0;  // (i, j)
    const bool oddCornerLast = (i & 1) == 0 && (j & 1) == 0;   // (i + 1, j + 1)
    return oddCornerFirst || oddCornerLast;
}

// The chunk's surface over sample (x, z), from its four quad corners and its cut.
CHUNK_CHECK_UNTRACED inline double surfaceAt(const HeightGrid& g, const ChunkQuadtree& t,
                                             const ChunkRef& c, int64_t x, int64_t z) {
    const Stretch sx = stretchOf(t, c, true, x);
    const Stretch sz = stretchOf(t, c, false, z);
    const double u = static_cast<double>(x - sx.from) / static_cast<double>(sx.to - sx.from);
    const double v = static_cast<double>(z - sz.from) / static_cast<double>(sz.to - sz.from);
    const double a[3] = {0, 0, heightAt(g, sx.from, sz.from)};
    const double b[3] = {1, 0, heightAt(g, sx.to, sz.from)};
    const double cc[3] = {0, 1, heightAt(g, sx.from, sz.to)};
    const double d[3] = {1, 1, heightAt(g, sx.to, sz.to)};
    const bool mainCut = cutFromFirstToLastCorner(int64_t{c.cx} * chunkQuads + sx.index,
                                                  int64_t{c.cz} * chunkQuads + sz.index);
    if (mainCut) return u >= v ? planeAt(a, d, b, u, v) : planeAt(a, cc, d, u, v);
    return u + v <= 1.0 ? planeAt(a, b, cc, u, v) : planeAt(b, cc, d, u, v);
}

// The first and last sample column and row of a chunk.
inline void regionOf(const ChunkQuadtree& t, const ChunkRef& c, int64_t r[4]) {
    r[0] = t.columnOf(c.level, c.cx, 0);
    r[1] = t.rowOf(c.level, c.cz, 0);
    r[2] = t.columnOf(c.level, c.cx, chunkQuads);
    r[3] = t.rowOf(c.level, c.cz, chunkQuads);
}

// The largest distance of the chunk's samples from its surface, and their lowest and highest.
struct Measured {
    double error = 0.0;
    double low = 1e9;
    double high = -1.0;
};

CHUNK_CHECK_UNTRACED inline Measured measure(const HeightGrid& g, const ChunkQuadtree& t,
                                            const ChunkRef& c) {
    int64_t r[4];
    regionOf(t, c, r);
    Measured m;
    for (int64_t z = r[1]; z <= r[3]; ++z) {
        for (int64_t x = r[0]; x <= r[2]; ++x) {
            const double h = heightAt(g, x, z);
            m.error = std::max(m.error, std::fabs(h - surfaceAt(g, t, c, x, z)));
            m.low = std::min(m.low, h);
            m.high = std::max(m.high, h);
        }
    }
    return m;
}

// The height of a chunk's edge line at `at`: the straight segment between its vertices there.
CHUNK_CHECK_UNTRACED inline double edgeAt(const HeightGrid& g, const ChunkQuadtree& t,
                                          const ChunkRef& c, int32_t edge, int64_t at) {
    int64_t r[4];
    regionOf(t, c, r);
    const bool alongZ = edge == edgeX0 || edge == edgeX1;
    const int64_t line = edge == edgeX0   ? r[0]
                         : edge == edgeX1 ? r[2]
                         : edge == edgeZ0 ? r[1]
                                          : r[3];
    const Stretch s = stretchOf(t, c, !alongZ, at);
    const double f = static_cast<double>(at - s.from) / static_cast<double>(s.to - s.from);
    const double first = alongZ ? heightAt(g, line, s.from) : heightAt(g, s.from, line);
    const double second = alongZ ? heightAt(g, line, s.to) : heightAt(g, s.to, line);
    return first + f * (second - first);
}

// The first rule the tree breaks, or "".
CHUNK_CHECK_UNTRACED inline std::string brokenRule(const ChunkQuadtree& t, const HeightGrid& g) {
    if (t.width != g.width || t.depth != g.depth) return "sizes differ from the grid's";
    const int64_t extent = std::max<int64_t>(g.width - 1, g.depth - 1);
    int64_t total = 0;
    for (int32_t level = 0; level < t.levelCount(); ++level) {
        const ChunkLevel& l = t.levels[static_cast<size_t>(level)];
        const int64_t span = int64_t{chunkQuads} << level;
        if (l.step != (int32_t{1} << level) || l.span != span || l.first != total ||
            l.countX != (g.width - 1 + span - 1) / span ||
            l.countZ != (g.depth - 1 + span - 1) / span) {
            return "level " + std::to_string(level) + " is laid out wrongly";
        }
        total += int64_t{l.countX} * l.countZ;
    }
    const ChunkLevel& top = t.levels.back();
    if (top.span < extent || (t.levelCount() > 1 && top.span / 2 >= extent)) {
        return "the top level is not the first to cover the map";
    }
    if (static_cast<int64_t>(t.chunks.size()) != total) return "the chunk list has a wrong size";

    for (int32_t level = 0; level < t.levelCount(); ++level) {
        const ChunkLevel& l = t.levels[static_cast<size_t>(level)];
        for (int32_t cz = 0; cz < l.countZ; ++cz) {
            for (int32_t cx = 0; cx < l.countX; ++cx) {
                const ChunkRef c{level, cx, cz};
                const Chunk& k = t.chunk(c);
                const std::string where = "level " + std::to_string(level) + " chunk " +
                                          std::to_string(cx) + "," + std::to_string(cz) + ": ";
                const Measured m = measure(g, t, c);
                // Four roundings of the float arithmetic on heights up to `high`.
                const double slack = (1.0 + m.high) * std::ldexp(1.0, -21);
                if (!std::isfinite(k.error) || k.error < 0.0f) return where + "error not finite";
                if (level == 0 && k.error != 0.0f) return where + "error at level 0";
                if (k.error < m.error - slack) return where + "error below the exact one";
                float children = 0.0f;
                if (level > 0) {
                    const ChunkLevel& below = t.levels[static_cast<size_t>(level - 1)];
                    for (int32_t z = 2 * cz; z < std::min(2 * cz + 2, below.countZ); ++z) {
                        for (int32_t x = 2 * cx; x < std::min(2 * cx + 2, below.countX); ++x) {
                            const Chunk& child = t.chunk(ChunkRef{level - 1, x, z});
                            children = std::max(children, child.error);
                            if (child.low < k.low) return where + "a child's box is lower";
                            if (child.high > k.high) return where + "a child's box is higher";
                        }
                    }
                }
                if (k.error < children) return where + "error below a child's";
                if (level < exactLevels && k.error > std::max<double>(m.error, children) + slack) {
                    return where + "error above the exact one";
                }
                if (k.high != m.high) return where + "box top is not the highest sample";
                if (k.low != m.low) return where + "box bottom is not the lowest sample";
            }
        }
    }
    return "";
}

}  // namespace chunkcheck
