// chunk_layout.h - how a level-of-detail chunk lies over the height grid, the triangles it is
// drawn as and the skirt that hangs from its edges: the one statement of it for the error
// computation, the drawing, the tests and the benchmark.
#pragma once

#include <cstdint>

// A chunk is a grid of chunkQuads x chunkQuads quads, chunkSide x chunkSide vertices. A chunk
// of level L takes every (2^L)-th sample: vertex (i, j) stands on column x0 + i * 2^L and row
// z0 + j * 2^L, each clamped to the map's last column and row, so that a chunk that reaches
// past the map's far edge ends on it with quads of no area. Vertex (i, j) is number
// j * chunkSide + i; the skirt's vertices follow (chunkSkirtFirst on).
inline constexpr int32_t chunkQuads = 32;
inline constexpr int32_t chunkSide = chunkQuads + 1;
inline constexpr int32_t chunkGridVertices = chunkSide * chunkSide;

// The four edges of a chunk: its first and last column (x0, x1), its first and last row (z0,
// z1).
enum ChunkEdge : int32_t { edgeX0 = 0, edgeX1 = 1, edgeZ0 = 2, edgeZ1 = 3 };
inline constexpr int32_t chunkEdges = 4;

// Below every edge vertex hangs one skirt vertex: same x and z, its y as far below as the view
// needs (lod_terrain.cpp).
// Skirt vertex k of edge e is number chunkSkirtFirst + e * chunkSide + k, k running along the
// edge as i (rows) or j (columns) does.
inline constexpr int32_t chunkSkirtFirst = chunkGridVertices;
inline constexpr int32_t chunkVertices = chunkGridVertices + chunkEdges * chunkSide;

// Quad (i, j) is cut along the diagonal through its corner of odd column and odd row, which
// makes every 2 x 2 block of quads a fan of eight triangles around its centre: the patches'
// own triangulation, so that a chunk of level 0 is today's full-resolution surface. Chunks
// start on multiples of chunkQuads samples of their level, an even number, so the parity of a
// quad within its chunk is its parity in the whole grid; and the cut of a coarser level is
// refined by the cuts of the finer ones. True for quads cut from (i, j) to (i + 1, j + 1).
constexpr bool quadCutAlongMainDiagonal(int64_t i, int64_t j) { return ((i + j) & 1) == 0; }

// Triangles a chunk sends: two a quad, and two for each quad's width of each skirt it hangs.
inline constexpr int32_t chunkGridTriangles = 2 * chunkQuads * chunkQuads;
inline constexpr int32_t chunkSkirtTriangles = 2 * chunkQuads * chunkEdges;
inline constexpr int32_t chunkTriangles = chunkGridTriangles + chunkSkirtTriangles;
inline constexpr int32_t chunkIndexCount = 3 * chunkTriangles;

// The index lists the chunks are drawn with, one for each set of edges that hang a skirt
// (bit e for edge e): each quad as the patches order their triangles (corner, lower neighbour,
// ... see patch_layout.h), counter-clockwise seen from above, then the skirts asked for. `out`
// has room for chunkIndexCount entries; returns how many it holds.
inline constexpr int32_t chunkSkirtSets = 1 << chunkEdges;

inline int32_t fillChunkIndices(uint16_t* out, uint32_t skirts) {
    const auto vertex = [](int32_t i, int32_t j) {
        return static_cast<uint16_t>(j * chunkSide + i);
    };
    int32_t n = 0;
    for (int32_t j = 0; j < chunkQuads; ++j) {
        for (int32_t i = 0; i < chunkQuads; ++i) {
            const uint16_t a = vertex(i, j);
            const uint16_t b = vertex(i + 1, j);
            const uint16_t c = vertex(i, j + 1);
            const uint16_t d = vertex(i + 1, j + 1);
            const uint16_t main[6] = {a, c, d, a, d, b};
            const uint16_t anti[6] = {a, c, b, b, c, d};
            const uint16_t* tri = quadCutAlongMainDiagonal(i, j) ? main : anti;
            for (int32_t k = 0; k < 6; ++k) out[n++] = tri[k];
        }
    }
    for (int32_t e = 0; e < chunkEdges; ++e) {
        if ((skirts & (1u << e)) == 0) continue;
        for (int32_t k = 0; k < chunkQuads; ++k) {
            uint16_t top0 = 0;
            uint16_t top1 = 0;
            switch (e) {
            case edgeX0: top0 = vertex(0, k); top1 = vertex(0, k + 1); break;
            case edgeX1: top0 = vertex(chunkQuads, k); top1 = vertex(chunkQuads, k + 1); break;
            case edgeZ0: top0 = vertex(k, 0); top1 = vertex(k + 1, 0); break;
            default: top0 = vertex(k, chunkQuads); top1 = vertex(k + 1, chunkQuads); break;
            }
            const uint16_t bottom0 = static_cast<uint16_t>(chunkSkirtFirst + e * chunkSide + k);
            const uint16_t bottom1 = static_cast<uint16_t>(bottom0 + 1);
            const uint16_t wall[6] = {top0, bottom0, top1, top1, bottom0, bottom1};
            for (int32_t m = 0; m < 6; ++m) out[n++] = wall[m];
        }
    }
    return n;
}
