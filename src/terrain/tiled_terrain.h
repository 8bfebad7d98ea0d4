// tiled_terrain.h - the terrain of a scene with tiles=: a tile pyramid paged into a cache as
// the view needs it, chosen and drawn by the level-of-detail rule of the terrain held in
// memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "terrain/key_table.h"
#include "terrain/lod_terrain.h"
#include "terrain/tile_cache.h"
#include "terrain/tile_pyramid.h"

// The pyramid stands over the overview's extent (docs/tiles.md): sample (x, z) at world
// (x * scaleX, sample * vertical, z * scaleZ), scaleX = (overview width - 1) / (W - 1), and
// likewise along z. A chunk is drawn from its tile as LodTerrain draws it from the map: the
// same vertices, skirts and index lists; textured from its tile's texture.
class TiledTerrain {
public:
    TiledTerrain();
    ~TiledTerrain();
    TiledTerrain(const TiledTerrain&) = delete;
    TiledTerrain& operator=(const TiledTerrain&) = delete;

    // Opens the pyramid in `folder` (or at an http:// or https:// address, its files kept in
    // the disk cache of tileCacheFolder()): reads its index and its top levels' tiles, and
    // starts the loader. The overview's size places it in the world; `pixels` is the
    // screen-space error the draw keeps to, `budget` the cache's bytes. Lets go of any
    // earlier pyramid first; false, with one line on standard error naming what is wrong and
    // the terrain left empty, when the pyramid cannot be opened (the caller then draws the
    // overview). A server that cannot be reached is tried again on a thread of its own, with
    // a back-off, until it answers: poll() then opens the pyramid in the overview's stead.
    bool open(const std::string& folder, int32_t overviewWidth, int32_t overviewDepth,
              float vertical, float pixels, int64_t budget);
    bool loaded() const { return cache.pyramid != nullptr; }
    // Called every frame before loaded(): where a server tried again has answered, keeps the
    // top tiles read (their textures made) and starts the loader, after one line; where it
    // answered with a fault, says so in one line and stops trying.
    void poll();
    // Joins the loader (and stops trying a server) and lets go of the tiles and their
    // textures.
    void clear();
    // Makes the heights `vertical` world units a step from the next draw on, for the tiles
    // resident and those loaded later alike: the tiles and their records are kept in height
    // steps and taken times the step by every choice and draw. False, with nothing changed,
    // for a step that is not positive and finite.
    bool setVertical(float vertical);

    // Takes a few loaded tiles into the cache, chooses the chunks in the global frustum as
    // LodTerrain::draw does, stepping down to a chunk's children only when their tile is
    // resident (asking the loader for it otherwise), and draws them. Expects and leaves the
    // GL state that Terrain::draw does; `texturing` is the display flag, as there.
    void draw(bool texturing);

    // The height of the drawn surface at world (x, z), at the vertical step as it stands now:
    // that of the finest resident tile over the place (the top tiles always are), or of the
    // coarser chunk the last draw chose there where that one stands higher. By the chunks' own
    // triangles; never waits for a tile. False outside the pyramid or with none open.
    bool heightAt(float x, float z, float& height) const;

    // Most tiles taken in (and textures uploaded) a frame.
    int uploadsPerFrame = 4;
    // The texture rule: a chunk whose texels would span more than this many pixels on the
    // screen is drawn with the texture of a finer tile over it, up to three levels finer
    // than its own (its 32 quads a side then span up to 256 texels), and refined when even
    // that is not fine enough; so the texture's detail follows the eye. 0 turns it off.
    float texelPixels = 1.0f;

    TilePyramid pyramid;
    TileCache cache;
    float vertical = 1.0f;  // the current step, what a height query reads
    float pixels = 2.0f;
    double scaleX = 1.0;
    double scaleZ = 1.0;
    LodFrameCounts counts;
    // The bytes the chunks' display lists may take (cache.lists), made room for at opening;
    // 0, there or at a draw, draws every chunk from the client arrays alone.
    int64_t listBudget = ChunkLists::defaultBudget;
    // Chunks of the last draw drawn coarser than the rule wanted, their children's tile not
    // being resident.
    int64_t coarserThanWanted = 0;

    // Reused every frame, cleared and never freed, so that a frame allocates nothing once
    // they have grown to its size: the chosen chunks and the tiles they are textured from, and
    // the walk's chunks by key: the chosen ones with their errors, the ones stepped through
    // with -1.
    std::vector<ChunkRef> selection;
    std::vector<const ResidentTile*> textures;  // each chosen chunk's texture tile
    KeyTable walked;
    std::vector<float> positions;
    std::vector<float> texCoords;

private:
    bool place(int32_t overviewWidth, int32_t overviewDepth, float vertical, float pixels);
    struct Retry;
    std::unique_ptr<Retry> retry;
};

// The viewer's paged terrain, opened instead of the others when the scene says tiles=.
extern TiledTerrain tiledTerrain;
