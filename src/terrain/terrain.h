// terrain.h - the heightmap cut into patches of 3 x 3 vertices, their texture coordinates,
// the octree over them and the terrain texture.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class OctreeNode;
class Texture;

// Patch p = pz * patchesX + px owns vertices 9p to 9p + 8; within a patch vertex
// k = 3 * row + col, with vertex 4 the centre. Neighbouring patches carry their own copies of
// their common border. Everything the terrain holds lasts as long as the terrain does.
class Terrain {
public:
    Terrain();
    ~Terrain();

    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    // Reads width x depth height bytes (row after row, no header) and builds patches of s
    // samples; missing bytes at the end of the file count as height 0. False, with nothing
    // changed, for a null path, a non-positive size, s of 1 or beyond width or depth, sizes
    // whose byte counts do not fit 32 bits, a path that is not a regular file or cannot be
    // opened, or a read error. A grid of no patch still loads (true) and builds no octree.
    // Each of these writes one line to standard error saying why there is no terrain.
    bool loadHeightmap(const char* path, int32_t width, int32_t depth, int32_t s);
    // Copies count vertices (x, y, z each) and builds the octree over their whole patches.
    // False, with nothing changed, for a null list or a count that holds no whole patch.
    bool setVertices(int32_t count, const float* list);
    // Makes the terrain texture from a TGA file and, with buildTable, the coordinate table
    // that stretches it once over nx x nz patches; the patch size s plays no part in it. False
    // when no texture was made (the image reader has told the user why); the terrain then
    // stays untextured.
    bool setUpTexture(const char* path, int32_t nx, int32_t nz, int32_t s, bool buildTable);
    // The texture coordinate of vertex i; out is left alone on an untextured terrain or for
    // an index the terrain does not have.
    void texCoordOf(float out[2], int32_t i) const;
    // One GL_TRIANGLES batch of the patches in visible octree leaves: textured, or green.
    void draw() const;

    bool textured;
    std::unique_ptr<OctreeNode> root;
    int32_t vertexCount;
    std::vector<float> vertices;   // vertexCount x (x, y, z)
    std::vector<float> texCoords;  // vertexCount x (s, t), when texCoordsBuilt
    int32_t patchesX;
    int32_t patchesZ;
    bool texCoordsBuilt;
    // Kept even when its image failed to load.
    std::unique_ptr<Texture> texture;
};

// The patch grid a heightmap file yields: (width / s - 1) / 2 by (depth / s - 1) / 2 patches
// and their vertices, numbered as the terrain numbers them.
struct PatchGrid {
    int32_t patchesX = 0;
    int32_t patchesZ = 0;
    std::vector<float> vertices;  // 9 per patch, x, y, z each
};

// The first half of Terrain::loadHeightmap: reads the heights and makes the grid's vertex
// list, under the same rules and refusals. Leaves grid alone when it returns false.
bool readPatchGrid(const char* path, int32_t width, int32_t depth, int32_t s, PatchGrid& grid);

// The viewer's one terrain, constructed right after the application record.
extern Terrain terrain;
