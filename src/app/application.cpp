// application.cpp - the single definitions of the record and of the terrain, in one file so
// that they are constructed in that order and destroyed in the reverse.
#include "app/application.h"

#include "app/build_info.h"
#include "terrain/lod_terrain.h"
#include "terrain/terrain.h"
#include "terrain/tiled_terrain.h"

Application application;
// Second, so that it is destroyed first.
Terrain terrain;
// Third: the level-of-detail terrain of a scene with lod=, destroyed before both.
LodTerrain lodTerrain;
// Fourth: the paged terrain of a scene with tiles=, destroyed first (its loader joined).
TiledTerrain tiledTerrain;

const char* const applicationTitle = "Tarvok v" TARVOK_VERSION;
