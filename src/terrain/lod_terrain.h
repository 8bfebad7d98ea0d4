// lod_terrain.h - the terrain of a scene with lod=: the whole heightmap held once, its chunk
// quadtree, the texture stretched over the map, and the per-frame draw at the level of detail
// the screen needs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "terrain/chunk_lists.h"
#include "terrain/chunk_quadtree.h"
#include "terrain/height_grid.h"

class Texture;

// The levels a map of 32-bit sides can have, with room to spare.
inline constexpr int32_t largestLodLevels = 32;
inline constexpr uint8_t noLevel = 0xFF;

// What the last draw sent.
struct LodFrameCounts {
    int64_t chunks = 0;
    int64_t triangles = 0;  // grid and skirt triangles, those of no area at the map's edge too
    int64_t chunksAtLevel[largestLodLevels] = {};
    float pixels = 0.0f;  // the error the choice kept to: P, or more under a triangle budget
};

// Vertex x is the sample's column, z its row, y the sample times the vertical step, as the
// patches stand; the texture's s runs from 0 at x = 0 to 1 at the last column, t from 1 at
// z = 0 to 0 at the last row.
class LodTerrain {
public:
    LodTerrain();
    ~LodTerrain();

    LodTerrain(const LodTerrain&) = delete;
    LodTerrain& operator=(const LodTerrain&) = delete;

    // Reads the heightmap (readHeightGrid's rules and refusals, each one line on standard
    // error) and builds its quadtree on `threads` threads (0: one a core) while it is read;
    // `pixels` is the screen-space error the draw keeps to. Lets go of any earlier map and
    // texture first; false, with the terrain left empty, when the map cannot be read.
    bool load(const char* path, int32_t width, int32_t depth, const HeightFormat& format,
              float pixels, int threads = 0);
    // Makes the texture from a TGA file; false when none was made (the image reader has told
    // the user why), and the terrain is then drawn plain green.
    bool setUpTexture(const char* path);
    bool loaded() const { return !grid.empty(); }
    // Lets go of the map, its quadtree and its texture.
    void clear();
    // Makes the heights `vertical` world units a step from the next draw on. The chunks'
    // errors and boxes are kept in height steps and taken times the step by every choice, so
    // nothing is built again. False, with nothing changed, for a step that is not positive
    // and finite.
    bool setVertical(float vertical);

    // Chooses the chunks in the global frustum at the level the error rule gives, for the
    // current matrices and viewport, and draws them from client arrays, one glDrawElements a
    // chunk with the shared index list; textured, or green. Expects and leaves the GL state
    // that Terrain::draw does (docs/ARCHITECTURE.md), client arrays off again; `texturing` is
    // the display flag, as there. Allocates nothing.
    void draw(bool texturing);

    // The height of the drawn surface at world (x, z), at the vertical step as it stands now:
    // the full-resolution surface, or the surface of the coarser chunk the last draw chose
    // over the place where that one stands higher (a coarse chunk bridges a valley above its
    // samples). By the chunks' own triangles. False outside the map or with no map.
    bool heightAt(float x, float z, float& height) const;

    // Writes chunk c's vertices into `positions` (and `texCoords` when textured), laid out as
    // chunk_layout.h numbers them, its skirts hanging as deep as the chunks chosen beside it
    // in the last draw need. Returns the edges that hang a skirt, as skirtEdges does.
    uint32_t fillChunk(const ChunkRef& c, const LodView& view);
    // The edges of a chosen chunk that hang a skirt in the last draw: those along which a
    // chunk of another level was chosen. Two chunks of one level share their edge vertices
    // exactly and leave no gap.
    uint32_t skirtEdges(const ChunkRef& c) const;
    // The same edges, and across each the largest error of the chunks chosen there.
    uint32_t neighbours(const ChunkRef& c, float across[chunkEdges]) const;

    // Chooses the frame's chunks into selection at `pixels`, or at the least error found to
    // keep within triangleBudget; returns the error kept to.
    float chooseChunks(const LodView& view);

    // Notes in chosenLevels the level of each chosen chunk over its level-0 places.
    void markChosenLevels();

    HeightGrid grid;
    HeightFormat format;  // format.vertical: the current step, what a height query reads
    float pixels;
    // The scene's triangles= (0: none): where the choice at `pixels` would draw more grid
    // triangles than this, the frame's error is raised until it draws no more.
    int64_t triangleBudget = 0;
    ChunkQuadtree tree;
    bool textured;
    // With the scene's holes=: as Terrain::holes.
    bool holes;
    std::unique_ptr<Texture> texture;
    // Reused every frame: the chosen chunks (room for every level-0 chunk), the level chosen
    // over each level-0 chunk's place (noLevel where none) and one chunk's vertices. The index
    // lists all chunks share, one for each set of skirts, are the process's, built once.
    std::vector<ChunkRef> selection;
    std::vector<uint8_t> chosenLevels;
    std::vector<float> positions;  // chunkVertices x (x, y, z)
    std::vector<float> texCoords;  // chunkVertices x (s, t)
    LodFrameCounts counts;
    // The chunks' grids as display lists, made room for at load: the bytes they may take
    // (listBudget; 0, here or at a draw, draws every chunk from the client arrays alone).
    int64_t listBudget = ChunkLists::defaultBudget;
    ChunkLists lists;
};

// The error rule's view of the current model-view and projection matrices and viewport.
LodView currentLodView();

// The viewer's level-of-detail terrain, loaded instead of `terrain` when the scene says lod=.
extern LodTerrain lodTerrain;
