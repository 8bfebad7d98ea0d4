// chunk_drawing.h - what the terrain held in memory (LodTerrain) and the one paged from a
// tile pyramid (TiledTerrain) share to draw a chosen chunk: the index lists, the skirts hung
// from its edges and its texture coordinates laid out as chunk_layout.h numbers the vertices.
#pragma once

#include <cstdint>

#include "terrain/chunk_layout.h"
#include "terrain/chunk_quadtree.h"

class ChunkLists;

// The index lists of chunk_layout.h, one for each set of skirts: the same for every chunk of
// every map, so the process builds them once, on first use (a static's first use is safe
// from any thread), in storage of their own that is never freed or taken again.
struct ChunkIndexLists {
    ChunkIndexLists();
    uint16_t indices[chunkSkirtSets][chunkIndexCount];
    int32_t counts[chunkSkirtSets];
};
const ChunkIndexLists& chunkIndexLists();

// Hangs the skirt vertices of `positions` (chunkVertices x (x, y, z), the grid's filled)
// below each edge's vertices: by the chunk's own error plus the largest error across that
// edge (height steps, `vertical` world units each), and one pixel more at the vertex's depth.
void hangSkirts(float* positions, float own, const float across[chunkEdges], float vertical,
                const LodView& view);

// Fills `texCoords` (chunkVertices x (s, t)): grid vertex (i, j) gets (s[i], t[j]), and each
// skirt vertex its edge vertex's.
void fillChunkTexCoords(const float s[chunkSide], const float t[chunkSide], float* texCoords);

// Draws the chunk whose vertices the client arrays hold (the grid's and the skirts', as
// chunk_layout.h numbers them): its grid from its display list in `lists`, compiled from the
// arrays first when it has none, then the skirts of `set` from the arrays; everything from the
// arrays, as one glDrawElements, when `cached` is false or the cache has no room. `key`, `variant` and `owner` are
// as ChunkLists::add takes them.
void drawChunk(ChunkLists& lists, bool cached, uint64_t key, uint32_t variant, uint64_t owner,
               uint32_t set);
