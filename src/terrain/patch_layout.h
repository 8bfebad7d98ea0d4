// patch_layout.h - how a patch lies in the terrain's vertex list, and the triangles it is
// drawn as: the one statement of it for the loader, the octree, the drawing and the benchmark.
#pragma once

#include <cstdint>

// A patch is 3 x 3 vertices. Patch p = pz * patchesX + px owns vertices 9p to 9p + 8; within
// a patch vertex k = 3 * row + col (row along z, col along x), with vertex 4 the centre.
// Neighbouring patches carry their own copies of their common border.
inline constexpr int32_t patchSide = 3;
inline constexpr int32_t verticesPerPatch = patchSide * patchSide;
// x, y, z of each vertex.
inline constexpr int32_t floatsPerPatch = 3 * verticesPerPatch;

// A fan around the centre vertex, two triangles per quarter, each counter-clockwise seen from
// above: the order in which a patch's vertices are sent.
inline constexpr int32_t trianglesPerPatch = 8;
inline constexpr int32_t patchTriangleVertices = 3 * trianglesPerPatch;
inline constexpr int32_t patchTriangles[patchTriangleVertices] = {
    0, 3, 4,  0, 4, 1,  1, 4, 2,  2, 4, 5,
    3, 6, 4,  4, 6, 7,  4, 7, 8,  4, 8, 5,
};

// Patches along a side of `samples` heightmap samples cut with patch size s (s > 1): the
// grid covers that side from 0 to patches * s, a little less than half of it.
constexpr int32_t patchesAlong(int32_t samples, int32_t s) { return (samples / s - 1) / 2; }

// Whether a width x depth heightmap of bytesPerSample bytes a sample, cut with patch size s,
// stays within the 32-bit counts the loader keeps: the map's bytes, and the bytes of its
// vertex list (three floats a vertex).
constexpr bool withinLoaderCounts(int32_t width, int32_t depth, int32_t s,
                                  int32_t bytesPerSample = 1) {
    constexpr int64_t largest = 2147483647;
    const int64_t bytes = static_cast<int64_t>(width) * depth * bytesPerSample;
    const int64_t vertexBytes = static_cast<int64_t>(patchesAlong(width, s)) *
                                patchesAlong(depth, s) * verticesPerPatch * 3 * 4;
    return bytes <= largest && vertexBytes <= largest;
}
