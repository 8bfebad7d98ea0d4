// terrain.cpp - heightmap loading, patch generation and the terrain's texture coordinates.
#include "terrain/terrain.h"

#include <cstdio>
#include <limits>

#include "app/message_line.h"
#include "app/regular_file.h"
#include "terrain/octree.h"
#include "texture/texture.h"

namespace {

const int32_t verticesPerPatch = 9;
const int32_t bytesPerVertex = 3 * sizeof(float);
const int32_t textureKindTga = 1;
const int64_t largestCount = std::numeric_limits<int32_t>::max();

// The file's length in bytes, or -1 when the stream cannot tell; the position is back at the
// start either way.
long lengthOf(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long length = std::ftell(file);
    std::rewind(file);
    return length;
}

// Up to `wanted` bytes from the file: memory follows what the file really holds, not what the
// scene file claims it holds. A length known in advance saves growing the buffer on the way.
// False on a read error: a file that fails part-way is not a short one.
bool readUpTo(std::FILE* file, size_t wanted, std::vector<unsigned char>& bytes) {
    const size_t chunk = size_t(1) << 20;
    const long length = lengthOf(file);
    if (length > 0) {
        bytes.reserve(static_cast<unsigned long>(length) < wanted
                          ? static_cast<size_t>(length)
                          : wanted);
    }
    while (bytes.size() < wanted) {
        const size_t start = bytes.size();
        const size_t ask = wanted - start < chunk ? wanted - start : chunk;
        bytes.resize(start + ask);
        const size_t got = std::fread(bytes.data() + start, 1, ask, file);
        bytes.resize(start + got);
        if (got < ask) break;
    }
    return std::ferror(file) == 0;
}

// Stretches the texture once over nx x nz patches: s from 0 at x = 0 to 1 at the far x edge,
// t from 1 at z = 0 to 0 at the far z edge. The running sums u and v are rounded to float at
// every step, as each coordinate is; entries past the table's end are not written.
void fillTexCoordTable(std::vector<float>& table, int32_t nx, int32_t nz) {
    const int64_t entries = static_cast<int64_t>(table.size() / 2);
    const float du = 1.0f / static_cast<float>(nx);
    const float dv = 1.0f / static_cast<float>(nz);
    float v = 0.0f;
    for (int32_t pz = 0; pz < nz; ++pz) {
        float u = 0.0f;
        for (int32_t px = 0; px < nx; ++px) {
            const int64_t first = verticesPerPatch * (static_cast<int64_t>(pz) * nx + px);
            for (int32_t row = 0; row < 3; ++row) {
                for (int32_t col = 0; col < 3; ++col) {
                    const int64_t i = first + 3 * row + col;
                    if (i >= entries) return;
                    table[2 * i] = u + static_cast<float>(col) * (du / 2.0f);
                    table[2 * i + 1] = 1.0f - (v + static_cast<float>(row) * (dv / 2.0f));
                }
            }
            u = u + du;
        }
        v = v + dv;
    }
}

}  // namespace

Terrain::Terrain()
    : textured(false),
      vertexCount(0),
      patchesX(0),
      patchesZ(0),
      texCoordsBuilt(false) {}

Terrain::~Terrain() = default;

bool readPatchGrid(const char* path, int32_t width, int32_t depth, int32_t s, PatchGrid& grid) {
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
    const int64_t numBytes = static_cast<int64_t>(width) * depth;
    const int32_t numVerX = width / s;
    const int32_t numVerZ = depth / s;
    const int32_t numPlatesX = (numVerX - 1) / 2;
    const int32_t numPlatesZ = (numVerZ - 1) / 2;
    const int64_t numVer = static_cast<int64_t>(numPlatesX) * numPlatesZ * verticesPerPatch;
    if (numBytes > largestCount || numVer * bytesPerVertex > largestCount) {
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
    std::vector<unsigned char> heights;
    const bool read = readUpTo(file, static_cast<size_t>(numBytes), heights);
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
    const int32_t h = s / 2;
    std::vector<float>& list = grid.vertices;
    list.assign(static_cast<size_t>(numVer) * 3, 0.0f);
    size_t next = 0;
    for (int32_t pz = 0; pz < numPlatesZ; ++pz) {
        for (int32_t px = 0; px < numPlatesX; ++px) {
            for (int32_t row = 0; row < 3; ++row) {
                for (int32_t col = 0; col < 3; ++col) {
                    const int32_t x = px * s + col * h;
                    const int32_t z = pz * s + row * h;
                    const size_t offset = static_cast<size_t>(z) * static_cast<size_t>(width) +
                                          static_cast<size_t>(x);
                    // A file shorter than the map leaves the rest of it at height 0.
                    const unsigned char y = offset < heights.size() ? heights[offset] : 0;
                    list[next++] = static_cast<float>(x);
                    list[next++] = static_cast<float>(y);
                    list[next++] = static_cast<float>(z);
                }
            }
        }
    }
    return true;
}

bool Terrain::loadHeightmap(const char* path, int32_t width, int32_t depth, int32_t s) {
    // The heights are gone once the list is made, before the octree's turn.
    PatchGrid grid;
    if (!readPatchGrid(path, width, depth, s, grid)) return false;
    patchesX = grid.patchesX;
    patchesZ = grid.patchesZ;
    // A grid of no patch is refused here, and the terrain simply has no octree.
    setVertices(static_cast<int32_t>(grid.vertices.size() / 3), grid.vertices.data());
    return true;
}

bool Terrain::setVertices(int32_t count, const float* list) {
    if (list == nullptr || count < verticesPerPatch) return false;
    if (static_cast<int64_t>(count) * bytesPerVertex > largestCount) return false;
    vertices.assign(list, list + static_cast<size_t>(count) * 3);
    vertexCount = count;
    root.reset(new OctreeNode(this));
    root->build();
    return true;
}

bool Terrain::setUpTexture(const char* path, int32_t nx, int32_t nz, int32_t, bool buildTable) {
    patchesX = nx;
    patchesZ = nz;
    texture.reset(new Texture());
    if (path != nullptr) createTexture(textureKindTga, path, texture.get());
    if (!texture->loaded) return false;

    texCoordsBuilt = buildTable;
    texCoords.clear();
    if (buildTable) {
        texCoords.assign(static_cast<size_t>(vertexCount) * 2, 0.0f);
        fillTexCoordTable(texCoords, nx, nz);
    }
    textured = true;
    if (root) root->selectDrawCallbacks();
    return true;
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
    const int32_t col = k % 3;
    const int32_t row = k / 3;
    const float du = 1.0f / static_cast<float>(patchesX);
    const float dv = 1.0f / static_cast<float>(patchesZ);
    out[0] = static_cast<float>(px) * du + static_cast<float>(col) * (du / 2.0f);
    out[1] = 1.0f - (static_cast<float>(pz) * dv + static_cast<float>(row) * (dv / 2.0f));
}
