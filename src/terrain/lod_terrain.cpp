// lod_terrain.cpp - the level-of-detail terrain's load, texture and per-frame draw.
//
// Skirts. Two chunks that share an edge line each draw it as the straight segments between
// their own vertices on it. Each was chosen because its error, at the least depth of its box
// in the view, stays within P pixels; so at a point of the line at depth z each stands within
// P * z / pixelsPerUnit world units of the full-resolution edge, and the two within twice
// that of each other, whatever their levels. A wall hanging that far below every interior
// edge vertex, and one pixel's worth more so that no hairline opens where it meets the lower
// surface, closes every gap: wherever the two part, the higher one's wall reaches past the
// lower one. The map's border has no neighbour and hangs no wall. The walls stay within 2 P +
// 1 pixels of the surface on the screen, under it where a neighbour covers them.
#include "terrain/lod_terrain.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "app/application.h"
#include "app/platform/opengl.h"
#include "texture/texture.h"
#include "visibility/frustum.h"

namespace {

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

LodTerrain::LodTerrain() : pixels(1.0f), textured(false) {}

LodTerrain::~LodTerrain() = default;

void LodTerrain::clear() {
    grid = HeightGrid();
    tree = ChunkQuadtree();
    selection = std::vector<ChunkRef>();
    chosenLevels = std::vector<uint8_t>();
    textured = false;
    texture.reset();
    counts = LodFrameCounts();
}

bool LodTerrain::load(const char* path, int32_t width, int32_t depth, const HeightFormat& format,
                      float pixels, int threads) {
    clear();
    HeightGrid read;
    if (!readHeightGrid(path, width, depth, format, read)) return false;
    if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
    tree.build(read, threads);
    grid = std::move(read);
    this->format = format;
    this->pixels = pixels;
    const ChunkLevel& finest = tree.levels.front();
    selection.resize(static_cast<size_t>(int64_t{finest.countX} * finest.countZ));
    chosenLevels.assign(selection.size(), noLevel);
    positions.resize(3 * static_cast<size_t>(chunkVertices));
    texCoords.resize(2 * static_cast<size_t>(chunkVertices));
    indices.resize(static_cast<size_t>(chunkSkirtSets) * chunkIndexCount);
    for (uint32_t set = 0; set < chunkSkirtSets; ++set) {
        indexCounts[set] = fillChunkIndices(&indices[set * chunkIndexCount], set);
    }
    return true;
}

bool LodTerrain::setUpTexture(const char* path) {
    texture.reset(new Texture());
    if (path != nullptr) createTexture(textureKindTga, path, texture.get());
    textured = texture->loaded;
    return textured;
}

void LodTerrain::fillChunk(const ChunkRef& c, const LodView& view) {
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
    const ChunkLevel& level = tree.levels[static_cast<size_t>(c.level)];
    const bool border[chunkEdges] = {c.cx == 0, c.cx + 1 == level.countX, c.cz == 0,
                                     c.cz + 1 == level.countZ};
    // World units a skirt hangs a unit of depth: 2 P pixels and one more (see the top of this
    // file). The error of the neighbour below stands at a depth up to P / pixelsPerUnit of
    // its own farther than the skirt's vertex: dividing by pixelsPerUnit - P covers it.
    const double perDepth = (2.0 * pixels + 1.0) /
                            std::max(double(view.pixelsPerUnit) - pixels,
                                     double(view.pixelsPerUnit) / 2.0);
    for (int32_t e = 0; e < chunkEdges; ++e) {
        for (int32_t k = 0; k < chunkSide; ++k) {
            const float* top = p + 3 * edgeVertex(e, k);
            float* hanging = p + 3 * (chunkSkirtFirst + e * chunkSide + k);
            hanging[0] = top[0];
            hanging[2] = top[2];
            if (border[e]) {
                hanging[1] = top[1];
                continue;
            }
            double depth = view.depthRow[3];
            for (int a = 0; a < 3; ++a) depth += double(view.depthRow[a]) * top[a];
            const double drop = perDepth * std::max(depth, double(view.nearDepth));
            hanging[1] = static_cast<float>(double(top[1]) - drop);
        }
    }
    if (!textured) return;
    // One double expression each, rounded once.
    const double lastColumn = static_cast<double>(grid.width - 1);
    const double lastRow = static_cast<double>(grid.depth - 1);
    float s[chunkSide];
    float t[chunkSide];
    for (int32_t k = 0; k < chunkSide; ++k) {
        s[k] = static_cast<float>(columns[k] / lastColumn);
        t[k] = static_cast<float>(1.0 - rows[k] / lastRow);
    }
    float* q = texCoords.data();
    for (int32_t j = 0; j < chunkSide; ++j) {
        for (int32_t i = 0; i < chunkSide; ++i) {
            *q++ = s[i];
            *q++ = t[j];
        }
    }
    for (int32_t e = 0; e < chunkEdges; ++e) {
        for (int32_t k = 0; k < chunkSide; ++k) {
            const float* top = texCoords.data() + 2 * edgeVertex(e, k);
            *q++ = top[0];
            *q++ = top[1];
        }
    }
}

void LodTerrain::draw() {
    glPushAttrib(GL_CURRENT_BIT);
    if (textured) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture->textureId);
    } else {
        glDisable(GL_TEXTURE_2D);
        glColor3f(0.0f, 1.0f, 0.0f);
    }
    counts = LodFrameCounts();
    if (loaded()) {
        const LodView view = currentLodView();
        counts.chunks = tree.select(frustum, view, format.vertical, pixels, selection.data(),
                                    static_cast<int64_t>(selection.size()));
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, positions.data());
        if (textured) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
        }
        markChosenLevels();
        for (int64_t n = 0; n < counts.chunks; ++n) {
            const ChunkRef& c = selection[static_cast<size_t>(n)];
            fillChunk(c, view);
            const uint32_t set = skirtEdges(c);
            glDrawElements(GL_TRIANGLES, indexCounts[set], GL_UNSIGNED_SHORT,
                           &indices[set * chunkIndexCount]);
            counts.triangles += indexCounts[set] / 3;
            ++counts.chunksAtLevel[c.level];
        }
        glPopClientAttrib();
    }
    glPopAttrib();
    if (!application.texturing) glDisable(GL_TEXTURE_2D);
}

void LodTerrain::markChosenLevels() {
    std::fill(chosenLevels.begin(), chosenLevels.end(), noLevel);
    const ChunkLevel& finest = tree.levels.front();
    for (int64_t n = 0; n < counts.chunks; ++n) {
        const ChunkRef& c = selection[static_cast<size_t>(n)];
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

uint32_t LodTerrain::skirtEdges(const ChunkRef& c) const {
    const ChunkLevel& finest = tree.levels.front();
    const int32_t x0 = c.cx << c.level;
    const int32_t z0 = c.cz << c.level;
    const int32_t x1 = std::min(x0 + (1 << c.level), finest.countX);
    const int32_t z1 = std::min(z0 + (1 << c.level), finest.countZ);
    const auto other = [&](int32_t x, int32_t z) {
        const uint8_t level = chosenLevels[static_cast<size_t>(z) * finest.countX + x];
        return level != noLevel && level != c.level;
    };
    uint32_t edges = 0;
    for (int32_t z = z0; z < z1; ++z) {
        if (x0 > 0 && other(x0 - 1, z)) edges |= 1u << edgeX0;
        if (x1 < finest.countX && other(x1, z)) edges |= 1u << edgeX1;
    }
    for (int32_t x = x0; x < x1; ++x) {
        if (z0 > 0 && other(x, z0 - 1)) edges |= 1u << edgeZ0;
        if (z1 < finest.countZ && other(x, z1)) edges |= 1u << edgeZ1;
    }
    return edges;
}

LodView currentLodView() {
    float modelView[16];
    float projection[16];
    GLint viewport[4] = {0, 0, 0, 0};
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    LodView view;
    // The eye looks down its -z axis: depth is minus the eye's z, row 2 of the model-view.
    for (int k = 0; k < 4; ++k) view.depthRow[k] = -modelView[4 * k + 2];
    // gluPerspective's x and y scales are the cotangents of the half angles. A point at eye
    // coordinates (x, y, -z) is drawn at pixels (k x / z, k y / z) from the middle, k half the
    // viewport's height times the y scale; a displacement d moves it by k / z times
    // (dx + (x / z) dz, dy + (y / z) dz), where |x / z| and |y / z| are at most the tangents
    // of the half angles. For a vertical d the eye's view of the world's up axis, the
    // model-view's second column, bounds that once a frame.
    const double tanX = 1.0 / double(projection[0]);
    const double tanY = 1.0 / double(projection[5]);
    const double upX = std::fabs(double(modelView[4]));
    const double upY = std::fabs(double(modelView[5]));
    const double upZ = std::fabs(double(modelView[6]));
    const double stretch = std::sqrt((upX + tanX * upZ) * (upX + tanX * upZ) +
                                     (upY + tanY * upZ) * (upY + tanY * upZ));
    view.pixelsPerUnit =
        static_cast<float>(double(viewport[3]) / 2.0 * double(projection[5]) * stretch);
    view.nearDepth = static_cast<float>(double(projection[14]) / (double(projection[10]) - 1.0));
    // A projection that is no perspective gives no sane figures: every chunk's error then
    // counts as too large and the draw falls back to full resolution.
    if (!std::isfinite(view.pixelsPerUnit) || !(view.pixelsPerUnit > 0.0f)) {
        view.pixelsPerUnit = std::numeric_limits<float>::max();
    }
    if (!std::isfinite(view.nearDepth) || !(view.nearDepth > 0.0f)) {
        view.nearDepth = std::numeric_limits<float>::min();
    }
    return view;
}
