// terrain.h - the heightmap cut into patches of 3 x 3 vertices, their texture coordinates,
// the octree over them and the terrain texture.
#pragma once

#include <cstdint>
#include <memory>

#include "terrain/height_format.h"
#include "terrain/uninitialised_allocator.h"

class OctreeNode;
class Texture;

// The vertex list holds the patches one after the other, as patch_layout.h lays them out.
// Everything the terrain holds lasts as long as the terrain does.
class Terrain {
public:
    Terrain();
    ~Terrain();

    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    // Reads the height bytes (width x depth, row after row, no header) that the patches of s
    // samples stand on and builds them; missing bytes at the end of the file count as height
    // 0. The vertex list is made in place and kept as the terrain's own. False, with nothing
    // changed, for a null path, a non-positive size, s of 1 or beyond width or depth, sizes
    // whose byte counts do not fit 32 bits, a path that is not a regular file or cannot be
    // opened, or a read error. A grid of no patch still loads (true) and builds no octree.
    // Each of these writes one line to standard error saying why there is no terrain. The
    // format says how wide a sample is and how tall a step: bytes one unit apart unless given.
    bool loadHeightmap(const char* path, int32_t width, int32_t depth, int32_t s,
                       const HeightFormat& format = HeightFormat{});
    // Copies count vertices (x, y, z each) and builds the octree over their whole patches.
    // False, with nothing changed, for a null list or a count that holds no whole patch.
    bool setVertices(int32_t count, const float* list);
    // Makes the heights `vertical` world units a step, as a load with that step would have
    // made them, and builds the octree again over them (its cubes are the culling's). False,
    // with nothing changed, for a step that is not positive and finite, or a terrain that was
    // not loaded from a heightmap (its heights are no steps).
    bool setVertical(float vertical);
    // Makes the terrain texture from a TGA file and, with buildTable, the coordinate table
    // that stretches it once over nx x nz patches; the patch size s plays no part in it. False
    // when no texture was made (the image reader has told the user why); the terrain then
    // stays untextured.
    bool setUpTexture(const char* path, int32_t nx, int32_t nz, int32_t s, bool buildTable);
    // The texture coordinate of vertex i; out is left alone on an untextured terrain or for
    // an index the terrain does not have.
    void texCoordOf(float out[2], int32_t i) const;
    // One GL_TRIANGLES batch of the patches in visible octree leaves: textured, or green. The
    // GL state it expects and leaves is recorded in docs/ARCHITECTURE.md; `texturing` is the
    // display flag, the user's choice of textures on or off.
    void draw(bool texturing) const;
    // The height of the drawn surface at world (x, z), by the patches' own triangles (the
    // vertices as they stand now). In the strip an odd patch size leaves between two patches,
    // the higher of the two edges facing it. False outside the patches, or when the terrain
    // was not loaded from a heightmap (its patch size unknown).
    bool heightAt(float x, float z, float& height) const;

    bool textured;
    // With the scene's holes=: texels of alpha below one half leave the surface out (an alpha
    // test around the draw), on a textured terrain.
    bool holes;
    std::unique_ptr<OctreeNode> root;
    int32_t vertexCount;
    FloatList vertices;   // vertexCount x (x, y, z)
    FloatList texCoords;  // vertexCount x (s, t), when texCoordsBuilt
    int32_t patchesX;
    int32_t patchesZ;
    // The heightmap's patch size, and the world units a height step its vertices stand at
    // (the format's, then what setVertical set): what a height query reads. Both 0 when the
    // vertices were set directly.
    int32_t patchSize;
    float vertical;
    bool texCoordsBuilt;
    // Kept even when its image failed to load.
    std::unique_ptr<Texture> texture;

private:
    // Builds the octree over the whole patches of `vertices`.
    void buildOctree();
};

// The patch grid a heightmap file yields: (width / s - 1) / 2 by (depth / s - 1) / 2 patches
// and their vertices, numbered as the terrain numbers them.
struct PatchGrid {
    int32_t patchesX = 0;
    int32_t patchesZ = 0;
    FloatList vertices;  // verticesPerPatch per patch, x, y, z each
};

// The first half of Terrain::loadHeightmap: reads the heights the vertices stand on and makes
// the grid's vertex list, under the same rules and refusals. Only the rows that hold vertices
// are read, and of each only as far as the last vertex column. Leaves grid alone when it
// returns false.
bool readPatchGrid(const char* path, int32_t width, int32_t depth, int32_t s, PatchGrid& grid,
                   const HeightFormat& format = HeightFormat{});

// What every terrain draw does around its triangles, as docs/ARCHITECTURE.md records it: push
// GL_CURRENT_BIT, then textured (2D texturing on, the texture bound) or plain green; and after,
// pop and leave 2D texturing off where the display flag `texturing` is off.
// With `holes` on a textured draw, also the alpha test that leaves out texels of alpha below
// one half (GL_COLOR_BUFFER_BIT and GL_ENABLE_BIT pushed, and popped after).
void beginTerrainDraw(const Texture* texture, bool holes = false);
void endTerrainDraw(bool texturing);

// The viewer's one terrain, constructed right after the application record.
extern Terrain terrain;
