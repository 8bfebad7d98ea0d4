// chunk_quadtree.h - the height grid cut into chunks at every level of detail, each with its
// largest error and its box, and the choice of the chunks a frame draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "terrain/chunk_layout.h"

class Frustum;
class HeightGrid;
class RaisedCount;

// Level L takes every (2^L)-th sample; its chunks cover chunkQuads * 2^L samples a side, the
// map's first one starting at sample 0. The top level is the first whose one chunk covers the
// whole map; each level below has four times its chunks, fewer where the map ends.
struct ChunkLevel {
    int32_t step = 1;     // samples from one vertex to the next: 2^L
    int64_t span = 0;     // samples a chunk covers along each side: chunkQuads * step
    int32_t countX = 0;   // chunks along x
    int32_t countZ = 0;   // chunks along z
    int64_t first = 0;    // where the level's chunk (0, 0) stands in the chunk list
};

// All heights in height steps (samples), as the file holds them; a world y is that times the
// scene's vertical step.
struct Chunk {
    // The most any sample of the chunk (its border included) stands above or below the
    // chunk's surface, and never less than any of its children's: 0 at level 0.
    float error = 0.0f;
    // The lowest and highest sample of the chunk (its box), and so of its descendants.
    uint16_t low = 0;
    uint16_t high = 0;
};

// One chunk: its level and its place in that level's grid.
struct ChunkRef {
    int32_t level;
    int32_t cx;
    int32_t cz;
};

// What the error rule needs of a frame's camera: the model-view's rows that give a world
// point's eye x and y and its depth along the view axis (minus its eye z), the world's up axis
// in eye coordinates, the tangents of the view's half angles, and the pixels a unit of x / z
// or y / z spans (half the viewport's height over tanY). A point at eye (x, y, -z) is drawn
// scale * (x / z, y / z) from the middle; a vertical displacement e moves it by
// scale * e / z * (upX + (x / z) upZ, upY + (y / z) upZ), at most e * pixelsPerUnit / z
// anywhere in the view volume. Nothing in the view volume lies nearer than nearDepth.
struct LodView {
    float xRow[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float yRow[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float depthRow[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float up[3] = {0.0f, 1.0f, 0.0f};
    float tanX = 1.0f;
    float tanY = 1.0f;
    float scale = 0.0f;
    float pixelsPerUnit = 0.0f;
    float nearDepth = 1.0f;
};

// The most an error of `error` height steps, `vertical` world units each, can move a point of
// the box (world units) on the screen, in pixels: ChunkQuadtree::screenError's rule for any
// box.
float screenErrorOf(float error, float vertical, const float low[3], const float high[3],
                    const LodView& view);

class ChunkQuadtree {
public:
    // Cuts the grid into its levels and computes every chunk's error and box, on up to
    // `threads` threads (at least one). The grid must hold at least 2 x 2 samples; it is only
    // read, here and by later calls. With rowsIn, the grid is still being read: the work on
    // each part waits until rowsIn counts the rows it needs.
    void build(const HeightGrid& grid, int threads, const RaisedCount* rowsIn = nullptr);

    int32_t levelCount() const { return static_cast<int32_t>(levels.size()); }
    const Chunk& chunk(const ChunkRef& c) const {
        const ChunkLevel& l = levels[static_cast<size_t>(c.level)];
        return chunks[static_cast<size_t>(l.first + int64_t{c.cz} * l.countX + c.cx)];
    }
    // The column of vertex i of chunk column cx at level L, the row of vertex j likewise.
    int32_t columnOf(int32_t level, int32_t cx, int32_t i) const;
    int32_t rowOf(int32_t level, int32_t cz, int32_t j) const;
    // The chunk's box in world units, its heights times `vertical`.
    void boxOf(const ChunkRef& c, float vertical, float low[3], float high[3]) const;
    // The most the chunk's error can move a point on the screen, in pixels: its error (a
    // vertical distance) in world units at the least depth of its box in the view volume,
    // stretched as much as a vertical step is over the part of the view the box spans.
    float screenError(const ChunkRef& c, const LodView& view, float vertical) const;

    // The chunks a frame draws, into out (room for `capacity`, at least the level-0 chunk
    // count, which no choice exceeds): those whose boxes touch the frustum, each at the
    // coarsest level whose screen error is at most `pixels`, level 0 being always good enough.
    // Depth first, the children nearer the eye first, so that the frame is drawn roughly front
    // to back. Returns how many; allocates nothing.
    int64_t select(const Frustum& frustum, const LodView& view, float vertical, float pixels,
                   ChunkRef* out, int64_t capacity) const;

    int32_t width = 0;
    int32_t depth = 0;
    std::vector<ChunkLevel> levels;  // level 0 first
    std::vector<Chunk> chunks;       // level by level, each row after row
};
