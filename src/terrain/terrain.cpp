// terrain.cpp - heightmap loading, patch generation and the terrain's texture coordinates.
#include "terrain/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "base/load_progress.h"
#include "base/message_line.h"
#include "base/regular_file.h"
#include "terrain/chunk_errors.h"
#include "terrain/octree.h"
#include "terrain/patch_layout.h"
#include "terrain/surface_height.h"
#include "texture/texture.h"

namespace {

const int32_t bytesPerVertex = 3 * sizeof(float);
const int64_t largestCount = std::numeric_limits<int32_t>::max();
// The share of a heightmap's load its rows take, the octree built over them the rest: a third
// and two thirds, as a 4097 x 4097 map with patches of 2 loads (0.2 s and 0.4 s).
const double rowsShare = 1.0 / 3.0;

// Bytes 0 to length - 1 of row z of a map `rowBytes` bytes a row; what lies past the end of
// the file reads as 0. False on a read error: a file that fails part-way is not a short one.
// The caller has bounded the map's bytes to 32 bits, so the offset fits the long of
// std::fseek on every system, including those where long is 32 bits.
bool readRow(std::FILE* file, int64_t rowBytes, int32_t z, size_t length, unsigned char* row) {
    const long offset = static_cast<long>(static_cast<int64_t>(z) * rowBytes);
    if (std::fseek(file, offset, SEEK_SET) != 0) return false;
    const size_t got = std::fread(row, 1, length, file);
    if (std::ferror(file) != 0) return false;
    std::memset(row + got, 0, length - got);
    return true;
}

// The coordinate of the vertex at (row, col) of a patch whose cell of the texture starts at
// (u, v) and is du x dv: s grows with x, t falls from 1 with z.
void patchTexCoord(float out[2], float u, float v, float du, float dv, int32_t row, int32_t col) {
    out[0] = u + static_cast<float>(col) * (du / 2.0f);
    out[1] = 1.0f - (v + static_cast<float>(row) * (dv / 2.0f));
}

// Stretches the texture once over nx x nz patches: s from 0 at x = 0 to 1 at the far x edge,
// t from 1 at z = 0 to 0 at the far z edge. The running sums u and v are rounded to float at
// every step, as each coordinate is; entries past the table's end are not written, and those
// past the grid's last vertex are 0. Every entry is written once: the table is not cleared first.
void fillTexCoordTable(FloatList& table, int32_t nx, int32_t nz) {
    const int64_t entries = static_cast<int64_t>(table.size() / 2);
    const float du = 1.0f / static_cast<float>(nx);
    const float dv = 1.0f / static_cast<float>(nz);
    float v = 0.0f;
    for (int32_t pz = 0; pz < nz; ++pz) {
        float u = 0.0f;
        for (int32_t px = 0; px < nx; ++px) {
            const int64_t first = verticesPerPatch * (static_cast<int64_t>(pz) * nx + px);
            for (int32_t row = 0; row < patchSide; ++row) {
                for (int32_t col = 0; col < patchSide; ++col) {
                    const int64_t i = first + patchSide * row + col;
                    if (i >= entries) return;
                    patchTexCoord(&table[2 * i], u, v, du, dv, row, col);
                }
            }
            u = u + du;
        }
        v = v + dv;
    }
    const int64_t covered = nx > 0 && nz > 0 ? verticesPerPatch * static_cast<int64_t>(nx) * nz : 0;
    std::fill(table.begin() + 2 * covered, table.end(), 0.0f);
}

// The height of sample x of a row as read from the file: its byte, or its little-endian pair,
// times the world units a step. A byte at one unit a step is the byte itself, exactly.
float heightAt(const unsigned char* row, int32_t x, const HeightFormat& format) {
    if (format.bits == 16) {
        const size_t at = 2 * static_cast<size_t>(x);
        const unsigned sample = row[at] | (static_cast<unsigned>(row[at + 1]) << 8);
        return static_cast<float>(sample) * format.vertical;
    }
    return static_cast<float>(row[x]) * format.vertical;
}

// The vertex list of nx x nz patches of s samples, 9 vertices each, straight from the rows of
// the file they stand on. Of each patch row three height rows are read, z0, z0 + h and
// z0 + 2h, and of each only as far as the last vertex column; with an even s the third is the
// next patch row's first and is kept for it. False on a read error.
bool readVertices(std::FILE* file, int32_t width, int32_t s, int32_t nx, int32_t nz,
                  const HeightFormat& format, FloatList& list) {
    const int32_t h = s / 2;
    const size_t bytesPerSample = format.bits == 16 ? 2 : 1;
    const int64_t fileRowBytes = static_cast<int64_t>(width) * static_cast<int64_t>(bytesPerSample);
    const size_t rowLength =
        (static_cast<size_t>((nx - 1) * s + 2 * h) + 1) * bytesPerSample;
    std::vector<unsigned char> rowBytes(3 * rowLength);
    unsigned char* rows[3] = {&rowBytes[0], &rowBytes[rowLength], &rowBytes[2 * rowLength]};
    list.resize(static_cast<size_t>(nx) * static_cast<size_t>(nz) * floatsPerPatch);
    float* out = list.data();
    int32_t rowInLast = -1;
    for (int32_t pz = 0; pz < nz; ++pz) {
        for (int32_t row = 0; row < patchSide; ++row) {
            const int32_t z = pz * s + row * h;
            if (row == 0 && z == rowInLast) {
                std::swap(rows[0], rows[2]);
            } else if (!readRow(file, fileRowBytes, z, rowLength, rows[row])) {
                return false;
            }
        }
        rowInLast = pz * s + 2 * h;
        reportLoadProgress(static_cast<double>(pz) / nz);
        for (int32_t px = 0; px < nx; ++px) {
            for (int32_t row = 0; row < patchSide; ++row) {
                const float z = static_cast<float>(pz * s + row * h);
                for (int32_t col = 0; col < patchSide; ++col) {
                    const int32_t x = px * s + col * h;
                    *out++ = static_cast<float>(x);
                    *out++ = heightAt(rows[row], x, format);
                    *out++ = z;
                }
            }
        }
    }
    return true;
}

// The patches along one axis that a world coordinate u meets, with u's place within each:
// one patch, or, in the strip an odd patch size leaves between two, the near edge of each.
struct PatchesAt {
    int32_t count = 0;
    int32_t patch[2] = {0, 0};
    double place[2] = {0.0, 0.0};
};

PatchesAt patchesAt(double u, int32_t patches, int32_t s) {
    const int32_t side = 2 * (s / 2);
    PatchesAt at;
    const int32_t p = std::min(static_cast<int32_t>(u / s), patches - 1);
    const double place = u - double(p) * s;
    at.patch[0] = p;
    if (place <= side) {
        at.place[0] = place;
        at.count = 1;
        return at;
    }
    at.place[0] = side;
    at.patch[1] = p + 1;
    at.place[1] = 0.0;
    at.count = 2;
    return at;
}

}  // namespace

Terrain::Terrain()
    : textured(false),
      holes(false),
      vertexCount(0),
      patchesX(0),
      patchesZ(0),
      patchSize(0),
      vertical(0.0f),
      texCoordsBuilt(false) {}

Terrain::~Terrain() = default;

bool readPatchGrid(const char* path, int32_t width, int32_t depth, int32_t s, PatchGrid& grid,
                   const HeightFormat& format) {
    if (path == nullptr) {
        reportProblem("no heightmap path; no terrain");
        return false;
    }
    // s = 1 makes h = 0: all nine vertices of a patch would fall on one point.
    if (width <= 0 || depth <= 0 || s <= 1 || s > width || s > depth) {
        reportProblem("heightmap %s: %d x %d samples with patch size %d is not a usable size; "
                      "no terrain",
                      path, static_cast<int>(width), static_cast<int>(depth), static_cast<int>(s));
        return false;
    }
    const int32_t numPlatesX = patchesAlong(width, s);
    const int32_t numPlatesZ = patchesAlong(depth, s);
    const int64_t numVer = static_cast<int64_t>(numPlatesX) * numPlatesZ * verticesPerPatch;
    if (!withinLoaderCounts(width, depth, s, format.bits == 16 ? 2 : 1)) {
        reportProblem("heightmap %s: %d x %d samples with patch size %d is too large for 32-bit "
                      "counts; no terrain",
                      path, static_cast<int>(width), static_cast<int>(depth), static_cast<int>(s));
        return false;
    }

    // Only read: a heightmap on a read-only medium or among installed files must load.
    std::FILE* file = openRegularFile(path, "rb");
    if (file == nullptr) {
        reportProblem("heightmap %s cannot be opened (missing, or not a regular file); no terrain",
                      path);
        return false;
    }
    FloatList list;
    const bool read =
        numVer == 0 || readVertices(file, width, s, numPlatesX, numPlatesZ, format, list);
    std::fclose(file);
    if (!read) {
        reportProblem("heightmap %s cannot be read; no terrain", path);
        return false;
    }
    if (numVer == 0) {
        reportProblem("heightmap %s: %d x %d samples with patch size %d gives no patch; "
                      "no terrain",
                      path, static_cast<int>(width), static_cast<int>(depth), static_cast<int>(s));
    }
    grid.patchesX = numPlatesX;
    grid.patchesZ = numPlatesZ;
    grid.vertices = std::move(list);
    return true;
}

bool Terrain::loadHeightmap(const char* path, int32_t width, int32_t depth, int32_t s,
                            const HeightFormat& format) {
    PatchGrid grid;
    {
        const LoadProgressPart rows(0.0, rowsShare);
        if (!readPatchGrid(path, width, depth, s, grid, format)) return false;
    }
    patchesX = grid.patchesX;
    patchesZ = grid.patchesZ;
    patchSize = s;
    vertical = format.vertical;
    // A grid of no patch leaves the terrain without an octree, as setVertices would.
    if (grid.vertices.empty()) return true;
    vertexCount = static_cast<int32_t>(grid.vertices.size() / 3);
    vertices = std::move(grid.vertices);
    const LoadProgressPart octree(rowsShare, 1.0);
    buildOctree();
    return true;
}

bool Terrain::setVertices(int32_t count, const float* list) {
    if (list == nullptr || count < verticesPerPatch) return false;
    if (static_cast<int64_t>(count) * bytesPerVertex > largestCount) return false;
    vertices.assign(list, list + static_cast<size_t>(count) * 3);
    vertexCount = count;
    patchSize = 0;
    vertical = 0.0f;
    buildOctree();
    return true;
}

bool Terrain::setVertical(float newVertical) {
    if (!(vertical > 0.0f) || !(newVertical > 0.0f) || !std::isfinite(newVertical)) return false;
    // A height is its sample times the step, rounded to float once: a sample (at most 65535)
    // comes back whole from any height and step, so that the heights never drift from step
    // to step and are those a load at the new step makes, bit for bit.
    const size_t count = static_cast<size_t>(vertexCount);
    for (size_t i = 0; i < count; ++i) {
        float& y = vertices[3 * i + 1];
        const double sample = std::nearbyint(double(y) / vertical);
        y = static_cast<float>(sample) * newVertical;
    }
    vertical = newVertical;
    if (root) buildOctree();
    return true;
}

void Terrain::buildOctree() {
    root.reset(new OctreeNode(this));
    root->build();
}

bool Terrain::setUpTexture(const char* path, int32_t nx, int32_t nz, int32_t, bool buildTable) {
    patchesX = nx;
    patchesZ = nz;
    texture.reset(new Texture());
    texture->colourClearTexels = holes;
    if (path != nullptr) createTexture(textureKindTga, path, texture.get());
    textured = texture->loaded;
    texCoordsBuilt = textured && buildTable;
    texCoords.clear();
    if (texCoordsBuilt) {
        texCoords.resize(static_cast<size_t>(vertexCount) * 2);
        fillTexCoordTable(texCoords, nx, nz);
    }
    // The leaves' callbacks follow `textured` both ways: a failed load must not leave them
    // drawing with a texture of name 0.
    if (root) root->selectDrawCallbacks();
    return textured;
}

void Terrain::texCoordOf(float out[2], int32_t i) const {
    if (!textured || i < 0 || i >= vertexCount) return;
    if (texCoordsBuilt) {
        const size_t entry = static_cast<size_t>(i);
        if (2 * entry + 1 >= texCoords.size()) return;
        out[0] = texCoords[2 * entry];
        out[1] = texCoords[2 * entry + 1];
        return;
    }
    if (patchesX <= 0 || patchesZ <= 0) return;
    const int32_t p = i / verticesPerPatch;
    const int32_t px = p % patchesX;
    const int32_t pz = p / patchesX;
    const int32_t k = i % verticesPerPatch;
    const int32_t col = k % patchSide;
    const int32_t row = k / patchSide;
    const float du = 1.0f / static_cast<float>(patchesX);
    const float dv = 1.0f / static_cast<float>(patchesZ);
    // The cell's corner from its index rather than the table's running sums: the two agree up
    // to float rounding.
    patchTexCoord(out, static_cast<float>(px) * du, static_cast<float>(pz) * dv, du, dv, row, col);
}

bool Terrain::heightAt(float x, float z, float& height) const {
    if (patchSize < 2 || patchesX <= 0 || patchesZ <= 0) return false;
    if (int64_t{vertexCount} < int64_t{verticesPerPatch} * patchesX * patchesZ) return false;
    const int32_t h = patchSize / 2;
    const double xEnd = double(patchesX - 1) * patchSize + 2 * h;
    const double zEnd = double(patchesZ - 1) * patchSize + 2 * h;
    // Written so that a NaN fails too.
    if (!(x >= 0.0f && z >= 0.0f && x <= xEnd && z <= zEnd)) return false;
    const PatchesAt alongX = patchesAt(x, patchesX, patchSize);
    const PatchesAt alongZ = patchesAt(z, patchesZ, patchSize);
    double highest = -std::numeric_limits<double>::infinity();
    for (int32_t a = 0; a < alongX.count; ++a) {
        for (int32_t b = 0; b < alongZ.count; ++b) {
            const int64_t p = int64_t{alongZ.patch[b]} * patchesX + alongX.patch[a];
            // The quarter of the patch (col, row) and the place across it.
            const int32_t col = alongX.place[a] < h ? 0 : 1;
            const int32_t row = alongZ.place[b] < h ? 0 : 1;
            const double fx = (alongX.place[a] - double(col) * h) / h;
            const double fz = (alongZ.place[b] - double(row) * h) / h;
            const auto y = [&](int32_t dr, int32_t dc) {
                const int64_t k = p * verticesPerPatch + patchSide * (row + dr) + col + dc;
                return double(vertices[static_cast<size_t>(3 * k + 1)]);
            };
            highest = std::max(highest, heightInQuad(y(0, 0), y(0, 1), y(1, 0), y(1, 1), fx, fz,
                                                     ((col + row) & 1) == 0));
        }
    }
    height = static_cast<float>(highest);
    return true;
}
