// chunk_drawing.cpp - the chunks' shared index lists, skirts and texture coordinates.
//
// Skirts. Two chunks that share an edge line each draw it as the straight segments between
// their own vertices on it, which are samples; so each stands within its chunk's error of the
// full-resolution edge, and the two within the sum of their errors of each other. Along an
// edge where a chunk of another level was chosen, a wall hangs from every edge vertex that
// far below it, with the largest error of the chunks across, and one pixel's worth more so
// that no hairline opens where it meets the lower surface: wherever the two surfaces part,
// the higher one's wall reaches past the lower. Chunks of one level share their edge vertices
// and hang none, nor does the map's border. A chunk's error is within P pixels at its depth,
// so a wall is at most about 2 P + 1 pixels tall on the screen, under the neighbour's surface
// where the neighbour covers it.
#include "terrain/chunk_drawing.h"

#include <algorithm>

#include "base/opengl.h"
#include "terrain/chunk_lists.h"

namespace {

// The grid vertex an edge's skirt vertex k hangs from.
int32_t edgeVertex(int32_t e, int32_t k) {
    switch (e) {
    case edgeX0: return k * chunkSide;
    case edgeX1: return k * chunkSide + chunkQuads;
    case edgeZ0: return k;
    default: return chunkQuads * chunkSide + k;
    }
}

}  // namespace

ChunkIndexLists::ChunkIndexLists() {
    for (uint32_t set = 0; set < chunkSkirtSets; ++set) {
        counts[set] = fillChunkIndices(indices[set], set);
    }
}

const ChunkIndexLists& chunkIndexLists() {
    static const ChunkIndexLists lists;
    return lists;
}

void hangSkirts(float* positions, float own, const float across[chunkEdges], float vertical,
                const LodView& view) {
    for (int32_t e = 0; e < chunkEdges; ++e) {
        // Both edges stand within their chunks' errors of the samples: the wall reaches the
        // sum of the two below the higher, and a pixel further (see the top of this file).
        const double gap = (double(own) + across[e]) * vertical;
        for (int32_t k = 0; k < chunkSide; ++k) {
            const float* top = positions + 3 * edgeVertex(e, k);
            float* hanging = positions + 3 * (chunkSkirtFirst + e * chunkSide + k);
            double depth = view.depthRow[3];
            for (int a = 0; a < 3; ++a) depth += double(view.depthRow[a]) * top[a];
            const double pixel = std::max(depth, double(view.nearDepth)) / view.pixelsPerUnit;
            hanging[0] = top[0];
            hanging[1] = static_cast<float>(double(top[1]) - gap - pixel);
            hanging[2] = top[2];
        }
    }
}

void fillChunkTexCoords(const float s[chunkSide], const float t[chunkSide], float* texCoords) {
    float* q = texCoords;
    for (int32_t j = 0; j < chunkSide; ++j) {
        for (int32_t i = 0; i < chunkSide; ++i) {
            *q++ = s[i];
            *q++ = t[j];
        }
    }
    for (int32_t e = 0; e < chunkEdges; ++e) {
        for (int32_t k = 0; k < chunkSide; ++k) {
            const float* top = texCoords + 2 * edgeVertex(e, k);
            *q++ = top[0];
            *q++ = top[1];
        }
    }
}

void drawChunk(ChunkLists& lists, bool cached, uint64_t key, uint32_t variant, uint64_t owner,
               uint32_t set) {
    const ChunkIndexLists& indices = chunkIndexLists();
    GLuint list = cached ? lists.find(key, variant) : 0;
    if (list == 0) {
        list = cached ? lists.add(key, variant, owner) : 0;
        if (list == 0) {
            glDrawElements(GL_TRIANGLES, indices.counts[set], GL_UNSIGNED_SHORT,
                           indices.indices[set]);
            return;
        }
        // Every list's grid comes first, in the same order: the list draws what the arrays
        // would.
        glNewList(list, GL_COMPILE);
        glDrawElements(GL_TRIANGLES, 3 * chunkGridTriangles, GL_UNSIGNED_SHORT, indices.indices[0]);
        glEndList();
    }
    glCallList(list);
    const int32_t skirts = indices.counts[set] - 3 * chunkGridTriangles;
    if (skirts > 0) {
        glDrawElements(GL_TRIANGLES, skirts, GL_UNSIGNED_SHORT,
                       indices.indices[set] + 3 * chunkGridTriangles);
    }
}
