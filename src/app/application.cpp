// application.cpp - the single definitions of the record and of the terrain, in one file so
// that they are constructed in that order and destroyed in the reverse.
#include "app/application.h"

#include "app/build_info.h"
#include "terrain/terrain.h"

Application application;
// Second, so that it is destroyed first.
Terrain terrain;

const char* const applicationTitle = "Tarvok v" TARVOK_VERSION;
