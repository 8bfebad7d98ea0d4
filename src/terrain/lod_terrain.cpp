// lod_terrain.cpp - the level-of-detail terrain's load, texture and per-frame draw; the skirts
// it hangs are chunk_drawing.cpp's.
#include "terrain/lod_terrain.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/opengl.h"
#include "base/parallel_work.h"
#include "terrain/chunk_drawing.h"
#include "terrain/surface_height.h"
#include "terrain/chunk_errors.h"
#include "terrain/terrain.h"
#include "texture/texture.h"
#include "visibility/frustum.h"

namespace {

// T is the sample's type, so the sample width is decided once a chunk and not at every vertex.
// Writes chunkSide rows of chunkSide vertices; a sample of 40 at a vertical step of 0.25 stands at
// y = 10.
template <typename T>
void fillGrid(const LodTerrain& t, const T* samples, const int32_t* columns, const int32_t* rows,
              float* p) {
    const size_t width = static_cast<size_t>(t.grid.width);
    for (int32_t j = 0; j < chunkSide; ++j) {
        const T* line = samples + static_cast<size_t>(rows[j]) * width;
        const float z = static_cast<float>(rows[j]);
        for (int32_t i = 0; i < chunkSide; ++i) {
            *p++ = static_cast<float>(columns[i]);
            *p++ = static_cast<float>(line[columns[i]]) * t.format.vertical;
            *p++ = z;
        }
    }
}

}  // namespace

LodTerrain::LodTerrain() : pixels(1.0f), textured(false), holes(false) {}

// Defined here, where Texture is a complete type: the header only declares it, and the unique_ptr
// needs the whole type to delete it.
LodTerrain::~LodTerrain() = default;

// Fresh vectors are assigned because a vector's own clear() would keep its memory. The settings
// (pixels, holes, triangleBudget, format) stay, and loaded() is false from here on, the grid being
// empty.
void LodTerrain::clear() {
    grid = HeightGrid();
    tree = ChunkQuadtree();
    selection = std::vector<ChunkRef>();
    chosenLevels = std::vector<uint8_t>();
    textured = false;
    texture.reset();
    counts = LodFrameCounts();
    lists.reserve(0);
}

bool LodTerrain::load(const char* path, int32_t width, int32_t depth, const HeightFormat& format,
                      float pixels, int threads) {
    // The old map goes before the new one is allocated, so the two are not held at once.
    clear();
    HeightGrid read;
    std::FILE* file = openHeightGrid(path, width, depth, format, read);
    if (file == nullptr) return false;
    // The quadtree is built as the rows come in: the load takes little more than the read.
    RaisedCount rowsIn;
    ChunkQuadtree built;
    bool rowsRead = false;
    // After a read error readHeightRows still raises rowsIn to the full depth, so the build is not
    // left waiting for rows that will not come; its tree is then dropped. Both functions work on
    // this call's locals, and rowsRead is looked at straight after.
    runBeside([&] { rowsRead = readHeightRows(file, path, read, &rowsIn); },
              [&] { built.build(read, threads > 0 ? threads : coreCount(), &rowsIn); });
    if (!rowsRead) return false;
    grid = std::move(read);
    tree = std::move(built);
    this->format = format;
    this->pixels = pixels;
    const ChunkLevel& finest = tree.levels.front();
    // One entry for each level-0 chunk, the most a choice can hold, so that draw never has to grow
    // it.
    selection.resize(static_cast<size_t>(int64_t{finest.countX} * finest.countZ));
    // Until the first draw no place has a chosen level, and heightAt answers from the
    // full-resolution surface alone.
    chosenLevels.assign(selection.size(), noLevel);
    positions.resize(3 * static_cast<size_t>(chunkVertices));
    texCoords.resize(2 * static_cast<size_t>(chunkVertices));
    lists.reserve(listBudget);
    // Built now, if this is the process's first map, so that the first frame does not wait.
    chunkIndexLists();
    return true;
}

bool LodTerrain::setUpTexture(const char* path) {
    texture.reset(new Texture());
    // The flag is copied into the texture here, so holes has to be set before this call; changing
    // it later does not reach a texture already made.
    texture->colourClearTexels = holes;
    if (path != nullptr) createTexture(textureKindTga, path, texture.get());
    textured = texture->loaded;
    return textured;
}

// Needs a loaded map and the marks of markChosenLevels, which neighbours reads. Each call
// overwrites the same two arrays, so a chunk has to be drawn before the next one is filled.
uint32_t LodTerrain::fillChunk(const ChunkRef& c, const LodView& view) {
    int32_t columns[chunkSide];
    int32_t rows[chunkSide];
    for (int32_t k = 0; k < chunkSide; ++k) {
        columns[k] = tree.columnOf(c.level, c.cx, k);
        rows[k] = tree.rowOf(c.level, c.cz, k);
    }
    float* p = positions.data();
    if (grid.bits == 16) {
        fillGrid(*this, grid.words(), columns, rows, p);
    } else {
        fillGrid(*this, grid.bytes(), columns, rows, p);
    }
    float across[chunkEdges];
    const uint32_t skirts = neighbours(c, across);
    // Errors are in height steps, both the chunk's own and those across its edges, so the vertical
    // step goes along with them.
    hangSkirts(p, tree.chunk(c).error, across, format.vertical, view);
    if (!textured) return skirts;
    // One double expression each, rounded once.
    const double lastColumn = static_cast<double>(grid.width - 1);
    const double lastRow = static_cast<double>(grid.depth - 1);
    float s[chunkSide];
    float t[chunkSide];
    for (int32_t k = 0; k < chunkSide; ++k) {
        // On a map 1025 samples wide and deep, column 256 gives s = 256 / 1024 = 0.25 and row 256
        // gives t = 0.75. Sides are at least 2 samples, so the divisors are at least 1.
        s[k] = static_cast<float>(columns[k] / lastColumn);
        t[k] = static_cast<float>(1.0 - rows[k] / lastRow);
    }
    fillChunkTexCoords(s, t, texCoords.data());
    return skirts;
}

bool LodTerrain::setVertical(float vertical) {
    // The negated comparison turns away NaN along with zero and negative steps; isfinite is there
    // for infinity.
    if (!(vertical > 0.0f) || !std::isfinite(vertical)) return false;
    format.vertical = vertical;
    return true;
}

void LodTerrain::draw(bool texturing) {
    beginTerrainDraw(textured ? texture.get() : nullptr, holes);
    // Reset ahead of the test for a map, so a draw without one reports zeros and not the frame
    // before.
    counts = LodFrameCounts();
    if (loaded()) {
        const LodView view = currentLodView();
        counts.pixels = chooseChunks(view);
        // Saves the array enables and pointers set below; the pop after the loop puts them back.
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        // Set once for all chunks: fillChunk rewrites the vectors in place and does not resize
        // them, so the addresses hold.
        glVertexPointer(3, GL_FLOAT, 0, positions.data());
        if (textured) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
        }
        // Has to be finished for the whole selection before the first fillChunk, since a chunk's
        // skirts depend on neighbours that may come later in the selection.
        markChosenLevels();
        const ChunkIndexLists& indices = chunkIndexLists();
        for (int64_t n = 0; n < counts.chunks; ++n) {
            const ChunkRef& c = selection[static_cast<size_t>(n)];
            const uint32_t set = fillChunk(c, view);
            const ChunkLevel& l = tree.levels[static_cast<size_t>(c.level)];
            // A number of its own for each chunk of the tree: with first = 64 and countX = 4, the
            // chunk at cx = 1, cz = 2 gets 64 + 2 * 4 + 1 = 73.
            const uint64_t key = static_cast<uint64_t>(l.first + int64_t{c.cz} * l.countX + c.cx);
            drawChunk(lists, listBudget > 0, key, textured ? 1 : 0, 0, set);
            counts.triangles += indices.counts[set] / 3;
            ++counts.chunksAtLevel[c.level];
        }
        glPopClientAttrib();
    }
    endTerrainDraw(texturing);
}

bool LodTerrain::heightAt(float x, float z, float& height) const {
    if (!loaded()) return false;
    const int64_t lastColumn = grid.width - 1;
    const int64_t lastRow = grid.depth - 1;
    // Written so that a NaN fails too.
    if (!(x >= 0.0f && z >= 0.0f && x <= lastColumn && z <= lastRow)) return false;
    const auto surfaceOf = [&](int32_t level) {
        const int64_t step = int64_t{1} << level;
        return levelSurfaceHeight(x, z, step, lastColumn, lastRow, [&](int64_t i, int64_t j) {
            return double(grid.at(static_cast<int32_t>(std::min(i * step, lastColumn)),
                                  static_cast<int32_t>(std::min(j * step, lastRow))));
        });
    };
    double steps = surfaceOf(0);
    const ChunkLevel& finest = tree.levels.front();
    // The level-0 chunk under the point. On the map's far edge the division can give countX
    // itself, one past the last chunk, hence the min.
    const int32_t cx = std::min(static_cast<int32_t>(x) / chunkQuads, finest.countX - 1);
    const int32_t cz = std::min(static_cast<int32_t>(z) / chunkQuads, finest.countZ - 1);
    const size_t place = static_cast<size_t>(cz) * finest.countX + cx;
    if (place < chosenLevels.size() && chosenLevels[place] != noLevel) {
        steps = std::max(steps, surfaceOf(chosenLevels[place]));
    }
    // The vertical step is applied only here, so a change by setVertical shows in the next query.
    height = static_cast<float>(steps * format.vertical);
    return true;
}

float LodTerrain::chooseChunks(const LodView& view) {
    // Each call overwrites selection and counts.chunks, whether or not the result fits. A budget
    // of 0 or less accepts any choice, so the search below is then skipped.
    const auto choose = [&](float error) {
        counts.chunks = tree.select(frustum, view, format.vertical, error, selection.data(),
                                    static_cast<int64_t>(selection.size()));
        return triangleBudget <= 0 || counts.chunks * chunkGridTriangles <= triangleBudget;
    };
    if (choose(pixels)) return pixels;
    // Doubled until the choice fits (or is as coarse as the view allows: the top level's
    // chunks in view, at an error past any chunk's), then the gap between the last error too
    // small and the first large enough halved a few times: a dozen walks at most, no memory.
    float tooSmall = pixels;
    float enough = pixels;
    bool fits = false;
    // If 5.3 is the least error that fits and pixels is 1, the doubling stops at 8 with 4 too
    // small; the six halvings try 6, 5, 5.5, 5.25, 5.375 and 5.3125 and keep the last. When
    // nothing fits after 32 doublings the halving is skipped and the last error stands.
    for (int k = 0; k < 32 && !fits; ++k) {
        tooSmall = enough;
        enough *= 2.0f;
        fits = choose(enough);
    }
    for (int k = 0; k < 6 && fits; ++k) {
        const float middle = (tooSmall + enough) / 2.0f;
        if (choose(middle)) {
            enough = middle;
        } else {
            tooSmall = middle;
        }
    }
    // The last error tried may have been one that was too small, so the selection is made again
    // for the one returned.
    choose(enough);
    return enough;
}

void LodTerrain::markChosenLevels() {
    std::fill(chosenLevels.begin(), chosenLevels.end(), noLevel);
    const ChunkLevel& finest = tree.levels.front();
    for (int64_t n = 0; n < counts.chunks; ++n) {
        const ChunkRef& c = selection[static_cast<size_t>(n)];
        // A chunk of level L covers 2^L level-0 places a side: level 2, cx = 3 covers 12 to 15, or
        // only 12 and 13 where the finest level has 14 chunks across.
        const int32_t x0 = c.cx << c.level;
        const int32_t z0 = c.cz << c.level;
        const int32_t x1 = std::min(x0 + (1 << c.level), finest.countX);
        const int32_t z1 = std::min(z0 + (1 << c.level), finest.countZ);
        for (int32_t z = z0; z < z1; ++z) {
            uint8_t* row = &chosenLevels[static_cast<size_t>(z) * finest.countX];
            std::fill(row + x0, row + x1, static_cast<uint8_t>(c.level));
        }
    }
}

// Walks the level-0 places just outside the chunk's four sides and looks up who was chosen there.
// Every place is visited, as several finer chunks of different levels can lie along one side; the
// largest error among them counts. Sides on the map's edge have nobody across and get no bit.
uint32_t LodTerrain::neighbours(const ChunkRef& c, float across[chunkEdges]) const {
    const ChunkLevel& finest = tree.levels.front();
    const int32_t x0 = c.cx << c.level;
    const int32_t z0 = c.cz << c.level;
    const int32_t x1 = std::min(x0 + (1 << c.level), finest.countX);
    const int32_t z1 = std::min(z0 + (1 << c.level), finest.countZ);
    uint32_t edges = 0;
    for (int32_t e = 0; e < chunkEdges; ++e) across[e] = 0.0f;
    // The chunk chosen over level-0 place (x, z), when one of another level is.
    const auto visit = [&](int32_t e, int32_t x, int32_t z) {
        const uint8_t level = chosenLevels[static_cast<size_t>(z) * finest.countX + x];
        // Nothing chosen there, or a chunk of the same level: no skirt on that account.
        if (level == noLevel || level == c.level) return;
        edges |= 1u << e;
        // Shifting a level-0 place by the level gives the chunk over it: place 13 at level 2 is
        // chunk 3.
        const Chunk& other = tree.chunk(ChunkRef{level, x >> level, z >> level});
        across[e] = std::max(across[e], other.error);
    };
    for (int32_t z = z0; z < z1; ++z) {
        if (x0 > 0) visit(edgeX0, x0 - 1, z);
        if (x1 < finest.countX) visit(edgeX1, x1, z);
    }
    for (int32_t x = x0; x < x1; ++x) {
        if (z0 > 0) visit(edgeZ0, x, z0 - 1);
        if (z1 < finest.countZ) visit(edgeZ1, x, z1);
    }
    return edges;
}

uint32_t LodTerrain::skirtEdges(const ChunkRef& c) const {
    float across[chunkEdges];
    return neighbours(c, across);
}

// Reads the GL state of the moment, so the camera's matrices and the viewport have to be set
// before the call.
LodView currentLodView() {
    float modelView[16];
    float projection[16];
    GLint viewport[4] = {0, 0, 0, 0};
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    LodView view;
    // Column-major: row r of the model-view is elements r, 4 + r, 8 + r, 12 + r. The eye
    // looks down its -z axis, so depth is minus row 2; the world's up axis is column 1.
    for (int k = 0; k < 4; ++k) {
        view.xRow[k] = modelView[4 * k];
        view.yRow[k] = modelView[4 * k + 1];
        view.depthRow[k] = -modelView[4 * k + 2];
    }
    for (int a = 0; a < 3; ++a) view.up[a] = modelView[4 + a];
    // gluPerspective's x and y scales are the cotangents of the half angles.
    const double tanX = 1.0 / double(projection[0]);
    // A zero scale makes the tangent infinite, which the finiteness test further down catches.
    const double tanY = 1.0 / double(projection[5]);
    view.tanX = static_cast<float>(tanX);
    view.tanY = static_cast<float>(tanY);
    // Pixels covered by one unit at depth 1: a viewport 800 high with a 90 degree view angle
    // (projection[5] = 1) gives 400, so at depth 10 a unit covers 40.
    view.scale = static_cast<float>(double(viewport[3]) / 2.0 * double(projection[5]));
    // The largest stretch of a vertical step: x / z and y / z at the view's edges.
    const double upX = std::fabs(double(view.up[0]));
    // With a level view, up = (0, 1, 0), the root below is 1 and a vertical unit counts at the
    // plain scale. Looking straight down, up = (0, 0, 1), it is the root of tanX² + tanY², about
    // 1.41 when both are 1.
    const double upY = std::fabs(double(view.up[1]));
    const double upZ = std::fabs(double(view.up[2]));
    view.pixelsPerUnit = static_cast<float>(
        double(view.scale) * std::sqrt((upX + tanX * upZ) * (upX + tanX * upZ) +
                                       (upY + tanY * upZ) * (upY + tanY * upZ)));
    // Solves a perspective matrix for its near distance: near 1 and far 3 give elements 10 and 14
    // of -2 and -3, and -3 / (-2 - 1) = 1.
    view.nearDepth = static_cast<float>(double(projection[14]) / (double(projection[10]) - 1.0));
    // A projection that is no perspective gives no sane figures: every chunk's error then
    // counts as too large and the draw falls back to full resolution.
    const bool perspective = projection[11] == -1.0f && projection[15] == 0.0f;
    // A viewport of no height also ends here, its pixelsPerUnit being 0; the negated comparison
    // takes NaN as well.
    if (!perspective || !std::isfinite(view.pixelsPerUnit) || !(view.pixelsPerUnit > 0.0f) ||
        !std::isfinite(view.tanX) || !std::isfinite(view.tanY)) {
        view.scale = std::numeric_limits<float>::max();
        view.pixelsPerUnit = std::numeric_limits<float>::max();
        view.tanX = view.tanY = 1.0f;
    }
    // Keeps nearDepth above zero whatever the matrix holds.
    if (!std::isfinite(view.nearDepth) || !(view.nearDepth > 0.0f)) {
        view.nearDepth = std::numeric_limits<float>::min();
    }
    return view;
}
